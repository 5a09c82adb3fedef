// Coverage read as 8-bit levels: the same values, and the same field bytes, as the float
// coverage a plain formula gives, for pictures, callers' samples and PNG files, both sources and
// every channel count, levels kept or given up part way.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spng.h>

#include "image/coverage_levels.h"
#include "random.h"
#include "sdfgen/coverage.h"
#include "sdfgen/image_file.h"
#include "sdfgen/samples.h"
#include "sdfgen/subpixel.h"
#include "shapes.h"
#include "test_support.h"

namespace {

using namespace sdfgen;

// Checks that coverage held as 8-bit levels leads to the same field bytes as float coverage from a
// plain formula. LevelPicture makes the levels, Samples hides them in pixels of one to four
// channels, and the expected floats are computed separately in double precision.
// ExpectPlainCoverage then sends one source through the library's float, compact and direct-view
// routes and compares the results through Fields; the PNG test compares two bit depths instead.
// The helpers share this one size, and both sides divide by 3, which gives the cells of 15 × 11
// pixels that Fields uses.
constexpr int32_t kWidth = 45, kHeight = 33;

// Levels of an anti-aliased ring, a flat grey patch (which the mode settles) and scattered noise.
std::vector<uint8_t> LevelPicture(uint64_t seed) {
    Random random(seed);
    const std::vector<float> ring = RenderCoverage(Ring(21.3 + random.Uniform(0, 1), 16.6, 13.2, 6.1), kWidth, kHeight);
    std::vector<uint8_t> levels(ring.size());
    // Adding one half before the truncating cast rounds to the nearest level: coverage 0.5 gives
    // 127.5 + 0.5 = 128.
    for (std::size_t i = 0; i < ring.size(); ++i) levels[i] = static_cast<uint8_t>(ring[i] * 255.0f + 0.5f);
    // The patch covers columns 35 to 42 and rows 24 to 30, inside the 45 × 33 picture; a larger
    // patch or a smaller picture must keep these bounds.
    for (int32_t y = 24; y < 31; ++y) {
        for (int32_t x = 35; x < 43; ++x) levels[static_cast<std::size_t>(y) * kWidth + x] = 100;
    }
    // Twelve draws over the whole picture; they may hit the ring or the patch, or the same pixel
    // twice.
    for (int k = 0; k < 12; ++k) levels[static_cast<std::size_t>(random.Below(kWidth * kHeight))] = static_cast<uint8_t>(random.Below(256));
    return levels;
}

// The bytes of the 8-bit field, the 16-bit one and the field of 3 × 3 cells with padding 2 and
// without, all of a view.
std::vector<uint8_t> Fields(const CoverageView& view) {
    std::vector<uint8_t> bytes;
    const auto add = [&](const void* p, std::size_t n) { bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    // This field is 41 × 31, smaller than the source, while the 16-bit one below keeps the source
    // size, so both a scaled and an unscaled field are compared.
    GreyImage eight(kWidth - 4, kHeight - 2);
    GreyImage16 sixteen(kWidth, kHeight);
    EXPECT_EQ(GenerateSubpixelField(view, 3.0f, eight, 1), Status::kOk);
    EXPECT_EQ(GenerateSubpixelField(view, 2.0f, sixteen, 1), Status::kOk);
    add(eight.Samples().data(), eight.Samples().size());
    // The size counts samples, and each of these takes two bytes.
    add(sixteen.Samples().data(), sixteen.Samples().size() * 2);
    for (const int32_t padding : {0, 2}) {
        const FieldOptions options{1, 0.3f, padding, kWidth / 3, kHeight / 3};
        int32_t w = 0, h = 0;
        // The field's size depends on the padding, so the library is asked for it before the image
        // is allocated. The same options must go to both calls.
        EXPECT_EQ(FieldSize(kWidth, kHeight, 15, 6, options, w, h), Status::kOk);
        GreyImage cells(w, h);
        EXPECT_EQ(GenerateSubpixelField(view, 2.0f, cells.View(), options), Status::kOk);
        add(cells.Samples().data(), cells.Samples().size());
    }
    return bytes;
}

// Packed float coverage as a view.
CoverageView FloatView(const std::vector<float>& values) { return {values.data(), kWidth, kHeight, kWidth}; }

// How a picture's pixels carry its levels: as what the source reads, with other samples chosen so
// that the level is still what the coverage is, or with one pixel whose coverage is no level.
enum class Carry { kLevels, kOneOff };

// Samples of `channels` 8-bit channels whose coverage by `source` is the levels (but one pixel's
// for kOneOff), the others random.
std::vector<uint8_t> Samples(const std::vector<uint8_t>& levels, int channels, CoverageSource source, Carry carry,
                             Random& random) {
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // All four bytes are filled whatever the channel count, which lets the code below set p[0]
        // to p[2] freely; only the first `channels` bytes are copied out.
        uint8_t p[4];
        for (uint8_t& s : p) s = static_cast<uint8_t>(random.Below(256));
        const uint8_t v = levels[i];
        // Only the last channel counts for this source, and the colours stay random to show that
        // they have no influence. It needs an even channel count, since otherwise the last channel
        // is a colour; the tests skip the odd ones.
        if (source == CoverageSource::kAlpha) {
            p[channels - 1] = v;
        } else if (channels % 2 == 0 && random.OneIn(2)) {
            // White, the level in the alpha.
            p[0] = p[1] = p[2] = 255, p[channels - 1] = v;
        } else {
            p[0] = p[1] = p[2] = v;
            if (channels % 2 == 0) p[channels - 1] = 255;
        }
        // One pixel past the middle, index 742 + 7 = 749, so a reader that keeps levels has
        // already stored many before it meets a value that is none.
        if (carry == Carry::kOneOff && i == levels.size() / 2 + 7) {
            if (channels >= 3) {
                // The luma is 299 thousandths of one level, which no whole level equals. For the
                // alpha source the pixel still has a level, since an alpha byte always is one.
                p[0] = 1, p[1] = 0, p[2] = 0;
                if (channels == 4) p[3] = 255;
            } else {
                // With a single channel only p[0] is copied out, and 3 is a level, so there
                // kOneOff does not break the levels. The tests' expectations allow for this.
                p[0] = 3, p[1] = 101;  // 3 × 101 / 255² is no level
            }
        }
        out.insert(out.end(), p, p + channels);
    }
    return out;
}

// The coverage of a callers' samples by the plain formulas, a float a pixel.
std::vector<float> PlainCoverage(const std::vector<uint8_t>& samples, int channels, CoverageSource source) {
    std::vector<float> out;
    for (std::size_t i = 0; i < samples.size(); i += static_cast<std::size_t>(channels)) {
        const uint8_t* p = samples.data() + i;
        // Without an alpha channel the pixel counts as opaque.
        const double a = channels % 2 == 0 ? p[channels - 1] : 255;
        // Luma is kept in thousandths of a level, with weights that add up to 1000, so every
        // product up to the division is a whole number that a double holds exactly.
        const double luma = channels < 3 ? 1000.0 * p[0] : 299.0 * p[0] + 587.0 * p[1] + 114.0 * p[2];
        // Grey 100 at full alpha gives 100000 × 255 / 65025000 = 100 / 255. There is one division
        // in double and then one rounding to float, and the order matters because the result is
        // compared bit for bit.
        out.push_back(source == CoverageSource::kAlpha ? static_cast<float>(a / 255.0)
                                                       : static_cast<float>(luma * a / (1000.0 * 255.0 * 255.0)));
    }
    return out;
}

// The checks both kinds of source take: CoverageOf into values gives the plain coverage, and into
// levels, and LevelViewOf where it answers, the same field bytes; the answer of LevelViewOf.
template <typename View>
bool ExpectPlainCoverage(const View& view, CoverageSource source, const std::vector<float>& plain, CompactCoverage& compact) {
    // The compact result is an output parameter so that the caller can go on to ask whether the
    // levels were kept.
    EXPECT_EQ(CoverageOf(view, source, compact), Status::kOk);
    CoverageImage values;
    EXPECT_EQ(CoverageOf(view, source, values), Status::kOk);
    EXPECT_EQ(values.Samples().size(), plain.size());
    // The comparison below reads plain.size() floats from both buffers, so a size mismatch has to
    // end the check here.
    if (values.Samples().size() != plain.size()) return false;
    // Compares bits, not values: a difference in the last place fails, and so would a zero of the
    // other sign.
    EXPECT_EQ(0, std::memcmp(values.Samples().data(), plain.data(), plain.size() * sizeof(float)));
    const std::vector<uint8_t> expected = Fields(FloatView(plain));
    EXPECT_EQ(Fields(compact.View()), expected);
    CoverageView direct;
    const bool viewed = LevelViewOf(view, source, direct);
    // LevelViewOf may decline a source, and then `direct` is not looked at. Whether it should have
    // answered is for the caller to judge from the returned flag.
    if (viewed) {
        EXPECT_EQ(Fields(direct), expected);
    }
    return viewed;
}

TEST(CoverageLevels, TheTableIsTheRunTimeQuotient) {
    for (int level = 0; level < 256; ++level) {
        // Volatile keeps the compiler from working out the quotient itself, so the table is
        // compared with a division really done at run time.
        volatile double numerator = level;
        EXPECT_EQ(kLevelCoverage.value[level], static_cast<float>(numerator / 255.0)) << level;
    }
}

TEST(CoverageLevels, LevelOfIsTheExactQuotientOrNone) {
    Random random(5);
    for (int k = 0; k < 100000; ++k) {
        // The first 256 rounds go through every level once as opaque grey, with luma 1000 × k and
        // alpha 255; the rest draw both at random, where most products are no level.
        const int64_t luma = k < 256 ? 1000 * k : random.Between(0, 255000);
        const uint32_t alpha = static_cast<uint32_t>(k < 256 ? 255 : random.Between(0, 255));
        const int32_t level = LevelOf(luma, alpha);
        if (level >= 0) {
            // A level L stands for L / 255, and coverage is luma × alpha / 65025000, so L must
            // equal luma × alpha / 255000. Luma 100000 at alpha 255 gives 25500000 / 255000 = 100.
            // The 64-bit type is needed because the product can pass 65 million times no further
            // than 32 bits allow only by a narrow choice of ranges.
            EXPECT_EQ(int64_t{level} * 255000, luma * alpha);
            EXPECT_EQ(kLevelCoverage.value[level], static_cast<float>(static_cast<double>(luma * alpha) / 65025000.0));
        } else {
            // A negative answer is right only if the division leaves a remainder. A product of 0
            // leaves none, so it must come back as level 0.
            EXPECT_NE((luma * alpha) % 255000, 0);
        }
    }
}

TEST(CoverageLevels, CallersSamplesGiveThePlainFormulasFieldBytes) {
    Random random(11);
    for (const int channels : {1, 2, 3, 4}) {
        for (const CoverageSource source : {CoverageSource::kLuma, CoverageSource::kAlpha}) {
            // Only even channel counts have an alpha channel to read.
            if (source == CoverageSource::kAlpha && channels % 2 != 0) continue;
            for (const Carry carry : {Carry::kLevels, Carry::kOneOff}) {
                SCOPED_TRACE(std::to_string(channels) + " channels, source " + std::to_string(static_cast<int>(source)) +
                             (carry == Carry::kOneOff ? ", one pixel no level" : ""));
                const std::vector<uint8_t> samples = Samples(LevelPicture(channels), channels, source, carry, random);
                const std::vector<float> plain = PlainCoverage(samples, channels, source);
                // The samples are packed, so the row stride in bytes is the width times the
                // channel count.
                const SampleView view{samples.data(), kWidth, kHeight, channels, 8, false, static_cast<std::ptrdiff_t>(kWidth) * channels};
                CompactCoverage compact;
                const bool viewed = ExpectPlainCoverage(view, source, plain, compact);
                // Levels survive if every pixel's coverage is one. That holds for any alpha byte
                // and for any single-channel sample; elsewhere the one odd pixel makes the whole
                // picture fall back from levels.
                EXPECT_EQ(compact.HasLevels(), source == CoverageSource::kAlpha || carry == Carry::kLevels || channels == 1);
                // A direct view is expected only where one byte of each pixel is its coverage as
                // it stands. Grey with alpha does not qualify even if every product is a level, so
                // the carry plays no part here.
                EXPECT_EQ(viewed, source == CoverageSource::kAlpha || channels == 1);
            }
        }
    }
}

TEST(CoverageLevels, PicturesGiveThePlainFormulasFieldBytes) {
    Random random(12);
    const struct {
        PixelLayout layout;
        int channels;
    } layouts[] = {{PixelLayout::kGrey, 1}, {PixelLayout::kGreyAlpha, 2}, {PixelLayout::kRgb, 3}, {PixelLayout::kBgr, 3},
                   {PixelLayout::kRgba, 4}, {PixelLayout::kBgra, 4}};
    for (const auto& l : layouts) {
        for (const CoverageSource source : {CoverageSource::kLuma, CoverageSource::kAlpha}) {
            if (source == CoverageSource::kAlpha && l.channels % 2 != 0) continue;
            for (const Carry carry : {Carry::kLevels, Carry::kOneOff}) {
                SCOPED_TRACE(std::to_string(static_cast<int>(l.layout)) + " layout, source " + std::to_string(static_cast<int>(source)));
                // The added 10 gives other seeds, and so other pictures, than the test of callers'
                // samples uses.
                std::vector<uint8_t> bytes = Samples(LevelPicture(l.channels + 10), l.channels, source, carry, random);
                // A picture's luma is its colours' alone (they are taken as composited already).
                std::vector<float> plain;
                for (std::size_t i = 0; i < bytes.size(); i += static_cast<std::size_t>(l.channels)) {
                    uint8_t* p = bytes.data() + i;
                    // Samples may have put the level of a four-channel pixel in the alpha beside
                    // white. For a picture's luma such a pixel is simply white, so its alpha is
                    // made opaque to agree with the colours.
                    if (source == CoverageSource::kLuma && l.channels % 2 == 0 && p[0] == 255 && p[1] == 255) p[l.channels - 1] = 255;
                    const double luma = l.channels < 3 ? 1000.0 * p[0] : 299.0 * p[0] + 587.0 * p[1] + 114.0 * p[2];
                    const bool bgr = l.layout == PixelLayout::kBgr || l.layout == PixelLayout::kBgra;
                    // In the BGR layouts red is byte 2, so the weights of the outer bytes change
                    // places. The odd pixel 1, 0, 0 shows it: its luma is 299 as RGB and 114 as
                    // BGR, and neither is a whole level.
                    const double swapped = l.channels < 3 ? luma : 299.0 * p[bgr ? 2 : 0] + 587.0 * p[1] + 114.0 * p[bgr ? 0 : 2];
                    plain.push_back(source == CoverageSource::kAlpha ? static_cast<float>(p[l.channels - 1] / 255.0)
                                                                     : static_cast<float>(swapped / 255000.0));
                }
                PictureView view;
                ASSERT_EQ(MakePictureView(bytes.data(), kWidth, kHeight, l.layout, static_cast<std::ptrdiff_t>(kWidth) * l.channels, view),
                          Status::kOk);
                CompactCoverage compact;
                const bool viewed = ExpectPlainCoverage(view, source, plain, compact);
                // As with callers' samples, a direct view needs the coverage to be a single byte
                // of the pixel: the alpha, or the only channel of a grey picture.
                EXPECT_EQ(viewed, source == CoverageSource::kAlpha || l.layout == PixelLayout::kGrey);
            }
        }
    }
}

TEST(CoverageLevels, EightBitPngsGiveTheirWidenedSixteenBitCopysFieldBytes) {
    // By channel count.
    const uint8_t colourTypes[] = {0, SPNG_COLOR_TYPE_GRAYSCALE, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, SPNG_COLOR_TYPE_TRUECOLOR,
                                   SPNG_COLOR_TYPE_TRUECOLOR_ALPHA};
    Random random(13);
    for (const int channels : {1, 2, 3, 4}) {
        const struct {
            uint8_t colourType;
            int channels;
        } type{colourTypes[channels], channels};
        for (const CoverageSource source : {CoverageSource::kLuma, CoverageSource::kAlpha}) {
            if (source == CoverageSource::kAlpha && type.channels % 2 != 0) continue;
            for (const Carry carry : {Carry::kLevels, Carry::kOneOff}) {
                SCOPED_TRACE(std::to_string(type.channels) + " channels, source " + std::to_string(static_cast<int>(source)));
                const std::vector<uint8_t> rows8 = Samples(LevelPicture(type.channels + 20), type.channels, source, carry, random);
                std::vector<uint8_t> rows16;
                for (const uint8_t v : rows8) {
                    // Multiplying by 257 puts the same byte in both halves and keeps the fraction:
                    // 100 becomes 25700, and 25700 / 65535 = 100 / 255.
                    const uint16_t wide = static_cast<uint16_t>(v * 257);
                    uint8_t b[2];
                    // Both bytes are equal, so the machine's byte order does not affect the rows
                    // given to WritePng.
                    std::memcpy(b, &wide, 2);
                    rows16.insert(rows16.end(), b, b + 2);
                }
                const std::vector<uint8_t> eight = WritePng({type.colourType, 8, kWidth, kHeight, rows8, {}});
                const std::vector<uint8_t> sixteen = WritePng({type.colourType, 16, kWidth, kHeight, rows16, {}});
                CompactCoverage compact;
                CoverageImage wide;
                // The 8-bit file is decoded into compact coverage and its widened copy into
                // floats, so the last check sets the level route against the float route for the
                // same picture.
                ASSERT_EQ(DecodePngCoverage(eight.data(), eight.size(), source, compact), Status::kOk);
                ASSERT_EQ(DecodePngCoverage(sixteen.data(), sixteen.size(), source, wide), Status::kOk);
                // The same rule as for callers' samples: one pixel that is no level gives the
                // levels up, unless the source is alpha or there is one channel.
                EXPECT_EQ(compact.HasLevels(), source == CoverageSource::kAlpha || carry == Carry::kLevels || type.channels == 1);
                EXPECT_EQ(Fields(compact.View()), Fields(ViewOf(wide)));
            }
        }
    }
}

TEST(CoverageLevels, ViewsOfLevelsAreCheckedLikeViewsOfValues) {
    const uint8_t levels[8] = {};
    const float values[8] = {};
    // Each view lists values, width, height, row stride, levels and the step between levels.
    // Exactly one of the two pointers may be set. In the refused case of width 3, step 2 and
    // stride 4, the third level sits at offset 4, where the next row begins; at width 2 the last
    // offset is 2 and the view is accepted.
    const struct {
        const char* what;
        CoverageView view;
        bool ok;
    } cases[] = {
        {"levels packed", {nullptr, 4, 2, 4, levels, 1}, true},
        {"every other byte", {nullptr, 2, 2, 4, levels, 2}, true},
        {"last level of a row past the next row", {nullptr, 3, 2, 4, levels, 2}, false},
        {"step 0", {nullptr, 4, 2, 4, levels, 0}, false},
        {"values and levels", {values, 4, 2, 4, levels, 1}, false},
        {"neither", {nullptr, 4, 2, 4, nullptr, 1}, false},
        {"values", {values, 4, 2, 4}, true},
    };
    // Only acceptance is compared, so a refused view may return any status other than kOk.
    for (const auto& c : cases) EXPECT_EQ(CheckView(c.view) == Status::kOk, c.ok) << c.what;
}

}  // namespace
