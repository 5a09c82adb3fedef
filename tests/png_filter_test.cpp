// The PNG encoder's row filters: every filter, deflate strategy and depth, on random and
// field-like pictures of awkward shapes, read back by libspng and compared byte for byte, after
// inflating, with rows filtered by the plain formulas of the PNG format.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include "formats/png/png_encode.h"
#include "random.h"
#include "sdfgen/png_file.h"

namespace {

using sdfgen::PngEncoderSettings;
using sdfgen::PngFilter;

constexpr PngFilter kFilters[] = {PngFilter::kNone,    PngFilter::kSub,   PngFilter::kUp,
                                  PngFilter::kAverage, PngFilter::kPaeth, PngFilter::kAdaptive};

// A picture of host-order samples, kept 16 bits wide for either depth.
struct Samples {
    uint32_t width;
    uint32_t height;
    int depth;
    std::vector<uint16_t> values;
    std::vector<uint8_t> narrow;

    const void* Data() const { return depth == 8 ? static_cast<const void*>(narrow.data()) : values.data(); }
};

// `field`: levels falling away from a centre, as a distance field's do, with some rows repeated;
// otherwise noise over the whole range.
Samples MakeSamples(uint32_t width, uint32_t height, int depth, bool field, uint64_t seed) {
    Random random(seed);
    Samples s{width, height, depth, std::vector<uint16_t>(std::size_t{width} * height), {}};
    const int32_t top = depth == 8 ? 255 : 65535;
    const double cx = random.Uniform(0, width), cy = random.Uniform(0, height), slope = random.Uniform(0.5, 40.0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint16_t& v = s.values[std::size_t{y} * width + x];
            if (!field) {
                v = static_cast<uint16_t>(random.Between(0, top));
                continue;
            }
            const double d = std::abs(static_cast<double>(x) - cx) + std::abs(static_cast<double>(y) - cy);
            const double level = top / 2.0 + (depth == 8 ? 1.0 : 257.0) * (40.0 - slope * d / 8.0);
            v = static_cast<uint16_t>(level < 0 ? 0 : level > top ? top : level);
        }
        if (field && y > 0 && random.OneIn(4)) {
            std::copy_n(s.values.begin() + static_cast<std::ptrdiff_t>((y - 1) * std::size_t{width}), width,
                        s.values.begin() + static_cast<std::ptrdiff_t>(y * std::size_t{width}));
        }
    }
    s.narrow.assign(s.values.begin(), s.values.end());
    return s;
}

// The rows as PNG stores them unfiltered: big-endian samples.
std::vector<std::vector<uint8_t>> PngRows(const Samples& s) {
    std::vector<std::vector<uint8_t>> rows(s.height);
    for (uint32_t y = 0; y < s.height; ++y) {
        for (uint32_t x = 0; x < s.width; ++x) {
            const uint16_t v = s.values[std::size_t{y} * s.width + x];
            if (s.depth == 16) rows[y].push_back(static_cast<uint8_t>(v >> 8));
            rows[y].push_back(static_cast<uint8_t>(v));
        }
    }
    return rows;
}

// Row `row` filtered by type 0 ... 4 against `above` (zeros for the top row), by the format's
// definitions.
std::vector<uint8_t> PlainFilter(int type, const std::vector<uint8_t>& row, const std::vector<uint8_t>& above, int bpp) {
    std::vector<uint8_t> out(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int a = i >= static_cast<std::size_t>(bpp) ? row[i - static_cast<std::size_t>(bpp)] : 0;
        const int b = above[i];
        const int c = i >= static_cast<std::size_t>(bpp) ? above[i - static_cast<std::size_t>(bpp)] : 0;
        int predicted = 0;
        if (type == 1) predicted = a;
        if (type == 2) predicted = b;
        if (type == 3) predicted = (a + b) / 2;
        if (type == 4) {
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        out[i] = static_cast<uint8_t>(row[i] - predicted);
    }
    return out;
}

// The whole filtered stream as the format defines it: each row's filter byte and its bytes, the
// adaptive choice the type of least sum of |byte as signed| (the lowest type on ties).
std::vector<uint8_t> PlainStream(const Samples& s, PngFilter filter) {
    const std::vector<std::vector<uint8_t>> rows = PngRows(s);
    std::vector<uint8_t> stream;
    std::vector<uint8_t> above(rows[0].size(), 0);
    for (const std::vector<uint8_t>& row : rows) {
        int type = static_cast<int>(filter);
        if (filter == PngFilter::kAdaptive) {
            long best = -1;
            for (int t = 0; t < 5; ++t) {
                long sum = 0;
                for (uint8_t byte : PlainFilter(t, row, above, s.depth / 8)) sum += std::abs(static_cast<int8_t>(byte));
                if (best < 0 || sum < best) {
                    best = sum;
                    type = t;
                }
            }
        }
        stream.push_back(static_cast<uint8_t>(type));
        const std::vector<uint8_t> filtered = PlainFilter(type, row, above, s.depth / 8);
        stream.insert(stream.end(), filtered.begin(), filtered.end());
        above = row;
    }
    return stream;
}

// The PNG's IDAT data inflated: the filtered rows as written.
std::vector<uint8_t> Inflated(const std::vector<uint8_t>& png, std::size_t size) {
    std::vector<uint8_t> zlib;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                                   std::size_t{png[at + 2]} << 8 | png[at + 3];
        if (std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8)) == "IDAT") {
            zlib.insert(zlib.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        }
        at += 12 + length;
    }
    std::vector<uint8_t> out(size + 1);
    uLongf outSize = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &outSize, zlib.data(), static_cast<uLong>(zlib.size())), Z_OK);
    out.resize(outSize);
    return out;
}

// libspng's samples of a PNG, in host order.
std::vector<uint16_t> Decoded(const std::vector<uint8_t>& png, int depth) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
    spng_set_png_buffer(ctx.get(), png.data(), png.size());
    std::size_t size = 0;
    EXPECT_EQ(spng_decoded_image_size(ctx.get(), SPNG_FMT_RAW, &size), 0);
    std::vector<uint8_t> raw(size);
    EXPECT_EQ(spng_decode_image(ctx.get(), raw.data(), raw.size(), SPNG_FMT_RAW, 0), 0);
    std::vector<uint16_t> out;
    for (std::size_t i = 0; i < raw.size(); i += static_cast<std::size_t>(depth / 8)) {
        out.push_back(static_cast<uint16_t>(depth == 8 ? raw[i] : raw[i] << 8 | raw[i + 1]));
    }
    return out;
}

struct Shape {
    uint32_t width;
    uint32_t height;
};

// Every filter with each strategy, on single pixels, rows and columns and odd widths: libspng reads
// the samples back, and the inflated rows are the plain formulas' bytes.
TEST(PngFilters, EveryFilterWritesTheFormatsBytesAndReadsBack) {
    const Shape shapes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 5}, {7, 4}, {33, 17}, {127, 3}, {1, 40}, {200, 1}};
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, sdfgen::kRunLengthStrategy};
    uint64_t seed = 1;
    for (const PngFilter filter : kFilters) {
        for (const int depth : {8, 16}) {
            for (const bool field : {false, true}) {
                for (const Shape& shape : shapes) {
                    const Samples s = MakeSamples(shape.width, shape.height, depth, field, ++seed);
                    const std::vector<uint8_t> expected = PlainStream(s, filter);
                    for (const int strategy : strategies) {
                        SCOPED_TRACE(testing::Message() << "filter " << static_cast<int>(filter) << ", " << depth << "-bit "
                                                        << (field ? "field" : "noise") << ", " << shape.width << " x "
                                                        << shape.height << ", strategy " << strategy);
                        const PngEncoderSettings settings{strategy == Z_RLE ? 1 : 6, strategy, filter};
                        const std::vector<uint8_t> png = sdfgen::EncodeGreyPng(s.Data(), s.width, s.height, depth, settings, 1);
                        ASSERT_FALSE(png.empty());
                        EXPECT_EQ(Inflated(png, expected.size()), expected);
                        EXPECT_EQ(Decoded(png, depth), s.values);
                    }
                }
            }
        }
    }
}

// Pictures of several deflate bands: each band filters its first row against the last of the
// band before, so every thread count gives the same bytes and the samples read back.
TEST(PngFilters, BandsGiveTheSameBytesForAnyThreads) {
    const Shape shapes[] = {{1501, 1500}, {999, 2201}};
    uint64_t seed = 100;
    for (const PngFilter filter : kFilters) {
        for (const int depth : {8, 16}) {
            for (const Shape& shape : shapes) {
                const Samples s = MakeSamples(shape.width, shape.height, depth, true, ++seed);
                const std::size_t rowBytes = 1 + std::size_t{s.width} * static_cast<std::size_t>(depth / 8);
                ASSERT_GT(rowBytes * s.height, 2 * sdfgen::kPngBandBytes);
                SCOPED_TRACE(testing::Message() << "filter " << static_cast<int>(filter) << ", " << depth << "-bit, "
                                                << shape.width << " x " << shape.height);
                for (const int strategy : {Z_RLE, sdfgen::kRunLengthStrategy}) {
                    const PngEncoderSettings settings{1, strategy, filter};
                    const std::vector<uint8_t> png = sdfgen::EncodeGreyPng(s.Data(), s.width, s.height, depth, settings, 1);
                    ASSERT_FALSE(png.empty());
                    for (const unsigned threads : {2u, 0u}) {
                        EXPECT_EQ(sdfgen::EncodeGreyPng(s.Data(), s.width, s.height, depth, settings, threads), png)
                            << threads << " threads, strategy " << strategy;
                    }
                    EXPECT_EQ(Decoded(png, depth), s.values);
                    if (filter == PngFilter::kAdaptive || strategy == sdfgen::kRunLengthStrategy) {
                        EXPECT_EQ(Inflated(png, rowBytes * s.height), PlainStream(s, filter));
                    }
                }
            }
        }
    }
}

// The defaults for either kind of levels and depth, small and large: the same bytes on any thread
// count, read back as written; the PNG of the public call is the same.
TEST(PngFilters, DefaultSettingsReadBackForEitherLevels) {
    const Shape shapes[] = {{37, 29}, {1023, 1100}};
    for (const sdfgen::PngLevels levels : {sdfgen::PngLevels::kExact, sdfgen::PngLevels::kSmooth}) {
        for (const int depth : {8, 16}) {
            for (const Shape& shape : shapes) {
                SCOPED_TRACE(testing::Message() << "levels " << static_cast<int>(levels) << ", " << depth << "-bit, "
                                                << shape.width << " x " << shape.height);
                const Samples s = MakeSamples(shape.width, shape.height, depth, true, static_cast<uint64_t>(depth + shape.width));
                const PngEncoderSettings settings = sdfgen::DefaultPngEncoderSettings(levels, s.width, s.height, depth);
                const std::vector<uint8_t> png = sdfgen::EncodeGreyPng(s.Data(), s.width, s.height, depth, settings, 1);
                ASSERT_FALSE(png.empty());
                EXPECT_EQ(sdfgen::EncodeGreyPng(s.Data(), s.width, s.height, depth, settings, 2), png);
                EXPECT_EQ(sdfgen::EncodeGreyPng(s.Data(), s.width, s.height, depth, settings, 0), png);
                EXPECT_EQ(Decoded(png, depth), s.values);
                sdfgen::GreyImage narrow(static_cast<int32_t>(s.width), static_cast<int32_t>(s.height));
                sdfgen::GreyImage16 wide(narrow.Width(), narrow.Height());
                for (int32_t y = 0; y < narrow.Height(); ++y) {
                    for (int32_t x = 0; x < narrow.Width(); ++x) {
                        wide.Row(y)[x] = s.values[static_cast<std::size_t>(y) * s.width + static_cast<std::size_t>(x)];
                        narrow.Row(y)[x] = static_cast<uint8_t>(wide.Row(y)[x]);
                    }
                }
                std::vector<uint8_t> published;
                ASSERT_EQ(depth == 8 ? sdfgen::EncodePng(narrow, published, 0, levels) : sdfgen::EncodePng(wide, published, 0, levels),
                          sdfgen::Status::kOk);
                EXPECT_EQ(published, png);
            }
        }
    }
}

}  // namespace

TEST(PngEncoder, Adler32IsZlibs) {
    // Lengths around the 16-byte chunks and the blocks that keep the lanes from overflowing,
    // bytes of every kind (all 255 is the lanes' worst case), any starting value: zlib's value.
    Random rng(41);
    const std::size_t lengths[] = {0, 1, 15, 16, 17, 31, 5535, 5536, 5537, 11072, 65536, 100003};
    for (const std::size_t length : lengths) {
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<uint8_t> bytes(length);
            for (uint8_t& b : bytes) b = kind == 0 ? 255 : kind == 1 ? static_cast<uint8_t>(rng.Below(256)) : static_cast<uint8_t>(rng.Below(3));
            const uint32_t start = rng.OneIn(2) ? 1u : static_cast<uint32_t>(rng.Below(65521)) << 16 | static_cast<uint32_t>(rng.Below(65521));
            // zlib answers its starting value 1 for a null buffer, whatever the value given.
            const uint8_t none = 0;
            const uLong want = adler32(start, bytes.empty() ? &none : bytes.data(), static_cast<uInt>(bytes.size()));
            EXPECT_EQ(sdfgen::Adler32(start, bytes.data(), bytes.size()), want) << length << " bytes of kind " << kind;
        }
    }
}
