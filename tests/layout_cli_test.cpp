// The tool's --cells and --padding: the library's field of the grid in both modes and depths,
// the spellings of a cell size, and the lines of every refusal.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdfgen/bmp_image.h"
#include "sdfgen/coverage.h"
#include "sdfgen/distance_field.h"
#include "sdfgen/png_file.h"
#include "sdfgen/subpixel.h"
#include "test_support.h"

namespace {

using namespace sdfgen;

// Runs the tool's executable on a drawn 32 × 32 bitmap and compares its exit status, its output
// and the PNG it writes with what the library yields for the same source and options. SetUp draws
// and saves the bitmap, Sdfgen launches the tool, and Expected computes the bytes dst_ should then
// hold. The refusal test instead expects exit status 1, an exact message on standard output and no
// destination file.
const std::string kUsage =
    "Usage:\n\t元ファイル名 距離係数 ディスタンスファイル名 ディスタンス横サイズ ディスタンス縦サイズ\n";

// Takes args by value so that the flag can go in front of the other options without changing the
// caller's list.
RunResult Sdfgen(std::vector<std::string> args) {
    args.insert(args.begin(), "--no-pause");
    return RunProgram(SDFGEN_EXECUTABLE, args);
}

// The coefficient is fixed at 3, so a case with another one, such as 1e-30 below, has to spell out
// its echo by hand.
std::string Echo(const std::string& source, const std::string& destination, const std::string& width,
                 const std::string& height) {
    return "arg:\n\t" + source + " 3 " + destination + " " + width + " " + height + "\n";
}

// A 32 × 32 source of four glyph-like cells: a block, a stripe, a disc and a red frame.
class Atlas : public ::testing::Test {
protected:
    void SetUp() override {
        // The switch picks the cell, and u and v are the position inside it: pixel (20, 5) gives 0
        // × 2 + 1 = case 1, the stripe, with u = 4, which is black.
        MakeImage(source_, 32, 32, 24, [](int32_t x, int32_t y) {
            const int32_t u = x % 16, v = y % 16;
            switch ((y / 16) * 2 + x / 16) {
            case 0: return u >= 3 && u <= 9 && v >= 4 && v <= 12 ? 0xFFFFFF : 0;
            case 1: return u == 7 || u == 8 ? 0xFFFFFF : 0;
            case 2: return (u - 8) * (u - 8) + (v - 7) * (v - 7) <= 20 ? 0x808080 : 0;
            default: return u == 2 || u == 13 || v == 2 || v == 13 ? 0xFF0000 : 0;
            }
        });
        ASSERT_TRUE(source_.Save(src_));
    }

    // The PNG the library's field of the source makes, 8 × 8 cells of 16 × 16 pixels with padding 2,
    // packed for smooth levels in the sub-pixel mode as the tool packs them.
    std::vector<uint8_t> Expected(bool subpixel, bool sixteen) {
        FieldOptions options;
        // The 16 × 16 destination on the command line is the size without padding. Two cells share
        // it at 8 pixels each, padding adds 2 on either side, and 2 × (8 + 2 + 2) = 24 is the size
        // of the images built below.
        options.cellWidth = options.cellHeight = 16;
        options.padding = 2;
        const Picture picture = PictureOf(source_);
        CoverageImage coverage;
        EXPECT_EQ(CoverageOf(picture.View(), CoverageSource::kLuma, coverage), Status::kOk);
        // Generic over the image type, so one body serves both depths and View() selects the
        // matching overload. Coverage is read in the sub-pixel branch alone; the other works on
        // the picture itself.
        const auto make = [&](auto& image) {
            return subpixel ? GenerateSubpixelField(ViewOf(coverage), 3.0f, image.View(), options)
                            : GenerateDistanceField(picture.View(), 3.0f, image.View(), options);
        };
        const sdfgen::PngLevels levels = subpixel ? sdfgen::PngLevels::kSmooth : sdfgen::PngLevels::kExact;
        if (sixteen) {
            GreyImage16 image(24, 24);
            EXPECT_EQ(make(image), Status::kOk);
            return PngBytes(image, 0, levels);
        }
        GreyImage image(24, 24);
        EXPECT_EQ(make(image), Status::kOk);
        return PngBytes(image, 0, levels);
    }

    // Must stay ahead of src_ and dst_: their initialisers call dir_.Path, and members are
    // initialised in order of declaration.
    TempDir dir_;
    BmpImage source_;
    std::string src_ = dir_.Path("atlas.bmp");
    std::string dst_ = dir_.Path("atlas_sdf.png");
};

TEST_F(Atlas, CellsAndPaddingGiveTheLibrarysFieldAtThePaddedSize) {
    for (const bool subpixel : {false, true}) {
        for (const bool sixteen : {false, true}) {
            std::vector<std::string> args = {"--cells", "16x16", "--padding", "2", src_, "3", dst_, "16", "16"};
            if (subpixel) args.insert(args.begin(), {"--subpixel", "luma"});
            if (sixteen) args.insert(args.begin(), {"--depth", "16"});
            const RunResult run = Sdfgen(args);
            ASSERT_EQ(run.status, 0) << run.out;
            EXPECT_EQ(run.out, Echo(src_, dst_, "16", "16"));
            EXPECT_EQ(ReadFile(dst_), Expected(subpixel, sixteen)) << subpixel << sixteen;
        }
    }
}

TEST_F(Atlas, ACellSizeTakesAnyOfItsSeparatorsAndEitherForm) {
    const std::vector<uint8_t> expected = Expected(false, false);
    // The last spelling is one argument and the others are two, hence lists of differing length;
    // cells.back() names the spelling in either form.
    for (const std::vector<std::string>& cells :
         {std::vector<std::string>{"--cells", "16x16"}, {"--cells", "16X16"}, {"--cells", "16×16"}, {"--cells=16x16"}}) {
        std::vector<std::string> args = {"--padding=2", src_, "3", dst_, "16", "16"};
        args.insert(args.begin(), cells.begin(), cells.end());
        ASSERT_EQ(Sdfgen(args).status, 0) << cells.back();
        EXPECT_EQ(ReadFile(dst_), expected) << cells.back();
    }
    // No cells and no padding is the field without them.
    ASSERT_EQ(Sdfgen({"--cells", "32x32", "--padding", "0", src_, "3", dst_, "16", "16"}).status, 0);
    // Read before the next run, which writes to the same dst_.
    const std::vector<uint8_t> with = ReadFile(dst_);
    ASSERT_EQ(Sdfgen({src_, "3", dst_, "16", "16"}).status, 0);
    EXPECT_EQ(ReadFile(dst_), with);
}

TEST_F(Atlas, RefusalsSayWhyExitOneAndWriteNothing) {
    const std::string badCells = "は「幅x高さ」の形の1以上の整数2つではありません。\n" + kUsage;
    // Rows with an unreadable or missing value expect the usage text and no echo; rows whose
    // values parse but do not fit expect the echo first and no usage. Among the latter, 15 does
    // not split into 2 cells, nor 6 into the 4 rows of 32x8 cells, and 34 exceeds the source's 32.
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--cells", "16y16", src_, "3", dst_, "16", "16"}, "--cellsの値16y16" + badCells},
        {{"--cells", "0x16", src_, "3", dst_, "16", "16"}, "--cellsの値0x16" + badCells},
        {{"--cells", "16x", src_, "3", dst_, "16", "16"}, "--cellsの値16x" + badCells},
        {{"--cells", "x16", src_, "3", dst_, "16", "16"}, "--cellsの値x16" + badCells},
        {{"--cells", "-4x16", src_, "3", dst_, "16", "16"}, "--cellsの値-4x16" + badCells},
        {{"--cells", "16x16x2", src_, "3", dst_, "16", "16"}, "--cellsの値16x16x2" + badCells},
        {{"--cells", "1.5x16", src_, "3", dst_, "16", "16"}, "--cellsの値1.5x16" + badCells},
        {{"--cells=99999999999x16", src_, "3", dst_, "16", "16"}, "--cellsの値99999999999x16" + badCells},
        {{src_, "3", dst_, "16", "16", "--cells"}, "--cellsには値を指定してください。\n" + kUsage},
        {{"--padding", "-1", src_, "3", dst_, "16", "16"}, "--paddingの値-1は0から4096までの整数ではありません。\n" + kUsage},
        {{"--padding", "4097", src_, "3", dst_, "16", "16"}, "--paddingの値4097は0から4096までの整数ではありません。\n" + kUsage},
        {{"--padding", "two", src_, "3", dst_, "16", "16"}, "--paddingの値twoは0から4096までの整数ではありません。\n" + kUsage},
        {{"--cells", "10x16", src_, "3", dst_, "16", "16"},
         Echo(src_, dst_, "16", "16") + "セルの大きさ10x16で元画像 (32x32) を割り切れません。\n"},
        {{"--cells", "64x64", src_, "3", dst_, "16", "16"},
         Echo(src_, dst_, "16", "16") + "セルの大きさ64x64で元画像 (32x32) を割り切れません。\n"},
        {{"--cells", "16x16", src_, "3", dst_, "15", "16"},
         Echo(src_, dst_, "15", "16") + "ディスタンスサイズ15x16はセルの数 (横2 × 縦2) で割り切れません。\n"},
        {{"--cells", "32x8", "--subpixel", "luma", src_, "3", dst_, "16", "6"},
         Echo(src_, dst_, "16", "6") + "ディスタンスサイズ16x6はセルの数 (横1 × 縦4) で割り切れません。\n"},
        {{"--cells", "16x16", "--padding", "1", src_, "3", dst_, "34", "32"},
         Echo(src_, dst_, "34", "32") + "DistanceFieldの方を大きくすることはできません。\n"},
        {{"--cells", "16x16", "--padding", "1", src_, "1e-30", dst_, "16", "16"},
         "arg:\n\t" + src_ + " 1e-30 " + dst_ + " 16 16\n" +
             "距離係数が範囲外です (大きすぎるか小さすぎて、レベルが有限の値になりません)。\n"},
    };
    // A padded size past 32 bits: 300000 cells across, each 1 + 2 × 4096 pixels wide.
    const std::string wide = dir_.Path("wide.bmp");
    BmpImage strip;
    MakeImage(strip, 300000, 1, 24, [](int32_t x, int32_t) { return x % 3 ? 0xFFFFFF : 0; });
    ASSERT_TRUE(strip.Save(wide));
    // 300000 × (1 + 2 × 4096) = 2457900000, beyond the 2147483647 of a signed 32-bit integer,
    // while the unpadded 300000 × 1 equals the source's size and so is not too large itself.
    const RunResult overflow = Sdfgen({"--cells", "1x1", "--padding", "4096", wide, "3", dst_, "300000", "1"});
    EXPECT_EQ(overflow.out, "arg:\n\t" + wide + " 3 " + dst_ + " 300000 1\n" + "パディングを加えたディスタンスサイズが大きすぎます。\n");
    EXPECT_EQ(overflow.status, 1);
    EXPECT_FALSE(FileExists(dst_));
    for (const auto& c : cases) {
        const RunResult run = Sdfgen(c.args);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "") << run.out;
        EXPECT_EQ(run.status, 1) << run.out;
        // Nothing deletes dst_ between rows, so a file written by one run would fail the later
        // rows as well.
        EXPECT_FALSE(FileExists(dst_)) << run.out;
    }
}

}  // namespace
