#pragma once

// A port of Stefan Gustavson's edtaa3 (the anti-aliased Euclidean distance transform of
// "Anti-aliased Euclidean distance transform", Gustavson and Strand 2011, public code in
// edtaa3func.c, as freetype-gl and others carry it): a raster peer the sub-pixel mode is measured
// and timed against.

#include <cstdint>
#include <vector>

namespace sdfgen {
namespace edtaa3 {

// The unit gradient of `image` (w × h, values in [0, 1]) at its edge pixels (0 < value < 1) away
// from the border, by edtaa3's weighted Sobel kernel; other pixels keep (0, 0).
void ComputeGradient(const std::vector<double>& image, int32_t w, int32_t h, std::vector<double>& gx,
                     std::vector<double>& gy);

// Distance from a pixel's centre to the edge through it, given its coverage `a` and the edge's
// normal (gx, gy), positive when the centre lies outside.
double EdgeDistance(double gx, double gy, double a);

// The distance of every pixel outside `image`'s shape to it (0 inside, edge pixels by EdgeDistance),
// by edtaa3's repeated forward and backward sweeps; `dist` gets w × h values.
void DistanceOutside(const std::vector<double>& image, const std::vector<double>& gx, const std::vector<double>& gy,
                     int32_t w, int32_t h, std::vector<double>& dist);

// The signed distance of each pixel of a coverage picture (w × h, top row first, in [0, 1]) in
// pixels, positive inside: the inside pass minus the outside pass, as freetype-gl's
// make_distance_map combines them (it keeps the opposite sign).
std::vector<double> SignedDistance(const std::vector<double>& coverage, int32_t w, int32_t h);

}  // namespace edtaa3
}  // namespace sdfgen
