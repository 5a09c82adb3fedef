/*
 * Checks the exact distance field on tiny bitmaps whose distances can be worked out on paper.
 * MakeImage paints a source, FieldLevels runs it through GenerateDistanceField into a fresh
 * destination, and the levels are compared as one row-major list. Further tests call the sampling,
 * spread, distance and level functions directly. The expected levels are 255 × (0.5 + distance /
 * (2 × spread)), truncated and held to 0..255, with black pixels on the negative side.
 */
#include "sdfgen/bmp_distance_field.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "test_support.h"
#include "transform/sampling.h"

namespace {

using namespace sdfgen;

// 8 x 8 black with a white 2 x 2 block at columns and rows 3 and 4.
void MakeBlock(BmpImage& image) {
    MakeImage(image, 8, 8, 24, [](int32_t x, int32_t y) { return (x == 3 || x == 4) && (y == 3 || y == 4) ? 0xFFFFFF : 0; });
}

std::vector<int> FieldLevels(const BmpImage& source, float coefficient, int32_t width, int32_t height) {
    BmpImage destination;
    destination.Setup(width, height, 24);
    destination.Allocate();
    GenerateDistanceField(source, coefficient, destination);
    return Levels(destination);
}

TEST(DistanceField, BlockWithSpreadTwo) {
    BmpImage source;
    MakeBlock(source);
    std::vector<int> expected(64, 0);
    auto at = [&](int x, int y) -> int& { return expected[static_cast<std::size_t>(y * 8 + x)]; };
    for (int y = 2; y <= 5; ++y) {
        for (int x = 2; x <= 5; ++x) {
            const bool inX = x == 3 || x == 4, inY = y == 3 || y == 4;
            // With spread 2 a block pixel is 1 from black, 255 × 0.75 = 191.25; one beside the
            // block is at -1, 63.75; one at its corner is at -√2, 37.3. Further out the distance
            // is at least 2, which gives 0.
            at(x, y) = inX && inY ? 191 : (inX || inY ? 63 : 37);
        }
    }
    EXPECT_EQ(FieldLevels(source, 2.0f, 8, 8), expected);
}

TEST(DistanceField, BlockWithSpreadFour) {
    BmpImage source;
    MakeBlock(source);
    // Pixel (1, 0) is √13 = 3.61 from (3, 3), so 255 × (0.5 - 3.61 / 8) = 12.6 gives 12; the
    // corner is √18 = 4.24 away, past the spread.
    const std::vector<int> expected = {
        0,  12, 26, 31,  31,  26, 12, 0,   //
        12, 37, 56, 63,  63,  56, 37, 12,  //
        26, 56, 82, 95,  95,  82, 56, 26,  //
        31, 63, 95, 159, 159, 95, 63, 31,  //
        31, 63, 95, 159, 159, 95, 63, 31,  //
        26, 56, 82, 95,  95,  82, 56, 26,  //
        12, 37, 56, 63,  63,  56, 37, 12,  //
        0,  12, 26, 31,  31,  26, 12, 0,
    };
    EXPECT_EQ(FieldLevels(source, 4.0f, 8, 8), expected);
}

TEST(DistanceField, TwoLevelResults) {
    struct Case {
        const char* name;
        int32_t colour;  // 0 for the two-colour source
        float coefficient;
    };
    // A single colour has nothing different in reach; a spread of at most 1 examines no ring.
    for (const Case& c : {Case{"white", 0xFFFFFF, 3.0f}, Case{"grey", 0x102030, 100.0f}, Case{"black", 0, 3.0f},
                          Case{"edge, spread 1", -1, 1.0f}, Case{"edge, spread 0.3", -1, 0.3f},
                          Case{"white, huge spread", 0xFFFFFF, 1e6f}}) {
        SCOPED_TRACE(c.name);
        BmpImage source;
        const int32_t colour = c.colour;
        // A negative colour selects the edge picture: columns 0 to 2 white, 3 to 5 black.
        MakeImage(source, 6, 5, 24, [colour](int32_t x, int32_t) { return colour >= 0 ? colour : (x < 3 ? 0xFFFFFF : 0); });
        std::vector<int> expected;
        for (int32_t p : Pixels(source)) expected.push_back(p != 0 ? 255 : 0);
        EXPECT_EQ(FieldLevels(source, c.coefficient, 6, 5), expected);
    }
}

TEST(DistanceField, FindsNeighboursInRowAndColumnZero) {
    BmpImage source;
    // With the lone white pixel in the corner, a search that skipped index 0 of either axis would
    // miss it.
    MakeImage(source, 5, 5, 24, [](int32_t x, int32_t y) { return x == 0 && y == 0 ? 0xFFFFFF : 0; });
    EXPECT_EQ(FindSignedDistance(source, 1, 0, 3.0f), -1.0f);
    EXPECT_EQ(FindSignedDistance(source, 0, 1, 3.0f), -1.0f);
    EXPECT_FLOAT_EQ(FindSignedDistance(source, 1, 1, 3.0f), -std::sqrt(2.0f));
    EXPECT_EQ(FindSignedDistance(source, 0, 0, 3.0f), 1.0f);
}

TEST(DistanceField, BoundariesBetweenNonBlackColoursArePositiveOnBothSides) {
    BmpImage source;
    // The sign depends on whether the pixel itself is black, so red and green both count as inside
    // and the field dips to 159 at their border without crossing the middle.
    MakeImage(source, 6, 1, 32, [](int32_t x, int32_t) { return x < 3 ? 0xFF0000 : 0x00FF00; });
    EXPECT_EQ(FindSignedDistance(source, 2, 0, 4.0f), 1.0f);
    EXPECT_EQ(FindSignedDistance(source, 3, 0, 4.0f), 1.0f);
    EXPECT_EQ(FindSignedDistance(source, 0, 0, 4.0f), 3.0f);
    EXPECT_EQ(FieldLevels(source, 4.0f, 6, 1), (std::vector<int>{223, 191, 159, 159, 191, 223}));
}

TEST(DistanceField, SamplesEndsAndMiddle) {
    EXPECT_EQ(SampleCoordinate(0, 512, 64), 0);
    EXPECT_EQ(SampleCoordinate(63, 512, 64), 511);
    // The index is scaled by (source - 1) / (destination - 1) and truncated, here 8.1 to 8. A
    // destination of one pixel has no such ratio and takes (source - 1) / 2.
    EXPECT_EQ(SampleCoordinate(1, 512, 64), 511 / 63);
    EXPECT_EQ(SampleCoordinate(5, 8, 8), 5);
    EXPECT_EQ(SampleCoordinate(0, 7, 1), 3);
    EXPECT_EQ(SampleCoordinate(0, 8, 1), 3);
    // 46340 × 46340 still fits 32 signed bits; 60000 × 70000 does not, so multiplying before
    // dividing needs a wider type.
    EXPECT_EQ(SampleCoordinate(46340, 46341, 46341), 46340);
    EXPECT_EQ(SampleCoordinate(60000, 70001, 70001), 60000);
}

TEST(DistanceField, SmallerDestinationSamplesTheSource) {
    // A one-column destination samples the middle column, which is white, with spread 5 / 1;
    // a one-row destination samples columns 0, 2 and 4 of the middle row, with spread 5 / 3.
    BmpImage source;
    MakeImage(source, 5, 3, 24, [](int32_t x, int32_t) { return x == 2 ? 0xFFFFFF : 0; });
    EXPECT_EQ(FieldLevels(source, 1.0f, 1, 3), (std::vector<int>{153, 153, 153}));
    EXPECT_EQ(FieldLevels(source, 1.0f, 3, 1), (std::vector<int>{0, 204, 0}));
}

TEST(DistanceField, SpreadAndFiniteLevels) {
    // The coefficient is multiplied by the ratio along the source's longer side, 2 × 512 / 64 =
    // 16, whatever the shorter side's ratio is.
    EXPECT_EQ(ComputeSpread(512, 512, 2.0f, 64, 64), 16.0f);
    EXPECT_EQ(ComputeSpread(512, 256, 2.0f, 64, 10), 16.0f);
    EXPECT_EQ(ComputeSpread(256, 512, 2.0f, 10, 64), 16.0f);
    const float inf = std::numeric_limits<float>::infinity();
    for (float spread : {1e-6f, 0.5f, 1.0f, 4.0f, 1e6f, 1e18f}) EXPECT_TRUE(SpreadGivesFiniteLevels(spread)) << spread;
    for (float spread : {0.0f, -1.0f, 1e-30f, 1e-26f, 1e20f, inf, std::nanf("")}) {
        EXPECT_FALSE(SpreadGivesFiniteLevels(spread)) << spread;
    }
}

TEST(DistanceField, LevelsTruncateAndClamp) {
    EXPECT_EQ(DistanceToLevel(1.0f, 4.0f), 159);
    EXPECT_EQ(DistanceToLevel(-1.0f, 4.0f), 95);
    EXPECT_EQ(DistanceToLevel(std::sqrt(2.0f), 4.0f), 172);
    EXPECT_EQ(DistanceToLevel(-std::sqrt(2.0f), 4.0f), 82);
    EXPECT_EQ(DistanceToLevel(-4.03f, 4.0f), 0);
    // 1e30 is outside int, and converting such a float is undefined in C++, so clamping has to
    // come first.
    EXPECT_EQ(DistanceToLevel(1e30f, 4.0f), 255);
}

}  // namespace
