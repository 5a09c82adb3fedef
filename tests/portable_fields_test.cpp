// Fields of fixed pictures against hashes of their bytes as an x86-64 build makes them, so that
// a build for another processor or by another compiler (aarch64 under qemu, clang) shows any byte
// that differs. wasm/smoke_test.js checks the WebAssembly core against the same hashes for the
// cases it can make in Node: the rings and disc pictures, whose integer formulas it repeats.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "glyph.h"
#include "random.h"
#include "sdfgen/bmp_image.h"
#include "sdfgen/coverage.h"
#include "sdfgen/distance_field.h"
#include "sdfgen/png_file.h"
#include "sdfgen/subpixel.h"

namespace {

using namespace sdfgen;

// FNV-1a of 64 bits over the bytes as they lie in memory, little-endian on every target built.
std::string Fnv1a(const void* data, std::size_t size) {
    uint64_t h = 0xcbf29ce484222325ull;
    const auto* p = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// Rings about the centre, one band in four black, crossed by a block of 0x123456; 3 bytes per
// pixel, blue first. wasm/smoke_test.mjs draws the same.
Picture Rings(int32_t w, int32_t h) {
    Picture picture(w, h, 3);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int64_t dx = 2 * x - w, dy = 2 * y - h;
            uint32_t colour = (dx * dx + dy * dy) / 397 % 4 == 0 ? 0 : 0xFFFFFF;
            if (x >= w / 4 && x < w / 2 && y >= h / 3 && y < h / 2) colour = 0x123456;
            uint8_t* p = picture.Row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(colour);
            p[1] = static_cast<uint8_t>(colour >> 8);
            p[2] = static_cast<uint8_t>(colour >> 16);
        }
    }
    return picture;
}

// Black and white noise of 4 bytes per pixel with a random alpha byte, which the transform ignores.
Picture Noise(int32_t w, int32_t h) {
    Random random(20240611);
    Picture picture(w, h, 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t level = random.OneIn(3) ? 0 : 255;
            uint8_t* p = picture.Row(y) + 4 * x;
            p[0] = p[1] = p[2] = level;
            p[3] = static_cast<uint8_t>(random.Next());
        }
    }
    return picture;
}

// A disc with a square hole, each pixel's coverage counted at 4 x 4 points: k / 16 exactly.
// Coordinates in eighths of a pixel keep it in integers. wasm/smoke_test.mjs draws the same.
CoverageImage Disc(int32_t w, int32_t h) {
    CoverageImage coverage(w, h);
    const int64_t cx = 4 * w + 3, cy = 4 * h - 5, r = 3 * std::min(w, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            int32_t inside = 0;
            for (int32_t j = 0; j < 4; ++j) {
                for (int32_t i = 0; i < 4; ++i) {
                    const int64_t sx = 8 * x + 2 * i + 1 - cx, sy = 8 * y + 2 * j + 1 - cy;
                    const bool hole = sx > -r / 3 && sx < r / 4 && sy > -r / 4 && sy < r / 3;
                    inside += sx * sx + sy * sy < r * r && !hole;
                }
            }
            coverage.Row(y)[x] = static_cast<float>(inside) / 16.0f;
        }
    }
    return coverage;
}

// The pictures of the cases, each made once.
enum class Source { kGlyph, kGlyph32, kRings, kNoise };
enum class Cover { kDisc, kGlyph };

PictureView ViewOf(Source source) {
    static BmpImage glyph, glyph32;
    static const Picture rings = Rings(200, 150), noise = Noise(97, 61);
    switch (source) {
        case Source::kGlyph:
            if (glyph.GetInfoHeader().biWidth == 0) MakeGlyph(glyph, 256, 256);
            return glyph.View();
        case Source::kGlyph32:
            if (glyph32.GetInfoHeader().biWidth == 0) MakeGlyph(glyph32, 192, 160, 32);
            return glyph32.View();
        case Source::kRings:
            return rings.View();
        case Source::kNoise:
            return noise.View();
    }
    return {};
}

CoverageView ViewOf(Cover cover) {
    static const CoverageImage disc = Disc(120, 90);
    static const CoverageImage glyph = [] {
        const std::vector<float> values = GlyphCoverage(192, 192);
        CoverageImage image(192, 192);
        std::copy(values.begin(), values.end(), image.Row(0));
        return image;
    }();
    return sdfgen::ViewOf(cover == Cover::kDisc ? disc : glyph);
}

// What a case makes of its picture, hashed.
enum class Output {
    kLevels,             // GenerateDistanceField
    kLevelsAsBmp,        // GenerateDistanceField, then EncodeBmp
    kLevelsAsPng,        // GenerateDistanceField, then EncodePng
    kDistances,          // FindSignedDistances, the scale its spread
    kSubpixel8,          // GenerateSubpixelField into 8 bits
    kSubpixel16,         // GenerateSubpixelField into 16 bits
    kSubpixelDistances,  // FindSubpixelDistances, the scale its spread
    kCorners16,          // GenerateSubpixelField into 16 bits with the corners fit
    kEdges16,            // GenerateSubpixelField into 16 bits with the edges fit
};

struct FieldCase {
    const char* name;
    Output output;
    Source source;  // for the default mode's outputs
    Cover cover;    // for the sub-pixel mode's
    float scale;    // the coefficient, or the spread for distances
    int32_t width, height;
    unsigned threads;
    const char* hash;  // Fnv1a of the bytes, from an x86-64 build
};

std::string HashOf(const FieldCase& c) {
    switch (c.output) {
        case Output::kLevels:
        case Output::kLevelsAsBmp:
        case Output::kLevelsAsPng: {
            GreyImage field(c.width, c.height);
            GenerateDistanceField(ViewOf(c.source), c.scale, field, c.threads);
            std::vector<uint8_t> bytes(field.Samples().begin(), field.Samples().end());
            if (c.output == Output::kLevelsAsBmp) {
                EXPECT_EQ(EncodeBmp(field, bytes), Status::kOk);
            } else if (c.output == Output::kLevelsAsPng) {
                EXPECT_EQ(EncodePng(field, bytes, c.threads), Status::kOk);
            }
            return Fnv1a(bytes.data(), bytes.size());
        }
        case Output::kDistances: {
            std::vector<float> d(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
            EXPECT_EQ(FindSignedDistances(ViewOf(c.source), c.scale, DistanceView{d.data(), c.width, c.height, c.width}, c.threads),
                      Status::kOk);
            return Fnv1a(d.data(), d.size() * sizeof(float));
        }
        case Output::kSubpixel8: {
            GreyImage field(c.width, c.height);
            GenerateSubpixelField(ViewOf(c.cover), c.scale, field, c.threads);
            return Fnv1a(field.Samples().data(), field.Samples().size());
        }
        case Output::kSubpixel16: {
            GreyImage16 field(c.width, c.height);
            GenerateSubpixelField(ViewOf(c.cover), c.scale, field, c.threads);
            return Fnv1a(field.Samples().data(), field.Samples().size() * sizeof(uint16_t));
        }
        case Output::kCorners16:
        case Output::kEdges16: {
            GreyImage16 field(c.width, c.height);
            FieldOptions options;
            options.threads = c.threads;
            options.fit = c.output == Output::kCorners16 ? SubpixelFit::kCorners : SubpixelFit::kEdges;
            GenerateSubpixelField(ViewOf(c.cover), c.scale, field.View(), options);
            return Fnv1a(field.Samples().data(), field.Samples().size() * sizeof(uint16_t));
        }
        case Output::kSubpixelDistances: {
            std::vector<float> d(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
            FindSubpixelDistances(ViewOf(c.cover), c.width, c.height, c.scale, d.data(), c.threads);
            return Fnv1a(d.data(), d.size() * sizeof(float));
        }
    }
    return {};
}

// A case by its name in test output.
void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

class PortableField : public testing::TestWithParam<FieldCase> {};

TEST_P(PortableField, HasTheBytesOfTheX86Build) {
    const FieldCase& c = GetParam();
    EXPECT_EQ(HashOf(c), c.hash);
}

// The default mode's 16-bit path (small caps) and its general one (large spreads, distances),
// whole and reduced destinations, 3 and 4 bytes per pixel; the sub-pixel mode's levels and
// distances on an exact and an anti-aliased coverage, with each of its fits.
const FieldCase kFieldCases[] = {
    {"GlyphReduced", Output::kLevels, Source::kGlyph, Cover::kDisc, 4.0f, 64, 64, 0, "98912eb40b7436e1"},
    {"GlyphWhole", Output::kLevels, Source::kGlyph, Cover::kDisc, 16.0f, 256, 256, 0, "5faf74d31298f9bf"},
    {"GlyphLargeSpread", Output::kLevels, Source::kGlyph, Cover::kDisc, 24.0f, 16, 16, 1, "9240d3a6994811c1"},
    {"GlyphAsBmp", Output::kLevelsAsBmp, Source::kGlyph, Cover::kDisc, 4.0f, 61, 47, 0, "7fdfa39a3770d516"},
    {"GlyphAsPng", Output::kLevelsAsPng, Source::kGlyph, Cover::kDisc, 4.0f, 61, 47, 2, "fa0dd9f669eb8645"},
    {"Glyph32Reduced", Output::kLevels, Source::kGlyph32, Cover::kDisc, 6.0f, 48, 40, 0, "895378e40ad9c6d0"},
    {"GlyphDistances", Output::kDistances, Source::kGlyph, Cover::kDisc, 12.0f, 50, 70, 0, "f520fd8fee03dfdd"},
    {"RingsWhole", Output::kLevels, Source::kRings, Cover::kDisc, 8.0f, 200, 150, 1, "f6f7cc7bad993244"},
    {"RingsReduced", Output::kLevels, Source::kRings, Cover::kDisc, 3.0f, 50, 30, 1, "8e6eb56f94203309"},
    {"RingsLargeSpread", Output::kLevels, Source::kRings, Cover::kDisc, 100.0f, 40, 30, 1, "e4de10e1b46c9d99"},
    {"RingsDistances", Output::kDistances, Source::kRings, Cover::kDisc, 300.0f, 40, 30, 0, "d714e87cd3cc9ac4"},
    {"NoiseWhole", Output::kLevels, Source::kNoise, Cover::kDisc, 2.0f, 97, 61, 0, "bc9f17674003e50d"},
    {"NoiseDistances", Output::kDistances, Source::kNoise, Cover::kDisc, 5.5f, 33, 20, 3, "e0030324bd8a520a"},
    {"DiscSubpixel8", Output::kSubpixel8, Source::kGlyph, Cover::kDisc, 4.0f, 60, 45, 1, "523d7fa7ce45e1ab"},
    {"DiscSubpixel16", Output::kSubpixel16, Source::kGlyph, Cover::kDisc, 4.0f, 120, 90, 0, "65af4ac70f6e8cd6"},
    {"DiscSubpixelDistances", Output::kSubpixelDistances, Source::kGlyph, Cover::kDisc, 9.0f, 37, 29, 0,
     "fcecacbd039019ed"},
    {"GlyphSubpixel8", Output::kSubpixel8, Source::kGlyph, Cover::kGlyph, 4.0f, 64, 64, 0, "e4405cfc16aafc5f"},
    {"GlyphSubpixel16", Output::kSubpixel16, Source::kGlyph, Cover::kGlyph, 2.0f, 192, 192, 0, "799eae77a5dc1fa3"},
    {"GlyphSubpixelDistances", Output::kSubpixelDistances, Source::kGlyph, Cover::kGlyph, 20.0f, 45, 45, 2,
     "d8436ae4dcb8b41c"},
    {"DiscCorners16", Output::kCorners16, Source::kGlyph, Cover::kDisc, 4.0f, 120, 90, 0, "b7a206045d89a9ed"},
    {"GlyphCorners16", Output::kCorners16, Source::kGlyph, Cover::kGlyph, 2.0f, 192, 192, 2, "dc8a970d54f5daec"},
    {"GlyphEdges16", Output::kEdges16, Source::kGlyph, Cover::kGlyph, 3.0f, 96, 96, 0, "50ed60bae8cc2b90"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PortableField, testing::ValuesIn(kFieldCases),
                         [](const testing::TestParamInfo<FieldCase>& param) { return std::string(param.param.name); });

}  // namespace
