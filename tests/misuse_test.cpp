// Every public function on the inputs a caller may get wrong: a status or a documented exception,
// never a crash, an out-of-bounds access, an absurd allocation or a field that looks made.

#include <climits>
#include <cmath>
#include <iostream>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdfgen/sdfgen.h"
#include "random.h"
#include "test_support.h"

namespace sdfgen {
namespace {

// Hands invalid arguments to the picture, field, distance, binarizing, bitmap and view-making
// calls and checks that they answer with an exception, a status, a NaN or an empty view. Fixture
// supplies a valid source as a picture and as coverage, from which the tests derive spoiled views;
// Marked supplies destinations filled with known values, and Untouched is asked after the calls.
// Later tests turn to valid use: a field placed in one cell of an atlas, rows stored bottom-up,
// and Foreign copies of one picture in six layouts that must give the same field.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A 16 x 12 picture of a white square on black, and coverage of the same square.
struct Fixture {
    Picture picture{16, 12, 3};
    std::vector<float> coverage = std::vector<float>(16 * 12, 0.0f);
    Fixture() {
        // The square covers columns 4 to 10 and rows 3 to 8, so (4, 3) is its top-left pixel, the
        // one whose distance is checked further down.
        for (int32_t y = 3; y < 9; ++y) {
            for (int32_t x = 4; x < 11; ++x) {
                uint8_t* p = picture.Row(y) + 3 * x;
                p[0] = p[1] = p[2] = 255;
                coverage[static_cast<std::size_t>(y) * 16 + x] = 1.0f;
            }
        }
    }
    CoverageView Coverage() const { return {coverage.data(), 16, 12, 16}; }
};

// A grey buffer with a marker everywhere, to see that a refused call writes nothing.
struct Marked {
    // 4096 elements are far more than the largest destination size tried, 16 × 13 = 208, so a call
    // that ran after all would write inside the buffer and be noticed.
    std::vector<uint8_t> levels = std::vector<uint8_t>(64 * 64, 0xA5);
    std::vector<uint16_t> deep = std::vector<uint16_t>(64 * 64, 0xA5A5);
    std::vector<float> distances = std::vector<float>(64 * 64, 42.0f);
    bool Untouched() const {
        for (uint8_t v : levels) {
            if (v != 0xA5) return false;
        }
        for (uint16_t v : deep) {
            if (v != 0xA5A5) return false;
        }
        for (float v : distances) {
            if (v != 42.0f) return false;
        }
        return true;
    }
};

TEST(Misuse, PicturesTakeOnlyTheirLayoutsAndSaySoAsDocumented) {
    for (const int32_t bytes : {-3, 0, 1, 2, 5, 7}) {
        EXPECT_THROW(Picture(5, 5, bytes), std::invalid_argument) << bytes << " bytes per pixel";
    }
    // INT_MAX squared times 4 passes the signed 64-bit range, so the byte count itself can
    // overflow. 65536 × 32768 × 3 fits 64 bits easily, but its 2147483648 pixels are one more than
    // INT_MAX.
    EXPECT_THROW(Picture(INT_MAX, INT_MAX, 4), std::bad_alloc);
    EXPECT_THROW(Picture(65536, 32768, 3), std::bad_alloc);
    // One bad side empties the whole picture: a size of 5 × -1 reports width 0, not 5, and its
    // view is refused.
    for (const auto& size : {std::pair<int32_t, int32_t>{0, 5}, {5, -1}, {INT_MIN, 3}}) {
        const Picture empty(size.first, size.second, 3);
        EXPECT_EQ(empty.Width(), 0);
        EXPECT_EQ(CheckView(empty.View()), Status::kInvalidArgument);
    }
}

TEST(Misuse, TransformsRefuseBadViewsAndWriteNothing) {
    const Fixture f;
    const PictureView good = f.picture.View();
    PictureView oneByte = good;
    oneByte.bytesPerPixel = 1;
    PictureView shortRows = good;
    shortRows.stride = 16 * 3 - 1;
    PictureView noPixels = good;
    noPixels.top = nullptr;
    PictureView negativeWidth = good;
    negativeWidth.width = -16;
    // A layout that does not exist has no bytes per pixel, so its rows of none would pass a stride check.
    PictureView noLayout = good;
    noLayout.layout = static_cast<PixelLayout>(99);
    noLayout.bytesPerPixel = 0;
    PictureView vast = good;
    // The stride equals the row's bytes, so the total is what must be caught: 4 × INT32_MAX² is
    // about 1.8e19, above the 9.2e18 a signed 64-bit integer holds. Widening the 4 first keeps the
    // stride's own multiplication from overflowing int.
    vast.width = INT32_MAX, vast.height = INT32_MAX, vast.bytesPerPixel = 4, vast.stride = std::ptrdiff_t{4} * INT32_MAX;
    // Cases with a bad source keep a valid 8 × 6 destination, and cases with a bad destination
    // keep the good source. Stride 7 under a width of 8 would put the first pixel of a row on the
    // last pixel of the row before.
    const struct {
        const char* name;
        PictureView source;
        int32_t dw, dh;
        std::ptrdiff_t stride;
        bool nullDestination;
    } cases[] = {
        {"1 byte per pixel", oneByte, 8, 6, 8, false},
        {"rows shorter than a row", shortRows, 8, 6, 8, false},
        {"no pixels", noPixels, 8, 6, 8, false},
        {"empty view", PictureView{}, 8, 6, 8, false},
        {"negative width", negativeWidth, 8, 6, 8, false},
        {"a layout that does not exist", noLayout, 8, 6, 8, false},
        {"sizes whose bytes pass 64 bits", vast, 8, 6, 8, false},
        {"destination wider than the source", good, 17, 12, 17, false},
        {"destination one row taller", good, 16, 13, 16, false},
        {"empty destination", good, 0, 6, 8, false},
        {"negative destination", good, -4, 6, 8, false},
        {"destination rows overlapping", good, 8, 6, 7, false},
        {"null destination", good, 8, 6, 8, true},
    };
    for (const auto& c : cases) {
        Marked m;
        uint8_t* levels = c.nullDestination ? nullptr : m.levels.data();
        EXPECT_EQ(GenerateDistanceField(c.source, 2.0f, GreyView{levels, c.dw, c.dh, c.stride}), Status::kInvalidArgument)
            << c.name;
        float* distances = c.nullDestination ? nullptr : m.distances.data();
        EXPECT_EQ(FindSignedDistances(c.source, 4.0f, DistanceView{distances, c.dw, c.dh, c.stride}),
                  Status::kInvalidArgument)
            << c.name;
        EXPECT_TRUE(m.Untouched()) << c.name;
    }
}

TEST(Misuse, CoefficientsWithoutFiniteLevelsAreRefusedByEveryTransform) {
    const Fixture f;
    // Zero appears with both signs, which compare equal. NaN compares false with everything, so a
    // check such as coefficient <= 0 alone would let it through. 1e30 and 1e-30 are finite and
    // positive, yet the picture calls must refuse them.
    for (const float coefficient : {0.0f, -4.0f, -0.0f, kNaN, kInf, -kInf, 1e30f, 1e-30f}) {
        Marked m;
        EXPECT_EQ(GenerateDistanceField(f.picture.View(), coefficient, GreyView{m.levels.data(), 8, 6, 8}),
                  Status::kInvalidArgument)
            << coefficient;
        EXPECT_EQ(FindSignedDistances(f.picture.View(), coefficient, DistanceView{m.distances.data(), 8, 6, 8}),
                  Status::kInvalidArgument)
            << coefficient;
        // The comparison is exact because the loop holds the same literals, and NaN differs from
        // both, so it does reach the sub-pixel calls. For the two skipped values those calls are
        // left out, since a success would overwrite the markers checked below.
        if (coefficient != 1e30f && coefficient != 1e-30f) {
            // The sub-pixel levels saturate, so only spreads that are not finite and positive are refused.
            EXPECT_EQ(GenerateSubpixelField(f.Coverage(), coefficient, GreyView{m.levels.data(), 8, 6, 8}),
                      Status::kInvalidArgument)
                << coefficient;
            EXPECT_EQ(FindSubpixelDistances(f.Coverage(), coefficient, DistanceView{m.distances.data(), 8, 6, 8}),
                      Status::kInvalidArgument)
                << coefficient;
        }
        EXPECT_TRUE(m.Untouched()) << coefficient;
    }
}

TEST(Misuse, CutoffsOutsideZeroToOneAreRefusedByEveryTransform) {
    const Fixture f;
    // The range is open: 0 and 1 themselves are refused, as are values beyond either end, NaN and
    // infinity.
    for (const float cutoff : {0.0f, 1.0f, -0.25f, 1.5f, kNaN, kInf}) {
        Marked m;
        FieldOptions options;
        options.cutoff = cutoff;
        EXPECT_EQ(GenerateDistanceField(f.picture.View(), 2.0f, GreyView{m.levels.data(), 8, 6, 8}, options),
                  Status::kInvalidArgument)
            << cutoff;
        EXPECT_EQ(GenerateSubpixelField(f.Coverage(), 2.0f, GreyView{m.levels.data(), 8, 6, 8}, options),
                  Status::kInvalidArgument)
            << cutoff;
        EXPECT_EQ(GenerateSubpixelField(f.Coverage(), 2.0f, GreyView16{m.deep.data(), 8, 6, 8}, options),
                  Status::kInvalidArgument)
            << cutoff;
        // The reference writes to an image of its own, so Untouched says nothing about it; its
        // status alone is checked.
        GreyImage reference(8, 6);
        EXPECT_EQ(GenerateDistanceFieldReference(f.picture.View(), 2.0f, reference, 0, 1, cutoff), Status::kInvalidArgument);
        EXPECT_TRUE(m.Untouched()) << cutoff;
    }
}

TEST(Misuse, TheSubpixelModeRefusesBadViewsAndWritesNothing) {
    const Fixture f;
    const CoverageView good = f.Coverage();
    CoverageView noValues = good;
    noValues.data = nullptr;
    CoverageView shortRows = good;
    shortRows.stride = 15;
    const struct {
        const char* name;
        CoverageView coverage;
        int32_t dw, dh;
        float spread;
        bool nullDestination;
    } cases[] = {
        {"empty coverage, 4 x 4 destination", CoverageView{}, 4, 4, 2.0f, false},
        {"no values, sizes set", noValues, 4, 4, 2.0f, false},
        {"rows shorter than a row", shortRows, 4, 4, 2.0f, false},
        {"destination one row taller", good, 16, 13, 2.0f, false},
        {"destination one column wider", good, 17, 12, 2.0f, false},
        {"negative spread", good, 8, 6, -3.0f, false},
        {"NaN spread", good, 8, 6, kNaN, false},
        {"infinite spread", good, 8, 6, kInf, false},
        {"null destination", good, 8, 6, 2.0f, true},
    };
    for (const auto& c : cases) {
        Marked m;
        float* out = c.nullDestination ? nullptr : m.distances.data();
        // The pointer form takes no stride and the view form gets dw as its stride, so both calls
        // describe the same packed rows and must refuse the same cases.
        EXPECT_EQ(FindSubpixelDistances(c.coverage, c.dw, c.dh, c.spread, out), Status::kInvalidArgument) << c.name;
        EXPECT_EQ(FindSubpixelDistances(c.coverage, c.spread, DistanceView{out, c.dw, c.dh, c.dw}), Status::kInvalidArgument)
            << c.name;
        uint8_t* levels = c.nullDestination ? nullptr : m.levels.data();
        uint16_t* deep = c.nullDestination ? nullptr : m.deep.data();
        // A bad spread is passed on as the coefficient, so -3, NaN and infinity are tried on the
        // level calls too. A good one becomes 2, which leaves the view or the destination as the
        // reason for refusal.
        const float coefficient = std::isfinite(c.spread) && c.spread > 0 ? 2.0f : c.spread;
        EXPECT_EQ(GenerateSubpixelField(c.coverage, coefficient, GreyView{levels, c.dw, c.dh, c.dw}), Status::kInvalidArgument)
            << c.name;
        EXPECT_EQ(GenerateSubpixelField(c.coverage, coefficient, GreyView16{deep, c.dw, c.dh, c.dw}),
                  Status::kInvalidArgument)
            << c.name;
        EXPECT_TRUE(m.Untouched()) << c.name;
    }
}

TEST(Misuse, SignedDistancesOutsideThePictureAreNaN) {
    const Fixture f;
    // 16 and 12 are the first column and row past the picture. The INT_MAX and INT_MIN positions
    // would overflow a 32-bit pixel offset computed before the bounds check.
    for (const auto& at : {std::pair<int32_t, int32_t>{-1, 0}, {0, -1}, {16, 0}, {0, 12}, {INT_MAX, INT_MAX}, {INT_MIN, 5}}) {
        EXPECT_TRUE(std::isnan(FindSignedDistance(f.picture.View(), at.first, at.second, 4.0f))) << at.first << ", " << at.second;
    }
    EXPECT_TRUE(std::isnan(FindSignedDistance(PictureView{}, 0, 0, 4.0f)));
    // (4, 3) is the square's corner and its neighbour (3, 3) is black, one pixel away, so the
    // distance is 1, positive because the pixel is white.
    EXPECT_EQ(FindSignedDistance(f.picture.View(), 4, 3, 4.0f), 1.0f);
}

TEST(Misuse, AnyThresholdBinarizesWithoutOverflow) {
    // A value becomes 255 when it is at least the threshold: at 255 white just reaches it and
    // black does not, at 256 neither does, and at 0 or below both do.
    const struct {
        int threshold;
        uint8_t black, white;  // what a black and a white pixel become
    } cases[] = {{INT_MIN, 255, 255}, {-1, 255, 255}, {0, 255, 255}, {255, 0, 255}, {256, 0, 0}, {INT_MAX, 0, 0}};
    for (const auto& c : cases) {
        Picture picture(2, 1, 3);
        uint8_t* white = picture.Row(0) + 3;
        white[0] = white[1] = white[2] = 255;
        BinarizeByLuminance(picture, c.threshold);
        EXPECT_EQ(picture.Row(0)[0], c.black) << c.threshold;
        EXPECT_EQ(picture.Row(0)[3], c.white) << c.threshold;
        Picture alpha(1, 1, 4);
        // Alpha 255 is compared as white is, and the result is looked for in the first colour
        // byte, not in the alpha byte.
        alpha.Row(0)[3] = 255;
        BinarizeByAlpha(alpha, c.threshold);
        EXPECT_EQ(alpha.Row(0)[0], c.white) << c.threshold;
    }
}

TEST(Misuse, BitmapsWithoutAPixelArrayOfTheirSizeAreNeverReadOrWritten) {
    TempDir dir;
    BmpImage unallocated;
    // Setup without Allocate: the header says 64 × 64 but there is no pixel array, so even (3, 3),
    // inside that size, is reported as out of range.
    unallocated.Setup(64, 64, 24);
    std::ostringstream captured;
    // SetPixel reports on std::cout, so the stream's buffer is swapped for that one call. It must
    // be put back before captured is destroyed, or std::cout would be left with a dangling buffer.
    std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
    unallocated.SetPixel(3, 3, 1, 2, 3);
    std::cout.rdbuf(saved);
    EXPECT_EQ(captured.str(), "範囲外アクセスです 3 3 \n");
    EXPECT_FALSE(unallocated.Save(dir.Path("unallocated.bmp")));
    EXPECT_FALSE(FileExists(dir.Path("unallocated.bmp")));
    EXPECT_TRUE(unallocated.View().Empty());

    BmpImage eightBit;
    eightBit.Setup(64, 64, 8);
    ASSERT_TRUE(eightBit.Allocate());
    EXPECT_TRUE(eightBit.View().Empty());
    BmpImage source;
    MakeImage(source, 64, 64, 24, [](int32_t x, int32_t) { return x < 32 ? 0xFFFFFF : 0; });
    // The 8-bit bitmap is tried as the destination and then as the source. The second call names
    // source as its destination, and its first level must still be the 255 it was drawn with.
    GenerateDistanceField(source, 4.0f, eightBit);
    GenerateDistanceField(eightBit, 4.0f, source);
    EXPECT_EQ(Levels(source)[0], 255);

    // Resized after its array was made: the array no longer fits the header.
    BmpImage resized;
    resized.Setup(4, 4, 24);
    ASSERT_TRUE(resized.Allocate());
    // A 4 × 4 bitmap at 24 bits takes 48 bytes of pixels and a 400 × 400 one 480000, so reading by
    // the new header would run far past the array.
    resized.Setup(400, 400, 24);
    EXPECT_TRUE(resized.View().Empty());
    EXPECT_FALSE(resized.Save(dir.Path("resized.bmp")));
}

TEST(Misuse, AFieldFillsOneCellOfAnAtlasAndNothingElse) {
    const Fixture f;
    GreyImage alone(8, 6);
    ASSERT_EQ(GenerateDistanceField(f.picture.View(), 2.0f, alone), Status::kOk);
    GreyImage atlas(20, 10);
    const GreyView whole = atlas.View();
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 20; ++x) whole.Row(y)[x] = 7;
    }
    ASSERT_EQ(GenerateDistanceField(f.picture.View(), 2.0f, whole.Cell(9, 3, 8, 6)), Status::kOk);
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            // The 8 × 6 cell at (9, 3) covers columns 9 to 16 and rows 3 to 8, so atlas pixel (12,
            // 5) must equal pixel (3, 2) of the field made alone, and pixels around the cell must
            // keep their 7.
            const bool inCell = x >= 9 && x < 17 && y >= 3 && y < 9;
            EXPECT_EQ(atlas.Row(y)[x], inCell ? alone.Row(y - 3)[x - 9] : 7) << x << ", " << y;
        }
    }
    // 13 + 8 = 21 runs one column past the atlas's 20, so Cell gives a view with a null top, which
    // the next call must refuse.
    EXPECT_EQ(whole.Cell(13, 3, 8, 6).top, nullptr);
    EXPECT_EQ(GenerateDistanceField(f.picture.View(), 2.0f, whole.Cell(13, 3, 8, 6)), Status::kInvalidArgument);
    // Rows bottom-up, as a negative stride gives them.
    std::vector<uint8_t> flipped(8 * 6);
    // The top row starts at byte 40, the last of the six stored rows, and the stride of -8 walks
    // back to byte 0, so row y lands in stored row 5 - y.
    ASSERT_EQ(GenerateDistanceField(f.picture.View(), 2.0f, GreyView{flipped.data() + 5 * 8, 8, 6, -8}), Status::kOk);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(flipped[static_cast<std::size_t>(5 - y) * 8 + x], alone.Row(y)[x]);
    }
    GreyImage sub(8, 6);
    GreyImage16 deep(8, 6);
    EXPECT_EQ(GenerateSubpixelField(f.Coverage(), 2.0f, sub), Status::kOk);
    GreyImage16 atlas16(10, 8);
    EXPECT_EQ(GenerateSubpixelField(f.Coverage(), 2.0f, atlas16.View().Cell(1, 2, 8, 6)), Status::kOk);
    EXPECT_EQ(GenerateSubpixelField(f.Coverage(), 2.0f, deep), Status::kOk);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(atlas16.Row(y + 2)[x + 1], deep.Row(y)[x]);
    }
}

// A caller's buffer holding a native picture's pixels in `layout`, exactly as large as its rows:
// rows `pad` bytes longer than the pixels, stored bottom-up when `bottomUp`.
struct Foreign {
    // The view points into bytes, so a copied Foreign would still look at the first one's buffer;
    // the test below builds each one in place.
    std::vector<uint8_t> bytes;
    PictureView view;
    Foreign(const Picture& p, PixelLayout layout, int32_t pad, bool bottomUp) {
        const int32_t n = LayoutBytes(layout), w = p.Width(), h = p.Height();
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(w) * n + pad;
        // The last stored row has no padding. With w = 3, n = 3, pad = 2 and h = 2 a row is 11
        // bytes and the buffer 11 + 9 = 20, so a read of the final padding is already out of
        // bounds.
        bytes.resize(static_cast<std::size_t>(row) * (h - 1) + static_cast<std::size_t>(w) * n);
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* out = bytes.data() + static_cast<std::ptrdiff_t>(bottomUp ? h - 1 - y : y) * row;
            for (int32_t x = 0; x < w; ++x, out += n) {
                const uint8_t* in = p.Row(y) + static_cast<std::ptrdiff_t>(x) * p.BytesPerPixel();
                // Native bytes are read as blue, green, red and alpha, with 255 for the alpha a
                // 3-byte picture lacks. The grey layouts below keep red alone, which loses nothing
                // only when the three colours are equal.
                const uint8_t b = in[0], g = in[1], r = in[2], a = p.BytesPerPixel() == 4 ? in[3] : 255;
                switch (layout) {
                case PixelLayout::kGrey: out[0] = r; break;
                case PixelLayout::kGreyAlpha: out[0] = r, out[1] = a; break;
                case PixelLayout::kBgr: out[0] = b, out[1] = g, out[2] = r; break;
                case PixelLayout::kRgb: out[0] = r, out[1] = g, out[2] = b; break;
                case PixelLayout::kBgra: out[0] = b, out[1] = g, out[2] = r, out[3] = a; break;
                default: out[0] = r, out[1] = g, out[2] = b, out[3] = a; break;
                }
            }
        }
        const uint8_t* top = bytes.data() + (bottomUp ? static_cast<std::ptrdiff_t>(h - 1) * row : 0);
        EXPECT_EQ(MakePictureView(top, w, h, layout, bottomUp ? -row : row, view), Status::kOk);
    }
};

TEST(Layouts, EveryLayoutGivesTheFieldOfTheSamePixelsReadToTheLastByteOnly) {
    Random rng(1220);
    const PixelLayout layouts[] = {PixelLayout::kGrey, PixelLayout::kGreyAlpha, PixelLayout::kBgr,
                                   PixelLayout::kRgb,  PixelLayout::kBgra,      PixelLayout::kRgba};
    for (int round = 0; round < 24; ++round) {
        const int32_t w = rng.Between(1, 70), h = rng.Between(1, 40);
        // Grey pictures of a few levels, so that every layout holds the same colours.
        Picture native(w, h, 4);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = native.Row(y) + 4 * x;
                p[0] = p[1] = p[2] = static_cast<uint8_t>(rng.Between(0, 2) * 120);
                p[3] = static_cast<uint8_t>(rng.Between(0, 255));
            }
        }
        const int32_t dw = rng.Between(1, w), dh = rng.Between(1, h);
        const float coefficient = static_cast<float>(rng.Uniform(0.5, 6.0));
        GreyImage expected(dw, dh);
        ASSERT_EQ(GenerateDistanceField(native.View(), coefficient, expected, 2), Status::kOk);
        CoverageImage luma, alpha;
        ASSERT_EQ(CoverageOf(native.View(), CoverageSource::kLuma, luma), Status::kOk);
        ASSERT_EQ(CoverageOf(native.View(), CoverageSource::kAlpha, alpha), Status::kOk);
        for (const PixelLayout layout : layouts) {
            // Padding cycles through 0, 1 and 2 while the row order alternates, so six rounds meet
            // each combination once and 24 rounds four times.
            const Foreign foreign(native, layout, round % 3, round % 2 == 1);
            GreyImage field(dw, dh), plain(dw, dh);
            ASSERT_EQ(GenerateDistanceField(foreign.view, coefficient, field, 2), Status::kOk);
            ASSERT_EQ(GenerateDistanceFieldReference(foreign.view, coefficient, plain), Status::kOk);
            const int l = static_cast<int>(layout);
            for (int32_t y = 0; y < dh; ++y) {
                for (int32_t x = 0; x < dw; ++x) {
                    ASSERT_EQ(field.Row(y)[x], expected.Row(y)[x]) << "layout " << l << ", round " << round;
                    ASSERT_EQ(plain.Row(y)[x], expected.Row(y)[x]) << "layout " << l << ", round " << round;
                }
            }
            CoverageImage c;
            ASSERT_EQ(CoverageOf(foreign.view, CoverageSource::kLuma, c), Status::kOk);
            EXPECT_EQ(std::vector<float>(c.Samples().begin(), c.Samples().end()),
                      std::vector<float>(luma.Samples().begin(), luma.Samples().end())) << "layout " << l;
            // Two-byte grey and the four-byte layouts carry alpha; for the other three CoverageOf
            // must report kNoAlpha, and c is not looked at then.
            const bool hasAlpha = layout == PixelLayout::kGreyAlpha || LayoutBytes(layout) == 4;
            ASSERT_EQ(CoverageOf(foreign.view, CoverageSource::kAlpha, c), hasAlpha ? Status::kOk : Status::kNoAlpha);
            if (hasAlpha) {
                EXPECT_EQ(std::vector<float>(c.Samples().begin(), c.Samples().end()),
                          std::vector<float>(alpha.Samples().begin(), alpha.Samples().end())) << "layout " << l;
            }
        }
    }
}

TEST(Layouts, MakePictureViewChecksWhatItCan) {
    // The bottom-up RGBA case starts at byte 48, the last of its four 16-byte rows. The 65536 ×
    // 65536 case claims 4294967296 bytes of these 64, so its refusal has to come from the sizes
    // and not from reading pixels.
    const std::vector<uint8_t> pixels(64, 0);
    const struct {
        const char* name;
        const void* pixels;
        int32_t w, h;
        PixelLayout layout;
        std::ptrdiff_t stride;
        Status expected;
    } cases[] = {
        {"grey, packed", pixels.data(), 8, 8, PixelLayout::kGrey, 8, Status::kOk},
        {"RGBA, bottom-up", pixels.data() + 48, 4, 4, PixelLayout::kRgba, -16, Status::kOk},
        {"rows shorter than a row", pixels.data(), 4, 4, PixelLayout::kRgb, 11, Status::kInvalidArgument},
        {"bottom-up rows shorter than a row", pixels.data(), 4, 4, PixelLayout::kRgb, -11, Status::kInvalidArgument},
        {"null pixels", nullptr, 4, 4, PixelLayout::kGrey, 4, Status::kInvalidArgument},
        {"no width", pixels.data(), 0, 4, PixelLayout::kGrey, 4, Status::kInvalidArgument},
        {"native is the library's own", pixels.data(), 4, 4, PixelLayout::kNative, 12, Status::kInvalidArgument},
        {"a layout that does not exist", pixels.data(), 4, 4, static_cast<PixelLayout>(99), 16, Status::kInvalidArgument},
        {"past 32-bit sizes", pixels.data(), 65536, 65536, PixelLayout::kGrey, 65536, Status::kInvalidArgument},
    };
    for (const auto& c : cases) {
        PictureView out;
        // 99 is a marker: a refused call must leave the width as it was, and a successful one must
        // replace it with the case's own.
        out.width = 99;
        EXPECT_EQ(MakePictureView(c.pixels, c.w, c.h, c.layout, c.stride, out), c.expected) << c.name;
        EXPECT_EQ(out.width, c.expected == Status::kOk ? c.w : 99) << c.name;
    }
}

}  // namespace
}  // namespace sdfgen
