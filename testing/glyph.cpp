/*
 * Draws one fixed shape, a ring with a tail, by testing points against it in unit coordinates.
 * InsideGlyph alone defines the shape; the drawing functions map pixel positions onto the unit
 * square and ask it. The two hard-edged versions ask once per pixel, at its centre, while
 * GlyphCoverage asks at the corners and, if needed, on a grid of samples, and MakeAntialiasedGlyph
 * rounds its result to bytes.
 */
#include "glyph.h"

#include <cmath>

namespace {

// Distance from point (px, py) to the segment from (ax, ay) to (bx, by).
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    // t is where the point projects onto the line, 0 at a and 1 at b, clamped below so that points
    // beyond an end measure to that end. The ends must differ, or this divides zero by zero.
    double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The glyph in unit coordinates, y up: an elliptic ring and a slanted tail.
bool InsideGlyph(double u, double v) {
    // The ring's outer edge spans 0.16 to 0.84 in u and 0.16 to 0.92 in v; dividing by the half
    // axes turns it into a unit circle.
    const double ex = (u - 0.5) / 0.34, ey = (v - 0.54) / 0.38;
    const double r = std::sqrt(ex * ex + ey * ey);
    const bool ring = r <= 1.0 && r >= 0.62;
    const bool tail = SegmentDistance(u, v, 0.56, 0.32, 0.84, 0.06) <= 0.055;
    return ring || tail;
}

}  // namespace

void DrawGlyph(sdfgen::BmpImage& image) {
    const sdfgen::BITMAPINFOHEADER& info = image.GetInfoHeader();
    for (int32_t y = 0; y < info.biHeight; ++y) {
        for (int32_t x = 0; x < info.biWidth; ++x) {
            // Samples sit at pixel centres: a width of 4 gives u = 0.125, 0.375, 0.625 and 0.875.
            const double u = (x + 0.5) / info.biWidth, v = (y + 0.5) / info.biHeight;
            const uint8_t level = InsideGlyph(u, v) ? 255 : 0;
            image.SetPixel(x, y, level, level, level);
        }
    }
}

void MakeGlyph(sdfgen::BmpImage& image, int32_t width, int32_t height, uint16_t bitCount) {
    // DrawGlyph reads the size back from the header and writes pixels, so it has to come last.
    image.Setup(width, height, bitCount);
    image.Allocate();
    DrawGlyph(image);
}

sdfgen::GreyImage MakeGreyGlyph(int32_t width, int32_t height) {
    sdfgen::GreyImage image(width, height);
    for (int32_t row = 0; row < image.Height(); ++row) {
        // Rows run top-down here; the glyph's v runs up, as in DrawGlyph's bottom-up rows.
        const double v = (image.Height() - 1 - row + 0.5) / image.Height();
        uint8_t* out = image.Row(row);
        for (int32_t x = 0; x < image.Width(); ++x) out[x] = InsideGlyph((x + 0.5) / image.Width(), v) ? 255 : 0;
    }
    return image;
}

std::vector<float> GlyphCoverage(int32_t width, int32_t height) {
    constexpr int kSamples = 16;
    std::vector<float> coverage(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Pixel corners at (x, y) in pixels, rows top-down, the glyph's v running up.
    const auto inside = [&](double x, double y) { return InsideGlyph(x / width, (height - y) / height); };
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t x = 0; x < width; ++x) {
            const bool a = inside(x, row), b = inside(x + 1, row), c = inside(x, row + 1), d = inside(x + 1, row + 1);
            float value = a ? 1.0f : 0.0f;
            // Where all four corners agree, the pixel stays at 0 or 1 and the 256 sample tests are
            // skipped.
            if (a != b || a != c || a != d) {
                int count = 0;
                for (int j = 0; j < kSamples; ++j) {
                    // Samples are the centres of 16 x 16 cells, from 1/32 to 31/32 of the pixel
                    // each way.
                    for (int i = 0; i < kSamples; ++i) count += inside(x + (i + 0.5) / kSamples, row + (j + 0.5) / kSamples);
                }
                value = static_cast<float>(count) / (kSamples * kSamples);
            }
            coverage[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = value;
        }
    }
    return coverage;
}

sdfgen::GreyImage MakeAntialiasedGlyph(int32_t width, int32_t height) {
    const std::vector<float> coverage = GlyphCoverage(width, height);
    sdfgen::GreyImage image(width, height);
    // Fills the image as one run from row 0, which relies on rows following each other without
    // padding.
    uint8_t* out = image.Row(0);
    for (std::size_t i = 0; i < coverage.size(); ++i) out[i] = static_cast<uint8_t>(std::lround(coverage[i] * 255.0f));
    return image;
}
