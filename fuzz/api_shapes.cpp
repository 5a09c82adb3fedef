// The API fuzzer over renders of shapes. Random bytes make mostly noise, whose pixels the corner,
// wedge, stripe and arc models seldom fit: 600 seeds of noise and the 5334 inputs 20 minutes of
// fuzzing kept gave 56 pixels a neighbour's wedge, where 600 seeds of renders give 399; the noise
// seeds fit 1 550 arcs, the renders' 16 100. Here the input places one to three shapes (star
// polygons with acute tips and notches, spikes, notched squares, thin rings and stripes, rotated
// squares, rounded rectangles, discs), added to or cut from each other, in a picture of up to 40 ×
// 40 pixels (three bands of tiles), each pixel its exact area rounded to 8 bits.

#include "api_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sdfgen/subpixel.h"
#include "shapes.h"
#include "subpixel_reference.h"

namespace api_fuzz {

namespace {

using sdfgen::CoverageView;
using sdfgen::Shape;
using sdfgen::Status;

constexpr int32_t kMaxSide = 40;
constexpr double kPi = 3.14159265358979323846;

// A value from lo to hi, in 65536 steps.
double Between(Reader& in, double lo, double hi) { return lo + (hi - lo) * in.Next<uint16_t>() / 65535.0; }

// An angle in radians from lo to hi degrees.
double Degrees(Reader& in, double lo, double hi) { return Between(in, lo, hi) * kPi / 180.0; }

// A polygon of 3 to 8 corners at increasing angles about a centre, each at its own radius: simple,
// with tips and notches as sharp as the radii and angles make them.
Shape Star(Reader& in, double cx, double cy, double size) {
    const int n = 3 + in.Next<uint8_t>() % 6;
    std::vector<double> steps(static_cast<std::size_t>(n));
    double total = 0.0;
    for (double& s : steps) total += (s = Between(in, 0.05, 1.0));
    std::vector<double> corners;
    double angle = Degrees(in, 0.0, 360.0);
    for (const double s : steps) {
        const double r = Between(in, 0.1, size);
        corners.push_back(cx + r * std::cos(angle));
        corners.push_back(cy + r * std::sin(angle));
        angle += 2.0 * kPi * s / total;
    }
    return sdfgen::PolygonShape(std::move(corners));
}

// A rectangle `length` long and 2 × `half` wide, turned by `angle`.
Shape Stripe(double cx, double cy, double angle, double length, double half) {
    const double ux = std::cos(angle), uy = std::sin(angle), l = 0.5 * length;
    return sdfgen::PolygonShape({cx - l * ux - half * uy, cy - l * uy + half * ux, cx + l * ux - half * uy, cy + l * uy + half * ux,
                                 cx + l * ux + half * uy, cy + l * uy - half * ux, cx - l * ux + half * uy, cy - l * uy - half * ux});
}

// One shape about the picture: its centre up to a pixel outside it.
Shape ReadShape(Reader& in, int32_t w, int32_t h) {
    const uint8_t kind = in.Next<uint8_t>();
    const double cx = Between(in, -1.0, w), cy = Between(in, -1.0, h);
    const double side = std::max(w, h), half = 0.5 * std::min(w, h) + 1.0;
    const double angle = Degrees(in, 0.0, 360.0);
    switch (kind % 8) {
    case 0:
    case 1: return Star(in, cx, cy, half + 2.0);
    case 2: return sdfgen::Spike(cx, cy, angle, Degrees(in, 2.0, 60.0), Between(in, 1.5, side));
    case 3: {
        const double r = Between(in, 1.5, half + 2.0);
        return sdfgen::NotchedSquare(cx, cy, r, angle, Degrees(in, 5.0, 120.0), Between(in, 0.3, 1.6 * r));
    }
    case 4: {
        const double outer = Between(in, 1.0, half + 2.0);
        return sdfgen::Ring(cx, cy, outer, std::max(0.0, outer - Between(in, 0.15, 3.0)));
    }
    case 5: return Stripe(cx, cy, angle, Between(in, 1.0, 2.0 * side), Between(in, 0.08, 1.5));
    case 6: return sdfgen::RotatedSquare(cx, cy, Between(in, 0.4, half), angle);
    default: {
        const double hx = Between(in, 0.5, half), hy = Between(in, 0.5, half);
        return in.Next<uint8_t>() % 2 ? sdfgen::RoundedRectangle(cx, cy, hx, hy, Between(in, 0.0, std::min(hx, hy)), angle)
                                      : sdfgen::Disc(cx, cy, hx);
    }
    }
}

// Aborts with the outline's first broken rule, if any.
void CheckOutline(const CoverageView& view, const char* which) {
    const std::string broken = sdfgen::CheckSubpixelOutline(view);
    if (broken.empty()) return;
    std::fprintf(stderr, "api_fuzzer: the sub-pixel outline of a render as %s: %s\n", which, broken.c_str());
    std::abort();
}

}  // namespace

void Shapes(Reader& in) {
    const int32_t w = 4 + in.Next<uint8_t>() % (kMaxSide - 3), h = 4 + in.Next<uint8_t>() % (kMaxSide - 3);
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<double> area(n, 0.0);
    const int count = 1 + in.Next<uint8_t>() % 3;
    for (int k = 0; k < count; ++k) {
        const Shape shape = ReadShape(in, w, h);
        const bool cut = k > 0 && in.Next<uint8_t>() % 3 == 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const double a = std::max(0.0, std::min(1.0, shape.Coverage(x, y)));
                double& at = area[static_cast<std::size_t>(y) * w + x];
                at = cut ? std::max(0.0, at - a) : std::min(1.0, at + a);
            }
        }
    }
    std::vector<uint8_t> levels(n);
    std::vector<float> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        levels[i] = static_cast<uint8_t>(std::lround(area[i] * 255.0));
        values[i] = static_cast<float>(levels[i] / 255.0);
    }
    const CoverageView floats{values.data(), w, h, w};
    const CoverageView bytes{nullptr, w, h, w, levels.data(), 1};
    CheckOutline(floats, "floats");
    // Mostly the whole picture's size, else any smaller destination.
    const uint8_t size = in.Next<uint8_t>();
    const int32_t dw = size % 4 ? w : 1 + (size >> 2) % w, dh = size % 4 ? h : 1 + in.Next<uint8_t>() % h;
    const float spread = 0.5f + static_cast<float>(in.Next<uint8_t>() % 32) / 2.0f;
    const unsigned threads = 2 + in.Next<uint8_t>() % 3;
    const std::size_t m = static_cast<std::size_t>(dw) * static_cast<std::size_t>(dh);
    std::vector<float> one(m), many(m), fromLevels(m);
    Check(sdfgen::FindSubpixelDistances(floats, spread, {one.data(), dw, dh, dw}, 1) == Status::kOk, "a render's distances refused");
    Check(sdfgen::FindSubpixelDistances(floats, spread, {many.data(), dw, dh, dw}, threads) == Status::kOk,
          "a render's distances on threads refused");
    Check(sdfgen::FindSubpixelDistances(bytes, spread, {fromLevels.data(), dw, dh, dw}, threads) == Status::kOk,
          "a render's distances from levels refused");
    Check(std::memcmp(one.data(), many.data(), m * sizeof(float)) == 0, "a render's distances differ on one thread and several");
    Check(std::memcmp(one.data(), fromLevels.data(), m * sizeof(float)) == 0, "a render's distances differ as floats and as levels");
    const std::vector<float> expected = sdfgen::FindSubpixelDistancesReference(floats, dw, dh, spread);
    for (std::size_t i = 0; i < m; ++i) {
        Check(std::fabs(one[i] - expected[i]) <= 1e-4f * std::max(1.0f, std::fabs(expected[i])),
              "a render's distances differ from the plain search's");
    }
    const float coefficient = 0.25f + static_cast<float>(in.Next<uint8_t>() % 64) / 4.0f;
    std::vector<uint8_t> field(m), fieldOfLevels(m);
    Check(sdfgen::GenerateSubpixelField(floats, coefficient, sdfgen::GreyView{field.data(), dw, dh, dw}, 1) == Status::kOk,
          "a render's field refused");
    Check(sdfgen::GenerateSubpixelField(bytes, coefficient, sdfgen::GreyView{fieldOfLevels.data(), dw, dh, dw}, threads) ==
              Status::kOk,
          "a render's field from levels refused");
    Check(field == fieldOfLevels, "a render's field differs as floats on one thread and as levels on several");
}

}  // namespace api_fuzz
