// The run-length deflate encoder: its Huffman lengths against a plain Huffman code, its streams
// inflated by zlib on runs, noise, smooth fields and pieces joined as the PNG bands join them, and
// its files against zlib's Z_RLE on a real field.

#include <algorithm>
#include <cstring>
#include <queue>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "formats/png/png_encode.h"
#include "formats/png/run_length_deflate.h"
#include "glyph.h"
#include "random.h"
#include "sdfgen/subpixel.h"

namespace {

using sdfgen::RunLengthDeflater;

// The cost (sum of frequency × length) of an optimal Huffman code without a limit: the sum of
// the weights of every merge.
uint64_t PlainHuffmanCost(const std::vector<uint32_t>& frequency) {
    std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<uint64_t>> heap;
    for (const uint32_t f : frequency)
        if (f > 0) heap.push(f);
    uint64_t cost = 0;
    while (heap.size() > 1) {
        const uint64_t a = heap.top();
        heap.pop();
        const uint64_t b = heap.top();
        heap.pop();
        cost += a + b;
        heap.push(a + b);
    }
    return cost;
}

struct LengthCase {
    std::string name;
    std::vector<uint32_t> frequency;
    int limit;
};

std::vector<uint32_t> Fibonacci(int n) {
    std::vector<uint32_t> f(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) f[static_cast<std::size_t>(k)] = k < 2 ? 1 : f[static_cast<std::size_t>(k - 1)] + f[static_cast<std::size_t>(k - 2)];
    return f;
}

// Complete, within the limit, a length for every used symbol and none for an unused one (but the
// lone symbol's partner), more frequent symbols never longer, and the plain Huffman cost wherever
// the plain code already fits the limit.
TEST(RunLengthDeflate, HuffmanLengthsAreCompleteLimitedAndOptimal) {
    std::vector<LengthCase> cases = {
        {"one used", std::vector<uint32_t>(19, 0), 7},
        {"two used", std::vector<uint32_t>(30, 0), 15},
        {"uniform 286", std::vector<uint32_t>(286, 5), 15},
        {"fibonacci 19 at 7 bits", Fibonacci(19), 7},
        {"fibonacci 30 at 15 bits", Fibonacci(30), 15},
        {"fibonacci 12 at 15 bits", Fibonacci(12), 15},
    };
    cases[0].frequency[0] = 9;
    cases[1].frequency[3] = 1, cases[1].frequency[29] = 1000;
    Random random(7);
    for (int k = 0; k < 40; ++k) {
        const int n = random.Between(2, 286);
        std::vector<uint32_t> f(static_cast<std::size_t>(n));
        for (uint32_t& v : f) v = random.OneIn(3) ? 0 : static_cast<uint32_t>(1) << random.Below(20);
        cases.push_back({"random " + std::to_string(k), f, k % 2 ? 7 : 15});
        if (n > 128) cases.back().limit = 15;
    }
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.frequency.size());
        std::vector<uint8_t> lengths(c.frequency.size());
        sdfgen::HuffmanLengths(c.frequency.data(), n, c.limit, lengths.data());
        const int used = static_cast<int>(std::count_if(c.frequency.begin(), c.frequency.end(), [](uint32_t f) { return f > 0; }));
        if (used == 0) continue;
        uint64_t kraft = 0, cost = 0;
        int coded = 0;
        for (int s = 0; s < n; ++s) {
            const uint32_t f = c.frequency[static_cast<std::size_t>(s)];
            const int l = lengths[static_cast<std::size_t>(s)];
            EXPECT_LE(l, c.limit) << "symbol " << s;
            if (f > 0) {
                EXPECT_GT(l, 0) << "symbol " << s;
            }
            if (l > 0) kraft += uint64_t{1} << (c.limit - l), ++coded;
            cost += uint64_t{f} * static_cast<uint64_t>(l);
            for (int t = 0; t < n; ++t) {
                if (f > c.frequency[static_cast<std::size_t>(t)] && c.frequency[static_cast<std::size_t>(t)] > 0) {
                    EXPECT_LE(l, lengths[static_cast<std::size_t>(t)]) << "symbols " << s << " and " << t;
                }
            }
        }
        EXPECT_EQ(kraft, uint64_t{1} << c.limit);
        EXPECT_EQ(coded, std::max(used, 2));
        const uint64_t plain = PlainHuffmanCost(c.frequency);
        bool fits = true;
        {
            std::vector<uint8_t> unlimited(c.frequency.size());
            sdfgen::HuffmanLengths(c.frequency.data(), n, 30, unlimited.data());
            for (const uint8_t l : unlimited) fits = fits && l <= c.limit;
        }
        if (used > 1) {
            EXPECT_GE(cost, plain);
            if (fits) {
                EXPECT_EQ(cost, plain);
            }
        }
    }
}

// zlib's inflate of a raw deflate stream, which must end exactly at its last byte.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& stream, std::size_t expected) {
    z_stream s{};
    EXPECT_EQ(inflateInit2(&s, -15), Z_OK);
    std::vector<uint8_t> out(expected + 64);
    s.next_in = const_cast<Bytef*>(stream.data());
    s.avail_in = static_cast<uInt>(stream.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(s.avail_in, 0u);
    out.resize(out.size() - s.avail_out);
    inflateEnd(&s);
    return out;
}

// Deflates `data` as the pieces `cuts` ends, split into bands at the cuts `bands` names: each
// band a deflater of its own after the byte before it, the last band's last piece final.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data, const std::vector<std::size_t>& cuts,
                             const std::vector<std::size_t>& bands) {
    std::vector<uint8_t> stream;
    std::size_t from = 0;
    for (std::size_t b = 0; b <= bands.size(); ++b) {
        const std::size_t to = b < bands.size() ? bands[b] : data.size();
        std::vector<std::size_t> ends;
        for (const std::size_t c : cuts)
            if (c > from && c < to) ends.push_back(c);
        ends.push_back(to);
        std::vector<uint8_t> out(sdfgen::RunLengthDeflateBound(to - from, ends.size()));
        RunLengthDeflater deflater(out.data(), from > 0 ? data[from - 1] : -1);
        std::size_t at = from;
        for (const std::size_t end : ends) {
            deflater.Add(data.data() + at, end - at, b == bands.size() && end == to);
            at = end;
        }
        out.resize(deflater.Finish());
        stream.insert(stream.end(), out.begin(), out.end());
        from = to;
    }
    return stream;
}

struct StreamCase {
    std::string name;
    std::vector<uint8_t> data;
    std::vector<std::size_t> cuts;
    std::vector<std::size_t> bands;
};

// Runs of every length from 1 to 600 (around 3, 258 and 259, 516 in particular), of one byte
// after another and of the byte before a band.
std::vector<uint8_t> Runs() {
    std::vector<uint8_t> data;
    for (std::size_t length = 1; length <= 600; ++length) data.insert(data.end(), length, static_cast<uint8_t>(length % 7));
    return data;
}

// Field-like rows after the Up filter: mostly zeros, small steps, and a filter byte every row.
std::vector<uint8_t> SmoothRows(uint32_t width, uint32_t height, uint64_t seed) {
    Random random(seed);
    std::vector<uint8_t> data;
    for (uint32_t y = 0; y < height; ++y) {
        data.push_back(2);
        uint8_t step = 0;
        for (uint32_t x = 0; x < width; ++x) {
            if (random.OneIn(40)) step = static_cast<uint8_t>(random.Between(-2, 2));
            data.push_back(step);
        }
    }
    return data;
}

TEST(RunLengthDeflate, StreamsInflateToTheirBytes) {
    Random random(11);
    std::vector<uint8_t> noise(300000);
    for (uint8_t& v : noise) v = static_cast<uint8_t>(random.Next());
    std::vector<uint8_t> sparse(200000, 0);
    for (std::size_t k = 0; k < sparse.size(); k += static_cast<std::size_t>(random.Between(1, 3000))) sparse[k] = 1;
    const std::vector<uint8_t> runs = Runs(), smooth = SmoothRows(1024, 300, 5);
    std::vector<uint8_t> skewed;
    for (int s = 0; s < 24; ++s) skewed.insert(skewed.end(), std::size_t{1} << (s % 16), static_cast<uint8_t>(s));
    std::vector<uint8_t> alternating(70000);
    for (std::size_t k = 0; k < alternating.size(); ++k) alternating[k] = static_cast<uint8_t>(k & 1);
    const std::vector<StreamCase> cases = {
        {"one byte", {42}, {}, {}},
        {"two equal bytes", {0, 0}, {}, {}},
        {"three equal bytes", {0, 0, 0}, {}, {}},
        {"run of 1 MiB", std::vector<uint8_t>(1 << 20, 0), {}, {}},
        {"run of 1 MiB in pieces and bands", std::vector<uint8_t>(1 << 20, 9), {1, 2, 258, 70000}, {3, 517, 600000}},
        {"runs 1 to 600", runs, {}, {}},
        {"runs in pieces", runs, {100, 101, 5000, 5001, 5002, 40000}, {}},
        {"runs in bands", runs, {}, {1, 2, 3, 1000, 20000, 150000}},
        {"noise (stored blocks)", noise, {}, {}},
        {"noise in pieces and bands", noise, {65535, 65536, 131071}, {1, 200000}},
        {"alternating bytes", alternating, {}, {}},
        {"sparse ones", sparse, {77777}, {100000}},
        {"skewed frequencies", skewed, {}, {}},
        {"smooth rows", smooth, {65 * 1025, 128 * 1025}, {100 * 1025, 201 * 1025}},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> stream = Deflate(c.data, c.cuts, c.bands);
        EXPECT_EQ(Inflate(stream, c.data.size()), c.data);
        EXPECT_LE(stream.size(), sdfgen::RunLengthDeflateBound(c.data.size(), c.cuts.size() + 1) + 6 * c.bands.size());
    }
}

// A pieceless end: Finish's empty stored block keeps a band that is not the last open for the
// next, whose byte-aligned blocks follow it.
TEST(RunLengthDeflate, UnfinishedBandEndsOnAByteBoundary) {
    const std::vector<uint8_t> data = SmoothRows(300, 20, 3);
    std::vector<uint8_t> out(sdfgen::RunLengthDeflateBound(data.size(), 1));
    RunLengthDeflater deflater(out.data(), -1);
    deflater.Add(data.data(), data.size(), false);
    out.resize(deflater.Finish());
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(out.end() - 4, out.end()), (std::vector<uint8_t>{0, 0, 0xFF, 0xFF}));
}

// The sub-pixel field of the anti-aliased glyph at 8 and 16 bits: no larger than zlib's Z_RLE of
// the same rows, and read back by zlib.
TEST(RunLengthDeflate, FieldsNoLargerThanZlibs) {
    const sdfgen::GreyImage glyph = MakeAntialiasedGlyph(512, 512);
    std::vector<float> coverage(512 * 512);
    for (int32_t y = 0; y < 512; ++y)
        for (int32_t x = 0; x < 512; ++x) coverage[static_cast<std::size_t>(y) * 512 + static_cast<std::size_t>(x)] = glyph.Row(y)[x] / 255.0f;
    const sdfgen::CoverageView view{coverage.data(), 512, 512, 512};
    sdfgen::GreyImage narrow(512, 512);
    sdfgen::GreyImage16 wide(512, 512);
    ASSERT_EQ(sdfgen::GenerateSubpixelField(view, 16.0f, narrow, 1), sdfgen::Status::kOk);
    ASSERT_EQ(sdfgen::GenerateSubpixelField(view, 16.0f, wide, 1), sdfgen::Status::kOk);
    for (const int depth : {8, 16}) {
        SCOPED_TRACE(depth);
        const void* samples = depth == 8 ? static_cast<const void*>(narrow.Samples().data()) : wide.Samples().data();
        const sdfgen::PngEncoderSettings ours{1, sdfgen::kRunLengthStrategy, sdfgen::PngFilter::kUp};
        const sdfgen::PngEncoderSettings zlibs{1, Z_RLE, sdfgen::PngFilter::kUp};
        const std::vector<uint8_t> png = sdfgen::EncodeGreyPng(samples, 512, 512, depth, ours, 1);
        const std::vector<uint8_t> reference = sdfgen::EncodeGreyPng(samples, 512, 512, depth, zlibs, 1);
        ASSERT_FALSE(png.empty());
        EXPECT_LE(png.size(), reference.size());
        sdfgen::Picture back;
        ASSERT_EQ(sdfgen::DecodePng(png.data(), png.size(), back), sdfgen::Status::kOk);
        sdfgen::Picture expected;
        ASSERT_EQ(sdfgen::DecodePng(reference.data(), reference.size(), expected), sdfgen::Status::kOk);
        ASSERT_EQ(back.Width(), expected.Width());
        for (int32_t y = 0; y < back.Height(); ++y) {
            ASSERT_EQ(std::memcmp(back.Row(y), expected.Row(y), static_cast<std::size_t>(back.Width()) * back.BytesPerPixel()), 0)
                << "row " << y;
        }
    }
}

}  // namespace
