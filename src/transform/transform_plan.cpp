#include "transform_plan.h"

#include <algorithm>

namespace sdfgen::transform {

namespace {

Square FloorSqrt(Square v) {
    Square r = static_cast<Square>(std::sqrt(static_cast<double>(v)));
    while (r > 0 && r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

Square CeilSqrt(Square v) {
    const Square r = FloorSqrt(v);
    return r * r == v ? r : r + 1;
}

// The largest ring r in 0 ... limit such that every ring 1 ... r passes the test r < spread.
int64_t LastRing(float spread, int64_t limit) {
    if (!(1.0f < spread)) return 0;
    if (static_cast<float>(limit) < spread) return limit;
    int64_t lo = 1, hi = limit;
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (static_cast<float>(mid) < spread ? lo : hi) = mid;
    }
    return lo;
}

void AddRim(Plan& plan) {
    const int64_t lx = std::min<int64_t>(plan.lastRing, plan.width - 1);
    const int64_t ly = std::min<int64_t>(plan.lastRing, plan.height - 1);
    const Square k2 = plan.inWindow;
    if (Sq(lx) + Sq(ly) < k2) return;
    const int64_t dyLow = std::max<int64_t>(1, static_cast<int64_t>(CeilSqrt(k2 - Sq(lx))));
    for (int64_t dy = dyLow; dy <= ly; ++dy) {
        const int64_t dxLow = static_cast<int64_t>(CeilSqrt(k2 - Sq(dy)));
        const int64_t dxHigh = std::min<int64_t>(lx, static_cast<int64_t>(FloorSqrt(plan.far - 1 - Sq(dy))));
        for (int64_t dx = dxLow; dx <= dxHigh; ++dx) {
            const Square e = Sq(dx) + Sq(dy);
            for (int sx : {-1, 1}) {
                for (int sy : {-1, 1}) {
                    plan.rim.push_back({static_cast<int32_t>(sx * dx), static_cast<int32_t>(sy * dy), e});
                }
            }
        }
    }
    std::stable_sort(plan.rim.begin(), plan.rim.end(),
                     [](const Offset& a, const Offset& b) { return a.square < b.square; });
}

// Both tables hold up to 65537 levels and take about 0.3 ms to fill; a small destination
// computes its few levels directly. The 16-bit path, whose far is below 65536 and at most the
// destination's size, looks up every capped square up to far in them.
void AddLevels(Plan& plan, int64_t destPixels) {
    const Square dest = static_cast<Square>(destPixels);
    plan.tabulated = std::min<Square>({plan.inWindow, plan.far, 65536, dest});
    plan.levelCount = static_cast<std::size_t>(std::min<Square>({plan.far, 65536, dest})) + 1;
    plan.levels.assign(2 * plan.levelCount, 0);
    for (int black = 0; black < 2; ++black) {
        uint8_t* table = plan.levels.data() + (black ? plan.levelCount : 0);
        for (Square e = 1; e < plan.tabulated; ++e) table[e] = LevelOf(ToFloat(e), black != 0, plan.spread, plan.outline);
        if (plan.far < plan.levelCount) table[plan.far] = plan.startLevel[black];
    }
}

}  // namespace

Plan MakePlan(int32_t width, int32_t height, float spread, int64_t destPixels, float outline) {
    Plan plan;
    plan.width = width;
    plan.height = height;
    plan.spread = spread;
    plan.outline = outline;
    plan.start = StartBest(spread);
    for (int black = 0; black < 2; ++black) plan.startLevel[black] = LevelOf(plan.start, black != 0, spread, outline);
    const int64_t longer = std::max(width, height);
    plan.lastRing = LastRing(spread, longer);
    if (plan.lastRing == 0) return plan;

    const Square farthest = Sq(width - 1) + Sq(height - 1);
    // far: the first squared distance whose float is not below start; farthest + 1 stands for
    // "beyond every distance in the image" and for a missing pixel of another colour.
    Square lo = 0, hi = farthest + 1;
    if (ToFloat(hi) >= plan.start) {
        while (hi - lo > 1) {
            const Square mid = lo + (hi - lo) / 2;
            (ToFloat(mid) >= plan.start ? hi : lo) = mid;
        }
    }
    plan.far = hi;
    plan.inWindow = plan.lastRing >= longer - 1 ? farthest + 1 : Sq(plan.lastRing + 1);
    plan.cap = static_cast<uint32_t>(CeilSqrt(plan.far));
    if (plan.inWindow < plan.far) AddRim(plan);
    AddLevels(plan, destPixels);
    return plan;
}

float BestOf(const Plan& plan, const PictureView& source, Square d, int32_t x, int32_t y, uint32_t c) {
    if (d >= plan.far) return plan.start;
    if (d < plan.inWindow) return ToFloat(d);
    for (const Offset& o : plan.rim) {
        const int64_t px = int64_t{x} + o.dx, py = int64_t{y} + o.dy;
        if (px < 0 || py < 0 || px >= plan.width || py >= plan.height) continue;
        if (ColourAt(source.Row(static_cast<int32_t>(py)), static_cast<int32_t>(px), source.bytesPerPixel) != c) {
            return ToFloat(o.square);
        }
    }
    return plan.start;
}

}  // namespace sdfgen::transform
