// The shared corpus of BMP files written by other programs: what loads shows the reference
// picture, everything else is refused, for its own reason, by the tool with the load-failure
// message and that reason.

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "sdfgen/bmp_image.h"
#include "sdfgen/png_file.h"
#include "cli_errors.h"
#include "test_support.h"

namespace {

// The 24- and 32-bit uncompressed files; each shows the picture of html/rgb24.png.
const std::set<std::string> kLoadable = {"g/rgb24.bmp",         "g/rgb24pal.bmp",   "g/rgb32.bmp",
                                         "q/rgb24largepal.bmp", "q/rgb24prof.bmp",  "q/rgb24lprof.bmp",
                                         "q/rgb32fakealpha.bmp"};

// Every other file has a bit count other than 24 or 32 but for these.
const std::map<std::string, Status> kOtherRefusals = {
    {"b/reallybig.bmp", Status::kTooLarge},       {"g/rgb32bf.bmp", Status::kCompressed},
    {"q/rgb32-111110.bmp", Status::kCompressed},  {"q/rgb32bf-xbgr.bmp", Status::kCompressed},
    {"q/rgb32h52.bmp", Status::kCompressed},      {"q/rgba32.bmp", Status::kCompressed},
    {"q/rgba32abf.bmp", Status::kCompressed},     {"q/rgba32h56.bmp", Status::kCompressed},
};

// The answer holds only for files outside kLoadable: a name missing from the map falls back to
// kUnsupportedBitCount, and a loadable name would do so too. Callers therefore test kLoadable
// first.
Status ExpectedRefusal(const std::string& name) {
    const auto other = kOtherRefusals.find(name);
    return other == kOtherRefusals.end() ? Status::kUnsupportedBitCount : other->second;
}

// Returns names in the form "g/rgb24.bmp", relative to the suite, so that they match the keys of
// kLoadable and kOtherRefusals. Subfolders are not entered, and a missing folder makes the
// iterator throw.
std::vector<std::string> CorpusFiles(const std::string& suite) {
    std::vector<std::string> files;
    for (const char* folder : {"g", "q", "b"}) {
        for (const auto& entry : std::filesystem::directory_iterator(suite + "/" + folder)) {
            if (entry.path().extension() == ".bmp") files.push_back(std::string(folder) + "/" + entry.path().filename().string());
        }
    }
    // Directory iteration has no specified order; sorting keeps the run and its messages the same
    // on every machine.
    std::sort(files.begin(), files.end());
    return files;
}

class Corpus : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp returns at once and keeps the test body from running, so no test sees an
        // empty suite_.
        if (CorpusDir().empty()) GTEST_SKIP() << "the shared corpus folder " SDFGEN_CORPUS_DIR " is absent";
        suite_ = CorpusDir() + "/bmpsuite";
    }
    std::string suite_;
};

TEST_F(Corpus, UncompressedTrueColourFilesShowTheReferencePicture) {
    const std::vector<uint8_t> png = ReadFile(suite_ + "/html/rgb24.png");
    Picture reference;
    // Fatal on failure, because every comparison below needs the reference.
    ASSERT_EQ(sdfgen::DecodePng(png.data(), png.size(), reference), Status::kOk);
    for (const std::string& name : kLoadable) {
        // Each file goes through both loaders, the BmpImage class and the LoadBmp function, and
        // each must give the reference pixels.
        BmpImage image;
        ASSERT_TRUE(image.Load(suite_ + "/" + name)) << name;
        EXPECT_EQ(image.GetInfoHeader().biWidth, reference.Width()) << name;
        EXPECT_EQ(image.GetInfoHeader().biHeight, reference.Height()) << name;
        EXPECT_EQ(Pixels(PictureOf(image)), Pixels(reference)) << name;
        Picture picture;
        ASSERT_EQ(sdfgen::LoadBmp(suite_ + "/" + name, picture), Status::kOk) << name;
        EXPECT_EQ(Pixels(picture), Pixels(reference)) << name;
    }
}

TEST_F(Corpus, EveryOtherFileIsRefusedForItsOwnReason) {
    for (const std::string& name : CorpusFiles(suite_)) {
        // Whatever is not listed as loadable must be refused, so a file added to the folders is
        // tested without a change here, expecting kUnsupportedBitCount unless the map names it.
        if (kLoadable.count(name)) continue;
        Picture picture;
        EXPECT_EQ(sdfgen::LoadBmp(suite_ + "/" + name, picture), ExpectedRefusal(name)) << name;
        // The class must refuse the file with the same status as the function above.
        BmpImage image;
        Status reason;
        EXPECT_FALSE(image.Load(suite_ + "/" + name, reason)) << name;
        EXPECT_EQ(reason, ExpectedRefusal(name)) << name;
    }
}

TEST_F(Corpus, TheToolConvertsWhatLoadsAndRefusesTheRest) {
    TempDir dir;
    const std::string destination = dir.Path("out.bmp");
    std::size_t loadable = 0;
    for (const std::string& name : CorpusFiles(suite_)) {
        const std::string path = suite_ + "/" + name;
        const RunResult run = RunProgram(SDFGEN_EXECUTABLE, {path, "4", destination, "32", "16"});
        // The tool first repeats its arguments on standard output, whether or not the load then
        // succeeds, so both branches start from this text.
        const std::string echo = "arg:\n\t" + path + " 4 " + destination + " 32 16\n";
        if (kLoadable.count(name)) {
            ++loadable;
            EXPECT_EQ(run.out, echo) << name;
            EXPECT_EQ(run.err, "") << name;
            EXPECT_EQ(run.status, 0) << name;
        } else {
            // On refusal the path and the message follow the echo on standard output, the status
            // line for the reason goes to standard error, and the exit status is 1.
            EXPECT_EQ(run.out, echo + path + "読み込み失敗しました。\n") << name;
            EXPECT_EQ(run.err, std::string(StatusLine(ExpectedRefusal(name))) + "\n") << name;
            EXPECT_EQ(run.status, 1) << name;
        }
    }
    // The loop sees only files that exist. Without this count, a loadable file missing from the
    // folders would go unnoticed.
    EXPECT_EQ(loadable, kLoadable.size());
}

}  // namespace
