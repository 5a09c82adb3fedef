// End-to-end runs of the sdfgen executable: every message, exit status and file it leaves.

#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <termios.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sdfgen/binarize.h"
#include "sdfgen/bmp_distance_field.h"
#include "sdfgen/bmp_image.h"
#include "sdfgen/coverage.h"
#include "sdfgen/png_file.h"
#include "sdfgen/status.h"
#include "sdfgen/subpixel.h"
#include "cli_errors.h"
#include "test_support.h"

namespace {

using namespace sdfgen;

// A usage refusal prints exactly this text, while --help prints it first and then goes on to the
// options, so the help test compares only the prefix.
const std::string kUsage =
    "Usage:\n\t元ファイル名 距離係数 ディスタンスファイル名 ディスタンス横サイズ ディスタンス縦サイズ\n";

// Expected after the echo line, because whether a coefficient is in range shows only once the
// arguments have been accepted and the source loaded.
const std::string kOutOfRange = "距離係数が範囲外です (大きすぎるか小さすぎて、レベルが有限の値になりません)。\n";

RunResult Sdfgen(const std::vector<std::string>& args) { return RunProgram(SDFGEN_EXECUTABLE, args); }

// The coefficient is passed as the text the tool should print, not the text it was given: the
// argument 2.50 is echoed as 2.5, so the caller supplies "2.5".
std::string Echo(const std::string& source, const std::string& coefficient, const std::string& destination,
                 const std::string& width, const std::string& height) {
    return "arg:\n\t" + source + " " + coefficient + " " + destination + " " + width + " " + height + "\n";
}

// A 12 x 8 source: black, with a white block and a red stripe.
class CommandLine : public ::testing::Test {
protected:
    // The callback returns colours as 0xRRGGBB. The white block covers 4 x 4 pixels, x 3 to 6 and
    // y 2 to 5, and the red stripe is the whole column x = 10.
    void SetUp() override {
        MakeImage(source_, 12, 8, 24, [](int32_t x, int32_t y) {
            if (x >= 3 && x <= 6 && y >= 2 && y <= 5) return 0xFFFFFF;
            return x == 10 ? 0xFF0000 : 0;
        });
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its source file.
        ASSERT_TRUE(source_.Save(src_));
    }

    // Returns the whole encoded BMP, headers included, so tests compare the destination file byte
    // for byte.
    std::vector<uint8_t> Expected(float coefficient, int32_t width, int32_t height) {
        return ExpectedFor(source_, coefficient, width, height);
    }

    // The expected bytes are computed in process through the library, not stored. The comparison
    // therefore checks how the tool reads, passes on and writes data; an error shared by the
    // library and the tool would not show here.
    static std::vector<uint8_t> ExpectedFor(const BmpImage& source, float coefficient, int32_t width, int32_t height) {
        BmpImage destination;
        destination.Setup(width, height, 24);
        destination.Allocate();
        GenerateDistanceField(source, coefficient, destination);
        return destination.Encode();
    }

    // Runs that print `out` on standard output and `err` on standard error, exit 1 and write no
    // destination.
    struct Refusal {
        std::vector<std::string> args;
        std::string out;
        // Empty by default, so a case that lists only arguments and output also demands that
        // nothing appears on standard error.
        std::string err = "";
    };
    // Relies on dst_ not existing beforehand. Nothing deletes it between cases, so one case that
    // wrongly writes it makes the later ones fail too; run.out in the failure text tells which
    // case it was.
    void ExpectRefusals(const std::vector<Refusal>& refusals) {
        for (const Refusal& r : refusals) {
            const RunResult run = Sdfgen(r.args);
            EXPECT_EQ(run.out, r.out);
            EXPECT_EQ(run.err, r.err) << run.out;
            EXPECT_EQ(run.status, 1) << run.out;
            EXPECT_FALSE(FileExists(dst_)) << run.out;
        }
    }

    // Must stay declared before src_ and dst_: members are initialised in declaration order, and
    // both paths are built by calling dir_.Path.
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
    // Pairs each spelling with its echoed form and its float value. 1000000 comes back as 1e+06
    // because six significant digits are printed, and 012 is read as decimal 12, not as octal.
    for (const Case& c : {Case{"2", "12", "8", "2", 2.0f}, Case{"2.50", "6", "4", "2.5", 2.5f},
                          Case{"0.25", "12", "1", "0.25", 0.25f}, Case{"1000000", "3", "8", "1e+06", 1e6f},
                          Case{"+3", "012", "8", "3", 3.0f}}) {
        const RunResult run = Sdfgen({src_, c.coefficient, dst_, c.width, c.height});
        // The width goes through stoi and back so that "012" is expected as "12". The height can
        // be used as given because no case pads it.
        EXPECT_EQ(run.out, Echo(src_, c.echoedCoefficient, dst_, std::to_string(std::stoi(c.width)), c.height));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(ReadFile(dst_), Expected(c.value, std::stoi(c.width), std::stoi(c.height))) << c.coefficient;
    }
}

TEST_F(CommandLine, RefusesWithAMessageAndStatusOne) {
    // This file is never created. With sizes of 0 only the size message appears, and with valid
    // sizes the run gets as far as failing to open it.
    const std::string big = dir_.Path("big.bmp");
    // The expected texts pin the order of the checks. A wrong argument count or a failed
    // conversion gives the usage and no echo; every later refusal follows the echo line. Zero and
    // negative values count as not positive however large the exponent, so -1e39 is not "out of
    // range", and 0e999 is simply zero and echoed as 0. 1e-46 is positive but below the smallest
    // float, so it is out of range.
    const std::vector<Refusal> cases = {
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
        // Sizes are refused before the source is opened, so a missing source does not show.
        {{big, "2", dst_, "0", "0"}, Echo(big, "2", dst_, "0", "0") + "ディスタンスサイズには1以上の値を指定してください。\n"},
        {{big, "2", dst_, "12", "8"}, Echo(big, "2", dst_, "12", "8") + big + "読み込み失敗しました。\n", "ファイルを開けません。\n"},
        {{src_, "2", dst_, "13", "8"}, Echo(src_, "2", dst_, "13", "8") + "DistanceFieldの方を大きくすることはできません。\n"},
        {{src_, "2", dst_, "12", "9"}, Echo(src_, "2", dst_, "12", "9") + "DistanceFieldの方を大きくすることはできません。\n"},
        // Positive, but too small or too large to give finite levels once the spread is known.
        {{src_, "1e-30", dst_, "12", "8"}, Echo(src_, "1e-30", dst_, "12", "8") + kOutOfRange},
        {{src_, "1e+30", dst_, "12", "8"}, Echo(src_, "1e+30", dst_, "12", "8") + kOutOfRange},
        {{src_, "1e-25", dst_, "12", "8"}, Echo(src_, "1e-25", dst_, "12", "8") + kOutOfRange},
        {{src_, "1e20", dst_, "12", "8"}, Echo(src_, "1e+20", dst_, "12", "8") + kOutOfRange},
        {{src_, "inf", dst_, "12", "8"}, Echo(src_, "inf", dst_, "12", "8") + kOutOfRange},
        // Numbers past what a float holds, either way, are echoed as given and out of range too.
        {{src_, "3.5e38", dst_, "12", "8"}, Echo(src_, "3.5e38", dst_, "12", "8") + kOutOfRange},
        {{src_, "1e39", dst_, "12", "8"}, Echo(src_, "1e39", dst_, "12", "8") + kOutOfRange},
        {{src_, "1e99999", dst_, "12", "8"}, Echo(src_, "1e99999", dst_, "12", "8") + kOutOfRange},
        {{src_, "1e-46", dst_, "12", "8"}, Echo(src_, "1e-46", dst_, "12", "8") + kOutOfRange},
        {{src_, "0.00000000000000000000000000000000000000000000001", dst_, "12", "8"},
         Echo(src_, "0.00000000000000000000000000000000000000000000001", dst_, "12", "8") + kOutOfRange},
        {{src_, "-1e39", dst_, "12", "8"}, Echo(src_, "-1e39", dst_, "12", "8") + "距離係数には正の数を指定してください。\n"},
        {{src_, "0e999", dst_, "12", "8"}, Echo(src_, "0", dst_, "12", "8") + "距離係数には正の数を指定してください。\n"},
        {{src_, "1e", dst_, "12", "8"}, "1eは数値に変換できません。\n" + kUsage},
        {{src_, "0x10", dst_, "12", "8"}, "0x10は数値に変換できません。\n" + kUsage},
    };
    ExpectRefusals(cases);
}

TEST_F(CommandLine, ASaveThatFailsIsReportedAndLeavesNoFile) {
    // The parent folders do not exist and the tool is expected not to create them. The echo comes
    // first because the save is the last step.
    const std::string missing = dir_.Path("no/such/folder/dst.bmp");
    const RunResult run = Sdfgen({src_, "2", missing, "12", "8"});
    EXPECT_EQ(run.out, Echo(src_, "2", missing, "12", "8") + missing + "書き込み失敗しました。\n");
    EXPECT_EQ(run.err, "フォルダーが見つかりません。\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(FileExists(missing));
}

// Runs the tool with standard input read from `in` (or /dev/null) and standard output written to
// `out`, appending to it when `append`; what it wrote to standard error, and its status.
RunResult SdfgenInPipe(const std::vector<std::string>& args, const std::string& in, const std::string& out,
                       bool append = false) {
    // Standard error is collected in a file beside `out`, emptied at each run, and read back once
    // the child has ended.
    const std::string errPath = out + ".err";
    const pid_t pid = fork();
    // The child must leave through exec or _exit. Returning from here would run the rest of the
    // tests a second time in the child, and a plain exit could print buffered output of the test
    // program twice.
    if (pid == 0) {
        const int input = open(in.empty() ? "/dev/null" : in.c_str(), O_RDONLY);
        // O_APPEND leaves the present content in place and puts every write at the end; otherwise
        // the file starts empty, so whatever it holds afterwards came from this run.
        const int output = open(out.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
        const int error = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 126 marks a failed setup and 127 a program that could not be started, which keeps both
        // apart from the tool's own 0 and 1.
        if (input < 0 || output < 0 || error < 0) _exit(126);
        dup2(input, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(error, STDERR_FILENO);
        ExecProgram(SDFGEN_EXECUTABLE, args);
        // Reached only when ExecProgram returns instead of replacing the process.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Only err and status are filled in. The picture stays in the file `out`, which the caller
    // reads itself.
    RunResult result;
    const std::vector<uint8_t> err = ReadFile(errPath);
    result.err.assign(err.begin(), err.end());
    // A run ended by a signal has no exit status, so it is reported as -1, which equals no status
    // a program can exit with.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST_F(CommandLine, RunsInAPipeWithItsMessagesOnStandardError) {
    const std::string png = dir_.Path("src.png"), expectedPng = dir_.Path("expected.png"), out = dir_.Path("out");
    ASSERT_EQ(sdfgen::SavePng(png, GreyOf(source_)), Status::kOk);
    // The reference PNG files come from ordinary runs between named files. The piped runs below
    // must give the same bytes, so these have to succeed before the table reads them.
    ASSERT_EQ(Sdfgen({"--no-pause", src_, "2", expectedPng, "12", "8"}).status, 0);
    ASSERT_EQ(Sdfgen({"--no-pause", png, "2", dir_.Path("from_png.png"), "12", "8"}).status, 0);
    const std::vector<uint8_t> expectedBmp = Expected(2.0f, 12, 8);
    ASSERT_EQ(Sdfgen({"--no-pause", "--subpixel", "luma", png, "2", dir_.Path("sub.png"), "12", "8"}).status, 0);
    // The pictures are read while the table is being built, hence its place after the runs that
    // write the reference files. An empty `in` means that the source is a named file and standard
    // input is /dev/null.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string in;
        std::vector<uint8_t> picture;
    } cases[] = {
        {"a BMP from standard input to a PNG on standard output", {"-", "2", "-", "12", "8"}, src_, ReadFile(expectedPng)},
        {"a PNG from standard input", {"-", "2", "-", "12", "8"}, png, ReadFile(dir_.Path("from_png.png"))},
        {"--format bmp on standard output", {"--format", "bmp", "-", "2", "-", "12", "8"}, src_, expectedBmp},
        {"/dev/stdout, a BMP by its name", {src_, "2", "/dev/stdout", "12", "8"}, "", expectedBmp},
        {"/dev/fd/1 as a PNG", {"--format=png", src_, "2", "/dev/fd/1", "12", "8"}, "", ReadFile(expectedPng)},
        {"the sub-pixel mode from standard input", {"--subpixel", "luma", "-", "2", "-", "12", "8"}, png,
         ReadFile(dir_.Path("sub.png"))},
    };
    for (const auto& c : cases) {
        const RunResult run = SdfgenInPipe(c.args, c.in, out);
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(ReadFile(out), c.picture) << c.name;
        // Every line on standard error, and no pause, though --no-pause was not given.
        const std::string& source = c.args[c.args.size() - 5], &destination = c.args[c.args.size() - 3];
        // The positional arguments are counted from the end because options may stand in front.
        // With seven arguments, size - 5 = 2 is the source and size - 3 = 4 the destination.
        EXPECT_EQ(run.err, Echo(source, "2", destination, "12", "8")) << c.name;
    }
    // A refusal says so on standard error, and writes no picture.
    const RunResult refused = SdfgenInPipe({"-", "2", "-", "13", "8"}, src_, out);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, Echo("-", "2", "-", "13", "8") + "DistanceFieldの方を大きくすることはできません。\n");
    // The file was truncated when the child opened it, so empty means that this refused run wrote
    // no byte to standard output.
    EXPECT_TRUE(ReadFile(out).empty());
    const RunResult junk = SdfgenInPipe({"-", "2", "-", "12", "8"}, dir_.Path("out.err"), out);
    EXPECT_EQ(junk.status, 1);
    // Searched for, not compared whole, because the echo line comes before this message and a
    // reason line after it. The source is named "-" in the message, just as it was given.
    EXPECT_NE(junk.err.find("-読み込み失敗しました。\n"), std::string::npos) << junk.err;
    // Appended to what standard output already holds, which stays.
    WriteFile(out, {'l', 'o', 'g', '\n'});
    // Opening /dev/stdout afresh with truncation, or replacing the file behind it, would lose the
    // four bytes already there; the tool has to write through the descriptor it was given.
    ASSERT_EQ(SdfgenInPipe({src_, "2", "/dev/stdout", "12", "8"}, "", out, true).status, 0);
    std::vector<uint8_t> logged{'l', 'o', 'g', '\n'};
    logged.insert(logged.end(), expectedBmp.begin(), expectedBmp.end());
    EXPECT_EQ(ReadFile(out), logged);
}

TEST_F(CommandLine, CutoffMovesTheOutlineLevelInEitherMode) {
    const std::string png = dir_.Path("cut.png");
    for (const char* cutoff : {"0.25", "0.5", "0.9"}) {
        for (const bool subpixel : {false, true}) {
            std::vector<std::string> args = {"--no-pause", "--cutoff", cutoff, src_, "2", png, "12", "8"};
            // Put in front of --no-pause; the options may come in any order.
            if (subpixel) args.insert(args.begin(), {"--subpixel", "luma"});
            ASSERT_EQ(Sdfgen(args).status, 0) << cutoff;
            GreyImage expected(12, 8);
            FieldOptions options;
            // The same decimal text goes to the tool and to stof, so both sides start from the
            // same number.
            options.cutoff = std::stof(cutoff);
            if (subpixel) {
                CoverageImage coverage;
                // The sub-pixel path takes coverage, so the picture is first turned into coverage
                // by luma, the same choice as "--subpixel luma" on the command line.
                ASSERT_EQ(CoverageOf(PictureOf(source_).View(), CoverageSource::kLuma, coverage), Status::kOk);
                ASSERT_EQ(GenerateSubpixelField(ViewOf(coverage), 2.0f, expected.View(), options), Status::kOk);
            } else {
                ASSERT_EQ(GenerateDistanceField(PictureOf(source_).View(), 2.0f, expected.View(), options), Status::kOk);
            }
            Picture written;
            ASSERT_EQ(LoadPng(png, written), Status::kOk);
            for (int32_t y = 0; y < 8; ++y) {
                for (int32_t x = 0; x < 12; ++x) {
                    // The loaded picture has three bytes per pixel and the expected field one, so
                    // pixel x = 2 is byte 6 of the row. The first channel stands for the grey
                    // level.
                    ASSERT_EQ(written.Row(y)[3 * x], expected.Row(y)[x]) << cutoff << (subpixel ? " sub-pixel" : "");
                }
            }
        }
    }
    // --cutoff 0.5 is the field without it.
    ASSERT_EQ(Sdfgen({"--no-pause", "--cutoff=0.5", src_, "2", dst_, "12", "8"}).status, 0);
    EXPECT_EQ(ReadFile(dst_), Expected(2.0f, 12, 8));
    // Both ends of the range are excluded, so 0 and 1 are refused just like a negative number,
    // text that is no number, and nan.
    for (const char* bad : {"0", "1", "-0.2", "abc", "nan"}) {
        const RunResult run = Sdfgen({"--no-pause", "--cutoff", bad, src_, "2", dst_, "12", "8"});
        EXPECT_EQ(run.status, 1) << bad;
        // The option is refused before the arguments are echoed, so the message is followed
        // directly by the usage.
        EXPECT_EQ(run.out, "--cutoffの値" + std::string(bad) + "は0より大きく1より小さい数ではありません。\n" + kUsage) << bad;
    }
}

TEST_F(CommandLine, FormatChoosesAgainstTheNameAndAFileNamedDashIsReachedAsDotSlashDash) {
    const std::string named = dir_.Path("named.png");
    // The name ends in .png but --format decides, so the file must hold BMP bytes.
    ASSERT_EQ(Sdfgen({"--no-pause", "--format", "bmp", src_, "2", named, "12", "8"}).status, 0);
    EXPECT_EQ(ReadFile(named), Expected(2.0f, 12, 8));
    // A depth of 16 is possible only in PNG. The explicit bmp makes the two options conflict even
    // though the file name says .png.
    const RunResult deep = Sdfgen({"--no-pause", "--format", "bmp", "--depth", "16", src_, "2", named, "12", "8"});
    EXPECT_EQ(deep.status, 1);
    EXPECT_NE(deep.out.find("--depth 16はPNG"), std::string::npos) << deep.out;
    const RunResult bad = Sdfgen({"--no-pause", "--format", "gif", src_, "2", named, "12", "8"});
    EXPECT_EQ(bad.status, 1);
    // rfind with position 0 can match only at the start, so a result of 0 means that the output
    // begins with this message.
    EXPECT_EQ(bad.out.rfind("--formatの値gifはbmp、pngのいずれでもありません。\n", 0), 0u) << bad.out;
    // Run from the folder: "./-" is a file named "-", as a source and as a destination.
    const std::string dash = dir_.Path("-");
    std::filesystem::copy_file(src_, dash);
    // The working folder belongs to the whole process, so it is changed in a child; the test
    // program and its later tests keep theirs.
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir_.path().c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        // Source and destination are the same file here, so the tool must have read all of it
        // before replacing it. SDFGEN_EXECUTABLE has to be a path that still resolves after the
        // chdir.
        ExecProgram(SDFGEN_EXECUTABLE, {"--no-pause", "./-", "2", "./-", "12", "8"});
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(dash), Expected(2.0f, 12, 8));
}

TEST_F(CommandLine, ReplacesAnExistingDestinationAndMayOverwriteItsSource) {
    // Longer than the result, which is 54 + 8 x 36 = 342 bytes, so an overwrite that failed to
    // shorten the file would leave old bytes at the end.
    WriteFile(dst_, std::vector<uint8_t>(1000, 0xAB));
    EXPECT_EQ(Sdfgen({src_, "2", dst_, "12", "8"}).status, 0);
    EXPECT_EQ(ReadFile(dst_), Expected(2.0f, 12, 8));

    const std::vector<uint8_t> expected = Expected(3.0f, 6, 4);
    const RunResult run = Sdfgen({src_, "3", src_, "6", "4"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(src_), expected);
    // No temporary files are left beside the destination.
    std::size_t entries = 0;
    // The bool adds 1 for each regular file. Only src_ and dst_ may be there, so a forgotten
    // temporary file would make it 3.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) entries += entry.is_regular_file();
    EXPECT_EQ(entries, 2u);
}

// Sources for the options: a grey gradient (as an anti-aliased edge gives) in BMP and PNG, and a
// 32-bit BMP whose fourth byte is a gradient too.
class Options : public CommandLine {
protected:
    // The base SetUp comes first because the tests here also use src_, which it writes.
    void SetUp() override {
        CommandLine::SetUp();
        // The grey level wraps within a byte: x = 11, y = 0 gives 253, while x = 11, y = 1 gives
        // 258, which becomes 2.
        MakeImage(grey_, 12, 8, 24, [](int32_t x, int32_t y) { const int v = (x * 23 + y * 5) & 0xFF; return v << 16 | v << 8 | v; });
        ASSERT_TRUE(grey_.Save(greyBmp_));
        ASSERT_EQ(sdfgen::SavePng(greyPng_, GreyOf(grey_)), Status::kOk);
        MakeImage(alpha_, 12, 8, 32, [](int32_t x, int32_t) { return x < 6 ? 0x804020 : 0x102040; });
        for (int32_t y = 0; y < 8; ++y) {
            // Alpha runs from 0 to 227, so the cast loses nothing. At a threshold of 128 the edge
            // lies between column 6 (120 to 127) and column 7 (140 and up), while the colour
            // changes between columns 5 and 6; a run that looked at colour would give a different
            // outline.
            for (int32_t x = 0; x < 12; ++x) alpha_.SetAlpha(x, y, static_cast<uint8_t>(x * 20 + y));
        }
        ASSERT_TRUE(alpha_.Save(alphaBmp_));
    }

    BmpImage grey_, alpha_;
    // These may use dir_ because the base class, with its members, is initialised before those of
    // the derived class.
    std::string greyBmp_ = dir_.Path("grey.bmp"), greyPng_ = dir_.Path("grey.png"), alphaBmp_ = dir_.Path("alpha.bmp");
};

TEST_F(Options, ChangeTheSourceOrTheRunButNotTheMessages) {
    Picture luminancePicture, alphaPicture;
    ASSERT_EQ(sdfgen::LoadBmp(greyBmp_, luminancePicture), Status::kOk);
    // The expected pictures are binarized in process with the same thresholds that the cases pass
    // as options, and then take the ordinary route through ExpectedFor.
    sdfgen::BinarizeByLuminance(luminancePicture, 100);
    ASSERT_EQ(sdfgen::LoadBmp(alphaBmp_, alphaPicture), Status::kOk);
    sdfgen::BinarizeByAlpha(alphaPicture, 128);
    BmpImage byLuminance, byAlpha;
    MakeImageOf(byLuminance, luminancePicture);
    MakeImageOf(byAlpha, alphaPicture);
    const std::vector<uint8_t> plain = Expected(2.0f, 12, 8);
    const std::vector<uint8_t> luminance = ExpectedFor(byLuminance, 2.0f, 12, 8);
    const std::vector<uint8_t> alpha = ExpectedFor(byAlpha, 2.0f, 12, 8);
    const std::vector<uint8_t> grey = ExpectedFor(grey_, 2.0f, 12, 8);
    // Guards the table below: if thresholding at 100 changed nothing, the --threshold cases would
    // pass even with the option ignored.
    ASSERT_NE(luminance, grey);
    struct Case {
        std::vector<std::string> args;
        std::string source;
        // A reference, so the vectors computed above must outlive the table; several cases share
        // one of them.
        const std::vector<uint8_t>& expected;
    };
    // Options may stand before, between or after the positional arguments, with their value as the
    // next argument or after "=". A lone "--" is accepted and does not count as an argument.
    const std::vector<Case> cases = {
        {{"--threshold", "100", greyBmp_, "2", dst_, "12", "8"}, greyBmp_, luminance},
        {{greyBmp_, "--threshold=100", "2", dst_, "12", "8"}, greyBmp_, luminance},
        {{"--threshold", "100", greyPng_, "2", dst_, "12", "8"}, greyPng_, luminance},
        {{greyPng_, "2", dst_, "12", "8"}, greyPng_, grey},
        {{"--alpha", "128", alphaBmp_, "2", dst_, "12", "8"}, alphaBmp_, alpha},
        {{src_, "2", dst_, "12", "8", "--threads", "3"}, src_, plain},
        {{"--threads=1", "--no-pause", src_, "2", dst_, "12", "8"}, src_, plain},
        // Far more threads than cores or rows: no more run than can help, and the bytes stay.
        {{"--threads", "4096", src_, "2", dst_, "12", "8"}, src_, plain},
        {{"--", src_, "2", dst_, "12", "8"}, src_, plain},
    };
    for (const Case& c : cases) {
        const RunResult run = Sdfgen(c.args);
        // The echo lists only the five positional arguments, so it is the same with and without
        // options.
        EXPECT_EQ(run.out, Echo(c.source, "2", dst_, "12", "8")) << c.args[0];
        EXPECT_EQ(run.err, "") << c.args[0];
        EXPECT_EQ(run.status, 0) << c.args[0];
        EXPECT_EQ(ReadFile(dst_), c.expected) << c.args[0];
    }
}

TEST_F(Options, BadOptionsNameThemselvesAndShowTheUsage) {
    // Mistakes in the options themselves give the usage and no echo. A missing alpha channel can
    // be known only after loading, so that message follows the echo and comes without the usage.
    // In "--alpha -1" the -1 is taken as the value, not as another option.
    const std::vector<Refusal> cases = {
        {{"--bogus", src_, "2", dst_, "12", "8"}, "--bogusは不明なオプションです。\n" + kUsage},
        {{src_, "2", dst_, "12", "8", "--threshold"}, "--thresholdには値を指定してください。\n" + kUsage},
        {{"--threshold", "256", src_, "2", dst_, "12", "8"}, "--thresholdの値256は0から255までの整数ではありません。\n" + kUsage},
        {{"--threshold=abc", src_, "2", dst_, "12", "8"}, "--thresholdの値abcは0から255までの整数ではありません。\n" + kUsage},
        {{"--alpha", "-1", src_, "2", dst_, "12", "8"}, "--alphaの値-1は0から255までの整数ではありません。\n" + kUsage},
        {{"--threads", "0", src_, "2", dst_, "12", "8"}, "--threadsの値0は1から4096までの整数ではありません。\n" + kUsage},
        {{"--threshold", "5", "--alpha", "5", src_, "2", dst_, "12", "8"}, "--thresholdと--alphaは同時に指定できません。\n" + kUsage},
        // The first problem is the one reported.
        {{"--bogus", "--threshold", "999", src_, "2", dst_, "12", "8"}, "--bogusは不明なオプションです。\n" + kUsage},
        // Options do not count as arguments.
        {{"--threads", "2", src_, "2", dst_, "12"}, kUsage},
        {{"--alpha", "128", src_, "2", dst_, "12", "8"}, Echo(src_, "2", dst_, "12", "8") + src_ + "にはアルファチャンネルがありません。\n"},
        {{"--alpha", "128", greyPng_, "2", dst_, "12", "8"}, Echo(greyPng_, "2", dst_, "12", "8") + greyPng_ + "にはアルファチャンネルがありません。\n"},
    };
    ExpectRefusals(cases);
}

TEST_F(Options, HelpAndVersionExitZeroWithoutConverting) {
    // Two positional arguments would normally be refused; --help takes precedence wherever it
    // stands.
    const RunResult help = Sdfgen({src_, "--help", dst_});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.compare(0, kUsage.size(), kUsage), 0) << help.out;
    for (const char* option : {"--threshold N", "--alpha N", "--subpixel WORD", "--depth WORD", "--threads N",
                               "--max-pixels N", "--no-pause", "--help", "--version"}) {
        // The tabs on both sides make sure that the option is a complete column of the help text
        // and not part of a longer word.
        EXPECT_NE(help.out.find(std::string("\t") + option + "\t"), std::string::npos) << option;
    }
    const RunResult version = Sdfgen({"--version"});
    // Adjacent string literals are joined, so SDFGEN_VERSION has to be defined as a quoted string.
    EXPECT_EQ(version.out, "sdfgen " SDFGEN_VERSION "\n");
    EXPECT_EQ(version.status, 0);
    EXPECT_FALSE(FileExists(dst_));
}

TEST_F(Options, PngDestinationsShowTheBmpPicture) {
    // The extension is recognised in upper, lower or mixed case.
    for (const char* name : {"out.png", "OUT.PNG", "out.Png"}) {
        const std::string png = dir_.Path(name);
        const RunResult run = Sdfgen({src_, "2", png, "12", "8"});
        EXPECT_EQ(run.out, Echo(src_, "2", png, "12", "8"));
        EXPECT_EQ(run.status, 0);
        Picture fromPng, expected;
        ASSERT_EQ(sdfgen::LoadPng(png, fromPng), Status::kOk) << name;
        const std::vector<uint8_t> bmp = Expected(2.0f, 12, 8);
        // PNG and BMP bytes cannot be compared directly, so the expected BMP is decoded and the
        // pixels of both pictures are compared.
        ASSERT_EQ(sdfgen::DecodeBmp(bmp.data(), bmp.size(), expected), Status::kOk);
        EXPECT_EQ(Pixels(fromPng), Pixels(expected)) << name;
    }
    // A name that only contains .png is a BMP.
    ASSERT_EQ(Sdfgen({src_, "2", dst_ + ".png.bmp", "12", "8"}).status, 0);
    EXPECT_EQ(ReadFile(dst_ + ".png.bmp"), Expected(2.0f, 12, 8));
}

TEST_F(Options, TransparentBackgroundGlyphIsInsideWhereOpaque) {
    // White, fully opaque in a 4 x 4 block, on a transparent background whose colour is white too.
    std::vector<uint8_t> rows;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool opaque = x >= 4 && x < 8 && y >= 2 && y < 6;
            // Four bytes per pixel, with alpha last. Colour is white everywhere, so only alpha
            // tells the block from the background.
            for (uint8_t v : {uint8_t{255}, uint8_t{255}, uint8_t{255}, static_cast<uint8_t>(opaque ? 255 : 0)}) rows.push_back(v);
        }
    }
    const std::string glyph = dir_.Path("glyph.png");
    WriteFile(glyph, WritePng({SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, 12, 8, rows, {}}));
    BmpImage onBlack;
    // 7 - y turns the row order round between the PNG rows and this image. Rows 2 to 5 map onto 5
    // to 2, so the block covers the same rows either way.
    MakeImage(onBlack, 12, 8, 24, [](int32_t x, int32_t y) { return x >= 4 && x < 8 && 7 - y >= 2 && 7 - y < 6 ? 0xFFFFFF : 0; });
    // Without an option, transparency must already count as background; "--alpha 1" has to reach
    // the same field by thresholding alpha alone.
    for (const std::vector<std::string>& args : {std::vector<std::string>{glyph, "3", dst_, "12", "8"},
                                                 std::vector<std::string>{"--alpha", "1", glyph, "3", dst_, "12", "8"}}) {
        const RunResult run = Sdfgen(args);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(ReadFile(dst_), ExpectedFor(onBlack, 3.0f, 12, 8)) << args[0];
    }
    // A damaged PNG is a failed load.
    WriteFile(glyph, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0});
    // The file now has the eight signature bytes and three more, too few for even the four-byte
    // length of the first chunk.
    const RunResult damaged = Sdfgen({glyph, "3", dst_, "12", "8"});
    EXPECT_EQ(damaged.out, Echo(glyph, "3", dst_, "12", "8") + glyph + "読み込み失敗しました。\n");
    EXPECT_EQ(damaged.err, std::string(StatusLine(Status::kDamagedPng)) + "\n");
}

// After the load-failure line on standard output, one line on standard error says why.
TEST_F(CommandLine, AFailedLoadSaysWhyOnStandardError) {
    struct Source {
        std::string name;
        std::vector<uint8_t> bytes;
        Status reason;
    };
    // Compression value 3 is BI_BITFIELDS, which the loader reports as compressed even though the
    // pixels are stored plainly.
    CraftedBmp bitFields;
    bitFields.biBitCount = 32;
    bitFields.biCompression = 3;
    CraftedBmp huge;
    // 20000 x 20000 is 400000000 pixels, above the limit of 268435456 that the message below
    // names.
    huge.biWidth = 20000;
    huge.biHeight = 20000;
    huge.defaultPixels = false;
    std::vector<uint8_t> cut = ReadFile(src_);
    // Takes 40 bytes off 342. The headers remain whole, but more than one 36-byte row of pixels is
    // missing.
    cut.resize(cut.size() - 40);
    // The two text files hold the same five bytes; the reason differs because of the .bmp or .png
    // in the name.
    const std::vector<Source> sources = {
        {"bitfields.bmp", CraftBmp(bitFields), Status::kCompressed},
        {"huge.bmp", CraftBmp(huge), Status::kOverPixelLimit},
        {"cut.bmp", cut, Status::kPixelDataShort},
        {"text.bmp", {'h', 'e', 'l', 'l', 'o'}, Status::kNotBmp},
        {"text.png", {'h', 'e', 'l', 'l', 'o'}, Status::kDamagedPng},
    };
    std::vector<std::pair<std::string, Status>> paths;
    for (const Source& source : sources) {
        WriteFile(dir_.Path(source.name), source.bytes);
        paths.emplace_back(dir_.Path(source.name), source.reason);
    }
    // Neither a FIFO without a writer nor an endless device is read.
    ASSERT_EQ(mkfifo(dir_.Path("pipe.bmp").c_str(), 0600), 0);
    // The link has a harmless name, so the refusal must depend on what it leads to. Reading
    // /dev/zero to its end would never finish.
    ASSERT_EQ(symlink("/dev/zero", dir_.Path("zero.png").c_str()), 0);
    paths.emplace_back(dir_.Path("pipe.bmp"), Status::kNotRegularFile);
    paths.emplace_back(dir_.Path("zero.png"), Status::kNotRegularFile);
    paths.emplace_back(dir_.Path("missing.png"), Status::kCannotOpen);
    std::vector<Refusal> refusals;
    for (const auto& [path, reason] : paths) {
        // The tool names the limit and the option that changes it.
        const std::string why = reason == Status::kOverPixelLimit
                                    ? "元画像の画素数が上限の268435456を超えています (--max-pixels Nで変えられます)。"
                                    : StatusLine(reason);
        // Each refusal has two parts: the path with the failure text on standard output, and the
        // reason alone on standard error.
        refusals.push_back({{path, "2", dst_, "12", "8"}, Echo(path, "2", dst_, "12", "8") + path + "読み込み失敗しました。\n",
                            why + "\n"});
    }
    ExpectRefusals(refusals);
}

// Reads from `fd` until `text` has arrived or a second has passed without output.
std::string ReadUntil(int fd, const std::string& text) {
    std::string seen;
    // Searches everything gathered so far, so a text split across two reads is still found. The
    // caller has to check the result, which may lack the text or hold more after it.
    while (seen.find(text) == std::string::npos) {
        pollfd ready{fd, POLLIN, 0};
        // The second is counted anew for each wait, so a program that keeps printing can hold this
        // loop for longer. Zero means a timeout and a negative value an error; both end the loop.
        if (poll(&ready, 1, 1000) <= 0) break;
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return seen;
}

// The tool's arguments: the option, if any.
std::vector<std::string> Arguments(const char* option) {
    return option ? std::vector<std::string>{option} : std::vector<std::string>{};
}

// Where a run at a pseudo-terminal stands: its foreground job, a background job of it, or its
// foreground job with standard output sent to a file.
enum class AtTerminal { kForeground, kBackground, kOutputToFile };

// sdfgen without arguments (so it prints the usage and exits 1), or with one option, run with
// a pseudo-terminal as its controlling terminal and standard input (and output, unless sent to
// a file); killed if still running at the end.
class TerminalRun {
public:
    explicit TerminalRun(const char* option = nullptr, AtTerminal where = AtTerminal::kForeground) {
        // On failure pid_ stays -1, which started() reports as false and the destructor takes as
        // nothing to kill.
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // The terminal becomes the run's controlling terminal, the run its foreground job.
            setsid();
            // Only a session leader without a controlling terminal can claim one, so setsid has to
            // come first.
            ioctl(slave_, TIOCSCTTY, 0);
            dup2(slave_, STDIN_FILENO);
            dup2(where == AtTerminal::kOutputToFile ? open("/dev/null", O_WRONLY) : slave_, STDOUT_FILENO);
            close(master_);
            if (where == AtTerminal::kBackground) {
                // A job of its own beside the foreground one; its status is passed on.
                const pid_t job = fork();
                if (job == 0) {
                    // Its own process group is not the terminal's foreground group, so reading a
                    // key from the terminal would stop the job with SIGTTIN.
                    setpgid(0, 0);
                    ExecProgram(SDFGEN_EXECUTABLE, Arguments(option));
                    _exit(127);
                }
                int status = 0;
                // Returns only when the job ends, not when it is stopped. A job stopped at the
                // prompt therefore shows up as Exited timing out.
                waitpid(job, &status, 0);
                _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
            }
            ExecProgram(SDFGEN_EXECUTABLE, Arguments(option));
            _exit(127);
        }
    }
    ~TerminalRun() {
        // Once Exited has collected the process, its number may belong to another one, so it must
        // be neither signalled nor waited for again.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    // A copy would close the same descriptors and kill the same process a second time.
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    bool started() const { return pid_ > 0; }
    int master() const { return master_; }
    int slave() const { return slave_; }
    // True once the program has exited, polling for up to `seconds`.
    bool Exited(double seconds) {
        // Fifty checks a second with 20 ms between them: 0.1 gives i from 0 to 5, six checks, and
        // 2 gives 101. The exited_ test stops further waiting once the process has been collected.
        for (int i = 0; !exited_ && i <= static_cast<int>(seconds * 50); ++i) {
            // With WNOHANG waitpid returns 0 while the process still runs; the process number
            // comes back once, when it has ended, and status_ is then valid.
            exited_ = waitpid(pid_, &status_, WNOHANG) == pid_;
            if (!exited_) usleep(20000);
        }
        return exited_;
    }
    // Meaningful only after Exited has returned true: the initial status_ of 0 would read as a
    // successful exit. A run ended by a signal gives -1.
    int status() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

private:
    int master_ = -1, slave_ = -1, status_ = 0;
    pid_t pid_ = -1;
    bool exited_ = false;
};

// The terminal's line settings are those it had before the run.
void ExpectTerminalRestored(const TerminalRun& run) {
    // The settings belong to the terminal, not to the program, and the test still holds the slave
    // side, so they can be read after the run has ended. A new pseudo-terminal starts with line
    // input, echo and signal keys on, so these three flags must be on again.
    termios after{};
    ASSERT_EQ(tcgetattr(run.slave(), &after), 0);
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(after.c_lflag & ECHO);
    EXPECT_TRUE(after.c_lflag & ISIG);
}

TEST(Pause, AtATerminalWaitsForOneKeyAndRestoresTheTerminal) {
    TerminalRun run;
    ASSERT_TRUE(run.started());
    const std::string prompt = "続行するには何かキーを押してください . . .";
    const std::string out = ReadUntil(run.master(), prompt);
    EXPECT_NE(out.find("Usage:"), std::string::npos) << out;
    EXPECT_NE(out.find(prompt), std::string::npos) << out;
    EXPECT_FALSE(run.Exited(0.1)) << "exited without waiting for a key";
    // One key, no Enter.
    ASSERT_EQ(write(run.master(), "k", 1), 1);
    ASSERT_TRUE(run.Exited(2)) << "still waiting after a key press";
    // The status is still that of the usage refusal; waiting for a key does not change it.
    EXPECT_EQ(run.status(), 1);
    ExpectTerminalRestored(run);
}

TEST(Pause, CtrlCAtThePromptIsTheKeyAndRestoresTheTerminal) {
    TerminalRun run;
    ASSERT_TRUE(run.started());
    // Waits for the prompt so that the key is not sent before the tool is ready for it.
    ReadUntil(run.master(), "続行");
    EXPECT_FALSE(run.Exited(0.1)) << "exited without waiting for a key";
    // Byte 3 is what a terminal sends for Ctrl-C. Were it turned into SIGINT, the run would die by
    // a signal and status() would be -1, so the expected 1 shows that it was read as a key.
    ASSERT_EQ(write(run.master(), "\x03", 1), 1);
    ASSERT_TRUE(run.Exited(2)) << "still waiting after Ctrl-C";
    EXPECT_EQ(run.status(), 1);
    ExpectTerminalRestored(run);
}

TEST(Pause, NeverWaitsWhereNoOneCanSeeThePrompt) {
    for (AtTerminal where : {AtTerminal::kBackground, AtTerminal::kOutputToFile}) {
        TerminalRun run(nullptr, where);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.Exited(2)) << "waited (or was stopped) though no one sees the prompt";
        EXPECT_EQ(run.status(), 1);
        // Read after the run has ended: what it printed stays in the terminal, because this object
        // holds the slave side open. Finding no prompt takes the full one-second timeout.
        EXPECT_EQ(ReadUntil(run.master(), "続行").find("続行"), std::string::npos);
    }
}

TEST(Pause, NoPauseNeverWaitsEvenAtATerminal) {
    TerminalRun run("--no-pause");
    ASSERT_TRUE(run.started());
    // No key is ever sent here, so exiting within two seconds proves that there was no wait.
    ASSERT_TRUE(run.Exited(2)) << "waited for a key despite --no-pause";
    const std::string out = ReadUntil(run.master(), "Usage:");
    EXPECT_EQ(run.status(), 1);
    EXPECT_EQ(out.find("続行"), std::string::npos) << out;
}

// A small tmpfs mounted on a folder for the life of the object, where the machine allows it.
class SmallDisk {
public:
    SmallDisk(const std::string& folder, const char* options) : folder_(folder) {
        // The result is ignored, since a folder that already exists serves as well. If the mount
        // then fails, it remains an ordinary folder and mounted() is false.
        mkdir(folder.c_str(), 0755);
        mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallDisk() {
        // MNT_DETACH takes the mount out of the folder tree at once, even if something still has a
        // file open in it.
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    // Changes the existing mount instead of adding a new one, so files already written stay
    // visible but can no longer be changed.
    bool MakeReadOnly() { return mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    std::string folder_;
    bool mounted_ = false;
};

TEST_F(CommandLine, AFullDiskKeepsTheEarlierDestination) {
    // A local object, so it is unmounted before the fixture's members, the temporary folder among
    // them, are destroyed.
    SmallDisk disk(dir_.Path("disk"), "size=16k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    // 128 x 128 at 24 bits is 49206 bytes: more than the disk holds.
    BmpImage large;
    MakeImage(large, 128, 128, 24, [](int32_t x, int32_t) { return x < 64 ? 0xFFFFFF : 0; });
    ASSERT_TRUE(large.Save(src_));
    const std::string dst = dir_.Path("disk/dst.bmp");
    // Small enough to fit in 16 KB, so the disk has room for the old file but not for the new one.
    const std::vector<uint8_t> earlier(3000, 0x5A);
    WriteFile(dst, earlier);

    const RunResult run = Sdfgen({src_, "2", dst, "128", "128"});
    EXPECT_EQ(run.out, Echo(src_, "2", dst, "128", "128") + dst + "書き込み失敗しました。\n");
    EXPECT_EQ(run.err, "ディスクに空きがありません。\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadFile(dst), earlier);
    // Exactly one entry, the earlier destination: a partly written temporary file must not be left
    // on the full disk.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path("disk")), {}), 1);
}

TEST_F(CommandLine, AReadOnlyFolderKeepsTheEarlierDestination) {
    const std::string folder = dir_.Path("locked");
    const std::string dst = folder + "/dst.bmp";
    const std::vector<uint8_t> earlier(100, 0x5A);
    // Mounted before the destination is written, so that the file lies on the tmpfs and not hidden
    // beneath it.
    SmallDisk disk(folder, "size=64k");
    WriteFile(dst, earlier);
    if (geteuid() == 0) {
        // Root writes through permission bits; only a read-only mount stops it.
        if (!disk.mounted() || !disk.MakeReadOnly()) GTEST_SKIP() << "cannot mount a read-only tmpfs here";
    } else {
        // Without write permission on the folder no file in it can be created, renamed or removed,
        // though dst.bmp itself could still be written to.
        chmod(folder.c_str(), 0555);
    }
    const RunResult run = Sdfgen({src_, "2", dst, "12", "8"});
    // Gives write permission back so that the temporary folder can be emptied. On the read-only
    // mount this call fails, which does not matter there.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(run.out, Echo(src_, "2", dst, "12", "8") + dst + "書き込み失敗しました。\n");
    // The reason is compared only for root, where it comes from the read-only mount; for other
    // users the permission bits cause the failure.
    if (geteuid() == 0) {
        EXPECT_EQ(run.err, "読み取り専用のファイルシステムです。\n");
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadFile(dst), earlier);
}

}  // namespace
