// The sub-pixel mode's search by blocks: its segment tests, four and eight lanes wide, against the
// scalar formula, its candidate lists against every segment of the outline, and its fields against
// the search point by point and the plain search of every segment.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "random.h"
#include "shapes.h"
#include "subpixel/subpixel_blocks.h"
#include "subpixel/subpixel_flat.h"
#include "subpixel/subpixel_outline.h"
#include "subpixel/subpixel_search.h"
#include "subpixel_reference.h"

namespace sdfgen {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Coverage with its sides.
struct Coverage {
    int32_t width = 0, height = 0;
    std::vector<float> values;
    CoverageView View() const { return {values.data(), width, height, width}; }
};

// The kinds of coverage the searches meet: noise (every pixel an owner), a few anti-aliased
// shapes, thin strokes a pixel or less wide, hard-edged blobs, and a lone shape in a wide empty
// picture (most blocks far from any owner).
enum Kind { kNoise, kShapes, kStrokes, kBlobs, kLone, kKinds };

Coverage MakeCoverage(Random& rng, Kind kind, int32_t width, int32_t height) {
    Coverage c;
    c.width = width, c.height = height;
    c.values.assign(static_cast<std::size_t>(width) * height, 0.0f);
    std::vector<Shape> shapes;
    const int count = kind == kLone ? 1 : rng.Between(1, 4);
    for (int k = 0; k < count; ++k) {
        const double cx = rng.Uniform(0, width), cy = rng.Uniform(0, height), angle = rng.Uniform(0, 2 * kPi);
        if (kind == kStrokes) {
            shapes.push_back(RoundedRectangle(cx, cy, rng.Uniform(3, 40), rng.Uniform(0.15, 0.6), 0.0, angle));
        } else if (rng.Between(0, 2) == 0) {
            shapes.push_back(Ring(cx, cy, rng.Uniform(4, 30), rng.Uniform(1, 3)));
        } else {
            shapes.push_back(RotatedSquare(cx, cy, rng.Uniform(1, 20), angle));
        }
    }
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            float& v = c.values[static_cast<std::size_t>(y) * width + x];
            if (kind == kNoise) {
                v = static_cast<float>(rng.Uniform(0, 1));
            } else if (kind == kBlobs) {
                v = rng.Between(0, 3) == 0 ? 1.0f : 0.0f;
            } else {
                double sum = 0.0;
                for (const Shape& s : shapes) sum += s.Coverage(x, y);
                v = static_cast<float>(std::min(1.0, sum));
            }
        }
    }
    return c;
}

// Squared distance from (px, py) to the segment, the points relative to its owner's centre, in double.
double Exact(const OutlineSegment& s, double px, double py) {
    const double abx = double{s.bx} - s.ax, aby = double{s.by} - s.ay, apx = px - s.ax, apy = py - s.ay;
    const double len2 = abx * abx + aby * aby;
    const double t = len2 > 0 ? std::max(0.0, std::min(1.0, (apx * abx + apy * aby) / len2)) : 0.0;
    return (apx - t * abx) * (apx - t * abx) + (apy - t * aby) * (apy - t * aby);
}

TEST(BlockSearch, AllLanesGiveTheScalarFloats) {
    // Segments of every kind a fit makes (points, axis-aligned sides, short and clipped pieces,
    // ends on the square's edges), points near them, on them and past their ends.
    Random rng(31);
    for (int round = 0; round < 400; ++round) {
        std::vector<BlockCandidate> c;
        const int n = rng.Between(0, 12);
        for (int k = 0; k < n; ++k) {
            const auto coordinate = [&] {
                const int r = rng.Between(0, 4);
                return r == 0 ? 0.5f : r == 1 ? -0.5f : static_cast<float>(rng.Uniform(-0.5, 0.5));
            };
            OutlineSegment s{coordinate(), coordinate(), coordinate(), coordinate()};
            if (rng.Between(0, 5) == 0) s.bx = s.ax, s.by = s.ay;
            if (rng.Between(0, 5) == 0) s.bx = s.ax + 1e-7f;
            const float abx = s.bx - s.ax, aby = s.by - s.ay;
            c.push_back({rng.Between(-40, 40), rng.Between(-40, 40), s.ax, s.ay, s.bx, s.by, abx, aby, InverseLengthSquared(abx, aby)});
        }
        int32_t cx[kBlockWide], cy[4];
        float ex[kBlockWide], ey[4];
        for (int l = 0; l < kBlockWide; ++l) {
            cx[l] = rng.Between(-40, 40), cy[l % 4] = rng.Between(-40, 40);
            const int r = rng.Between(0, 3);
            ex[l] = r == 0 ? 0.0f : static_cast<float>(rng.Uniform(-0.5, 0.5));
            ey[l % 4] = r == 1 ? 0.0f : static_cast<float>(rng.Uniform(-0.5, 0.5));
        }
        const float start = rng.Between(0, 3) == 0 ? std::numeric_limits<float>::infinity() : static_cast<float>(rng.Uniform(0, 3000));
        float plain[4 * kBlockWide];
        LeastSquaredDistancesBy(BlockLanes::kPlain, c, cx, ex, cy, ey, start, plain);
        for (const BlockLanes lanes : {BlockLanes::kFour, BlockLanes::kEight}) {
            if (!HasBlockLanes(lanes)) continue;
            float fast[4 * kBlockWide];
            LeastSquaredDistancesBy(lanes, c, cx, ex, cy, ey, start, fast);
            ASSERT_EQ(std::memcmp(fast, plain, sizeof fast), 0) << "round " << round << ", lanes " << static_cast<int>(lanes);
        }
        float widest[4 * kBlockWide];
        LeastSquaredDistances(c, cx, ex, cy, ey, start, widest);
        ASSERT_EQ(std::memcmp(widest, plain, sizeof widest), 0) << "round " << round;
    }
}

TEST(BlockSearch, CallsAcrossSixteenColumnsGiveThePlainLoopsFloats) {
    // The widest calls (sixteen lanes where the processor has AVX-512) and the calls of eight
    // and of four columns against the plain loop over each eight, on a block's grid of consecutive pixels
    // around candidates near it and far from it.
    Random rng(35);
    for (int round = 0; round < 300; ++round) {
        std::vector<BlockCandidate> c;
        const int n = rng.Between(0, 40);
        const int32_t x0 = rng.Between(-20, 20), y0 = rng.Between(-20, 20);
        for (int k = 0; k < n; ++k) {
            const auto coordinate = [&] {
                const int r = rng.Between(0, 4);
                return r == 0 ? 0.5f : r == 1 ? -0.5f : static_cast<float>(rng.Uniform(-0.5, 0.5));
            };
            OutlineSegment s{coordinate(), coordinate(), coordinate(), coordinate()};
            if (rng.OneIn(6)) s.bx = s.ax, s.by = s.ay;
            const float abx = s.bx - s.ax, aby = s.by - s.ay;
            const int32_t reach = rng.OneIn(2) ? 3 : 30;
            c.push_back({x0 + rng.Between(-reach, 16 + reach), y0 + rng.Between(-reach, 4 + reach), s.ax, s.ay, s.bx, s.by, abx,
                         aby, InverseLengthSquared(abx, aby)});
        }
        int32_t cx[2 * kBlockWide], cy[4];
        float ex[2 * kBlockWide], ey[4];
        const float ox = static_cast<float>(rng.Uniform(-0.5, 0.5)), oy = static_cast<float>(rng.Uniform(-0.5, 0.5));
        for (int l = 0; l < 2 * kBlockWide; ++l) cx[l] = x0 + l * rng.Between(1, 2), ex[l] = ox;
        for (int r = 0; r < 4; ++r) cy[r] = y0 + r, ey[r] = oy;
        const float start = rng.OneIn(3) ? std::numeric_limits<float>::infinity() : static_cast<float>(rng.Uniform(0, 900));
        float plain[8 * kBlockWide];
        for (int h = 0; h < 2; ++h) {
            float half[4 * kBlockWide];
            LeastSquaredDistancesBy(BlockLanes::kPlain, c, cx + kBlockWide * h, ex + kBlockWide * h, cy, ey, start, half);
            for (int r = 0; r < 4; ++r) {
                std::copy(half + kBlockWide * r, half + kBlockWide * (r + 1), plain + 2 * kBlockWide * r + kBlockWide * h);
            }
        }
        for (const int32_t across : {BlockLanesAcross(), kBlockWide, kBlockWide / 2}) {
            float fast[8 * kBlockWide];
            for (int32_t q = 0; q < 2 * kBlockWide; q += across) {
                float some[8 * kBlockWide];
                LeastSquaredDistancesAcross(across, c, cx + q, ex + q, cy, ey, start, some);
                for (int r = 0; r < 4; ++r) std::copy(some + across * r, some + across * (r + 1), fast + 2 * kBlockWide * r + q);
            }
            ASSERT_EQ(std::memcmp(fast, plain, sizeof fast), 0) << "round " << round << ", across " << across;
        }
    }
}

TEST(BlockSearch, SignedDistancesAreThePlainFormulas) {
    // Least squared distances below, at and past the reach (and its square's neighbouring floats),
    // zero, infinite, either sign, counts below and past four lanes: the plain formula's floats.
    Random rng(36);
    for (int round = 0; round < 500; ++round) {
        const float reach = static_cast<float>(rng.Uniform(0.5, 70.0));
        const float spread = rng.OneIn(2) ? reach : static_cast<float>(rng.Uniform(reach, 5000.0));
        const int32_t count = rng.Between(0, 2 * kBlockWide);
        float least[2 * kBlockWide], out[2 * kBlockWide + 1];
        uint32_t signs[2 * kBlockWide];
        for (int32_t l = 0; l < count; ++l) {
            const int kind = rng.Below(5);
            const float r2 = reach * reach;
            least[l] = kind == 0   ? static_cast<float>(rng.Uniform(0.0, 2.0 * r2))
                       : kind == 1 ? std::nextafter(r2, rng.OneIn(2) ? 0.0f : 1e30f)
                       : kind == 2 ? r2
                       : kind == 3 ? (rng.OneIn(2) ? 0.0f : std::numeric_limits<float>::infinity())
                                   : static_cast<float>(rng.Uniform(0.0, 4.0));
            signs[l] = rng.OneIn(2) ? 0x80000000u : 0u;
        }
        out[count] = 7.0f;
        SignedDistancesOf(least, signs, count, reach, spread, out);
        for (int32_t l = 0; l < count; ++l) {
            float d = std::min(std::sqrt(least[l]), reach);
            if (d >= reach) d = spread;
            const float want = signs[l] != 0 ? -d : d;
            ASSERT_EQ(std::memcmp(&out[l], &want, sizeof want), 0) << "round " << round << ", point " << l << ", least " << least[l];
        }
        ASSERT_EQ(out[count], 7.0f);
    }
}

TEST(BlockSearch, ListsEveryNearestSegmentAndBoundsEveryDistance) {
    Random rng(32);
    for (int round = 0; round < 60; ++round) {
        const Kind kind = static_cast<Kind>(round % kKinds);
        const Coverage c = MakeCoverage(rng, kind, rng.Between(8, kind == kNoise ? 40 : 90), rng.Between(8, 70));
        std::vector<float> settled;
        const CoverageView view = SettleFlatCoverage(c.View(), settled, 1);
        const double limit = rng.Uniform(0.5, 40.0);
        const Outline o = BuildOutline(view, ScanPad(static_cast<float>(limit)), 1);
        BlockSearch search;
        search.Map(o, -o.tilePad, o.tilesHigh + o.tilePad);
        for (int block = 0; block < 40; ++block) {
            // Sample points on a grid of pixel centres and offsets within half a pixel, as the
            // destinations' sample points lie, up to 48 pixels across and 24 down.
            const int32_t columns = rng.Between(1, 16), rows = rng.Between(1, 8), step = rng.Between(1, 3);
            const int32_t x0 = rng.Between(0, c.width - 1), y0 = rng.Between(0, c.height - 1);
            const float ox = static_cast<float>(rng.Uniform(-0.5, 0.5)), oy = static_cast<float>(rng.Uniform(-0.5, 0.5));
            struct Point {
                int32_t x, y;
                float ex, ey;
            };
            std::vector<Point> points;
            for (int32_t r = 0; r < rows; ++r) {
                for (int32_t k = 0; k < columns; ++k) {
                    points.push_back({std::min(c.width - 1, x0 + k * step), std::min(c.height - 1, y0 + r * step), ox, oy});
                }
            }
            BlockBox box{1e9, 1e9, -1e9, -1e9};
            for (const Point& p : points) {
                box.x0 = std::min(box.x0, p.x + double{p.ex}), box.x1 = std::max(box.x1, p.x + double{p.ex});
                box.y0 = std::min(box.y0, p.y + double{p.ey}), box.y1 = std::max(box.y1, p.y + double{p.ey});
            }
            const double bound = search.Gather(o, box, limit);
            const std::vector<BlockCandidate>& listed = search.Candidates();
            for (const Point& p : points) {
                float least = std::numeric_limits<float>::infinity(), amongListed = least;
                double exact = std::numeric_limits<double>::infinity();
                for (int32_t y = 0; y < c.height; ++y) {
                    for (int32_t x = 0; x < c.width; ++x) {
                        const int32_t e = o.Entry(x, y);
                        for (int32_t k = 0; e >= 0 && k < EntryCount(e); ++k) {
                            const OutlineSegment& s = o.SegmentsOf(y, e)[k];
                            least = std::min(least, SegmentDistanceSquared(s, p.ex - static_cast<float>(x - p.x),
                                                                           p.ey - static_cast<float>(y - p.y)));
                            exact = std::min(exact, Exact(s, p.x + double{p.ex} - x, p.y + double{p.ey} - y));
                        }
                    }
                }
                for (const BlockCandidate& k : listed) {
                    amongListed = std::min(amongListed, SegmentDistanceSquared(OutlineSegment{k.ax, k.ay, k.bx, k.by},
                                                                               p.ex - static_cast<float>(k.ox - p.x),
                                                                               p.ey - static_cast<float>(k.oy - p.y)));
                }
                SCOPED_TRACE(::testing::Message() << "round " << round << ", kind " << kind << ", point " << p.x << " + "
                                                  << p.ex << ", " << p.y << " + " << p.ey << ", limit " << limit);
                if (std::sqrt(exact) < limit) {
                    ASSERT_EQ(least, amongListed);
                    ASSERT_LE(std::sqrt(exact), bound + 1e-6);
                } else if (listed.empty()) {
                    ASSERT_GE(std::sqrt(exact), limit);
                }
            }
        }
    }
}

// Coverage of a kind, settled, with a limit drawn from 0.5 ... `most` and the outline for it.
struct Outlined {
    Outlined(Random& rng, Kind kind, int32_t width, int32_t height, double most)
        : coverage(MakeCoverage(rng, kind, width, height)),
          view(SettleFlatCoverage(coverage.View(), settled, 1)),
          limit(rng.Uniform(0.5, most)),
          outline(BuildOutline(view, ScanPad(static_cast<float>(limit)), 1)) {}
    Coverage coverage;
    std::vector<float> settled;
    CoverageView view;
    double limit;
    Outline outline;
};

TEST(BlockSearch, RowsWithinReachHoldEveryNearestSegmentOfTheirPoints) {
    // Each four rows of a block's points against the block's whole list: the segments of the rows
    // of cells Within gives hold the same least squared distance for every point within the limit,
    // or within a shorter reach of Within's own.
    Random rng(38);
    for (int round = 0; round < 40; ++round) {
        const int32_t width = rng.Between(8, 90), height = rng.Between(8, 90);
        const Outlined picture(rng, static_cast<Kind>(round % kKinds), width, height, 30.0);
        BlockSearch search;
        search.Map(picture.outline, -picture.outline.tilePad, picture.outline.tilesHigh + picture.outline.tilePad);
        for (int block = 0; block < 30; ++block) {
            const int32_t columns = rng.Between(1, 16), rows = rng.Between(1, 16), step = rng.Between(1, 3);
            const int32_t x0 = rng.Between(0, width - 1), y0 = rng.Between(0, height - 1);
            const float ox = static_cast<float>(rng.Uniform(-0.5, 0.5)), oy = static_cast<float>(rng.Uniform(-0.5, 0.5));
            const auto column = [&](int32_t k) { return std::min(width - 1, x0 + k * step); };
            const auto row = [&](int32_t r) { return std::min(height - 1, y0 + r * step); };
            const BlockBox box{x0 + double{ox}, y0 + double{oy}, column(columns - 1) + double{ox}, row(rows - 1) + double{oy}};
            // Listed by rows of cells or by pixel rows.
            search.Gather(picture.outline, box, picture.limit, block % 2 == 1);
            const std::vector<BlockCandidate>& all = search.Candidates();
            for (int32_t g = 0; g < rows; g += 4) {
                const int32_t last = std::min(rows - 1, g + 3);
                const CandidateSpan part = search.Within(row(g) + double{oy}, row(last) + double{oy});
                ASSERT_TRUE(part.begin() >= all.data() && part.begin() <= part.end() && part.end() <= all.data() + all.size());
                // And for a reach of its own: rows within the shorter reach, inside the longer's.
                const double reach = rng.Uniform(0.0, picture.limit);
                const CandidateSpan near = search.Within(row(g) + double{oy}, row(last) + double{oy}, reach);
                ASSERT_TRUE(near.begin() >= part.begin() && near.begin() <= near.end() && near.end() <= part.end());
                for (int32_t r = g; r <= last; ++r) {
                    for (int32_t k = 0; k < columns; ++k) {
                        const auto least = [&](CandidateSpan c) {
                            float d = std::numeric_limits<float>::infinity();
                            for (const BlockCandidate& s : c) {
                                d = std::min(d, SegmentDistanceSquared(OutlineSegment{s.ax, s.ay, s.bx, s.by},
                                                                       ox - static_cast<float>(s.ox - column(k)),
                                                                       oy - static_cast<float>(s.oy - row(r))));
                            }
                            return d;
                        };
                        const float whole = least(all);
                        if (std::sqrt(whole) < reach) {
                            ASSERT_EQ(least(near), whole) << "round " << round << ", block " << block;
                        }
                        if (!(std::sqrt(whole) < picture.limit)) continue;
                        ASSERT_EQ(least(part), whole) << "round " << round << ", block " << block << ", point " << k << ", " << r;
                    }
                }
            }
        }
    }
}

TEST(BlockSearch, NearAndFartherRunsHoldEachOwnerWithinReachOnce) {
    // Groups of up to 16 × 4 points within a gathered block, reaches from none to past the
    // block's bound: every segment whose owner's square lies within Near's reach (and the block's
    // bound) of the group's box is in one of its runs, every one within Farther's reach in one run
    // of either, and none in both.
    Random rng(39);
    for (int round = 0; round < 30; ++round) {
        const int32_t width = rng.Between(8, 90), height = rng.Between(8, 90);
        const Outlined picture(rng, static_cast<Kind>(round % kKinds), width, height, 20.0);
        BlockSearch search;
        search.Map(picture.outline, -picture.outline.tilePad, picture.outline.tilesHigh + picture.outline.tilePad);
        for (int block = 0; block < 10; ++block) {
            const int32_t x0 = rng.Between(0, width - 1), y0 = rng.Between(0, height - 1), step = rng.Between(1, 2);
            const double ox = rng.Uniform(-0.5, 0.5), oy = rng.Uniform(-0.5, 0.5);
            const auto column = [&](int32_t k) { return std::min(width - 1, x0 + k * step) + ox; };
            const auto row = [&](int32_t r) { return std::min(height - 1, y0 + r * step) + oy; };
            const double bound =
                search.Gather(picture.outline, BlockBox{column(0), row(0), column(15), row(15)}, picture.limit, true);
            const std::vector<BlockCandidate>& all = search.Candidates();
            // Beyond the block's bound (or the limit) no segment is any of its points' nearest.
            const double most = std::min(bound, picture.limit);
            for (int group = 0; group < 8; ++group) {
                const int32_t c0 = rng.Between(0, 15), r0 = rng.Between(0, 15);
                const BlockBox box{column(c0), row(r0), column(std::min(15, c0 + rng.Between(0, 15))),
                                   row(std::min(15, r0 + rng.Between(0, 3)))};
                const double reach = rng.OneIn(8) ? 0.0 : rng.Uniform(0, 1.5 * picture.limit);
                const double near = rng.OneIn(4) ? reach : rng.Uniform(0, reach);
                std::vector<int> inNear(all.size(), 0), times(all.size(), 0);
                // The runs of one call, in order, within the list.
                const auto count = [&](int32_t runs, std::vector<int>& in) {
                    const BlockCandidate* last = all.data();
                    for (int32_t k = 0; k < runs; ++k) {
                        const CandidateSpan run = search.NearSpans()[k];
                        ASSERT_TRUE(run.begin() >= last && run.begin() < run.end() && run.end() <= all.data() + all.size());
                        for (const BlockCandidate& c : run) ++in[static_cast<std::size_t>(&c - all.data())];
                        last = run.end();
                    }
                };
                count(search.Near(box, near), inNear);
                count(search.Farther(reach), times);
                for (std::size_t i = 0; i < all.size(); ++i) {
                    const double gx = std::max(0.0, std::max(all[i].ox - 0.5 - box.x1, box.x0 - (all[i].ox + 0.5)));
                    const double gy = std::max(0.0, std::max(all[i].oy - 0.5 - box.y1, box.y0 - (all[i].oy + 0.5)));
                    const double gap = std::sqrt(gx * gx + gy * gy);
                    SCOPED_TRACE(::testing::Message() << "round " << round << ", block " << block << ", group " << group
                                                      << ", candidate " << i << " at " << gap << ", near " << near
                                                      << ", reach " << reach);
                    ASSERT_LE(inNear[i] + times[i], 1);
                    if (gap < std::min(near, most) - 1e-9) {
                        ASSERT_EQ(inNear[i], 1);
                    }
                    if (gap < std::min(reach, most) - 1e-9) {
                        ASSERT_EQ(inNear[i] + times[i], 1);
                    }
                }
            }
        }
    }
}

// Gathers `blocks` random boxes, up to 16 × 8 pixels, their tops between y0 and y1 and their
// bottoms at most `bottom`, from both searches: the same bounds and the same lists.
void GathersAlike(Random& rng, const Outline& o, int32_t width, double y0, double y1, double bottom, double limit,
                  int blocks, BlockSearch& one, BlockSearch& other) {
    for (int block = 0; block < blocks; ++block) {
        const double x0 = rng.Uniform(-0.5, width - 0.5), top = rng.Uniform(y0, y1);
        const BlockBox box{x0, top, std::min(width - 0.5, x0 + rng.Uniform(0, 15)), std::min(bottom, top + rng.Uniform(0, 7))};
        ASSERT_EQ(one.Gather(o, box, limit), other.Gather(o, box, limit)) << "block " << block;
        const std::vector<BlockCandidate>& a = one.Candidates();
        const std::vector<BlockCandidate>& b = other.Candidates();
        ASSERT_EQ(a.size(), b.size()) << "block " << block;
        ASSERT_TRUE(a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(BlockCandidate)) == 0) << "block " << block;
    }
}

TEST(BlockSearch, MapsKeptFromTheLastMapGatherAsFreshOnes) {
    // A map slid down over rows it held already against one made anew: the same lists and bounds
    // for boxes whose reach lies within the rows both hold.
    Random rng(34);
    for (int round = 0; round < 30; ++round) {
        const int32_t width = rng.Between(20, 80), height = rng.Between(100, 240);
        const Outlined picture(rng, static_cast<Kind>(round % kKinds), width, height, 12.0);
        const Coverage& c = picture.coverage;
        const Outline& o = picture.outline;
        const double limit = picture.limit;
        const int32_t a0 = rng.Between(-o.tilePad, o.tilesHigh / 2), b0 = rng.Between(a0, o.tilesHigh / 2 + 1);
        const int32_t a1 = rng.Between(b0 + 1, o.tilesHigh + o.tilePad), b1 = rng.Between(a1, o.tilesHigh + o.tilePad + 1);
        BlockSearch slid, fresh;
        slid.Map(o, a0, a1);
        slid.Map(o, b0, b1);
        fresh.Map(o, b0, b1);
        const double top = b0 * kOutlineTile + limit + 2.0, bottom = std::min(b1 * kOutlineTile, c.height) - limit - 3.0;
        SCOPED_TRACE(::testing::Message() << "round " << round << ", rows " << a0 << " ... " << a1 << " then " << b0 << " ... " << b1);
        if (top + 1.0 < bottom) GathersAlike(rng, o, c.width, top, bottom - 1.0, bottom, limit, 40, slid, fresh);
    }
}

TEST(BlockSearch, MapsSlidRowByRowGatherAsFreshOnes) {
    // A map slid down a row of tiles at a time, as one thread's tasks slide it, now and then
    // jumping ahead, against one made anew at each step: the same lists and bounds for boxes of
    // the row's sample points, again and again over rows kept through several maps.
    Random rng(36);
    for (int round = 0; round < 20; ++round) {
        const int32_t width = rng.Between(20, 70), height = rng.Between(120, 300);
        const Outlined picture(rng, static_cast<Kind>(round % kKinds), width, height, 20.0);
        const Outline& o = picture.outline;
        BlockSearch slid;
        for (int32_t ty = 0; ty < o.tilesHigh; ty += rng.OneIn(6) ? 3 : 1) {
            slid.Map(o, ty - o.tilePad, ty + o.tilePad + 1);
            BlockSearch fresh;
            fresh.Map(o, ty - o.tilePad, ty + o.tilePad + 1);
            const double top = ty * kOutlineTile - 0.5, bottom = std::min(height, (ty + 1) * kOutlineTile) - 0.5;
            SCOPED_TRACE(::testing::Message() << "round " << round << ", tile row " << ty);
            GathersAlike(rng, o, width, top, bottom, bottom, picture.limit, 12, slid, fresh);
        }
    }
}

// Whole fields by blocks (each group nearest first, by rows, and as the lanes choose) and point by
// point, byte for byte, and near the plain search: spreads below and above the table's cap,
// destinations at the source's size, reduced to any size and to a third, and one to four threads.
TEST(BlockSearch, GivesTheFieldsOfTheSearchPointByPoint) {
    struct Case {
        Kind kind;
        int32_t side;
        double spread;   // the largest; each round draws from 0.5 up to it
        float cap;       // the table's
        bool reference;  // also against the plain search of every segment
    };
    const Case cases[] = {
        {kNoise, 40, 20.0, kScanReachCap, true},   {kShapes, 90, 40.0, kScanReachCap, true},
        {kStrokes, 90, 30.0, kScanReachCap, true}, {kBlobs, 60, 12.0, kScanReachCap, true},
        {kLone, 200, 100.0, kScanReachCap, false}, {kShapes, 120, 150.0, 6.0f, false},
        {kStrokes, 70, 30.0, 2.5f, false},         {kNoise, 30, 8.0, 1.0f, false},
    };
    Random rng(33);
    for (const Case& t : cases) {
        for (int round = 0; round < 12; ++round) {
            const Coverage c = MakeCoverage(rng, t.kind, rng.Between(t.side / 4, t.side), rng.Between(t.side / 4, t.side));
            const float spread = static_cast<float>(rng.Uniform(0.5, t.spread));
            const int shape = round % 3;
            const int32_t dw = shape == 0 ? c.width : shape == 1 ? rng.Between(1, c.width) : (c.width + 2) / 3;
            const int32_t dh = shape == 0 ? c.height : shape == 1 ? rng.Between(1, c.height) : (c.height + 2) / 3;
            const unsigned threads = static_cast<unsigned>(rng.Between(1, 4));
            SCOPED_TRACE(::testing::Message() << "kind " << t.kind << ", round " << round << ", " << c.width << " × " << c.height
                                              << " → " << dw << " × " << dh << ", spread " << spread << ", cap " << t.cap
                                              << ", threads " << threads);
            std::vector<float> blocks(static_cast<std::size_t>(dw) * dh), points(blocks.size());
            ASSERT_EQ(FindSubpixelDistancesCapped(c.View(), dw, dh, spread, points.data(), 1, t.cap, SubpixelSearch::kRows),
                      Status::kOk);
            for (const SubpixelSearch search :
                 {SubpixelSearch::kBlocksNearestFirst, SubpixelSearch::kBlocksByRows, SubpixelSearch::kBlocks}) {
                ASSERT_EQ(FindSubpixelDistancesCapped(c.View(), dw, dh, spread, blocks.data(), threads, t.cap, search), Status::kOk);
                ASSERT_EQ(std::memcmp(blocks.data(), points.data(), blocks.size() * sizeof(float)), 0)
                    << "search " << static_cast<int>(search);
            }
            if (!t.reference) continue;
            const std::vector<float> plain = FindSubpixelDistancesReference(c.View(), dw, dh, spread);
            for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_NEAR(blocks[i], plain[i], 1e-4f) << "pixel " << i;
        }
    }
}

}  // namespace
}  // namespace sdfgen
