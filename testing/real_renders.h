#pragma once

// Anti-aliased renders by real rasterizers, FreeType's smooth rasterizer on glyphs of Debian's
// DejaVu Sans and Liberation Serif and Cairo's (pixman's) on filled paths, each with the exact
// distance to the outline it was given; and FreeType's own bitmap SDF of a render, as a peer.
// Built only where pkg-config finds FreeType and Cairo.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sdfgen {

// Distances are kept within this many px of the outline; farther pixels get ±infinity.
constexpr double kRealRenderReach = 3.0;

// One render: its 8-bit coverage and the signed distance (positive inside) from each pixel centre
// to the outline, w × h, top row first.
struct RealRender {
    std::string label;  // what was drawn, for naming the worst case
    int32_t width = 0, height = 0;
    std::vector<uint8_t> levels;
    std::vector<double> truth;
    // The distance to the chords the rasterizer itself drew the curves with (FreeType's); empty
    // where they are not known.
    std::vector<double> chords;
    // Shapes with a formula (Cairo's circles, rings and squares): the same shape's exact-area 8-bit
    // render and its exact distances, to tell the rasterizer's share of the error from the
    // method's; empty elsewhere.
    std::vector<uint8_t> exactLevels;
    std::vector<double> exactTruth;
};

// A class of renders: its name and what it holds.
struct RealRenderClass {
    std::string name, what;
};

// The rasterizers with their fonts.
class RealRenderer {
public:
    // The renderer, or null with `missing` naming the font or library that could not be opened.
    static std::unique_ptr<RealRenderer> Open(std::string& missing);
    virtual ~RealRenderer() = default;

    // The classes, in the order of their index.
    virtual std::vector<RealRenderClass> Classes() const = 0;
    // Makes the renders of class `index` drawn from `seed`, handing each to `use` in turn.
    virtual void Render(std::size_t index, uint64_t seed, const std::function<void(const RealRender&)>& use) = 0;
    // FreeType's bitmap SDF ("bsdf", FT_RENDER_MODE_SDF on a bitmap glyph) of the render's levels
    // at the given spread, decoded to px.
    virtual std::vector<double> FreeTypeSdf(const RealRender& render, int spread) = 0;
};

}  // namespace sdfgen
