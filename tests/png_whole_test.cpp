// PNGs inflated whole against libspng's row by row: every 8-bit colour type and filter, image data
// in one chunk or many, and damaged streams. A file whose adler32 is spoilt goes through libspng
// (libdeflate checks the adler32, the decoder's libspng does not), so each file must read as that
// twin of it reads, pixels and status.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "formats/png/png_chunks.h"
#include "formats/png/png_filter.h"
#include "formats/png/png_whole.h"
#include "random.h"
#include "sdfgen/coverage.h"
#include "sdfgen/png_file.h"
#include "test_support.h"

namespace {

using sdfgen::PngFilter;
using sdfgen::Status;

// A PNG's pieces: its picture and how its image data is laid out.
struct Layout {
    uint32_t width;
    uint32_t height;
    uint8_t colourType;  // 0, 2, 4 or 6
    PngFilter filter;
    int pieces;          // IDAT chunks the stream is cut into, empty ones among them past 2
    bool textChunk;      // a tEXt chunk before the image data, which the decoder skips
    bool palette;        // a suggested palette before the image data (truecolour only)
};

int Channels(uint8_t colourType) { return colourType == 0 ? 1 : colourType == 2 ? 3 : colourType == 4 ? 2 : 4; }

// The zlib stream of the layout's filtered rows of random samples.
std::vector<uint8_t> Stream(const Layout& layout, uint64_t seed) {
    Random random(seed);
    const std::size_t rowBytes = std::size_t{layout.width} * static_cast<std::size_t>(Channels(layout.colourType));
    std::vector<uint8_t> rows, raw(rowBytes), prior(rowBytes), scratch(rowBytes), out(rowBytes + 1);
    for (uint32_t y = 0; y < layout.height; ++y) {
        for (std::size_t x = 0; x < rowBytes; ++x) {
            // Runs and ramps as well as noise, so that the stream holds matches.
            raw[x] = random.OneIn(3) ? static_cast<uint8_t>(random.Next()) : x > 0 ? static_cast<uint8_t>(raw[x - 1] + 1) : 0;
        }
        sdfgen::FilterRow(layout.filter, raw.data(), y > 0 ? prior.data() : nullptr, rowBytes, Channels(layout.colourType),
                          out.data(), scratch.data());
        rows.insert(rows.end(), out.begin(), out.end());
        prior = raw;
    }
    std::vector<uint8_t> stream(compressBound(static_cast<uLong>(rows.size())));
    uLongf size = static_cast<uLongf>(stream.size());
    EXPECT_EQ(compress2(stream.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 6), Z_OK);
    stream.resize(size);
    return stream;
}

std::vector<uint8_t> Png(const Layout& layout, const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBigEndian(ihdr, layout.width);
    PutBigEndian(ihdr, layout.height);
    ihdr.insert(ihdr.end(), {8, layout.colourType, 0, 0, 0});
    PutPngChunk(png, "IHDR", ihdr);
    if (layout.textChunk) PutPngChunk(png, "tEXt", {'a', 0, 'b'});
    if (layout.palette) PutPngChunk(png, "PLTE", {1, 2, 3, 4, 5, 6});
    const std::size_t pieces = static_cast<std::size_t>(layout.pieces);
    for (std::size_t k = 0, at = 0; k < pieces; ++k) {
        const std::size_t end = k + 1 == pieces ? stream.size() : std::min(stream.size(), at + stream.size() / pieces);
        if (k == 1 && pieces > 2) PutPngChunk(png, "IDAT", {});
        PutPngChunk(png, "IDAT", std::vector<uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                                     stream.begin() + static_cast<std::ptrdiff_t>(end)));
        at = end;
    }
    PutPngChunk(png, "IEND", {});
    return png;
}

// The same stream with its adler32 spoilt: only libspng reads it.
std::vector<uint8_t> SpoiltAdler(std::vector<uint8_t> stream) {
    stream.back() ^= 0x5A;
    return stream;
}

// What DecodePng and DecodePngCoverage (luma and, with alpha, alpha) make of a file.
struct Reading {
    Status picture;
    std::vector<uint8_t> pixels;
    Status luma;
    std::vector<float> lumaValues;
    Status alpha;
    std::vector<float> alphaValues;
};

Reading Read(const std::vector<uint8_t>& png) {
    Reading r;
    sdfgen::Picture picture;
    r.picture = sdfgen::DecodePng(png.data(), png.size(), picture);
    for (int32_t y = 0; r.picture == Status::kOk && y < picture.Height(); ++y) {
        r.pixels.insert(r.pixels.end(), picture.Row(y), picture.Row(y) + std::size_t(picture.Width()) * picture.BytesPerPixel());
    }
    sdfgen::CoverageImage coverage;
    r.luma = sdfgen::DecodePngCoverage(png.data(), png.size(), sdfgen::CoverageSource::kLuma, coverage);
    if (r.luma == Status::kOk) r.lumaValues.assign(coverage.Samples().begin(), coverage.Samples().end());
    r.alpha = sdfgen::DecodePngCoverage(png.data(), png.size(), sdfgen::CoverageSource::kAlpha, coverage);
    if (r.alpha == Status::kOk) r.alphaValues.assign(coverage.Samples().begin(), coverage.Samples().end());
    return r;
}

void ExpectSameReading(const std::vector<uint8_t>& png, const std::vector<uint8_t>& twin) {
    const Reading a = Read(png), b = Read(twin);
    EXPECT_EQ(a.picture, b.picture);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.luma, b.luma);
    EXPECT_EQ(a.lumaValues, b.lumaValues);
    EXPECT_EQ(a.alpha, b.alpha);
    EXPECT_EQ(a.alphaValues, b.alphaValues);
}

bool InflatedWhole(const std::vector<uint8_t>& png, const Layout& layout) {
    return sdfgen::DecodeWholePng(png.data(), sdfgen::PngKeptSpans(png.data(), png.size()), layout.width, layout.height,
                                  Channels(layout.colourType), [](const uint8_t*, int32_t) {});
}

std::vector<Layout> Layouts() {
    std::vector<Layout> layouts;
    const uint32_t sizes[][2] = {{1, 1}, {3, 2}, {17, 9}, {255, 4}, {64, 64}};
    const PngFilter filters[] = {PngFilter::kNone, PngFilter::kSub,   PngFilter::kUp,
                                 PngFilter::kAverage, PngFilter::kPaeth, PngFilter::kAdaptive};
    for (const uint8_t colourType : {0, 2, 4, 6}) {
        for (const auto& size : sizes) {
            for (const PngFilter filter : filters) {
                const int pieces = 1 + static_cast<int>(layouts.size() % 4);
                layouts.push_back({size[0], size[1], colourType, filter, pieces, layouts.size() % 3 == 0, false});
            }
        }
    }
    return layouts;
}

// Plain files of every colour type and filter go the whole way (where libdeflate is built in)
// and read as libspng reads them.
TEST(PngWhole, PlainFilesReadAsLibspngReadsThem) {
    uint64_t seed = 1;
    for (const Layout& layout : Layouts()) {
        SCOPED_TRACE(testing::Message() << "colour type " << int{layout.colourType} << ", " << layout.width << " x "
                                        << layout.height << ", filter " << static_cast<int>(layout.filter) << ", "
                                        << layout.pieces << " IDAT");
        const std::vector<uint8_t> stream = Stream(layout, ++seed);
        const std::vector<uint8_t> png = Png(layout, stream), twin = Png(layout, SpoiltAdler(stream));
        EXPECT_EQ(InflatedWhole(png, layout), sdfgen::WholePngDecodingBuiltIn());
        EXPECT_FALSE(InflatedWhole(twin, layout));
        ExpectSameReading(png, twin);
        EXPECT_EQ(Read(png).picture, Status::kOk);
    }
}

// Files off the plain shape are left to libspng and read as before: a palette in a truecolour
// file, a 256-byte window, bytes after IEND, a critical chunk between IDATs, no IEND, a cut
// stream.
TEST(PngWhole, OtherFilesAreLeftToLibspng) {
    const Layout layout{40, 30, 2, PngFilter::kPaeth, 3, false, false};
    const std::vector<uint8_t> stream = Stream(layout, 77);
    Layout palette = layout;
    palette.palette = true;
    std::vector<uint8_t> smallWindow = stream;
    // CINFO 0 with the check bits made right again; every distance then passes the window.
    smallWindow[0] = 0x08;
    smallWindow[1] = static_cast<uint8_t>((smallWindow[1] & 0xE0) + 31 - ((0x08 << 8 | (smallWindow[1] & 0xE0)) % 31));
    std::vector<uint8_t> trailing = Png(layout, stream);
    trailing.insert(trailing.end(), {1, 2, 3});
    // The stream in two IDATs with a chunk of `type` between them.
    const auto between = [&](const std::vector<uint8_t>& data, const char* type) {
        std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        std::vector<uint8_t> ihdr;
        PutBigEndian(ihdr, layout.width);
        PutBigEndian(ihdr, layout.height);
        ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
        PutPngChunk(png, "IHDR", ihdr);
        const std::size_t half = data.size() / 2;
        PutPngChunk(png, "IDAT", std::vector<uint8_t>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(half)));
        PutPngChunk(png, type, {7, 0xE8, 1, 1, 0, 0, 0});
        PutPngChunk(png, "IDAT", std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(half), data.end()));
        PutPngChunk(png, "IEND", {});
        return png;
    };
    std::vector<uint8_t> noEnd = Png(layout, stream);
    noEnd.resize(noEnd.size() - 12);
    std::vector<uint8_t> cut = stream;
    cut.resize(cut.size() / 2);
    struct Case {
        std::string name;
        std::vector<uint8_t> png;
        std::vector<uint8_t> twin;
    };
    const std::vector<Case> cases = {
        {"palette", Png(palette, stream), Png(palette, SpoiltAdler(stream))},
        {"256-byte window", Png(layout, smallWindow), Png(layout, SpoiltAdler(smallWindow))},
        {"bytes after IEND", trailing, trailing},
        {"a critical chunk between IDATs", between(stream, "PLTE"), between(SpoiltAdler(stream), "PLTE")},
        {"no IEND", noEnd, noEnd},
        {"cut stream", Png(layout, cut), Png(layout, cut)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(InflatedWhole(c.png, layout));
        ExpectSameReading(c.png, c.twin);
    }
    EXPECT_EQ(Read(cases[0].png).picture, Status::kOk);
    // An ancillary chunk between IDATs is skipped before either decoder looks.
    const std::vector<uint8_t> skipped = between(stream, "tIME");
    EXPECT_EQ(InflatedWhole(skipped, layout), sdfgen::WholePngDecodingBuiltIn());
    ExpectSameReading(skipped, between(SpoiltAdler(stream), "tIME"));
}

// Streams damaged at random bytes, their chunks' CRCs made right again, read as their twins do:
// libdeflate takes no stream zlib refuses.
TEST(PngWhole, DamagedStreamsReadAsTheirTwins) {
    Random random(5);
    int whole = 0;
    for (int k = 0; k < 300; ++k) {
        const Layout layout{static_cast<uint32_t>(random.Between(1, 40)), static_cast<uint32_t>(random.Between(1, 20)),
                            static_cast<uint8_t>(std::vector<int>{0, 2, 4, 6}[static_cast<std::size_t>(random.Below(4))]),
                            static_cast<PngFilter>(random.Below(6)), random.Between(1, 3), false, false};
        std::vector<uint8_t> stream = Stream(layout, static_cast<uint64_t>(k) + 1000);
        const int flips = random.Between(1, 3);
        for (int f = 0; f < flips; ++f) {
            const std::size_t at = static_cast<std::size_t>(random.Below(static_cast<int32_t>(stream.size() - 4)));
            stream[at] = static_cast<uint8_t>(stream[at] ^ (1u << random.Below(8)));
        }
        SCOPED_TRACE(k);
        const std::vector<uint8_t> png = Png(layout, stream);
        whole += InflatedWhole(png, layout) ? 1 : 0;
        ExpectSameReading(png, Png(layout, SpoiltAdler(stream)));
    }
    std::printf("%d of 300 damaged streams still inflated whole (their adler32 right)\n", whole);
}

}  // namespace
