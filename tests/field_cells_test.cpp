// Atlas cells and padding: every cell's field against that cell cut out (with its border of
// outside added by hand) and converted alone, in both modes and both depths.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "random.h"
#include "sdfgen/coverage.h"
#include "sdfgen/distance_field.h"
#include "sdfgen/subpixel.h"
#include "shapes.h"
#include "test_support.h"

namespace {

using namespace sdfgen;

// One random source in both modes' forms: shapes in a few colours over black with some noise,
// as a picture (alpha random, which the default mode does not read) and as coverage.
struct Scene {
    Picture picture;
    CoverageImage coverage;
};

// Both forms are painted from the same shapes in one pass, so one scene can feed either mode. The
// generator is passed by reference and moves on, so draws made after this call, such as a
// coefficient, depend on how many were made here.
Scene RandomScene(Random& rng, int32_t width, int32_t height) {
    std::vector<Shape> shapes;
    for (int k = rng.Between(2, 8); k > 0; --k) {
        const double cx = rng.Uniform(0, width), cy = rng.Uniform(0, height);
        shapes.push_back(rng.OneIn(2) ? Disc(cx, cy, rng.Uniform(1, 12)) : RotatedSquare(cx, cy, rng.Uniform(1, 9), rng.Uniform(0, 6)));
    }
    const uint32_t colours[] = {0xFFFFFF, 0xFF0000, 0x00FF80, 0x123456};
    Scene scene{Picture(width, height, 4), CoverageImage(width, height)};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            double covered = 0.0;
            uint32_t colour = 0;
            // Where shapes overlap, coverage keeps the largest value while the colour is that of
            // the last shape containing the pixel. Overlaps therefore put borders between two
            // non-black colours into the picture, which the exact mode measures as edges too.
            for (std::size_t s = 0; s < shapes.size(); ++s) {
                covered = std::max(covered, shapes[s].Coverage(x, y));
                if (shapes[s].Distance(x, y) > 0) colour = colours[s % 4];
            }
            // About one pixel in forty gets a colour and a coverage unrelated to its surroundings.
            // Such single-pixel features, some of them right at cell borders, would show up in a
            // neighbouring cell's field if a search crossed the border.
            if (rng.OneIn(40)) colour = colours[rng.Below(4)], covered = rng.Uniform(0, 1);
            uint8_t* p = scene.picture.Row(y) + 4 * x;
            // Bytes go in from the low end of the colour: blue, green, red, then alpha. The RGBA
            // test below relies on this order when it swaps the first and third bytes.
            p[0] = static_cast<uint8_t>(colour), p[1] = static_cast<uint8_t>(colour >> 8);
            p[2] = static_cast<uint8_t>(colour >> 16), p[3] = static_cast<uint8_t>(rng.Below(256));
            scene.coverage.Row(y)[x] = static_cast<float>(covered);
        }
    }
    return scene;
}

// The w × h region at (x, y) of the scene with bx and by pixels of outside around it: black of
// alpha 0, coverage 0.
Scene Cut(const Scene& scene, int32_t x, int32_t y, int32_t w, int32_t h, int32_t bx = 0, int32_t by = 0) {
    // Just the inner w × h pixels are written below, so the border relies on new images starting
    // out as zeros. A 16 × 16 cell with a border of 2 becomes a 20 × 20 scene with the cell at (2,
    // 2).
    Scene cut{Picture(w + 2 * bx, h + 2 * by, 4), CoverageImage(w + 2 * bx, h + 2 * by)};
    for (int32_t i = 0; i < h; ++i) {
        // Rows are copied one at a time because the cut is narrower than the scene or padded, so
        // their row starts differ. Picture offsets count bytes, four to a pixel; coverage offsets
        // count samples.
        std::copy(scene.picture.Row(y + i) + 4 * x, scene.picture.Row(y + i) + 4 * (x + w), cut.picture.Row(by + i) + 4 * bx);
        std::copy(scene.coverage.Row(y + i) + x, scene.coverage.Row(y + i) + x + w, cut.coverage.Row(by + i) + bx);
    }
    return cut;
}

// How a field is asked for.
struct Way {
    // Chooses the input as well as the algorithm: coverage for the sub-pixel mode, the picture for
    // the exact one.
    bool subpixel;
    bool sixteen;
};
const Way kWays[] = {{false, false}, {false, true}, {true, false}, {true, true}};

std::string Name(const Way& way) {
    return std::string(way.subpixel ? "sub-pixel" : "exact") + (way.sixteen ? " 16" : " 8");
}

// A field's samples, row after row, each widened.
using Samples = std::vector<uint32_t>;

// The w × h field of the scene the way asks for into an image first filled with 0xAB in every
// byte, what the call left there, and its status in `status`.
template <typename Sample>
Samples FieldAtDepth(const Scene& scene, const Way& way, float coefficient, int32_t w, int32_t h,
                     const FieldOptions& options, Status& status) {
    BasicGreyImage<Sample> image(w, h);
    // The cast keeps the low byte for 8-bit samples, so the pattern is 0xAB in every byte at both
    // depths. A refused call can then be shown to have written nothing, which zeros could not
    // prove, as 0 is also a valid level.
    for (int32_t y = 0; y < h; ++y) std::fill(image.Row(y), image.Row(y) + w, static_cast<Sample>(0xABABu));
    if (way.subpixel) {
        status = GenerateSubpixelField(ViewOf(scene.coverage), coefficient, image.View(), options);
    } else {
        status = GenerateDistanceField(scene.picture.View(), coefficient, image.View(), options);
    }
    return Samples(image.Samples().begin(), image.Samples().end());
}

Samples Field(const Scene& scene, const Way& way, float coefficient, int32_t w, int32_t h, const FieldOptions& options,
              Status& status) {
    // The depth is a template parameter below and a run-time flag here. Both branches return
    // widened samples, so callers compare fields without caring about the depth.
    return way.sixteen ? FieldAtDepth<uint16_t>(scene, way, coefficient, w, h, options, status)
                       : FieldAtDepth<uint8_t>(scene, way, coefficient, w, h, options, status);
}

// The same where the call must succeed.
Samples Field(const Scene& scene, const Way& way, float coefficient, int32_t w, int32_t h,
              const FieldOptions& options = {}) {
    // This is EXPECT rather than ASSERT because a fatal assertion returns without a value, which a
    // function returning samples cannot do. After a failure the caller still gets samples, the
    // fill pattern included if nothing was written.
    Status status = Status::kInvalidArgument;
    Samples samples = Field(scene, way, coefficient, w, h, options, status);
    EXPECT_EQ(status, Status::kOk) << Name(way);
    return samples;
}

// A grid of cells, its padding, and the border each cell's source takes for it.
struct Layout {
    int32_t sourceWidth, sourceHeight;
    int32_t cellWidth, cellHeight;  // 0 × 0: one cell
    int32_t width, height;          // the field without padding
    int32_t padding;
    // Written out by hand in the tables rather than computed here, so that the rounding under test
    // is not checked against a copy of itself.
    int32_t borderX, borderY;       // round(padding × cell source / cell destination), halves up
};

// Checks a field with cells and padding, for threads 1 and 0, against each cell cut out with its
// border and converted alone into its padded destination cell.
void ExpectCellsCutOut(const Layout& l, uint64_t seed) {
    Random rng(seed);
    const Scene scene = RandomScene(rng, l.sourceWidth, l.sourceHeight);
    // A cell size of 0 stands for the whole source, which makes the grid 1 × 1 and lets the rest
    // of the check treat both cases alike.
    const int32_t cw = l.cellWidth ? l.cellWidth : l.sourceWidth, ch = l.cellHeight ? l.cellHeight : l.sourceHeight;
    const int32_t across = l.sourceWidth / cw, down = l.sourceHeight / ch;
    // Padding goes around each cell, not around the field as a whole. For a 64 × 48 source in 16 ×
    // 16 cells, a 32 × 24 field and padding 2, the grid is 4 × 3, a destination cell is 8 + 4 = 12
    // square and the padded field is 48 × 36.
    const int32_t dw = l.width / across + 2 * l.padding, dh = l.height / down + 2 * l.padding;
    FieldOptions options;
    options.padding = l.padding, options.cellWidth = l.cellWidth, options.cellHeight = l.cellHeight;
    int32_t fw = 0, fh = 0;
    ASSERT_EQ(FieldSize(l.sourceWidth, l.sourceHeight, l.width, l.height, options, fw, fh), Status::kOk);
    ASSERT_EQ(fw, dw * across);
    ASSERT_EQ(fh, dh * down);
    const float coefficient = static_cast<float>(rng.Between(1, 6));
    for (const Way& way : kWays) {
        std::vector<Samples> cells;
        for (int32_t cy = 0; cy < down; ++cy) {
            for (int32_t cx = 0; cx < across; ++cx) {
                const Scene cut = Cut(scene, cx * cw, cy * ch, cw, ch, l.borderX, l.borderY);
                // The cut already contains the border, so it is converted straight to the padded
                // cell size. Its spread follows from those two sizes, which is why a wrong border
                // in the library changes levels throughout the cell and not just in the padding.
                cells.push_back(Field(cut, way, coefficient, dw, dh, FieldOptions{1}));
            }
        }
        // The cells are converted once and both runs are held to them, so the two thread settings
        // must also agree with each other.
        for (const unsigned threads : {1u, 0u}) {
            options.threads = threads;
            const Samples whole = Field(scene, way, coefficient, fw, fh, options);
            for (int32_t k = 0; k < across * down; ++k) {
                // Cells were pushed row by row, so k splits into a column and a row of the grid:
                // with 4 cells across, k = 5 is column 1, row 1, and starts at (dw, dh).
                const int32_t x0 = (k % across) * dw, y0 = (k / across) * dh;
                for (int32_t y = 0; y < dh; ++y) {
                    const auto row = whole.begin() + static_cast<std::ptrdiff_t>(y0 + y) * fw + x0;
                    // Samples must be identical, not close: a cell's field may not depend on its
                    // place in the grid, its neighbours or the thread that computed it.
                    ASSERT_TRUE(std::equal(row, row + dw, cells[static_cast<std::size_t>(k)].begin() + y * dw))
                        << Name(way) << " threads " << threads << " cell " << k << " row " << y << " source "
                        << l.sourceWidth << "x" << l.sourceHeight << " cells " << cw << "x" << ch << " padding "
                        << l.padding;
                }
            }
        }
    }
}

TEST(FieldCells, EachCellIsItsCutOutConvertedAloneForAnyThreads) {
    const Layout layouts[] = {
        {64, 64, 0, 0, 32, 32, 0, 0, 0},
        {64, 48, 16, 16, 32, 24, 0, 0, 0},     // 4 × 3 cells, halved
        {60, 40, 20, 10, 60, 40, 0, 0, 0},     // 3 × 4 cells, the same size
        {96, 32, 32, 32, 48, 24, 0, 0, 0},     // 3 × 1, unequal scales across and down
        {128, 128, 8, 8, 64, 64, 0, 0, 0},     // 256 small cells, shared among threads
        {40, 30, 40, 15, 13, 8, 0, 0, 0},      // 1 × 2 cells, sizes that do not halve
        {512, 256, 256, 256, 512, 256, 0, 0, 0},  // 2 large cells, one after another on all threads
        {17, 9, 1, 9, 17, 3, 0, 0, 0},         // columns one pixel wide
    };
    uint64_t seed = 100;
    // A fatal assertion in the helper returns from the helper alone, so the remaining layouts
    // still run. Each layout gets its own seed and so its own scene.
    for (const Layout& l : layouts) ExpectCellsCutOut(l, ++seed);
}

TEST(FieldCells, PaddingIsTheSourceWithABorderOfOutsideAdded) {
    // The last two numbers are worked out per axis from one cell, not from the whole source. In
    // the 48 × 64 row a cell of 24 × 32 goes to 12 × 8, so padding 1 takes a border of 1 × 24 / 12
    // = 2 across and 1 × 32 / 8 = 4 down.
    const Layout layouts[] = {
        // Whole borders: padding × cell source / cell destination.
        {64, 64, 0, 0, 32, 32, 1, 2, 2},
        {64, 64, 0, 0, 32, 32, 3, 6, 6},
        {40, 24, 0, 0, 40, 24, 4, 4, 4},
        {64, 48, 16, 16, 32, 24, 2, 4, 4},   // with 4 × 3 cells
        {96, 32, 32, 32, 48, 16, 1, 2, 2},
        {128, 128, 8, 8, 64, 64, 2, 4, 4},   // 256 small cells
        {48, 64, 24, 32, 24, 16, 1, 2, 4},   // 2 × 2 cells, other scales across and down
        // Borders that are not whole, rounded to nearest, halves up.
        {24, 24, 0, 0, 16, 16, 1, 2, 2},     // 1.5
        {20, 20, 0, 0, 16, 16, 1, 1, 1},     // 1.25
        {28, 28, 0, 0, 16, 16, 1, 2, 2},     // 1.75
        {30, 45, 0, 0, 16, 16, 3, 6, 8},     // 5.625 and 8.4375
        {60, 36, 20, 12, 24, 24, 2, 5, 3},   // 3 × 3 cells: 2.5 and 3
    };
    uint64_t seed = 200;
    for (const Layout& l : layouts) ExpectCellsCutOut(l, ++seed);
}

TEST(FieldCells, ACallersRgbaBufferGivesTheNativePicturesField) {
    Random rng(300);
    const Scene scene = RandomScene(rng, 48, 32);
    std::vector<uint8_t> rgba(48 * 32 * 4);
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 48; ++x) {
            const uint8_t* p = scene.picture.Row(y) + 4 * x;
            uint8_t* q = rgba.data() + (y * 48 + x) * 4;
            q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = p[3];
        }
    }
    PictureView view;
    ASSERT_EQ(MakePictureView(rgba.data(), 48, 32, PixelLayout::kRgba, 48 * 4, view), Status::kOk);
    FieldOptions options;
    options.padding = 2, options.cellWidth = 16, options.cellHeight = 16;
    // 48 × 32 in 16 × 16 cells is a 3 × 2 grid; each cell shrinks to 8 and gains 2 pixels of
    // padding on both sides. The generate calls take this padded size.
    GreyImage native(3 * (8 + 4), 2 * (8 + 4)), caller(3 * (8 + 4), 2 * (8 + 4));
    ASSERT_EQ(GenerateDistanceField(scene.picture.View(), 3.0f, native.View(), options), Status::kOk);
    ASSERT_EQ(GenerateDistanceField(view, 3.0f, caller.View(), options), Status::kOk);
    EXPECT_EQ(native.Samples(), caller.Samples());
}

TEST(FieldCells, ACellOfALargerDestinationIsFilledAndNothingAroundIt) {
    Random rng(400);
    const Scene scene = RandomScene(rng, 32, 32);
    FieldOptions options;
    options.padding = 1, options.cellWidth = 16, options.cellHeight = 16;
    for (const Way& way : kWays) {
        // The reference is the same field in an image of exactly its size: 2 × 2 cells, each 8
        // pixels plus 1 of padding on either side, so 20 × 20.
        const Samples alone = Field(scene, way, 2.0f, 2 * 10, 2 * 10, options);
        GreyImage16 big16(30, 30);
        GreyImage big8(30, 30);
        Status status;
        if (way.subpixel) {
            // The view covers columns 5 to 24 and rows 7 to 26 of a 30-wide image. Code that took
            // the view's width for the distance between rows would write outside it, and the loop
            // below would catch that.
            status = way.sixteen ? GenerateSubpixelField(ViewOf(scene.coverage), 2.0f, big16.View().Cell(5, 7, 20, 20), options)
                                 : GenerateSubpixelField(ViewOf(scene.coverage), 2.0f, big8.View().Cell(5, 7, 20, 20), options);
        } else {
            status = way.sixteen ? GenerateDistanceField(scene.picture.View(), 2.0f, big16.View().Cell(5, 7, 20, 20), options)
                                 : GenerateDistanceField(scene.picture.View(), 2.0f, big8.View().Cell(5, 7, 20, 20), options);
        }
        ASSERT_EQ(status, Status::kOk) << Name(way);
        for (int32_t y = 0; y < 30; ++y) {
            for (int32_t x = 0; x < 30; ++x) {
                const bool inside = x >= 5 && x < 25 && y >= 7 && y < 27;
                const uint32_t got = way.sixteen ? big16.Row(y)[x] : big8.Row(y)[x];
                // Outside the view the expected 0 is what a new image holds; inside, the position
                // is shifted by the view's origin and indexed with the reference's width of 20.
                const uint32_t expected = inside ? alone[static_cast<std::size_t>((y - 7) * 20 + x - 5)] : 0;
                ASSERT_EQ(got, expected) << Name(way) << " at " << x << ", " << y;
            }
        }
    }
}

// A request FieldSize and every Generate* refuse.
struct Refused {
    const char* why;
    int32_t sourceWidth, sourceHeight;
    int32_t cellWidth, cellHeight, padding;
    int32_t width, height;              // for FieldSize, without padding
    // The same request as seen by the other functions, which take the full size and have to work
    // back to the cell. Negative padding, for example, pairs 32 with 32 - 2 = 30.
    int32_t paddedWidth, paddedHeight;  // for the Generate* calls
};

// Each row is meant to break one rule. 68 across 4 cells gives 17 from a 16-pixel cell; 66 across
// 2 cells gives 33 from 32, or 37 with padding 2; 64 cells with padding 2^28 need 2^35 pixels; a
// border of 2^25 × 64 / 1 = 2^31 is one past the largest int32_t.
const Refused kRefused[] = {
    {"cells that do not divide the source across", 64, 64, 30, 32, 0, 32, 32, 32, 32},
    {"cells that do not divide the source down", 64, 64, 32, 24, 0, 32, 32, 32, 32},
    {"a cell width of 0 alone", 64, 64, 0, 32, 0, 32, 32, 32, 32},
    {"a cell height of 0 alone", 64, 64, 32, 0, 0, 32, 32, 32, 32},
    {"negative cells", 64, 64, -32, -32, 0, 32, 32, 32, 32},
    {"cells larger than the source", 64, 64, 128, 64, 0, 32, 32, 32, 32},
    {"a width not divisible by the cells across", 64, 64, 32, 32, 0, 33, 32, 33, 32},
    {"a height not divisible by the cells down", 64, 64, 32, 32, 0, 32, 31, 32, 31},
    {"a destination cell larger than its source cell", 64, 64, 16, 16, 0, 68, 64, 68, 64},
    {"negative padding", 64, 64, 0, 0, -1, 32, 32, 30, 30},
    {"padding that leaves no field", 64, 64, 32, 32, 8, 0, 32, 32, 32},
    {"a destination cell larger than its source cell with padding", 64, 64, 32, 32, 2, 66, 64, 2 * 37, 2 * 36},
    {"a padded size past 32 bits", 64, 64, 1, 1, 1 << 28, 64, 64, 64, 64},
    {"a border past 32 bits", 64, 64, 0, 0, 1 << 25, 1, 1, 64, 64},
    {"a source of no pixels", 0, 64, 0, 0, 0, 32, 32, 32, 32},
};

TEST(FieldCells, FieldSizeRefusesWhatNoGridCanTakeAndLeavesTheSizes) {
    for (const Refused& r : kRefused) {
        FieldOptions options;
        options.padding = r.padding, options.cellWidth = r.cellWidth, options.cellHeight = r.cellHeight;
        // Two different values no size can have, so that writing either output, or both before the
        // refusal, is noticed.
        int32_t w = -7, h = -9;
        EXPECT_EQ(FieldSize(r.sourceWidth, r.sourceHeight, r.width, r.height, options, w, h), Status::kInvalidArgument) << r.why;
        EXPECT_EQ(w, -7) << r.why;
        EXPECT_EQ(h, -9) << r.why;
    }
    const struct {
        int32_t sourceWidth, sourceHeight, cellWidth, cellHeight, padding, width, height, outWidth, outHeight;
    } accepted[] = {
        {64, 64, 0, 0, 0, 64, 64, 64, 64},
        {64, 64, 0, 0, 3, 32, 16, 38, 22},
        {64, 48, 16, 16, 2, 32, 24, 32 + 16, 24 + 12},
        {1, 1, 1, 1, 4096, 1, 1, 8193, 8193},
    };
    for (const auto& a : accepted) {
        FieldOptions options;
        options.padding = a.padding, options.cellWidth = a.cellWidth, options.cellHeight = a.cellHeight;
        int32_t w = 0, h = 0;
        ASSERT_EQ(FieldSize(a.sourceWidth, a.sourceHeight, a.width, a.height, options, w, h), Status::kOk);
        EXPECT_EQ(w, a.outWidth);
        EXPECT_EQ(h, a.outHeight);
    }
}

TEST(FieldCells, FieldSpreadIsTheBorderedCellsIntoThePaddedCell) {
    for (const Refused& r : kRefused) {
        FieldOptions options;
        options.padding = r.padding, options.cellWidth = r.cellWidth, options.cellHeight = r.cellHeight;
        // NaN compares unequal even to itself, so the refusal has to be tested with isnan instead
        // of EXPECT_EQ.
        EXPECT_TRUE(std::isnan(FieldSpread(r.sourceWidth, r.sourceHeight, 4.0f, r.width, r.height, options))) << r.why;
    }
    FieldOptions options;
    EXPECT_EQ(FieldSpread(64, 48, 3.0f, 32, 24, options), ComputeSpread(64, 48, 3.0f, 32, 24));
    // 16 × 16 cells into 8 × 8 with padding 1: borders of 2, 20 × 20 into 10 × 10; 24 into 16 with
    // padding 1: a border of 1.5 rounded up to 2, 28 into 18.
    options.padding = 1, options.cellWidth = 16, options.cellHeight = 16;
    EXPECT_EQ(FieldSpread(64, 48, 3.0f, 32, 24, options), ComputeSpread(20, 20, 3.0f, 10, 10));
    options.cellWidth = 24, options.cellHeight = 24;
    // The rounded border feeds into the spread: 3 × 28 / 18 is about 4.67, where the bare cell's 3
    // × 24 / 16 would give 4.5.
    EXPECT_EQ(FieldSpread(48, 48, 3.0f, 32, 32, options), ComputeSpread(28, 28, 3.0f, 18, 18));
}

TEST(FieldCells, EveryGenerateRefusesWhatFieldSizeRefusesAndWritesNothing) {
    Random rng(500);
    const Scene scene = RandomScene(rng, 64, 64);
    for (const Refused& r : kRefused) {
        // The scene is fixed at 64 × 64 and images need a positive size, so rows that ask for
        // anything else are left to the FieldSize test.
        if (r.sourceWidth != 64 || r.sourceHeight != 64 || r.paddedWidth <= 0 || r.paddedHeight <= 0) continue;
        FieldOptions options;
        options.padding = r.padding, options.cellWidth = r.cellWidth, options.cellHeight = r.cellHeight;
        for (const Way& way : kWays) {
            Status status = Status::kOk;
            const Samples left = Field(scene, way, 2.0f, r.paddedWidth, r.paddedHeight, options, status);
            EXPECT_EQ(status, Status::kInvalidArgument) << r.why << ", " << Name(way);
            const uint32_t untouched = way.sixteen ? 0xABABu : 0xABu;
            EXPECT_TRUE(std::all_of(left.begin(), left.end(), [&](uint32_t v) { return v == untouched; }))
                << r.why << ", " << Name(way);
        }
    }
    // Sizes every grid takes, with a cutoff or a coefficient no field takes.
    FieldOptions options;
    // 64 / 16 = 4 cells of 8 + 2 pixels make the 40 × 40 used below. With the sizes valid, a
    // refusal can come just from the cutoff or the coefficient.
    options.cellWidth = 16, options.cellHeight = 16, options.padding = 1;
    for (const Way& way : kWays) {
        for (const float cutoff : {0.0f, 1.0f}) {
            options.cutoff = cutoff;
            Status status = Status::kOk;
            const Samples left = Field(scene, way, 2.0f, 4 * 10, 4 * 10, options, status);
            EXPECT_EQ(status, Status::kInvalidArgument) << Name(way);
            EXPECT_EQ(left, Samples(left.size(), way.sixteen ? 0xABABu : 0xABu)) << Name(way);
        }
        // Puts back a usable cutoff, so that the coefficient of 0 is the one thing left to refuse.
        options.cutoff = 0.5f;
        Status status = Status::kOk;
        const Samples left = Field(scene, way, 0.0f, 4 * 10, 4 * 10, options, status);
        EXPECT_EQ(status, Status::kInvalidArgument) << Name(way);
        EXPECT_EQ(left, Samples(left.size(), way.sixteen ? 0xABABu : 0xABu)) << Name(way);
    }
}

TEST(FieldCells, SixteenBitExactLevelsAreLevel16OfTheSignedDistances) {
    Random rng(600);
    const Scene scene = RandomScene(rng, 50, 40);
    // The second cutoff is off the middle, so a field that ignored the option and kept 0.5 would
    // fail.
    for (const float cutoff : {0.5f, 0.3f}) {
        FieldOptions options;
        options.cutoff = cutoff;
        const Samples field = Field(scene, {false, true}, 3.0f, 25, 17, options);
        const float spread = ComputeSpread(50, 40, 3.0f, 25, 17);
        const std::vector<float> d = SignedDistances(scene.picture.View(), spread, 25, 17, 1);
        // The loop indexes both lists with one counter, so unequal sizes must end the test before
        // it starts.
        ASSERT_EQ(d.size(), field.size());
        for (std::size_t i = 0; i < d.size(); ++i) ASSERT_EQ(field[i], Level16(d[i], spread, cutoff)) << i;
    }
}

}  // namespace
