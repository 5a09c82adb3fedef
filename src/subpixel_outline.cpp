// One straight edge per partly covered pixel: its normal from the 3 × 3 window, its offset from the
// pixel's own coverage, clipped to the pixel's square.

#include "subpixel_outline.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "subpixel_parallel.h"

namespace sdfgen {

namespace {

// Window fits whose RMS coverage residual exceeds this explain the window worse than the gradient.
constexpr double kFitResidualLimit = 0.05;
constexpr int kFitIterations = 8;

// The 3 × 3 coverages around a pixel; neighbours outside the image are marked absent.
struct Window {
    double c[3][3];
    bool present[3][3];
};

// Sum of squared coverage residuals of the 8 neighbours for the line through the centre pixel with
// normal angle `angle` and the offset that reproduces the centre's coverage.
double WindowCost(const Window& w, double angle, double* residuals) {
    const double nx = std::cos(angle), ny = std::sin(angle);
    const double offset = OffsetForArea(nx, ny, w.c[1][1]);
    double cost = 0.0;
    int k = 0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            if (i == 0 && j == 0) continue;
            double r = 0.0;
            if (w.present[j + 1][i + 1]) r = CoveredArea(nx, ny, offset - nx * i - ny * j) - w.c[j + 1][i + 1];
            residuals[k++] = r;
            cost += r * r;
        }
    }
    return cost;
}

// Gauss–Newton on the normal's angle alone, the offset following the centre's coverage: fitting the
// offset over the window too biases it where the outline curves.
double FitAngle(const Window& w, double angle, double* rms) {
    double r[8], rp[8], rm[8];
    double cost = WindowCost(w, angle, r);
    constexpr double h = 1e-5;
    for (int it = 0; it < kFitIterations; ++it) {
        WindowCost(w, angle + h, rp);
        WindowCost(w, angle - h, rm);
        double jr = 0.0, jj = 0.0;
        for (int k = 0; k < 8; ++k) {
            const double jk = (rp[k] - rm[k]) / (2.0 * h);
            jr += jk * r[k];
            jj += jk * jk;
        }
        if (jj <= 1e-18) break;
        double step = -jr / jj;
        step = std::max(-0.5, std::min(0.5, step));
        bool improved = false;
        for (int halving = 0; halving < 6; ++halving) {
            double trial[8];
            const double trialCost = WindowCost(w, angle + step, trial);
            if (trialCost < cost) {
                angle += step;
                cost = trialCost;
                std::copy(trial, trial + 8, r);
                improved = true;
                break;
            }
            step *= 0.5;
        }
        if (!improved || std::fabs(step) < 1e-9) break;
    }
    int count = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) count += (i != 1 || j != 1) && w.present[j][i];
    *rms = count > 0 ? std::sqrt(cost / count) : 0.0;
    return angle;
}

// The line nx·x + ny·y = offset clipped to the centred unit square; a line that misses the square
// (rounding only) leaves its nearest point, clamped into the square.
OutlineSegment ClipToSquare(double nx, double ny, double offset) {
    const double fx = offset * nx, fy = offset * ny;
    const double tx = -ny, ty = nx;
    double lo = -1e30, hi = 1e30;
    const auto limit = [&](double f, double t) {
        if (std::fabs(t) < 1e-15) {
            if (std::fabs(f) > 0.5) lo = 1.0, hi = 0.0;
            return;
        }
        double s0 = (-0.5 - f) / t, s1 = (0.5 - f) / t;
        if (s0 > s1) std::swap(s0, s1);
        lo = std::max(lo, s0);
        hi = std::min(hi, s1);
    };
    limit(fx, tx);
    limit(fy, ty);
    if (lo > hi) lo = hi = 0.0;
    const auto inSquare = [](double v) { return static_cast<float>(std::max(-0.5, std::min(0.5, v))); };
    return {inSquare(fx + lo * tx), inSquare(fy + lo * ty), inSquare(fx + hi * tx), inSquare(fy + hi * ty)};
}

// Segments and lines of one partly covered pixel.
void FitEdgePixel(const Window& w, OutlineSegment* segment, EdgeLine* line) {
    // Outward normal from the gradient of a 3 × 3 window with √2 weights on the 4-neighbours.
    const double s = std::sqrt(2.0);
    const double gx = (w.c[0][2] + s * w.c[1][2] + w.c[2][2]) - (w.c[0][0] + s * w.c[1][0] + w.c[2][0]);
    const double gy = (w.c[2][0] + s * w.c[2][1] + w.c[2][2]) - (w.c[0][0] + s * w.c[0][1] + w.c[0][2]);
    const double gradientAngle = (gx == 0.0 && gy == 0.0) ? 0.0 : std::atan2(-gy, -gx);
    double rms = 0.0;
    double angle = FitAngle(w, gradientAngle, &rms);
    if (rms > kFitResidualLimit) angle = gradientAngle;
    const double nx = std::cos(angle), ny = std::sin(angle);
    const double offset = OffsetForArea(nx, ny, w.c[1][1]);
    *segment = ClipToSquare(nx, ny, offset);
    *line = {static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(offset)};
}

}  // namespace

double CoveredArea(double nx, double ny, double offset) {
    double u = std::fabs(nx), v = std::fabs(ny);
    if (u < v) std::swap(u, v);
    // t: how far the line lies beyond the square's innermost corner along the normal.
    const double t = offset + 0.5 * (u + v);
    if (t <= 0.0) return 0.0;
    if (t >= u + v) return 1.0;
    if (v < 1e-12) return t / u;
    if (t <= v) return t * t / (2.0 * u * v);
    if (t <= u) return (t - 0.5 * v) / u;
    const double rest = u + v - t;
    return 1.0 - rest * rest / (2.0 * u * v);
}

double OffsetForArea(double nx, double ny, double area) {
    double u = std::fabs(nx), v = std::fabs(ny);
    if (u < v) std::swap(u, v);
    const bool upper = area > 0.5;
    const double a = upper ? 1.0 - area : area;
    const double t = (2.0 * u * a <= v) ? std::sqrt(2.0 * u * v * a) : a * u + 0.5 * v;
    const double offset = t - 0.5 * (u + v);
    return upper ? -offset : offset;
}

bool Outline::Inside(int32_t x, int32_t y, float ex, float ey) const {
    const float c = CleanCoverage(coverage.data[static_cast<std::ptrdiff_t>(y) * coverage.stride + x]);
    if (c > 0.0f && c < 1.0f) {
        const EdgeLine& l = lines[static_cast<std::size_t>(rowStart[static_cast<std::size_t>(y)] + (*Entry(x, y) >> 3))];
        return l.nx * ex + l.ny * ey <= l.offset;
    }
    return c >= 0.5f;
}

Outline BuildOutline(const CoverageView& view, int32_t pad, unsigned threads) {
    Outline o;
    const int32_t w = view.width, h = view.height;
    o.width = w;
    o.height = h;
    o.pad = pad;
    o.coverage = view;
    o.stride = static_cast<std::ptrdiff_t>(w) + 2 * pad;
    o.tilesWide = (w + kOutlineTile - 1) / kOutlineTile;
    o.tilesHigh = (h + kOutlineTile - 1) / kOutlineTile;
    o.tileOwns.assign(static_cast<std::size_t>(o.tilesWide) * static_cast<std::size_t>(o.tilesHigh), 0);
    o.rowStart.assign(static_cast<std::size_t>(h) + 1, 0);
    if (w <= 0 || h <= 0) return o;
    // Every entry is written once below, the margin by the band it borders.
    o.entries.resize(static_cast<std::size_t>(o.stride) * (static_cast<std::size_t>(h) + 2 * pad));
    const int32_t tasks = o.tilesHigh;  // one row of tiles per task
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(tasks)));

    // Each band of rows collects its segments apart; the bands are joined in row order, so the
    // numbering is the same for any thread count.
    std::vector<std::vector<OutlineSegment>> bandSegments(static_cast<std::size_t>(tasks));
    std::vector<std::vector<EdgeLine>> bandLines(static_cast<std::size_t>(tasks));
    std::atomic<int32_t> next{0};
    const auto cov = [&](int32_t x, int32_t y) {
        return CleanCoverage(view.data[static_cast<std::ptrdiff_t>(y) * view.stride + x]);
    };
    RunSubpixelThreads(threads, [&](unsigned) {
        for (int32_t task; (task = next.fetch_add(1)) < tasks;) {
            std::vector<OutlineSegment>& segs = bandSegments[static_cast<std::size_t>(task)];
            std::vector<EdgeLine>& lines = bandLines[static_cast<std::size_t>(task)];
            const int32_t y0 = task * kOutlineTile, y1 = std::min(h, y0 + kOutlineTile);
            uint8_t* tiles = o.tileOwns.data() + static_cast<std::size_t>(task) * o.tilesWide;
            const int32_t m0 = task == 0 ? -pad : y0, m1 = task == tasks - 1 ? h + pad : y1;
            for (int32_t y = m0; y < m1; ++y) {
                int32_t* entry = o.entries.data() + (static_cast<std::ptrdiff_t>(y) + pad) * o.stride;
                if (y < 0 || y >= h) {
                    std::fill(entry, entry + o.stride, -1);
                    continue;
                }
                std::fill(entry, entry + pad, -1);
                std::fill(entry + pad + w, entry + o.stride, -1);
                entry += pad;
                const float* row = view.data + static_cast<std::ptrdiff_t>(y) * view.stride;
                const float* up = y > 0 ? row - view.stride : nullptr;
                const float* down = y + 1 < h ? row + view.stride : nullptr;
                const std::size_t rowFirst = segs.size();
                o.rowStart[static_cast<std::size_t>(y)] = static_cast<int64_t>(rowFirst);
                for (int32_t x = 0; x < w; ++x) {
                    const float c = CleanCoverage(row[x]);
                    const std::size_t before = segs.size();
                    if (c > 0.0f && c < 1.0f) {
                        Window win;
                        for (int j = -1; j <= 1; ++j) {
                            for (int i = -1; i <= 1; ++i) {
                                const int32_t xx = x + i, yy = y + j;
                                win.present[j + 1][i + 1] = xx >= 0 && xx < w && yy >= 0 && yy < h;
                                // Absent neighbours repeat the nearest pixel inside for the gradient.
                                win.c[j + 1][i + 1] = cov(std::max(0, std::min(w - 1, xx)), std::max(0, std::min(h - 1, yy)));
                            }
                        }
                        OutlineSegment s;
                        EdgeLine l;
                        FitEdgePixel(win, &s, &l);
                        segs.push_back(s);
                        lines.push_back(l);
                    } else if (c == 1.0f) {
                        const auto side = [&](bool empty, OutlineSegment s) {
                            if (!empty) return;
                            segs.push_back(s);
                            lines.push_back({0.0f, 0.0f, 0.0f});
                        };
                        side(x > 0 && CleanCoverage(row[x - 1]) == 0.0f, {-0.5f, -0.5f, -0.5f, 0.5f});
                        side(x + 1 < w && CleanCoverage(row[x + 1]) == 0.0f, {0.5f, -0.5f, 0.5f, 0.5f});
                        side(up && CleanCoverage(up[x]) == 0.0f, {-0.5f, -0.5f, 0.5f, -0.5f});
                        side(down && CleanCoverage(down[x]) == 0.0f, {-0.5f, 0.5f, 0.5f, 0.5f});
                    }
                    const std::size_t count = segs.size() - before;
                    if (count == 0) {
                        entry[x] = -1;
                    } else {
                        entry[x] = static_cast<int32_t>((before - rowFirst) * 8 + count);
                        tiles[x / kOutlineTile] = 1;
                    }
                }
            }
        }
    });

    std::vector<int64_t> bandBase(static_cast<std::size_t>(tasks) + 1, 0);
    for (int32_t t = 0; t < tasks; ++t)
        bandBase[static_cast<std::size_t>(t) + 1] = bandBase[static_cast<std::size_t>(t)] +
                                                    static_cast<int64_t>(bandSegments[static_cast<std::size_t>(t)].size());
    o.segments.reserve(static_cast<std::size_t>(bandBase.back()));
    o.lines.reserve(static_cast<std::size_t>(bandBase.back()));
    for (int32_t t = 0; t < tasks; ++t) {
        o.segments.insert(o.segments.end(), bandSegments[static_cast<std::size_t>(t)].begin(),
                          bandSegments[static_cast<std::size_t>(t)].end());
        o.lines.insert(o.lines.end(), bandLines[static_cast<std::size_t>(t)].begin(),
                       bandLines[static_cast<std::size_t>(t)].end());
    }
    for (int32_t y = 0; y < h; ++y) o.rowStart[static_cast<std::size_t>(y)] += bandBase[static_cast<std::size_t>(y / kOutlineTile)];
    o.rowStart[static_cast<std::size_t>(h)] = bandBase.back();
    return o;
}

}  // namespace sdfgen
