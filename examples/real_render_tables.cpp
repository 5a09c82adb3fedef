// Errors over pixels within 3 px of the outline, in source px: the sub-pixel mode (16-bit levels,
// spread 8, decoded from its levels), edtaa3 (doubles, as it computes them) and FreeType's bitmap
// SDF (8-bit at spread 4, the least that holds 3 px; each level decoded to the middle of its
// interval), all on the same 8-bit coverage.

#include "real_render_tables.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "accuracy_cases.h"
#include "edtaa3.h"
#include "real_renders.h"
#include "sdfgen/subpixel.h"
#include "shapes.h"

namespace sdfgen {
namespace {

// Used both to encode the sub-pixel field into levels and to decode it; the two must agree, or
// every distance would be scaled wrongly.
constexpr float kSpread = 8.0f;
constexpr int kFreeTypeSpread = 4;
// The order is shared: Fields returns its fields in it, and Best takes index 0 for the full fit
// and 1 and 2 for the peers. Reordering one means reordering all three.
constexpr int kMethodCount = 5;
const char* const kMethods[kMethodCount] = {"sub-pixel", "edtaa3", "FreeType SDF", "sub-pixel, corners fit", "sub-pixel, edges fit"};

// The sub-pixel mode's field of 8-bit levels, decoded from its 16-bit levels, in px.
std::vector<double> SubpixelField(const std::vector<uint8_t>& levels, int32_t w, int32_t h,
                                  SubpixelFit fit = SubpixelFit::kFull) {
    std::vector<float> coverage(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) coverage[i] = static_cast<float>(levels[i]) / 255.0f;
    std::vector<float> field(coverage.size());
    // Both views borrow the vectors' storage with rows packed without gaps, so the stride is w
    // elements and the vectors must be sized before this call.
    FindSubpixelDistances({coverage.data(), w, h, w}, kSpread, DistanceView{field.data(), w, h, w}, 0, fit);
    std::vector<double> out(field.size());
    // Going through the 16-bit level keeps its rounding in the measured error. 32767.5 is the
    // middle of 0 to 65535, so level 0 gives -8 px, 65535 gives +8 px and 36863 gives 4095.5 /
    // 32767.5 * 8, about 0.9999 px.
    for (std::size_t i = 0; i < field.size(); ++i) out[i] = (Level16(field[i], kSpread) - 32767.5) / 32767.5 * kSpread;
    return out;
}

// The methods' fields of a render, in px.
std::vector<std::vector<double>> Fields(RealRenderer& renderer, const RealRender& r) {
    std::vector<double> covered(r.levels.size());
    for (std::size_t i = 0; i < r.levels.size(); ++i) covered[i] = r.levels[i] / 255.0;
    return {SubpixelField(r.levels, r.width, r.height), edtaa3::SignedDistance(covered, r.width, r.height),
            renderer.FreeTypeSdf(r, kFreeTypeSpread), SubpixelField(r.levels, r.width, r.height, SubpixelFit::kCorners),
            SubpixelField(r.levels, r.width, r.height, SubpixelFit::kEdges)};
}

// Running errors of one table, indexed by method: stats against the true distance, chords against
// the distance to the flattened outline where a render has one, and exact for the full fit on
// exact-area levels. Create a fresh one for each table.
struct ClassErrors {
    ErrorStats stats[kMethodCount], chords[kMethodCount], exact;
    std::string worstAt[kMethodCount];
    int renders = 0;
};

// Pools one render's pixels into the class's figures, so a mean weighs each counted pixel equally
// and larger renders count for more.
void Add(RealRenderer& renderer, const RealRender& r, ClassErrors& e) {
    const std::vector<std::vector<double>> fields = Fields(renderer, r);
    ++e.renders;
    // Optional part of a render, with its own truth; only the full fit is run on it.
    if (!r.exactLevels.empty()) {
        const std::vector<double> field = SubpixelField(r.exactLevels, r.width, r.height);
        for (std::size_t i = 0; i < r.exactTruth.size(); ++i)
            if (std::isfinite(r.exactTruth[i])) e.exact.Add(field[i] - r.exactTruth[i]);
    }
    for (int m = 0; m < kMethodCount; ++m) {
        // Kept from before this render's pixels, so that the label changes only when this render
        // raises the worst error; on a tie the earlier render stays named.
        const double before = e.stats[m].worst;
        for (std::size_t i = 0; i < r.truth.size(); ++i) {
            // A non-finite truth marks a pixel that is not counted. The mask is the same for each
            // method, so their figures cover the same pixels.
            if (std::isfinite(r.truth[i])) e.stats[m].Add(fields[m][i] - r.truth[i]);
            if (!r.chords.empty() && std::isfinite(r.chords[i])) e.chords[m].Add(fields[m][i] - r.chords[i]);
        }
        if (e.stats[m].worst > before) e.worstAt[m] = r.label;
    }
}

// A ✓ after a sub-pixel figure (of any fit) where it is lower than both peers'.
const char* Best(const ClassErrors& e, int m, double (*figure)(const ErrorStats&)) {
    // The peers' own rows never carry a mark.
    if (m == 1 || m == 2) return "";
    for (int k = 1; k < 3; ++k)
        if (figure(e.stats[k]) < figure(e.stats[0])) return "";
    return " ✓";
}

// Free functions, because Best takes a plain function pointer, which neither a member function nor
// the worst field can be passed as.
double MeanAbs(const ErrorStats& s) { return s.MeanAbs(); }
double Rms(const ErrorStats& s) { return s.Rms(); }
double Worst(const ErrorStats& s) { return s.worst; }

// edtaa3 and FreeType's SDF on exact-area half-planes, to show their outputs are read right.
void StraightEdges(RealRenderer& renderer) {
    ClassErrors e;
    for (int k = 0; k < 12; ++k) {
        // 0.5236 is 30° in radians, so twelve steps make a full turn; the 0.1 start keeps the
        // edges off the pixel axes, and the growing offset varies where they cut the pixels.
        const double angle = 0.1 + k * 0.5236, offset = 0.07 * k;
        const Shape edge = HalfPlane(24.0 + offset, 24.0 - offset / 2, angle);
        const std::vector<float> coverage = RenderCoverage(edge, 48, 48);
        RealRender r;
        r.label = "half-plane " + std::to_string(k);
        r.width = r.height = 48;
        for (const float c : coverage) r.levels.push_back(static_cast<uint8_t>(std::lround(c * 255.0f)));
        for (int32_t y = 0; y < 48; ++y) {
            for (int32_t x = 0; x < 48; ++x) {
                const double d = edge.Distance(x, y);
                // The line runs on past the image, where no method can see it, so a 6 px margin is
                // left out: x and y count from 6 to 41.
                const bool counted = std::fabs(d) <= kRealRenderReach && x >= 6 && y >= 6 && x < 42 && y < 42;
                // Add skips infinite entries, but one is still pushed for each pixel to keep truth
                // parallel to the levels.
                r.truth.push_back(counted ? d : INFINITY);
            }
        }
        Add(renderer, r, e);
    }
    std::printf("Straight edges, 12 half-planes at 30° steps, exact-area 8-bit coverage: each output's decode checked\n\n");
    std::printf("| method | mean signed | mean abs | worst |\n|---|---|---|---|\n");
    for (int m = 0; m < kMethodCount; ++m)
        std::printf("| %s | %+.4f | %.4f | %.4f |\n", kMethods[m], e.stats[m].MeanSigned(), e.stats[m].MeanAbs(), e.stats[m].worst);
}

}  // namespace

// Opens the renderer first, since both the straight edges and the classes need it; the caller
// ignores the result, so a skip leaves the program's exit status alone.
bool PrintRealRenderTables() {
    std::string missing;
    const std::unique_ptr<RealRenderer> renderer = RealRenderer::Open(missing);
    if (!renderer) {
        std::printf("\nReal renders skipped: cannot open %s (make accuracy installs it)\n", missing.c_str());
        return false;
    }
    std::printf("\n## Real renders\n\nFreeType 2.12 (smooth rasterizer) and Cairo (pixman) 8-bit coverage against the exact distance to\n"
                "the outline each was given (curves flattened to 2e-5 px, nonzero winding), pixels within 3 px of it;\n"
                "sub-pixel: 16-bit levels at spread 8; edtaa3: its doubles; FreeType SDF: bsdf at spread 4, 8-bit.\n"
                "✓: a sub-pixel figure (of the full, corners or edges fit) lower than both peers'.\n\n");
    StraightEdges(*renderer);
    const std::vector<RealRenderClass> classes = renderer->Classes();
    for (std::size_t c = 0; c < classes.size(); ++c) {
        ClassErrors e;
        // The callback adds each render to e as it is handed over, so no list of renders is kept
        // here.
        renderer->Render(c, 1, [&](const RealRender& r) { Add(*renderer, r, e); });
        std::printf("\n### %s: %s (%d renders, %lld pixels)\n\n", classes[c].name.c_str(), classes[c].what.c_str(),
                    e.renders, static_cast<long long>(e.stats[0].count));
        // Decides the extra column once for the header, the separator and the method rows, which
        // must agree for the table to line up.
        const bool chords = e.chords[0].count > 0;
        std::printf("| method | mean abs | RMS | worst | mean signed |%s worst at |\n|---|---|---|---|---|%s---|\n",
                    chords ? " mean abs to FreeType's chords |" : "", chords ? "---|" : "");
        for (int m = 0; m < kMethodCount; ++m) {
            const ErrorStats& s = e.stats[m];
            std::printf("| %s | %.4f%s | %.4f%s | %.3f%s | %+.4f |", kMethods[m], s.MeanAbs(), Best(e, m, MeanAbs), s.Rms(),
                        Best(e, m, Rms), s.worst, Best(e, m, Worst), s.MeanSigned());
            if (chords) std::printf(" %.4f |", e.chords[m].MeanAbs());
            std::printf(" %s |\n", e.worstAt[m].c_str());
        }
        // Shown only if some render supplied exact-area levels, to set the full fit's error on
        // exact coverage beside its error on the rasterizer's.
        if (e.exact.count > 0) {
            std::printf("| sub-pixel on exact-area renders of the same shapes | %.4f | %.4f | %.3f | %+.4f | |\n",
                        e.exact.MeanAbs(), e.exact.Rms(), e.exact.worst, e.exact.MeanSigned());
        }
    }
    return true;
}

}  // namespace sdfgen
