// Shapes per class and the errors of a field of their render.

#include "accuracy_cases.h"

#include <algorithm>
#include <cmath>

#include "sdfgen/subpixel.h"
#include "random.h"

namespace sdfgen {

namespace {

// Draws random shapes of a class, renders each one to coverage, turns that coverage into a
// distance field and adds the field's difference from the shape's exact distance to running error
// sums. ClassShapes centres its shapes on the picture side that ClassInfo gives, so MeasureShape
// has to be called with that same side. Distances are positive inside the shape, and pixel centres
// lie at whole coordinates. MeasureShape only adds to the stats it is handed, so one ErrorStats
// can gather a whole class, or several can be merged afterwards.
constexpr double kPi = 3.14159265358979323846;

// The binarized field: ± the distance between pixel centres to the nearest pixel of the other colour.
std::vector<float> BinarizedField(const std::vector<float>& coverage, int32_t size, float cap) {
    std::vector<float> out(coverage.size());
    // The window reaches one pixel past the cap, so a pixel of the other colour within the cap is
    // always looked at: a cap of 8 scans 9 pixels each way.
    const int32_t reach = static_cast<int32_t>(std::ceil(cap)) + 1;
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            const bool in = coverage[static_cast<std::size_t>(y) * size + x] * 255.0f >= 127.5f;
            // Starts above what the cap lets through, in squared pixels: with reach 9 it is 324,
            // whose root 18 is cut to the cap of 8 when no other colour is found.
            int64_t best = int64_t{reach} * reach * 4;
            for (int32_t yy = std::max(0, y - reach); yy <= std::min(size - 1, y + reach); ++yy) {
                for (int32_t xx = std::max(0, x - reach); xx <= std::min(size - 1, x + reach); ++xx) {
                    const bool other = coverage[static_cast<std::size_t>(yy) * size + xx] * 255.0f >= 127.5f;
                    // Compares squared distances in integers and leaves the root for the end. A
                    // direct neighbour gives 1, so the field never holds a zero.
                    if (other != in) best = std::min<int64_t>(best, int64_t{xx - x} * (xx - x) + int64_t{yy - y} * (yy - y));
                }
            }
            const float d = std::min(cap, static_cast<float>(std::sqrt(static_cast<double>(best))));
            out[static_cast<std::size_t>(y) * size + x] = in ? d : -d;
        }
    }
    return out;
}

}  // namespace

// Keeps the signed sum beside the absolute one, so that a bias shows apart from scatter: errors 3
// and -4 give sum -1, sumAbs 7, sumSquares 25 and worst 4.
void ErrorStats::Add(double error) {
    sum += error;
    sumAbs += std::fabs(error);
    sumSquares += error * error;
    worst = std::max(worst, std::fabs(error));
    ++count;
}

// Only sums, a maximum and a count are stored, so merging gives the figures of all the pixels
// together rather than an average of averages.
void ErrorStats::Merge(const ErrorStats& o) {
    sum += o.sum;
    sumAbs += o.sumAbs;
    sumSquares += o.sumSquares;
    worst = std::max(worst, o.worst);
    count += o.count;
}

double ErrorStats::Rms() const { return count ? std::sqrt(sumSquares / count) : 0.0; }

AccuracyClass ClassInfo(ClassId id) {
    switch (id) {
        // The three numbers after the side are the limits for the mean absolute error, the RMS
        // error and the worst error, in pixels.
        case ClassId::kStraight:
            return {"straight", "half-planes at any angle (64²)", 64, 0.004, 0.006, 0.03};
        case ClassId::kSmooth:
            return {"smooth", "discs r 10–22, rings 2.5–3.5 wide, rounded rectangles, 5 px corners (64²)", 64, 0.007,
                    0.012, 0.07};
        case ClassId::kMedium:
            return {"medium", "discs r 6–8 (64²)", 64, 0.010, 0.015, 0.07};
        case ClassId::kThin:
            return {"thin", "discs r 3.2–4, rings 1.3–1.6 wide (32²)", 32, 0.025, 0.035, 0.12};
        case ClassId::kCorner:
            return {"corner", "squares at any angle (64²)", 64, 0.025, 0.07, 0.20};
        case ClassId::kTip:
            return {"tip", "triangles with tips of 15–60° at any angle (64²)", 64, 0.012, 0.045, 0.55};
        case ClassId::kNotch:
            return {"notch", "squares with a V notch of 15–60° at any angle (64²)", 64, 0.008, 0.03, 0.60};
        case ClassId::kSmall:
            return {"small", "discs r 2–3 (32²)", 32, 0.03, 0.035, 0.12};
    }
    // Reached only for a value outside the enum; the side and limits are then zero.
    return {};
}

std::vector<Shape> ClassShapes(ClassId id, int count, uint64_t seed) {
    // The class number is added to the scaled seed, so classes given the same seed start from
    // different generator states.
    Random rng(seed * 0x2545F4914F6CDD1Dull + static_cast<uint64_t>(id));
    const double middle = ClassInfo(id).size / 2.0;
    std::vector<Shape> shapes;
    for (int k = 0; k < count; ++k) {
        // Centre and angle are drawn before the switch for every class, even for discs that ignore
        // the angle. Adding or reordering a draw changes the shapes that follow for a given seed.
        const double cx = middle + rng.Uniform(-0.5, 0.5), cy = middle + rng.Uniform(-0.5, 0.5);
        const double angle = rng.Uniform(0.0, 2.0 * kPi);
        switch (id) {
            case ClassId::kStraight:
                shapes.push_back(HalfPlane(cx, cy, angle));
                break;
            case ClassId::kSmooth:
                // Cycles by index instead of by chance, so any three shapes in a row hold a disc,
                // a ring and a rounded rectangle.
                if (k % 3 == 0) {
                    shapes.push_back(Disc(cx, cy, rng.Uniform(10.0, 22.0)));
                } else if (k % 3 == 1) {
                    const double outer = rng.Uniform(10.0, 22.0);
                    shapes.push_back(Ring(cx, cy, outer, outer - rng.Uniform(2.5, 3.5)));
                } else {
                    shapes.push_back(RoundedRectangle(cx, cy, rng.Uniform(12.0, 22.0), rng.Uniform(12.0, 22.0), 5.0, angle));
                }
                break;
            case ClassId::kMedium:
                shapes.push_back(Disc(cx, cy, rng.Uniform(6.0, 8.0)));
                break;
            case ClassId::kThin:
                if (k % 2 == 0) {
                    shapes.push_back(Disc(cx, cy, rng.Uniform(3.2, 4.0)));
                } else {
                    const double outer = rng.Uniform(5.0, 9.0);
                    // The last argument is the inner radius, so the subtracted draw is the ring's
                    // width: outer 5 and width 1.6 leave a hole of radius 3.4.
                    shapes.push_back(Ring(cx, cy, outer, outer - rng.Uniform(1.3, 1.6)));
                }
                break;
            case ClassId::kCorner:
                shapes.push_back(RotatedSquare(cx, cy, rng.Uniform(10.0, 20.0), angle));
                break;
            case ClassId::kTip: {
                // The triangle's middle about the picture's: its tip lies half its length away.
                const double length = rng.Uniform(16.0, 22.0), apex = rng.Uniform(15.0, 60.0) * kPi / 180.0;
                shapes.push_back(Spike(cx - 0.5 * length * std::cos(angle), cy - 0.5 * length * std::sin(angle), angle, apex, length));
                break;
            }
            case ClassId::kNotch: {
                const double notch = rng.Uniform(15.0, 60.0) * kPi / 180.0;
                shapes.push_back(NotchedSquare(cx, cy, rng.Uniform(12.0, 18.0), angle, notch, rng.Uniform(8.0, 11.0)));
                break;
            }
            case ClassId::kSmall:
                shapes.push_back(Disc(cx, cy, rng.Uniform(2.0, 3.0)));
                break;
        }
    }
    return shapes;
}

void MeasureShape(const Shape& shape, int32_t size, Method method, ErrorStats& stats, const FieldMaker& maker) {
    const std::vector<float> coverage = RenderCoverage(shape, size, size);
    // The 8-bit levels cover only ±4 px, which is just the band measured below; the other methods
    // use ±8.
    const float spread = method == Method::kSubpixel8 ? 4.0f : 8.0f;
    if (maker) {
        // A maker returns distances already decoded from its levels, so they are compared as they
        // are, without the level round trip further down.
        const std::vector<double> field = maker(coverage, size, method, spread);
        // Skips 6 pixels on each side: a 32 px picture leaves 6 to 25, at most 400 pixels, and a
        // side of 12 or less adds nothing.
        for (int32_t y = 6; y < size - 6; ++y) {
            for (int32_t x = 6; x < size - 6; ++x) {
                const double truth = shape.Distance(x, y);
                if (std::fabs(truth) <= 4.0) stats.Add(field[static_cast<std::size_t>(y) * size + x] - truth);
            }
        }
        return;
    }
    std::vector<float> field;
    if (method == Method::kBinarized) {
        field = BinarizedField(coverage, size, spread);
    } else {
        field.resize(coverage.size());
        // Both kSubpixel16 and kSubpixel8 take the full fit; they differ in spread and in the
        // levels applied below.
        FindSubpixelDistances({coverage.data(), size, size, size}, spread, DistanceView{field.data(), size, size, size}, 1,
                              method == Method::kEdges16     ? SubpixelFit::kEdges
                              : method == Method::kCorners16 ? SubpixelFit::kCorners
                                                             : SubpixelFit::kFull);
    }
    for (int32_t y = 6; y < size - 6; ++y) {
        for (int32_t x = 6; x < size - 6; ++x) {
            const double truth = shape.Distance(x, y);
            if (std::fabs(truth) > 4.0) continue;
            double d = field[static_cast<std::size_t>(y) * size + x];
            // Goes through the 16-bit level and back, so the error includes quantization: 0
            // decodes to -8, 65535 to +8, and one level is 16 / 65535, about 0.00024 px.
            if (method == Method::kSubpixel16 || method == Method::kEdges16 || method == Method::kCorners16) d = (Level16(static_cast<float>(d), spread) - 32767.5) / 32767.5 * spread;
            // One 8-bit level is 8 / 255, about 0.031 px, and none decodes to zero: 127 and 128
            // give about -0.016 and +0.016. Binarized distances pass both lines unchanged.
            if (method == Method::kSubpixel8) d = (SubpixelLevel8(static_cast<float>(d), spread) - 127.5) / 127.5 * spread;
            stats.Add(d - truth);
        }
    }
}

}  // namespace sdfgen
