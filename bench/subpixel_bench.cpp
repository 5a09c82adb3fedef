// Times the sub-pixel mode on a 4096 × 4096 anti-aliased glyph at its own size, on one thread and
// on all, next to the default mode's exact transform of the same glyph binarized, in one run.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "sdfgen/bmp_distance_field.h"
#include "glyph.h"
#include "sdfgen/subpixel.h"

namespace {

using namespace sdfgen;

constexpr int32_t kSize = 4096;
constexpr int kRuns = 5;

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The sample glyph's shape (examples/glyph.cpp) in unit coordinates.
bool InsideGlyph(double u, double v) {
    const double ex = (u - 0.5) / 0.34, ey = (v - 0.54) / 0.38;
    const double r = std::sqrt(ex * ex + ey * ey);
    return (r <= 1.0 && r >= 0.62) || SegmentDistance(u, v, 0.56, 0.32, 0.84, 0.06) <= 0.055;
}

// 4 × 4 samples per pixel where the pixel's corners disagree, else the corners' verdict.
std::vector<float> RenderGlyph(int32_t n) {
    std::vector<float> c(static_cast<std::size_t>(n) * n);
    std::atomic<int32_t> next{0};
    std::vector<std::thread> pool;
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (int32_t y; (y = next.fetch_add(1)) < n;) {
                for (int32_t x = 0; x < n; ++x) {
                    const auto in = [&](double sx, double sy) { return InsideGlyph(sx / n, sy / n); };
                    const bool a = in(x, y), b = in(x + 1, y), d = in(x, y + 1), e = in(x + 1, y + 1);
                    float value = a ? 1.0f : 0.0f;
                    if (a != b || a != d || a != e) {
                        int count = 0;
                        for (int j = 0; j < 4; ++j)
                            for (int i = 0; i < 4; ++i) count += in(x + (i + 0.5) / 4, y + (j + 0.5) / 4);
                        value = count / 16.0f;
                    }
                    c[static_cast<std::size_t>(y) * n + x] = value;
                }
            }
        });
    }
    for (std::thread& t : pool) t.join();
    return c;
}

// Best of kRuns, in seconds.
double Time(const std::function<void()>& run) {
    double best = 1e30;
    for (int r = 0; r < kRuns; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::vector<float> coverage = RenderGlyph(kSize);
    BmpImage binary;
    MakeGlyph(binary, kSize, kSize);
    BmpImage destination;
    destination.Setup(kSize, kSize, 24);
    destination.Allocate();
    std::vector<float> out(coverage.size());
    const double mpx = static_cast<double>(kSize) * kSize / 1e6;
    std::printf("4096 × 4096 anti-aliased glyph at its own size, best of %d runs, %u cores\n\n", kRuns, cores);
    std::printf("| coefficient | threads | sub-pixel | Mpx/s | Mpx/s per core | default mode (binarized glyph) | ratio |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const float coefficient : {4.0f, 16.0f}) {
        for (const unsigned threads : {1u, cores}) {
            const double ours = Time([&] {
                sdfgen::FindSubpixelDistances({coverage.data(), kSize, kSize, kSize}, kSize, kSize, coefficient,
                                              out.data(), threads);
            });
            const double plain = Time([&] { GenerateDistanceField(binary, coefficient, destination, threads); });
            std::printf("| %g | %u | %.1f ms | %.0f | %.0f | %.1f ms | %.1f× |\n", coefficient, threads, ours * 1e3,
                        mpx / ours, mpx / ours / threads, plain * 1e3, ours / plain);
        }
    }
    return 0;
}
