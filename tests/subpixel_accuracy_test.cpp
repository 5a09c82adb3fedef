// A few fixed shapes of each accuracy class, rendered with exact area coverage in 8 bits, against
// the class's error limits; the `accuracy` program measures many more.

#include <cmath>

#include <gtest/gtest.h>

#include "accuracy_cases.h"

namespace sdfgen {
namespace {

class SubpixelAccuracy : public testing::TestWithParam<ClassId> {};

TEST_P(SubpixelAccuracy, KeepsTheClassLimits) {
    const AccuracyClass info = ClassInfo(GetParam());
    // One ErrorStats gathers the errors of all the class's shapes, so the limits hold for the
    // pooled measurements, not shape by shape.
    ErrorStats s;
    for (const Shape& shape : ClassShapes(GetParam(), 6, 99)) MeasureShape(shape, info.size, Method::kSubpixel16, s);
    // Fatal, because limits checked over no measurements would say nothing about the class.
    ASSERT_GT(s.count, 0);
    EXPECT_LE(s.MeanAbs(), info.meanAbs);
    EXPECT_LE(s.Rms(), info.rms);
    EXPECT_LE(s.worst, info.worst);
}

// The names become part of the test names, so GoogleTest needs them distinct and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Classes, SubpixelAccuracy,
                         testing::Values(ClassId::kStraight, ClassId::kSmooth, ClassId::kMedium, ClassId::kThin,
                                         ClassId::kCorner, ClassId::kTip, ClassId::kNotch, ClassId::kSmall),
                         [](const testing::TestParamInfo<ClassId>& p) { return ClassInfo(p.param).name; });

TEST(SubpixelAccuracy, EightBitLevelsAtCoefficientFourAreUnbiased) {
    for (const ClassId id : {ClassId::kStraight, ClassId::kSmooth}) {
        // Fresh for each class, so a bias in one can't cancel the other's.
        ErrorStats s;
        for (const Shape& shape : ClassShapes(id, 6, 99)) MeasureShape(shape, ClassInfo(id).size, Method::kSubpixel8, s);
        // Errors of opposite sign cancel here, so this bounds the bias alone; the scatter has its
        // own, wider limit of 0.012.
        EXPECT_NEAR(s.MeanSigned(), 0.0, 0.004) << ClassInfo(id).name;
        EXPECT_LE(s.MeanAbs(), 0.012) << ClassInfo(id).name;
        EXPECT_LE(s.worst, 0.08) << ClassInfo(id).name;
    }
}

TEST(Shapes, CoverAsMuchAsTheirArea) {
    struct Case {
        Shape shape;
        double area;
    };
    const double pi = 3.14159265358979323846;
    // The rounded rectangle loses four corner squares of side 5 less a disc of radius 5: 384 −
    // 21.46 ≈ 362.54. The spike is a triangle of height 20 and half-width 20·tan(0.25), half its
    // 0.5 angle.
    const Case cases[] = {
        {Disc(20.3, 19.8, 9.7), pi * 9.7 * 9.7},
        {Ring(20.1, 20.6, 12.0, 10.6), pi * (12.0 * 12.0 - 10.6 * 10.6)},
        {RotatedSquare(20.4, 19.9, 8.0, 0.3), 256.0},
        {RoundedRectangle(20.2, 20.7, 12.0, 8.0, 5.0, 0.7), 24.0 * 16.0 - (4.0 - pi) * 25.0},
        {Spike(8.3, 20.6, 0.2, 0.5, 20.0), 20.0 * 20.0 * std::tan(0.25)},
        {NotchedSquare(20.4, 19.9, 8.0, 0.3, 0.6, 7.0), 256.0 - 7.0 * 7.0 * std::tan(0.3)},
    };
    for (const Case& c : cases) {
        double sum = 0.0;
        // The grid must hold each shape whole, since area beyond it would be missing from the sum.
        for (int32_t y = 0; y < 42; ++y)
            for (int32_t x = 0; x < 42; ++x) sum += c.shape.Coverage(x, y);
        EXPECT_NEAR(sum, c.area, 1e-9);
    }
}

}  // namespace
}  // namespace sdfgen
