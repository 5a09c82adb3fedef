// GenerateDistanceField and FindSignedDistances against the per-pixel ring search.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "random.h"
#include "sdfgen/bmp_distance_field.h"
#include "test_support.h"
#include "transform/sampling.h"

namespace {

using namespace sdfgen;

std::vector<uint8_t> Field(const BmpImage& source, float coefficient, int32_t width, int32_t height,
                           unsigned threads, bool reference = false) {
    BmpImage destination;
    destination.Setup(width, height, 24);
    destination.Allocate();
    if (reference) {
        GenerateDistanceFieldReference(source, coefficient, destination);
    } else {
        GenerateDistanceField(source, coefficient, destination, threads);
    }
    return destination.Encode();
}

std::vector<float> ReferenceDistances(const BmpImage& source, float spread, int32_t width, int32_t height) {
    const int32_t sw = source.GetInfoHeader().biWidth, sh = source.GetInfoHeader().biHeight;
    std::vector<float> out;
    for (int32_t i = 0; i < height; ++i) {
        for (int32_t j = 0; j < width; ++j) {
            out.push_back(FindSignedDistance(source, SampleCoordinate(j, sw, width), SampleCoordinate(i, sh, height), spread));
        }
    }
    return out;
}

// Bit-for-bit equality, so that -0 and NaN count like any other value.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Colours that differ only in one byte, black among them, so that a colour read from the wrong
// bytes or through the alpha byte shows.
std::vector<int32_t> Palette(Random& random) {
    const int32_t pool[] = {0x000000, 0xFFFFFF, 0x000001, 0x000100, 0x010000, 0x808080, 0x123456, 0xFF0000, 0x00FF00};
    const int32_t n = random.Between(2, 6);
    std::vector<int32_t> palette;
    if (!random.OneIn(5)) palette.push_back(0);
    while (static_cast<int32_t>(palette.size()) < n) {
        const int32_t c = random.OneIn(3) ? static_cast<int32_t>(random.Next() & 0xFFFFFF) : pool[random.Below(9)];
        bool fresh = true;
        for (int32_t p : palette) fresh = fresh && p != c;
        if (fresh) palette.push_back(c);
    }
    return palette;
}

enum class Pattern { kNoise, kBlobs, kEdges };

void MakeSource(BmpImage& image, Random& random, int32_t w, int32_t h, uint16_t bits, Pattern pattern) {
    const std::vector<int32_t> palette = Palette(random);
    const int32_t n = static_cast<int32_t>(palette.size());
    std::vector<int32_t> pixels(static_cast<std::size_t>(w) * h, palette[0]);
    auto at = [&](int32_t x, int32_t y) -> int32_t& { return pixels[static_cast<std::size_t>(y) * w + x]; };
    if (pattern == Pattern::kNoise) {
        // Sparse noise leaves wide runs; dense noise leaves runs of one or two pixels.
        const int32_t odds = random.Between(1, 12);
        for (int32_t& p : pixels) p = random.OneIn(odds) ? palette[random.Below(n)] : palette[0];
    } else if (pattern == Pattern::kBlobs) {
        for (int32_t blobs = random.Between(1, 6); blobs > 0; --blobs) {
            const int32_t cx = random.Below(w), cy = random.Below(h), r = random.Between(0, 20);
            const int32_t colour = palette[random.Below(n)];
            const bool disc = random.OneIn(2);
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    const int32_t dx = x - cx, dy = y - cy;
                    if (disc ? dx * dx + dy * dy <= r * r : std::abs(dx) <= r && std::abs(dy) <= r / 2) at(x, y) = colour;
                }
            }
        }
    } else {
        // Half-planes a x + b y < c: straight, slanted, and as often as not along the axes.
        for (int32_t lines = random.Between(1, 3); lines > 0; --lines) {
            const int32_t a = random.OneIn(3) ? 0 : random.Between(-3, 3);
            const int32_t b = a == 0 ? random.Between(1, 3) : (random.OneIn(2) ? 0 : random.Between(-3, 3));
            const int32_t c = random.Between(-10, 3 * (w + h));
            const int32_t colour = palette[random.Below(n)];
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    if (a * x + b * y < c) at(x, y) = colour;
                }
            }
        }
    }
    MakeImage(image, w, h, bits, [&](int32_t x, int32_t y) { return at(x, y); });
    if (bits == 32) {
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) image.RowData(y)[4 * x + 3] = static_cast<uint8_t>(random.Next());
        }
    }
}

// Coefficients for the kinds of spread that behave differently: whole numbers (the window's
// edge meets the rim), just below them, fractions, at most 1 (no ring at all), and far beyond
// the image.
float Coefficient(Random& random) {
    switch (random.Below(6)) {
        case 0:
            return static_cast<float>(random.Between(2, 13));
        case 1:
            return static_cast<float>(random.Between(2, 13)) - 1e-6f;
        case 2:
            return static_cast<float>(random.Between(100, 1300)) / 100.0f;
        case 3:
            return random.OneIn(2) ? 1.0f : static_cast<float>(random.Between(1, 99)) / 100.0f;
        case 4:
            return static_cast<float>(random.Between(20, 90));
        default:
            return random.OneIn(2) ? 1e6f : 4096.0f;
    }
}

TEST(FastDistanceField, MatchesTheRingSearchOnRandomSources) {
    Random random(20240611);
    for (int round = 0; round < 700; ++round) {
        // Mostly small sources keep the brute-force reference quick; some reach 64 pixels.
        const int32_t limit = random.OneIn(4) ? 64 : 20;
        const int32_t w = random.Between(1, limit), h = random.Between(1, limit);
        const uint16_t bits = random.OneIn(2) ? 24 : 32;
        const Pattern pattern = static_cast<Pattern>(random.Below(3));
        BmpImage source;
        MakeSource(source, random, w, h, bits, pattern);
        const bool full = random.OneIn(2);
        const int32_t dw = full ? w : random.Between(1, w), dh = full ? h : random.Between(1, h);
        const float coefficient = Coefficient(random);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(w) + "x" + std::to_string(h) + "x" +
                     std::to_string(bits) + " pattern " + std::to_string(static_cast<int>(pattern)) + " -> " +
                     std::to_string(dw) + "x" + std::to_string(dh) + " coefficient " + std::to_string(coefficient));

        const std::vector<uint8_t> expected = Field(source, coefficient, dw, dh, 1, true);
        ASSERT_EQ(Field(source, coefficient, dw, dh, 1), expected);
        const unsigned threads = static_cast<unsigned>(random.Between(2, 3));
        ASSERT_EQ(Field(source, coefficient, dw, dh, round % 5 == 0 ? 0 : threads), expected);

        const float spread = ComputeSpread(w, h, coefficient, dw, dh);
        ASSERT_TRUE(SameBits(FindSignedDistances(source, spread, dw, dh, 1), ReferenceDistances(source, spread, dw, dh)));
    }
}

// Any cutoff moves every level of the fast transform as it moves the ring search's, over the
// table of levels, the start value and the exact tail alike; 0.5 keeps today's bytes.
TEST(FastDistanceField, MatchesTheRingSearchAtAnyCutoff) {
    Random random(20261220);
    for (int round = 0; round < 200; ++round) {
        const int32_t w = random.Between(1, 40), h = random.Between(1, 40);
        BmpImage bmp;
        MakeSource(bmp, random, w, h, 24, static_cast<Pattern>(random.Below(3)));
        const Picture source = PictureOf(bmp);
        const int32_t dw = random.Between(1, w), dh = random.Between(1, h);
        const float coefficient = Coefficient(random);
        const float cutoffs[] = {0.5f, 0.25f, 0.75f, 0.01f, 0.999f, static_cast<float>(random.Between(1, 99)) / 100.0f};
        const float cutoff = cutoffs[round % 6];
        SCOPED_TRACE("round " + std::to_string(round) + " cutoff " + std::to_string(cutoff));
        GreyImage expected(dw, dh), fast(dw, dh);
        ASSERT_EQ(GenerateDistanceFieldReference(source.View(), coefficient, expected, 0, 1, cutoff), Status::kOk);
        FieldOptions options;
        options.threads = static_cast<unsigned>(random.Between(1, 3));
        options.cutoff = cutoff;
        ASSERT_EQ(GenerateDistanceField(source.View(), coefficient, fast.View(), options), Status::kOk);
        for (int32_t y = 0; y < dh; ++y) {
            for (int32_t x = 0; x < dw; ++x) ASSERT_EQ(fast.Row(y)[x], expected.Row(y)[x]) << x << ", " << y;
        }
        if (cutoff == 0.5f) {
            GreyImage plain(dw, dh);
            ASSERT_EQ(GenerateDistanceField(source.View(), coefficient, plain), Status::kOk);
            ASSERT_EQ(std::vector<uint8_t>(plain.Samples().begin(), plain.Samples().end()),
                      std::vector<uint8_t>(fast.Samples().begin(), fast.Samples().end()));
        }
    }
}

// Levels either side of a straight edge: 255 × (1 − cutoff) ± 127.5 d / R, truncated, so that
// 0.25 puts the outline at 191.25 and reaches 0 at 1.5 R outside; from R on, where the rings stop,
// the ring search keeps its start value, √(R² + 1/R).
TEST(FastDistanceField, TheCutoffMovesTheOutlineLevel) {
    // 40 x 1: white from column 20 on; destination 40 x 1 at coefficient 4 (R = 4 source px).
    Picture source(40, 1, 3);
    for (int32_t x = 20; x < 40; ++x) std::fill(source.Row(0) + 3 * x, source.Row(0) + 3 * x + 3, 255);
    for (const float cutoff : {0.5f, 0.25f, 0.75f}) {
        GreyImage field(40, 1);
        FieldOptions options;
        options.cutoff = cutoff;
        ASSERT_EQ(GenerateDistanceField(source.View(), 4.0f, field.View(), options), Status::kOk);
        const double outline = 255.0 * (1.0 - cutoff);
        for (int32_t x = 0; x < 40; ++x) {
            const double d = x >= 20 ? x - 19 : -(20 - x);  // to the nearest pixel of the other colour
            const double far = std::sqrt(16.25), reached = std::fabs(d) >= 4.0 ? (d < 0 ? -far : far) : d;
            const double level = std::min(255.0, std::max(0.0, std::floor(outline + 127.5 * reached / 4.0)));
            EXPECT_EQ(field.Row(0)[x], static_cast<uint8_t>(level)) << "cutoff " << cutoff << " at " << x;
        }
    }
}

// The pixels of a BmpImage (file rows, bottom first) in a buffer of its own, rows top-down:
// `extra` bytes of noise after each row and kRowSlack after the last, which ends the allocation.
struct PaddedPicture {
    std::vector<uint8_t> bytes;
    PictureView view;

    PaddedPicture(const BmpImage& image, int32_t bytesPerPixel, int32_t extra, Random& random) {
        const int32_t w = image.GetInfoHeader().biWidth, h = image.GetInfoHeader().biHeight;
        const int32_t in = image.GetInfoHeader().biBitCount / 8;
        const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(w) * bytesPerPixel + extra;
        bytes.resize(static_cast<std::size_t>(stride) * (h - 1) + static_cast<std::size_t>(w) * bytesPerPixel + kRowSlack);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random.Next());
        for (int32_t t = 0; t < h; ++t) {
            for (int32_t x = 0; x < w; ++x) {
                std::memcpy(bytes.data() + t * stride + x * bytesPerPixel, image.RowData(h - 1 - t) + x * in, 3);
            }
        }
        view = {bytes.data(), w, h, bytesPerPixel, stride};
    }
};

// The same picture through every kind of view the transform reads: BmpImage::View (rows
// bottom-up, negative stride), a packed top-down Picture, and top-down rows with noise between
// them, at 3 and 4 bytes per pixel; the last row of each ends its allocation but for kRowSlack.
TEST(FastDistanceField, PictureViewsMatchTheRingSearch) {
    Random random(31337);
    for (int round = 0; round < 300; ++round) {
        const int32_t limit = random.OneIn(4) ? 48 : 20;
        const int32_t w = random.Between(1, limit), h = random.Between(1, limit);
        const uint16_t bits = random.OneIn(2) ? 24 : 32;
        const Pattern pattern = static_cast<Pattern>(random.Below(3));
        BmpImage bmp;
        MakeSource(bmp, random, w, h, bits, pattern);
        const int32_t bytes = random.OneIn(2) ? 3 : 4;
        Picture packed(w, h, bytes);
        for (int32_t t = 0; t < h; ++t) {
            for (int32_t x = 0; x < w; ++x) {
                std::memcpy(packed.Row(t) + x * bytes, bmp.RowData(h - 1 - t) + x * (bits / 8), 3);
                if (bytes == 4) packed.Row(t)[4 * x + 3] = static_cast<uint8_t>(random.Next());
            }
        }
        const PaddedPicture padded(bmp, 7 - bytes, random.Between(0, 5), random);
        const bool full = random.OneIn(2);
        const int32_t dw = full ? w : random.Between(1, w), dh = full ? h : random.Between(1, h);
        const float coefficient = Coefficient(random);
        const float spread = ComputeSpread(w, h, coefficient, dw, dh);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(w) + "x" + std::to_string(h) + " -> " +
                     std::to_string(dw) + "x" + std::to_string(dh) + " coefficient " + std::to_string(coefficient));

        GreyImage expected(dw, dh);
        GenerateDistanceFieldReference(bmp.View(), coefficient, expected);
        std::vector<float> distances;
        for (int32_t i = 0; i < dh; ++i) {
            for (int32_t j = 0; j < dw; ++j) {
                distances.push_back(
                    FindSignedDistance(bmp.View(), SampleCoordinate(j, w, dw), SampleRow(i, h, dh), spread));
            }
        }
        const struct {
            const char* name;
            PictureView view;
        } views[] = {{"BmpImage::View", bmp.View()}, {"Picture", packed.View()}, {"padded rows", padded.view}};
        for (const auto& v : views) {
            SCOPED_TRACE(v.name);
            GreyImage reference(dw, dh), fast(dw, dh);
            GenerateDistanceFieldReference(v.view, coefficient, reference);
            ASSERT_EQ(reference.Samples(), expected.Samples());
            GenerateDistanceField(v.view, coefficient, fast, static_cast<unsigned>(random.Between(1, 3)));
            ASSERT_EQ(fast.Samples(), expected.Samples());
            ASSERT_TRUE(SameBits(SignedDistances(v.view, spread, dw, dh, 1), distances));
        }
    }
}

// The grey rows come out top-down: destination row 0 samples the source's top row, as file row
// dh - 1 of a BmpImage destination does.
TEST(FastDistanceField, GreyRowsRunTopDown) {
    Picture source(6, 5, 3);
    for (int32_t x = 0; x < 6; ++x) source.Row(0)[3 * x] = 0xFF;  // a white top row, blue only
    GreyImage field(6, 5);
    GenerateDistanceField(source.View(), 3.0f, field, 1);
    EXPECT_GT(field.Row(0)[2], 127);
    EXPECT_LT(field.Row(4)[2], 127);
    const std::vector<float> distances = SignedDistances(source.View(), 3.0f, 6, 5);
    EXPECT_EQ(distances[2], 1.0f);
    EXPECT_EQ(distances[6 + 2], -1.0f);
    EXPECT_EQ(FindSignedDistance(source.View(), 2, 0, 3.0f), 1.0f);
}

TEST(FastDistanceField, EmptyPicturesAreLeftAlone) {
    Picture source(4, 4, 4);
    GreyImage empty;
    GenerateDistanceField(source.View(), 2.0f, empty);
    EXPECT_TRUE(empty.Samples().empty());
    GreyImage field(3, 3);
    GenerateDistanceField(PictureView{}, 2.0f, field);
    EXPECT_EQ(field.Samples(), sdfgen::PixelBuffer<uint8_t>(9, 0));
    EXPECT_TRUE(SignedDistances(PictureView{}, 2.0f, 3, 3).empty());
}

// Tall sources go through many bands of rows, whose column runs cross from one band into the
// next; downsampled ones leave rows between the samples.
TEST(FastDistanceField, BandsOfRowsMatchTheRingSearch) {
    struct Case {
        Pattern pattern;
        int32_t w, h, dw, dh;
        float coefficient;
    };
    Random random(4242);
    for (const Case& c : {Case{Pattern::kEdges, 9, 700, 9, 700, 2.0f}, Case{Pattern::kBlobs, 23, 500, 23, 500, 3.0f},
                          Case{Pattern::kNoise, 17, 450, 17, 450, 4.0f}, Case{Pattern::kBlobs, 30, 600, 11, 97, 1.0f},
                          Case{Pattern::kEdges, 12, 900, 12, 40, 0.5f}, Case{Pattern::kNoise, 5, 800, 3, 800, 1.5f}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " -> " + std::to_string(c.dw) + "x" +
                     std::to_string(c.dh));
        BmpImage source;
        MakeSource(source, random, c.w, c.h, 24, c.pattern);
        EXPECT_EQ(Field(source, c.coefficient, c.dw, c.dh, 1), Field(source, c.coefficient, c.dw, c.dh, 1, true));
        const float spread = ComputeSpread(c.w, c.h, c.coefficient, c.dw, c.dh);
        EXPECT_TRUE(
            SameBits(FindSignedDistances(source, spread, c.dw, c.dh, 1), ReferenceDistances(source, spread, c.dw, c.dh)));
    }
}

// Large enough for several threads to share the rows and the column strips; coefficient 1000
// makes column distances too long for 16 bits.
TEST(FastDistanceField, AnyThreadCountGivesTheSameBytes) {
    Random random(77);
    for (Pattern pattern : {Pattern::kNoise, Pattern::kBlobs, Pattern::kEdges}) {
        BmpImage source;
        MakeSource(source, random, 410, 330, 32, pattern);
        for (float coefficient : {3.0f, 40.0f, 1000.0f}) {
            for (int32_t height : {330, 97}) {
                const std::vector<uint8_t> one = Field(source, coefficient, 410 * height / 330, height, 1);
                for (unsigned threads : {2u, 3u, 0u}) {
                    EXPECT_EQ(Field(source, coefficient, 410 * height / 330, height, threads), one)
                        << static_cast<int>(pattern) << " " << coefficient << " " << height << " " << threads;
                }
            }
        }
    }
}

// Bytes worked out by hand; rows run from y = 0.
TEST(FastDistanceField, KnownLevels) {
    struct Case {
        const char* name;
        int32_t w, h;
        uint16_t bits;
        std::vector<int32_t> pixels;
        float coefficient;
        int32_t dw, dh;
        std::vector<int> levels;
    };
    const int32_t red = 0xFF0000, green = 0x00FF00, white = 0xFFFFFF;
    const std::vector<Case> cases = {
        // Spread 4: distances 2, 1 | 1 | -1, -2.
        {"three colours", 5, 1, 24, {red, red, green, 0, 0}, 4.0f, 5, 1, {191, 159, 159, 95, 63}},
        {"three colours, 32 bits", 5, 1, 32, {red, red, green, 0, 0}, 4.0f, 5, 1, {191, 159, 159, 95, 63}},
        // Blue bytes 1 and 2: two inside colours.
        {"one byte apart", 4, 1, 24, {1, 1, 2, 2}, 4.0f, 4, 1, {191, 159, 159, 191}},
        // Spread 9 / 3: samples 0, 4 and 8; the ends see nothing within ring 2 and keep the start value.
        {"downsampled", 9, 1, 24, {0, 0, 0, 0, white, 0, 0, 0, 0}, 1.0f, 3, 1, {0, 170, 0}},
        // Spread 2, ring 1 only: -1 beside, -sqrt 2 on the diagonal, start value beyond.
        {"diagonal", 3, 3, 24, {white, 0, 0, 0, 0, 0, 0, 0, 0}, 2.0f, 3, 3, {191, 63, 0, 63, 37, 0, 0, 0, 0}},
        // One sample in the middle of each side: pixel (2, 1), a black pixel beside the white one.
        {"one pixel", 5, 3, 24, {0, 0, 0, 0, 0, 0, 0, 0, white, 0, 0, 0, 0, 0, 0}, 0.8f, 1, 1, {95}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpImage source;
        MakeImage(source, c.w, c.h, c.bits, [&](int32_t x, int32_t y) { return c.pixels[static_cast<std::size_t>(y * c.w + x)]; });
        if (c.bits == 32) {
            for (int32_t x = 0; x < c.w; ++x) source.RowData(0)[4 * x + 3] = static_cast<uint8_t>(0x37 * x);
        }
        BmpImage destination;
        destination.Setup(c.dw, c.dh, 24);
        destination.Allocate();
        GenerateDistanceField(source, c.coefficient, destination, 2);
        EXPECT_EQ(Levels(destination), c.levels);
    }
}

// A pixel whose nearest pixel of another colour lies exactly one ring beyond the window, straight
// along a row: only a pixel at the same distance off the axes, here (4, 3) away, is seen.
TEST(FastDistanceField, RimOfTheWindow) {
    struct Case {
        const char* name;
        float spread;
        bool offAxis;
        float expected;  // at pixel (5, 4)
    };
    const float start5 = std::sqrt(StartBest(5.0f)), below5 = std::sqrt(StartBest(4.999999f));
    for (const Case& c : {Case{"edge only", 5.0f, false, -start5}, Case{"edge and (4, 3)", 5.0f, true, -5.0f},
                          Case{"just below 5, edge only", 4.999999f, false, -below5},
                          Case{"just below 5, edge and (4, 3)", 4.999999f, true, -5.0f},
                          // Ring 5 is searched: the edge itself is found.
                          Case{"spread 5.5", 5.5f, false, -5.0f}}) {
        SCOPED_TRACE(c.name);
        BmpImage source;
        MakeImage(source, 11, 9, 24, [&](int32_t x, int32_t y) {
            return x == 10 || (c.offAxis && x == 9 && y == 1) ? 0x00FF00 : 0;
        });
        const std::vector<float> distances = FindSignedDistances(source, c.spread, 11, 9, 3);
        EXPECT_EQ(distances[4 * 11 + 5], c.expected);
        EXPECT_TRUE(SameBits(distances, ReferenceDistances(source, c.spread, 11, 9)));
        EXPECT_EQ(Field(source, c.spread, 11, 9, 3), Field(source, c.spread, 11, 9, 1, true));
    }
}

TEST(FastDistanceField, EmptyDestinationIsLeftAlone) {
    BmpImage source;
    MakeImage(source, 4, 4, 24, [](int32_t x, int32_t) { return x < 2 ? 0xFFFFFF : 0; });
    for (int32_t w : {0, -3, 4}) {
        BmpImage destination;
        destination.Setup(w, w == 4 ? 0 : 2, 24);
        destination.Allocate();
        GenerateDistanceField(source, 2.0f, destination);
        EXPECT_FALSE(destination.HasPixels());
        EXPECT_TRUE(FindSignedDistances(source, 2.0f, w, w == 4 ? 0 : 2).empty());
    }
}

}  // namespace
