#pragma once

// The accuracy classes of the sub-pixel mode: random shapes per class, their limits, and the error
// of a distance field of their 8-bit render against the exact signed distance.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shapes.h"

namespace sdfgen {

// Error figures over a set of pixels, in source pixels.
struct ErrorStats {
    double sum = 0.0, sumAbs = 0.0, sumSquares = 0.0, worst = 0.0;
    int64_t count = 0;

    void Add(double error);
    void Merge(const ErrorStats& other);
    double MeanSigned() const { return count ? sum / count : 0.0; }
    double MeanAbs() const { return count ? sumAbs / count : 0.0; }
    double Rms() const;
};

// One class: a name, how its shapes are drawn and the limits its errors must keep.
struct AccuracyClass {
    std::string name;
    std::string shapes;
    int32_t size;  // picture side
    double meanAbs, rms, worst;
};

enum class ClassId { kStraight, kSmooth, kMedium, kThin, kCorner, kTip, kNotch, kSmall };

// The limits of a class.
AccuracyClass ClassInfo(ClassId id);

// `count` shapes of the class, drawn from `seed` at random sub-pixel positions and angles.
std::vector<Shape> ClassShapes(ClassId id, int count, uint64_t seed);

// How a field is produced: the sub-pixel mode with 16- or 8-bit levels (the edges and corners fits with 16), or the binarized
// pixel-centre distance (threshold 128, nearest pixel of the other colour, as floats).
enum class Method { kSubpixel16, kSubpixel8, kBinarized, kEdges16, kCorners16 };

// Makes the field of `method` from a render's coverage (size × size, top row first) with the given
// spread, as signed distances decoded from its levels: the sdfgen executable, say.
using FieldMaker =
    std::function<std::vector<double>(const std::vector<float>& coverage, int32_t size, Method method, float spread)>;

// Adds the errors of `method` on the render of `shape` over pixels within 4 px of the outline and
// at least 6 px from the border; 16-bit levels use a spread of 8 px, 8-bit ones 4 (coefficient 4).
// The field comes from `maker` when one is given, else from the library in this process.
void MeasureShape(const Shape& shape, int32_t size, Method method, ErrorStats& stats, const FieldMaker& maker = {});

}  // namespace sdfgen
