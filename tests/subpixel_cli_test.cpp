// The tool's sub-pixel mode and 16-bit output, end to end: which coverage it reads, the levels it
// writes, and what it refuses.

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include <gtest/gtest.h>
#include <spng.h>

#include "sdfgen/coverage.h"
#include "sdfgen/distance_field.h"
#include "sdfgen/png_file.h"
#include "sdfgen/subpixel.h"
#include "test_support.h"
#include "tool_run.h"

namespace {

using namespace sdfgen;

constexpr int32_t kSide = 24;

// Exact-area coverage of a disc of radius 7.3 at (11.6, 12.2), by 16 x 16 samples per pixel:
// anti-aliased levels that no 8-bit step reproduces.
double DiscCoverage(int32_t x, int32_t y) {
    int inside = 0;
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            const double px = x + (i + 0.5) / 16 - 11.6, py = y + (j + 0.5) / 16 - 12.2;
            inside += px * px + py * py <= 7.3 * 7.3;
        }
    }
    return inside / 256.0;
}

// 16-bit samples in the machine's byte order, as libspng takes them, for a PNG of `channels`
// channels per pixel.
std::vector<uint8_t> Rows16(int channels, const std::function<std::vector<uint16_t>(int32_t, int32_t)>& pixel) {
    std::vector<uint8_t> rows;
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            const std::vector<uint16_t> p = pixel(x, y);
            for (int c = 0; c < channels; ++c) {
                uint8_t bytes[2];
                std::memcpy(bytes, &p[c], 2);
                rows.insert(rows.end(), bytes, bytes + 2);
            }
        }
    }
    return rows;
}

// The grey samples of a PNG file, widened to 16 bits.
std::vector<uint16_t> GreySamples(const std::string& path, int& depth) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
    spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return {};
    depth = ihdr.bit_depth;
    std::vector<uint8_t> raw(static_cast<std::size_t>(ihdr.width) * ihdr.height * (depth / 8));
    // The file's own bytes: 16-bit samples big-endian.
    if (spng_decode_image(ctx.get(), raw.data(), raw.size(), SPNG_FMT_RAW, 0) != 0) return {};
    std::vector<uint16_t> samples;
    for (std::size_t i = 0; i < raw.size(); i += depth / 8) {
        samples.push_back(depth == 16 ? static_cast<uint16_t>(raw[i] << 8 | raw[i + 1]) : raw[i]);
    }
    return samples;
}

class SubpixelTool : public ::testing::Test {
protected:
    Ended Run(std::vector<std::string> args) {
        args.insert(args.begin(), "--no-pause");
        return RunTool(args);
    }

    // The levels the tool must write for `coverage` at the source's size and coefficient 3.
    std::vector<uint16_t> Expected(const CoverageImage& coverage, bool sixteen, SubpixelFit fit = SubpixelFit::kFull) {
        std::vector<float> d(static_cast<std::size_t>(kSide) * kSide);
        FindSubpixelDistances(ViewOf(coverage), 3.0f, DistanceView{d.data(), kSide, kSide, kSide}, 1, fit);
        std::vector<uint16_t> levels;
        for (float v : d) levels.push_back(sixteen ? Level16(v, 3.0f) : SubpixelLevel8(v, 3.0f));
        return levels;
    }

    TempDir dir_;
    std::string out_ = dir_.Path("field.png");
};

TEST_F(SubpixelTool, LumaAndAlphaOfTheSameCoverageGiveTheSameField) {
    // Grey levels on black, and white with the same levels as alpha; 8-bit, as a render gives.
    std::vector<uint8_t> grey, white;
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            const uint8_t level = static_cast<uint8_t>(std::lround(DiscCoverage(x, y) * 255));
            grey.push_back(level);
            white.insert(white.end(), {255, 255, 255, level});
        }
    }
    const std::string greyPng = dir_.Path("grey.png"), whitePng = dir_.Path("white.png");
    WriteFile(greyPng, WritePng({SPNG_COLOR_TYPE_GRAYSCALE, 8, kSide, kSide, grey, {}}));
    WriteFile(whitePng, WritePng({SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, kSide, kSide, white, {}}));

    ASSERT_EQ(Run({"--subpixel", "luma", greyPng, "3", out_, "24", "24"}).status, 0);
    const std::vector<uint8_t> luma = ReadFile(out_);
    ASSERT_EQ(Run({"--subpixel=alpha", whitePng, "3", out_, "24", "24"}).status, 0);
    EXPECT_EQ(ReadFile(out_), luma);

    CoverageImage coverage(kSide, kSide);
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) coverage.Row(y)[x] = static_cast<float>(grey[y * kSide + x] / 255.0);
    }
    int depth = 0;
    EXPECT_EQ(GreySamples(out_, depth), Expected(coverage, false));
    EXPECT_EQ(depth, 8);

    // --fit edges and corners: those fits' levels, in both depths; --fit full is the default.
    for (const auto& [word, fit] : {std::pair{"edges", SubpixelFit::kEdges}, std::pair{"corners", SubpixelFit::kCorners}}) {
        for (const bool sixteen : {false, true}) {
            std::vector<std::string> args = {"--fit", word, "--subpixel", "luma", greyPng, "3", out_, "24", "24"};
            if (sixteen) args.insert(args.begin(), {"--depth", "16"});
            ASSERT_EQ(Run(args).status, 0);
            EXPECT_EQ(GreySamples(out_, depth), Expected(coverage, sixteen, fit)) << word;
            EXPECT_NE(GreySamples(out_, depth), Expected(coverage, sixteen)) << word;
        }
    }
    ASSERT_EQ(Run({"--fit=full", "--subpixel", "luma", greyPng, "3", out_, "24", "24"}).status, 0);
    EXPECT_EQ(ReadFile(out_), luma);
}

TEST_F(SubpixelTool, SixteenBitSourcesKeepTheirDepth) {
    CoverageImage coverage(kSide, kSide);
    std::vector<uint16_t> samples;
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            const uint16_t v = static_cast<uint16_t>(std::lround(DiscCoverage(x, y) * 65535));
            samples.push_back(v);
            coverage.Row(y)[x] = static_cast<float>(v / 65535.0);
        }
    }
    const std::string grey16 = dir_.Path("grey16.png"), alpha16 = dir_.Path("alpha16.png");
    const auto at = [&](int32_t x, int32_t y) { return samples[static_cast<std::size_t>(y) * kSide + x]; };
    WriteFile(grey16, WritePng({SPNG_COLOR_TYPE_GRAYSCALE, 16, kSide, kSide,
                                Rows16(1, [&](int32_t x, int32_t y) { return std::vector<uint16_t>{at(x, y)}; }), {}}));
    WriteFile(alpha16, WritePng({SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 16, kSide, kSide, Rows16(2, [&](int32_t x, int32_t y) {
                                     return std::vector<uint16_t>{65535, at(x, y)};
                                 }),
                                 {}}));
    const std::vector<uint16_t> expected = Expected(coverage, true);
    for (const auto& [mode, source] : {std::pair<std::string, std::string>{"luma", grey16}, {"alpha", alpha16}}) {
        SCOPED_TRACE(mode);
        const Ended run = Run({"--subpixel", mode, "--depth", "16", source, "3", out_, "24", "24"});
        ASSERT_EQ(run.status, 0) << run.out;
        int depth = 0;
        EXPECT_EQ(GreySamples(out_, depth), expected);
        EXPECT_EQ(depth, 16);
    }
}

TEST_F(SubpixelTool, SixteenBitsInTheDefaultModeCarryItsExactDistances) {
    BmpImage source;
    MakeImage(source, 20, 14, 24, [](int32_t x, int32_t y) { return (x - 9) * (x - 9) + (y - 6) * (y - 6) < 30 ? 0xFFFFFF : 0; });
    const std::string bmp = dir_.Path("disc.bmp");
    ASSERT_TRUE(source.Save(bmp));
    ASSERT_EQ(Run({"--depth", "16", bmp, "2", out_, "20", "14"}).status, 0);
    const float spread = ComputeSpread(20, 14, 2.0f, 20, 14);
    std::vector<uint16_t> expected;
    for (float d : SignedDistances(source.View(), spread, 20, 14)) expected.push_back(Level16(d, spread));
    int depth = 0;
    EXPECT_EQ(GreySamples(out_, depth), expected);
    EXPECT_EQ(depth, 16);
}

TEST_F(SubpixelTool, RefusesWhatCannotBeDone) {
    BmpImage opaque;
    MakeImage(opaque, 12, 8, 24, [](int32_t x, int32_t) { return x < 6 ? 0xFFFFFF : 0; });
    const std::string bmp = dir_.Path("opaque.bmp"), bmpOut = dir_.Path("field.bmp");
    ASSERT_TRUE(opaque.Save(bmp));
    const std::string usage =
        "Usage:\n\t元ファイル名 距離係数 ディスタンスファイル名 ディスタンス横サイズ ディスタンス縦サイズ\n";
    const std::string echo = "arg:\n\t" + bmp + " 2 ";
    struct Refusal {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Refusal> refusals = {
        {{"--depth", "16", bmp, "2", bmpOut, "12", "8"},
         echo + bmpOut + " 12 8\n--depth 16はPNGの出力先 (.png) にだけ指定できます (BMPは8ビットです)。\n"},
        {{"--subpixel", "luma", "--threshold", "128", bmp, "2", out_, "12", "8"},
         "--subpixelは--thresholdや--alphaと同時に指定できません (サブピクセルでは中間の階調をそのまま読みます)。\n" + usage},
        {{"--alpha", "3", "--subpixel", "alpha", bmp, "2", out_, "12", "8"},
         "--subpixelは--thresholdや--alphaと同時に指定できません (サブピクセルでは中間の階調をそのまま読みます)。\n" + usage},
        {{"--subpixel", "alpha", bmp, "2", out_, "12", "8"}, echo + out_ + " 12 8\n" + bmp + "にはアルファチャンネルがありません。\n"},
        {{"--subpixel", "red", bmp, "2", out_, "12", "8"}, "--subpixelの値redはluma、alphaのいずれでもありません。\n" + usage},
        {{"--depth=12", bmp, "2", out_, "12", "8"}, "--depthの値12は8、16のいずれでもありません。\n" + usage},
        {{"--fit", "edges", bmp, "2", out_, "12", "8"},
         "--fitは--subpixelと同時にだけ指定できます (サブピクセルの輪郭の当てはめ方です)。\n" + usage},
        {{"--subpixel", "luma", "--fit", "fast", bmp, "2", out_, "12", "8"}, "--fitの値fastはfull、edges、cornersのいずれでもありません。\n" + usage},
        {{"--subpixel", "luma", bmp, "2", out_, "13", "8"}, echo + out_ + " 13 8\nDistanceFieldの方を大きくすることはできません。\n"},
    };
    for (const Refusal& r : refusals) {
        const Ended run = Run(r.args);
        EXPECT_EQ(run.out, r.out);
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(FileExists(out_));
        EXPECT_FALSE(FileExists(bmpOut));
    }
    // The same source converts in the sub-pixel mode, from its luma.
    EXPECT_EQ(Run({"--subpixel", "luma", bmp, "2", out_, "12", "8"}).status, 0);
}

// A side × side 8-bit picture: a disc of radius 0.4 × side at the centre, its edge pixels grey by
// 4 × 4 samples; or noise, every level a pseudo-random byte.
std::vector<uint8_t> LargePicture(int32_t side, bool noise) {
    std::vector<uint8_t> levels(static_cast<std::size_t>(side) * side);
    uint32_t state = 12345;
    const double c = side / 2.0 - 0.3, r = 0.4 * side;
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            uint8_t& v = levels[static_cast<std::size_t>(y) * side + x];
            if (noise) {
                state = state * 1664525u + 1013904223u;
                v = static_cast<uint8_t>(state >> 24);
                continue;
            }
            const double d = std::hypot(x - c, y - c) - r;
            if (std::fabs(d) > 1.0) {
                v = d < 0 ? 255 : 0;
                continue;
            }
            int inside = 0;
            for (int k = 0; k < 16; ++k) inside += std::hypot(x + (k % 4 + 0.5) / 4 - 0.5 - c, y + (k / 4 + 0.5) / 4 - 0.5 - c) <= r;
            v = static_cast<uint8_t>(inside * 255 / 16);
        }
    }
    return levels;
}

// Strongly reduced destinations of large pictures, whose spread is thousands of source pixels,
// run in a bounded address space: the scan table and the windows' pads grew with the spread
// squared (a 4096² disc to 16² took 6.5 GB), the outline of noise 200 bytes a pixel.
TEST_F(SubpixelTool, ReducedDestinationsOfLargePicturesFitABoundedAddressSpace) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limits";
    struct Case {
        const char* name;
        int32_t side;
        bool noise;
        const char* coefficient;
        const char* destination;
        long long megabytes;  // the limit, which the unbounded scan exceeded in every case
    };
    const Case cases[] = {
        {"disc to 16 × 16", 4096, false, "16", "16", 256},
        {"disc to 64 × 64", 4096, false, "16", "64", 256},
        {"disc to 8 × 8, coefficient 64", 4096, false, "64", "8", 256},
        {"noise to 16 × 16", 1536, true, "16", "16", 384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = dir_.Path("large.png");
        WriteFile(source, WritePng({SPNG_COLOR_TYPE_GRAYSCALE, 8, static_cast<uint32_t>(c.side), static_cast<uint32_t>(c.side),
                                    LargePicture(c.side, c.noise), {}}));
        Setting setting;
        // Each thread's malloc arena reserves 128 MB of address space: two threads on any machine.
        setting.addressSpace = c.megabytes << 20;
        const Ended run = RunTool({"--no-pause", "--threads", "2", "--subpixel", "luma", source, c.coefficient, out_,
                                   c.destination, c.destination},
                                  setting);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        if (run.status != 0) continue;
        int depth = 0;
        const std::vector<uint16_t> levels = GreySamples(out_, depth);
        const std::size_t side = static_cast<std::size_t>(std::stoi(c.destination));
        ASSERT_EQ(levels.size(), side * side);
        if (!c.noise) {
            // Inside the disc at its centre, outside in the corners.
            EXPECT_GT(levels[side / 2 * side + side / 2], 128);
            EXPECT_LT(levels[0], 128);
        }
    }
}

// Noise makes every pixel an owner with a segment, a line and an entry, 36 bytes: the outline of
// the whole picture took 150 MB of a 2048² picture, where the bands around the rows being searched
// take a few MB. Whole runs at full size and strongly reduced fit little more than the pictures.
TEST_F(SubpixelTool, NoiseFitsAnAddressSpaceOfAFewBytesAPixel) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limits";
    struct Case {
        const char* name;
        const char* destination;
    };
    const Case cases[] = {{"at full size", "2048"}, {"to 64 × 64", "64"}};
    constexpr int32_t side = 2048;
    const std::string source = dir_.Path("noise.png");
    WriteFile(source, WritePng({SPNG_COLOR_TYPE_GRAYSCALE, 8, static_cast<uint32_t>(side), static_cast<uint32_t>(side),
                                LargePicture(side, true), {}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Setting setting;
        // 32 bytes a source pixel, the float coverage (4) and both pictures included; the whole
        // outline exceeded it in both cases.
        setting.addressSpace = 128ll << 20;
        const Ended run =
            RunTool({"--no-pause", "--threads", "2", "--subpixel", "luma", source, "16", out_, c.destination, c.destination},
                    setting);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        if (run.status != 0) continue;
        int depth = 0;
        const std::size_t dest = static_cast<std::size_t>(std::stoi(c.destination));
        EXPECT_EQ(GreySamples(out_, depth).size(), dest * dest);
    }
}

}  // namespace
