// End-to-end runs of the sdfgen executable: every message, exit status and file it leaves.

#include <filesystem>

#include <gtest/gtest.h>

#include "distance_field.h"
#include "test_support.h"

namespace {

const std::string kUsage =
    "Usage:\n\t元ファイル名 距離係数 ディスタンスファイル名 ディスタンス横サイズ ディスタンス縦サイズ\n";

RunResult Sdfgen(const std::vector<std::string>& args) { return RunProgram(SDFGEN_EXECUTABLE, args); }

std::string Echo(const std::string& source, const std::string& coefficient, const std::string& destination,
                 const std::string& width, const std::string& height) {
    return "arg:\n\t" + source + " " + coefficient + " " + destination + " " + width + " " + height + "\n";
}

// A 12 x 8 source: black, with a white block and a red stripe.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        MakeImage(source_, 12, 8, 24, [](int32_t x, int32_t y) {
            if (x >= 3 && x <= 6 && y >= 2 && y <= 5) return 0xFFFFFF;
            return x == 10 ? 0xFF0000 : 0;
        });
        ASSERT_TRUE(source_.Save(src_));
    }

    std::vector<uint8_t> Expected(float coefficient, int32_t width, int32_t height) {
        BmpImage destination;
        destination.Setup(width, height, 24);
        destination.Allocate();
        GenerateDistanceField(source_, coefficient, destination);
        return destination.Encode();
    }

    TempDir dir_;
    BmpImage source_;
    std::string src_ = dir_.Path("src.bmp");
    std::string dst_ = dir_.Path("dst.bmp");
};

TEST_F(CommandLine, WritesTheDistanceFieldAndNothingAfterTheEcho) {
    struct Case {
        std::string coefficient, width, height, echoedCoefficient;
        float value;
    };
    for (const Case& c : {Case{"2", "12", "8", "2", 2.0f}, Case{"2.50", "6", "4", "2.5", 2.5f},
                          Case{"0.25", "12", "1", "0.25", 0.25f}, Case{"1000000", "3", "8", "1e+06", 1e6f},
                          Case{"+3", "012", "8", "3", 3.0f}}) {
        const RunResult run = Sdfgen({src_, c.coefficient, dst_, c.width, c.height});
        EXPECT_EQ(run.out, Echo(src_, c.echoedCoefficient, dst_, std::to_string(std::stoi(c.width)), c.height));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(ReadFile(dst_), Expected(c.value, std::stoi(c.width), std::stoi(c.height))) << c.coefficient;
    }
}

TEST_F(CommandLine, RefusesWithAMessageAndStatusOne) {
    const std::string big = dir_.Path("big.bmp");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{}, kUsage},
        {{src_, "2", dst_, "12"}, kUsage},
        {{src_, "2", dst_, "12", "8", "extra"}, kUsage},
        {{src_, "abc", dst_, "12", "8"}, "abcは数値に変換できません。\n" + kUsage},
        {{src_, "", dst_, "12", "8"}, "は数値に変換できません。\n" + kUsage},
        {{src_, "2", dst_, "12.0", "8"}, "12.0は数値に変換できません。\n" + kUsage},
        {{src_, "2", dst_, "12", "8px"}, "8pxは数値に変換できません。\n" + kUsage},
        {{src_, "2", dst_, "12", "99999999999"}, "99999999999は数値に変換できません。\n" + kUsage},
        // The first argument that does not convert is the one named.
        {{src_, "x", dst_, "y", "z"}, "xは数値に変換できません。\n" + kUsage},
        {{src_, "2", dst_, "0", "8"}, Echo(src_, "2", dst_, "0", "8") + "ディスタンスサイズには1以上の値を指定してください。\n"},
        {{src_, "2", dst_, "12", "-3"}, Echo(src_, "2", dst_, "12", "-3") + "ディスタンスサイズには1以上の値を指定してください。\n"},
        {{src_, "0", dst_, "12", "8"}, Echo(src_, "0", dst_, "12", "8") + "距離係数には正の数を指定してください。\n"},
        {{src_, "-2", dst_, "12", "8"}, Echo(src_, "-2", dst_, "12", "8") + "距離係数には正の数を指定してください。\n"},
        {{src_, "nan", dst_, "12", "8"}, Echo(src_, "nan", dst_, "12", "8") + "距離係数には正の数を指定してください。\n"},
        {{src_, "inf", dst_, "12", "8"}, Echo(src_, "inf", dst_, "12", "8") + "距離係数には正の数を指定してください。\n"},
        // Sizes are refused before the source is opened, so a missing source does not show.
        {{big, "2", dst_, "0", "0"}, Echo(big, "2", dst_, "0", "0") + "ディスタンスサイズには1以上の値を指定してください。\n"},
        {{big, "2", dst_, "12", "8"}, Echo(big, "2", dst_, "12", "8") + big + "読み込み失敗しました。\n"},
        {{src_, "2", dst_, "13", "8"}, Echo(src_, "2", dst_, "13", "8") + "DistanceFieldの方を大きくすることはできません。\n"},
        {{src_, "2", dst_, "12", "9"}, Echo(src_, "2", dst_, "12", "9") + "DistanceFieldの方を大きくすることはできません。\n"},
        // Too small to give finite levels once the spread is known.
        {{src_, "1e-30", dst_, "12", "8"}, Echo(src_, "1e-30", dst_, "12", "8") + "距離係数には正の数を指定してください。\n"},
        {{src_, "1e+30", dst_, "12", "8"}, Echo(src_, "1e+30", dst_, "12", "8") + "距離係数には正の数を指定してください。\n"},
    };
    for (const Case& c : cases) {
        const RunResult run = Sdfgen(c.args);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_FALSE(FileExists(dst_)) << run.out;
    }
}

TEST_F(CommandLine, ASaveThatFailsIsReportedAndLeavesNoFile) {
    const std::string missing = dir_.Path("no/such/folder/dst.bmp");
    const RunResult run = Sdfgen({src_, "2", missing, "12", "8"});
    EXPECT_EQ(run.out, Echo(src_, "2", missing, "12", "8") + missing + "書き込み失敗しました。\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(FileExists(missing));
}

TEST_F(CommandLine, ReplacesAnExistingDestinationAndMayOverwriteItsSource) {
    WriteFile(dst_, std::vector<uint8_t>(1000, 0xAB));
    EXPECT_EQ(Sdfgen({src_, "2", dst_, "12", "8"}).status, 0);
    EXPECT_EQ(ReadFile(dst_), Expected(2.0f, 12, 8));

    const std::vector<uint8_t> expected = Expected(3.0f, 6, 4);
    const RunResult run = Sdfgen({src_, "3", src_, "6", "4"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(src_), expected);
    // No temporary files are left beside the destination.
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) entries += entry.is_regular_file();
    EXPECT_EQ(entries, 2u);
}

}  // namespace
