// The library's calls through its pool of threads: the same bytes for any thread count, and from
// many caller threads at once.

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "glyph.h"
#include "platform/thread_pool.h"
#include "sdfgen/distance_field.h"
#include "sdfgen/png_file.h"
#include "sdfgen/subpixel.h"

namespace sdfgen {
namespace {

// Runs a fixed table of library calls and compares their output byte for byte. Produce is the one
// route for both tests: it takes an index into the case table, reads the shared inputs at that
// index, makes the call that the mode selects with the given thread count, and flattens the result
// to bytes. The output of one thread, called alone, is the reference. Inputs are built on first
// use and only read afterwards, so concurrent callers share them without a lock, while each call
// writes to an output of its own.
enum class Mode { kDefault, kDistances, kSubpixel, kSubpixel16, kPng16 };

// One call: the glyph of side `source` made into a field of side `dest`, or, for kPng16, a
// 16-bit field of dest × source pixels encoded as PNG.
struct Case {
    const char* name;
    Mode mode;
    int32_t source;
    int32_t dest;
    // Handed straight to the generator in the default and sub-pixel modes, turned into a spread
    // first for kDistances, and not read for kPng16, whose cases carry 0.
    float coefficient;
};

// Large enough for several threads by the library's rule, and a few small ones it keeps on the
// caller.
const Case kCases[] = {
    {"default 512 to 512", Mode::kDefault, 512, 512, 4.0f},
    {"default 600 to 200", Mode::kDefault, 600, 200, 40.0f},
    {"default 64 to 32", Mode::kDefault, 64, 32, 4.0f},
    {"distances 384 to 384", Mode::kDistances, 384, 384, 1000.0f},
    {"sub-pixel 256 to 256", Mode::kSubpixel, 256, 256, 4.0f},
    {"sub-pixel 300 to 90", Mode::kSubpixel, 300, 90, 16.0f},
    {"sub-pixel 16-bit 200 to 200", Mode::kSubpixel16, 200, 200, 8.0f},
    {"sub-pixel 48 to 48", Mode::kSubpixel, 48, 48, 4.0f},
    {"PNG 16-bit 1536 x 1024", Mode::kPng16, 1024, 1536, 0.0f},
    {"PNG 16-bit 64 x 64", Mode::kPng16, 64, 64, 0.0f},
};

// Flattens an image row by row, taking Width() samples from each row start, so bytes that might
// lie between rows never enter a comparison. Samples wider than a byte keep the machine's byte
// order, which is enough because both sides of a comparison come from the same process.
template <typename Sample>
std::vector<uint8_t> BytesOf(const BasicGreyImage<Sample>& image) {
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < image.Height(); ++y) {
        const uint8_t* row = reinterpret_cast<const uint8_t*>(image.Row(y));
        bytes.insert(bytes.end(), row, row + sizeof(Sample) * static_cast<std::size_t>(image.Width()));
    }
    return bytes;
}

// The inputs of every case, made once and only read by the calls.
struct Inputs {
    // Both vectors run parallel to kCases: element k belongs to case k, which is how Produce finds
    // its input.
    std::vector<std::vector<float>> coverage;
    std::vector<Picture> binary;

    Inputs() {
        for (const Case& c : kCases) {
            coverage.push_back(GlyphCoverage(c.source, c.source));
            Picture p(c.source, c.source, 3);
            for (int32_t y = 0; y < c.source; ++y) {
                for (int32_t x = 0; x < c.source; ++x) {
                    // Coverage of one half or more becomes white and the rest black, so the binary
                    // picture is the same glyph as the coverage pushed just above. The cast comes
                    // first so that the index is computed in std::size_t.
                    const uint8_t level = coverage.back()[static_cast<std::size_t>(y) * c.source + x] >= 0.5f ? 255 : 0;
                    std::fill_n(p.Row(y) + static_cast<std::size_t>(x) * 3, 3, level);
                }
            }
            binary.push_back(std::move(p));
        }
    }
};

const Inputs& TheInputs() {
    // A function-local static is initialised exactly once even if several threads arrive together;
    // the others wait until it is complete.
    static const Inputs inputs;
    return inputs;
}

// Makes case `index` with `threads` as the library's thread argument and returns the raw result.
// Statuses are checked with EXPECT, since the ASSERT macros need a function returning void.
std::vector<uint8_t> Produce(std::size_t index, unsigned threads) {
    const Case& c = kCases[index];
    const Inputs& in = TheInputs();
    const CoverageView view{in.coverage[index].data(), c.source, c.source, c.source};
    switch (c.mode) {
    case Mode::kDefault: {
        GreyImage field(c.dest, c.dest);
        GenerateDistanceField(in.binary[index].View(), c.coefficient, field, threads);
        return BytesOf(field);
    }
    case Mode::kDistances: {
        // FindSignedDistances takes a spread instead of a coefficient, so it is derived here from
        // the same source and destination sizes.
        const float spread = ComputeSpread(c.source, c.source, c.coefficient, c.dest, c.dest);
        std::vector<float> d(static_cast<std::size_t>(c.dest) * static_cast<std::size_t>(c.dest));
        EXPECT_EQ(FindSignedDistances(in.binary[index].View(), spread, DistanceView{d.data(), c.dest, c.dest, c.dest}, threads),
                  Status::kOk);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(d.data());
        return std::vector<uint8_t>(bytes, bytes + d.size() * sizeof(float));
    }
    case Mode::kSubpixel: {
        GreyImage field(c.dest, c.dest);
        GenerateSubpixelField(view, c.coefficient, field, threads);
        return BytesOf(field);
    }
    case Mode::kSubpixel16: {
        GreyImage16 field(c.dest, c.dest);
        GenerateSubpixelField(view, c.coefficient, field, threads);
        return BytesOf(field);
    }
    case Mode::kPng16: {
        GreyImage16 image(c.dest, c.source);
        for (int32_t y = 0; y < c.source; ++y) {
            for (int32_t x = 0; x < c.dest; ++x) {
                // The picture may be wider than the glyph, so the column wraps: at width 1536 and
                // source 1024, column 1024 reads glyph column 0 again.
                const float v = in.coverage[index][static_cast<std::size_t>(y) * c.source + x % c.source];
                // The XOR varies the samples even where coverage is flat. At x = 1, y = 2 the
                // pattern is 9, so coverage 0 gives 9 and coverage 1 gives 65535 ^ 9 = 65526.
                image.Row(y)[x] = static_cast<uint16_t>(v * 65535.0f) ^ static_cast<uint16_t>(x * 7 + y);
            }
        }
        std::vector<uint8_t> out;
        EXPECT_EQ(EncodePng(image, out, threads), Status::kOk);
        return out;
    }
    }
    // Reached only for a mode without a case above; the empty result then fails the emptiness
    // check in the first test.
    return {};
}

TEST(ConcurrentCalls, AnyThreadCountGivesTheSameBytes) {
    const unsigned cores = Cores();
    for (std::size_t k = 0; k < std::size(kCases); ++k) {
        const std::vector<uint8_t> one = Produce(k, 1);
        ASSERT_FALSE(one.empty()) << kCases[k].name;
        // The counts run from fewer threads than cores may offer to far more than the small cases
        // have rows, and include 0.
        for (const unsigned threads : {2u, 3u, cores, cores + 5, 64u, 4096u, 0u}) {
            EXPECT_TRUE(Produce(k, threads) == one) << kCases[k].name << ", " << threads << " threads";
        }
    }
    // The large cases went through the pool.
    if (cores > 1) {
        EXPECT_GT(PoolWorkers(), 0u);
    }
}

TEST(ConcurrentCalls, CallsFromManyThreadsAtOnceGiveTheBytesOfCallsAlone) {
    std::vector<std::vector<uint8_t>> alone;
    // Runs on the main thread before any caller starts, so the references, and the shared inputs
    // with them, are complete when the callers read them.
    for (std::size_t k = 0; k < std::size(kCases); ++k) alone.push_back(Produce(k, 1));
    const unsigned counts[] = {0u, 2u, Cores() + 5};
    for (const unsigned callers : {3u, 12u}) {
        // One list for each caller, sized before the threads start: no two threads write to the
        // same list, and the outer vector never reallocates under them.
        std::vector<std::vector<std::size_t>> wrong(callers);
        std::vector<std::thread> threads;
        for (unsigned c = 0; c < callers; ++c) {
            // The caller number is captured by value because the loop variable changes while the
            // thread runs. Everything taken by reference outlives the joins below.
            threads.emplace_back([&, c] {
                for (int round = 0; round < 2; ++round) {
                    for (std::size_t i = 0; i < std::size(kCases); ++i) {
                        // Each caller in its own order, so that different cases overlap.
                        const std::size_t k = (i + c) % std::size(kCases);
                        // The thread count rotates with caller, position and round: caller 0 makes
                        // case 0 with counts[0] in round 0 and with counts[1] in round 1.
                        // Mismatches are only noted here and reported after the joins.
                        if (Produce(k, counts[(c + i + round) % std::size(counts)]) != alone[k]) wrong[c].push_back(k);
                    }
                }
            });
        }
        for (std::thread& t : threads) t.join();
        for (unsigned c = 0; c < callers; ++c) {
            // A case that differs in both rounds is listed twice.
            for (std::size_t k : wrong[c]) ADD_FAILURE() << kCases[k].name << " differs on caller " << c << " of " << callers;
        }
    }
}

}  // namespace
}  // namespace sdfgen
