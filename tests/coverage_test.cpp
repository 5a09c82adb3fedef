// Coverage read from pictures: the same values whichever way a PNG is decoded, and the luma and
// alpha formulas.

#include <cstring>

#include <gtest/gtest.h>
#include <spng.h>

#include "sdfgen/coverage.h"
#include "test_support.h"

namespace {

using namespace sdfgen;

// 8-bit samples of every colour type, and the same picture at 16 bits (each sample times 257).
struct PngPair {
    std::vector<uint8_t> eight, sixteen;
};

// Fills both pictures from one generated sequence, so a given seed yields the same samples on each
// run. A 16-bit sample is the 8-bit one times 257, and as 65535 is 257 * 255, both stand for the
// same fraction of full level.
PngPair Pair(uint8_t colourType, int channels, uint32_t width, uint32_t height, uint64_t seed) {
    std::vector<uint8_t> rows8, rows16;
    for (uint32_t i = 0; i < width * height * static_cast<uint32_t>(channels); ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        const uint8_t v = static_cast<uint8_t>(seed >> 56);
        rows8.push_back(v);
        // Both bytes come out equal, 0x12 becoming 0x1212, so the host's byte order cannot matter
        // in the copy below. The largest, 255 * 257 = 65535, still fits.
        const uint16_t wide = static_cast<uint16_t>(v * 257);
        uint8_t bytes[2];
        std::memcpy(bytes, &wide, 2);
        rows16.insert(rows16.end(), bytes, bytes + 2);
    }
    return {WritePng({colourType, 8, width, height, rows8, {}}), WritePng({colourType, 16, width, height, rows16, {}})};
}

TEST(Coverage, EightBitRowsReadAsTheyAreMatchTheWidenedSixteenBitOnes) {
    const struct {
        uint8_t colourType;
        int channels;
    } types[] = {{SPNG_COLOR_TYPE_GRAYSCALE, 1},
                 {SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 2},
                 {SPNG_COLOR_TYPE_TRUECOLOR, 3},
                 {SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 4}};
    for (const auto& type : types) {
        const PngPair png = Pair(type.colourType, type.channels, 37, 11, type.channels);
        for (CoverageSource source : {CoverageSource::kLuma, CoverageSource::kAlpha}) {
            SCOPED_TRACE(std::to_string(type.channels) + " channels, source " + std::to_string(static_cast<int>(source)));
            CoverageImage eight, sixteen;
            const Status a = DecodePngCoverage(png.eight.data(), png.eight.size(), source, eight);
            const Status b = DecodePngCoverage(png.sixteen.data(), png.sixteen.size(), source, sixteen);
            // Alpha comes with the even channel counts, 2 and 4.
            const bool hasAlpha = type.channels % 2 == 0;
            EXPECT_EQ(a, source == CoverageSource::kAlpha && !hasAlpha ? Status::kNoAlpha : Status::kOk);
            EXPECT_EQ(b, a);
            if (a != Status::kOk) continue;
            // Checked first because two empty results would compare equal over zero bytes.
            ASSERT_EQ(eight.Samples().size(), 37u * 11u);
            // Bit for bit, with no tolerance: both depths must round to the same float.
            EXPECT_EQ(0, std::memcmp(eight.Samples().data(), sixteen.Samples().data(), eight.Samples().size() * sizeof(float)));
        }
    }
}

TEST(Coverage, LumaOfAPictureIsItsWeightedSumOverTheFullLevel) {
    Picture picture(3, 1, 4);
    // Four bytes a pixel, alpha last. The alphas 10, 128 and 255 differ so that luma weighted by
    // alpha would miss the values expected below.
    const uint8_t pixels[] = {0, 0, 255, 10, /**/ 255, 255, 255, 128, /**/ 10, 20, 30, 255};
    std::memcpy(picture.Row(0), pixels, sizeof pixels);
    CoverageImage luma, alpha;
    ASSERT_EQ(CoverageOf(picture.View(), CoverageSource::kLuma, luma), Status::kOk);
    ASSERT_EQ(CoverageOf(picture.View(), CoverageSource::kAlpha, alpha), Status::kOk);
    // Blue, green, red in memory: pure red, white, and (30, 20, 10).
    EXPECT_EQ(luma.Row(0)[0], static_cast<float>(299 * 255 / 255000.0));
    // The weights add up to 1000, so white gives 1000 * 255 / 255000, exactly 1.
    EXPECT_EQ(luma.Row(0)[1], 1.0f);
    // (8970 + 11740 + 1140) / 255000, about 0.0857, divided as double and only then narrowed to
    // float.
    EXPECT_EQ(luma.Row(0)[2], static_cast<float>((299 * 30 + 587 * 20 + 114 * 10) / 255000.0));
    EXPECT_EQ(alpha.Row(0)[1], static_cast<float>(128 / 255.0));

    Picture opaque(2, 2, 3);
    CoverageImage unchanged;
    EXPECT_EQ(CoverageOf(opaque.View(), CoverageSource::kAlpha, unchanged), Status::kNoAlpha);
    // A refused call must leave the caller's image empty.
    EXPECT_EQ(unchanged.Width(), 0);
}

}  // namespace
