// The tool's --batch runs end to end: what each line of a list comes to, the bytes of every job
// against its own run, the list from standard input, the lines on standard error, and stopping.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"
#include "tool_run.h"

namespace {

// Follows the job count in the summary line, as in "14件のジョブ: "; FailureLines tells the summary
// from a failure by it.
const std::string kSummaryStart = "件のジョブ: ";

// An RGBA PNG of soft blobs: grey levels between the blobs' cores and the black around them,
// alpha alike, so that every mode sees outlines and partial coverage.
std::vector<uint8_t> BlobPng(uint32_t width, uint32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Blob {
        double x, y, r;
    };
    std::vector<Blob> blobs(3);
    // A braced list is evaluated left to right, so a seed fixes which draw goes to x, y and r.
    // Radii run from 2 to 2 plus a quarter of the width.
    for (Blob& b : blobs) b = {unit(random) * width, unit(random) * height, 2 + unit(random) * width / 4};
    PngPicture png{6, 8, width, height, {}, {}, false, {}, false};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            double level = 0;
            for (const Blob& b : blobs) {
                const double d = std::hypot(x + 0.5 - b.x, y + 0.5 - b.y) - b.r;
                // d is the distance from the pixel's centre to the blob's edge, negative inside,
                // and 0.5 - d makes a ramp one pixel wide: d = -0.5 gives 1, d = 0.25 gives 0.25,
                // stored as 64. The maximum joins overlapping blobs.
                level = std::max(level, std::clamp(0.5 - d, 0.0, 1.0));
            }
            const auto v = static_cast<uint8_t>(std::lround(level * 255));
            // Halving green makes the colour other than grey, so its luma differs from its alpha:
            // a level of 200 is stored as 200, 100, 200, 200.
            png.rows.insert(png.rows.end(), {v, static_cast<uint8_t>(v / 2), v, v});
        }
    }
    return WritePng(png);
}

// Splits standard error into its lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The failure lines (all but the summary), sorted: jobs end in any order.
std::vector<std::string> FailureLines(const std::string& err) {
    std::vector<std::string> lines = Lines(err);
    // Only a last line that holds the summary text is dropped; if something follows the summary,
    // both lines stay and the test's comparison fails.
    if (!lines.empty() && lines.back().find(kSummaryStart) != std::string::npos) lines.pop_back();
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Runs the tool with `input` on its standard input.
Ended RunWithInput(const std::vector<std::string>& args, const std::string& input) {
    TempDir dir;
    Setting setting;
    // The input goes through a file, so nothing has to feed a pipe while the tool runs; dir must
    // live until RunTool returns.
    setting.input = dir.Path("stdin");
    WriteFile(setting.input, std::vector<uint8_t>(input.begin(), input.end()));
    return RunTool(args, setting);
}

// Gives each test a folder of its own with a 40 × 30 source, a.png, and a path for its list. A
// test writes the list with WriteList, runs it with RunBatch and can compare a destination with
// SingleRun, which hands the same job to the tool without --batch.
class Batch : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(dir_.Path("a.png"), BlobPng(40, 30, 1)); }

    // The bytes a single run of the job writes, to a file named as its destination ends.
    std::vector<uint8_t> SingleRun(const std::vector<std::string>& options, const std::vector<std::string>& job) {
        // A job is source, coefficient, destination, width and height. Of the destination only the
        // extension is used, which keeps the batch's own file from being overwritten.
        const std::string out = dir_.Path("single" + std::filesystem::path(job[2]).extension().string());
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--no-pause", job[0], job[1], out, job[3], job[4]});
        const RunResult run = RunProgram(SDFGEN_EXECUTABLE, args);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        std::vector<uint8_t> bytes = ReadFile(out);
        // Removed so that a later run that writes nothing can't be judged by this run's bytes.
        std::filesystem::remove(out);
        return bytes;
    }

    void WriteList(const std::string& text) {
        WriteFile(list_, std::vector<uint8_t>(text.begin(), text.end()));
    }

    RunResult RunBatch(const std::vector<std::string>& options) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--no-pause", "--batch", list_});
        return RunProgram(SDFGEN_EXECUTABLE, args);
    }

    // Declared before list_, whose initialiser calls dir_.Path: members are initialised in this
    // order.
    TempDir dir_;
    std::string list_ = dir_.Path("jobs.txt");
};

TEST_F(Batch, EachLineComesToItsFileOrOneLineNamingItsNumber) {
    const std::string a = dir_.Path("a.png"), d = dir_.path() + "/";
    WriteList("# a comment, then a blank line\n"
              "\n" +
              a + " 4 " + d + "plain.png 20 15\n" +              // 3
              "  \"" + a + "\"\t2 \"" + d + "with space.bmp\" 10 10\r\n" +  // 4: quoted, tabs, CR LF
              "\"" + a + "\" 2 \"" + d + "q\\\"uote\\\\.png\" 8 8\n" +     // 5: \" and \\ inside quotes
              "    # an indented comment\n" +                  // 6
              d + "missing.png 4 " + d + "x.png 8 8\n" +       // 7
              a + " 4 " + d + "no/folder.png 8 8\n" +          // 8
              a + " 4 \"" + d + "open.png 8 8\n" +             // 9
              a + " 4 " + d + "four.png 8\n" +                 // 10
              a + " 4 " + d + "mid\"quote.png 8 8\n" +         // 11
              a + " four " + d + "nan.png 8 8\n" +             // 12
              a + " 4 " + d + "big.png 41 30\n" +              // 13
              a + " 4 - 8 8\n" +                               // 14
              "- 4 " + d + "stdin.png 8 8\n" +                 // 15
              a + " 4 " + d + "six.png 8 8 8\n" +              // 16
              a + " -1 " + d + "negative.png 8 8");            // 17, no final line break
    const RunResult run = RunBatch({});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string l = list_ + ":";
    std::vector<std::string> expected = {
        l + "7: " + d + "missing.png読み込み失敗しました。 ファイルを開けません。",
        l + "8: " + d + "no/folder.png書き込み失敗しました。 フォルダーが見つかりません。",
        l + "9: 引用符 (\") が閉じていません。",
        l + "10: 引数が5つではありません (4つ)。",
        l + "11: 引用符 (\") は欄の始めにだけ書けます。",
        l + "12: fourは数値に変換できません。",
        l + "13: DistanceFieldの方を大きくすることはできません。",
        l + "14: バッチのジョブでは標準入力と標準出力 (-) を使えません。",
        l + "15: バッチのジョブでは標準入力と標準出力 (-) を使えません。",
        l + "16: 引数が5つではありません (6つ)。",
        l + "17: 距離係数には正の数を指定してください。",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FailureLines(run.err), expected) << run.err;
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("14" + kSummaryStart + "3件完了、11件失敗 (", 0), 0u) << lines.back();

    EXPECT_EQ(ReadFile(d + "plain.png"), SingleRun({}, {a, "4", "x.png", "20", "15"}));
    EXPECT_EQ(ReadFile(d + "with space.bmp"), SingleRun({}, {a, "2", "x.bmp", "10", "10"}));
    EXPECT_EQ(ReadFile(d + "q\"uote\\.png"), SingleRun({}, {a, "2", "x.png", "8", "8"}));
    for (const char* refused : {"x.png", "open.png", "four.png", "nan.png", "big.png", "six.png", "negative.png"}) {
        EXPECT_FALSE(FileExists(d + refused)) << refused;
    }
    EXPECT_FALSE(FileExists(dir_.path() + "/-"));
}

TEST_F(Batch, EveryJobGivesTheBytesOfItsOwnRunInEitherMode) {
    // Small sources beside each other and one above 512 x 512, which runs alone.
    const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{1, 1}, {7, 3}, {64, 64}, {130, 90}, {600, 520}, {33, 128}};
    std::string list;
    std::vector<std::vector<std::string>> jobs;
    std::mt19937 random(7);
    for (std::size_t k = 0; k < sizes.size() * 3; ++k) {
        const auto [w, h] = sizes[k % sizes.size()];
        const std::string source = dir_.Path("s" + std::to_string(k) + ".png");
        WriteFile(source, BlobPng(w, h, static_cast<uint32_t>(k)));
        // 1 + random() % w lies in 1 to w, so no job asks for more than its source has, which the
        // tool would refuse.
        const uint32_t dw = 1 + random() % w, dh = 1 + random() % h;
        const std::string coefficient = std::to_string(1 + random() % 6);
        jobs.push_back({source, coefficient, dir_.Path("d" + std::to_string(k) + ".png"), std::to_string(dw), std::to_string(dh)});
        list += source + " " + coefficient + " " + jobs.back()[2] + " " + jobs.back()[3] + " " + jobs.back()[4] + "\n";
    }
    WriteList(list);
    const std::vector<std::vector<std::string>> optionSets = {
        {}, {"--threshold", "100"}, {"--cutoff", "0.25", "--depth", "16"},
        {"--subpixel", "luma", "--padding", "3"}, {"--subpixel", "alpha", "--depth", "16", "--cutoff", "0.7"}, {"--padding", "1"}};
    for (const std::vector<std::string>& options : optionSets) {
        // An empty string leaves --threads out. SingleRun isn't given the thread option, so the
        // bytes must be the same whatever the number of threads.
        for (const char* threads : {"2", ""}) {
            std::vector<std::string> args = options;
            if (*threads) args.insert(args.end(), {"--threads", threads});
            const RunResult run = RunBatch(args);
            ASSERT_EQ(run.status, 0) << run.err << " with options " << ::testing::PrintToString(args);
            for (const std::vector<std::string>& job : jobs) {
                EXPECT_EQ(ReadFile(job[2]), SingleRun(options, job)) << job[0] << " " << job[3] << "x" << job[4];
                // Cleared so that the next round can't pass on files left by this one.
                std::filesystem::remove(job[2]);
            }
        }
    }
}

TEST_F(Batch, TheListCanComeFromStandardInput) {
    const std::string a = dir_.Path("a.png"), out = dir_.Path("out.png");
    // Both lines name the same destination; the second asks for 99 columns of a 40-wide source and
    // is refused, and the first job's file must survive that.
    const Ended run = RunWithInput({"--no-pause", "--batch", "-"}, a + " 3 " + out + " 16 12\n" + a + " 3 " + out + " 99 12\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(FailureLines(run.err), std::vector<std::string>{"標準入力:2: DistanceFieldの方を大きくすることはできません。"});
    EXPECT_EQ(ReadFile(out), SingleRun({}, {a, "3", "x.png", "16", "12"}));
}

TEST_F(Batch, RefusesWhatCannotBeABatch) {
    const RunResult missing = RunProgram(SDFGEN_EXECUTABLE, {"--no-pause", "--batch", dir_.Path("none.txt")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, dir_.Path("none.txt") + "を読み込めませんでした。 ファイルを開けません。\n");
    const RunResult extra = RunProgram(SDFGEN_EXECUTABLE, {"--no-pause", "--batch", list_, "a.png"});
    EXPECT_EQ(extra.status, 1);
    EXPECT_EQ(extra.out.rfind("Usage:", 0), 0u) << extra.out;
    const RunResult bare = RunProgram(SDFGEN_EXECUTABLE, {"--no-pause", "--batch"});
    EXPECT_EQ(bare.status, 1);
    EXPECT_EQ(bare.out.rfind("--batchには値を指定してください。", 0), 0u) << bare.out;
    // A list without jobs is no failure: status 0 and the summary as the only line.
    WriteList("");
    const RunResult empty = RunBatch({});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(Lines(empty.err).size(), 1u) << empty.err;
}

// Standard error a pseudo-terminal, the rest /dev/null: what the terminal shows of a batch.
std::string ErrorsAtATerminal(const std::vector<std::string>& args, int& status) {
    int master = -1, slave = -1;
    // An empty result with status untouched means that no terminal could be opened.
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "";
    // Raw, so that what the terminal shows is what the run wrote (no CR added before LF).
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    const int null = open("/dev/null", O_WRONLY);
    const pid_t pid = StartTool(args, {}, null, slave);
    close(null);
    // This process must give up its copy of the slave: while it stayed open the terminal would
    // still have a writer and the read loop would never end.
    close(slave);
    std::string shown;
    char buffer[4096];
    // Reading goes on while the tool runs and the wait comes after; waiting first could hang once
    // the terminal's buffer filled up.
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the run has closed the terminal's last writer
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    close(master);
    waitpid(pid, &status, 0);
    return shown;
}

TEST_F(Batch, AProgressLineOnlyAtATerminalClearedBeforeTheSummary) {
    const std::string a = dir_.Path("a.png");
    std::string list;
    for (int k = 0; k < 20; ++k) list += a + " 4 " + dir_.Path("o" + std::to_string(k) + ".png") + " 20 15\n";
    WriteList(list + "nowhere.png 4 x.png 8 8\n");
    int status = 0;
    const std::string shown = ErrorsAtATerminal({"--no-pause", "--batch", list_}, status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(shown.find("/21  "), std::string::npos) << shown;
    // The summary starts on a cleared line, and nothing follows it.
    EXPECT_NE(shown.find(list_ + ":21: nowhere.png読み込み失敗しました。 ファイルを開けません。\n"), std::string::npos) << shown;
    // \r returns to the line's start and \x1b[K erases to its end, so the summary replaces the
    // last progress line. A later \r would mean progress drawn after it.
    const std::size_t summary = shown.rfind("\r\x1b[K21" + kSummaryStart + "20件完了、1件失敗 (");
    ASSERT_NE(summary, std::string::npos) << shown;
    EXPECT_EQ(shown.find('\r', summary + 1), std::string::npos) << shown;

    // The same list with standard error not a terminal: no carriage return or escape may appear.
    const RunResult piped = RunBatch({});
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find('\x1b'), std::string::npos) << piped.err;
}

TEST_F(Batch, AStoppingSignalEndsTheRunByItWithWholeFilesAndNoTemporaries) {
    const std::string source = dir_.Path("big.png");
    WriteFile(source, BlobPng(256, 256, 3));
    const std::string out = dir_.Path("out");
    std::filesystem::create_directory(out);
    std::string list;
    constexpr int kJobs = 2000;
    for (int k = 0; k < kJobs; ++k) list += source + " 8 " + out + "/" + std::to_string(k) + ".png 200 200\n";
    WriteList(list);
    // All 2000 jobs are the same but for their destination, so one single run gives the bytes for
    // every file.
    const std::vector<uint8_t> expected = SingleRun({"--subpixel", "luma"}, {source, "8", "x.png", "200", "200"});
    for (int stopping : {SIGINT, SIGTERM}) {
        const int null = open("/dev/null", O_WRONLY);
        const pid_t pid = StartTool({"--no-pause", "--subpixel", "luma", "--threads", "2", "--batch", list_}, {}, null, null);
        // Polls every 10 ms for up to 30 s until the folder holds three entries. If that time runs
        // out, the check on saved below reports it.
        close(null);
        // Stop it once some jobs have saved.
        for (int wait = 0; wait < 3000 && std::distance(std::filesystem::directory_iterator(out), {}) < 3; ++wait) {
            usleep(10000);
        }
        kill(pid, stopping);
        const Ended ended = WaitForTool(pid);
        // The run must die by the signal itself and not turn it into an exit status.
        EXPECT_EQ(ended.signal, stopping);
        std::size_t saved = 0;
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            const std::string name = entry.path().filename();
            EXPECT_NE(name[0], '.') << "a temporary was left: " << name;
            EXPECT_EQ(ReadFile(entry.path()), expected) << name;
            ++saved;
            // Emptied so that the next signal's run starts counting from none.
            std::filesystem::remove(entry.path());
        }
        EXPECT_GE(saved, 3u);
        EXPECT_LT(saved, static_cast<std::size_t>(kJobs)) << "the batch ran to its end";
    }
}

}  // namespace
