// Sources the tool must refuse quickly and cheaply: too many pixels, files that are not regular,
// and runs that run out of memory.

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"
#include "tool_run.h"

namespace {

// A grey 8-bit PNG whose header claims width x height, with `padding` bytes of image data: as
// large as deflate would make the zero rows of such a picture, so only the pixel count gives
// it away.
std::vector<uint8_t> ClaimingPng(uint32_t width, uint32_t height, std::size_t padding) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBigEndian(ihdr, width);
    PutBigEndian(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    PutPngChunk(png, "IHDR", ihdr);
    std::vector<uint8_t> idat(padding, 0);
    idat[0] = 0x78;
    idat[1] = 0x01;
    PutPngChunk(png, "IDAT", idat);
    PutPngChunk(png, "IEND", {});
    return png;
}

// A 24-bit BMP of width x height whose pixel array is a hole in a sparse file: all black, and
// no disk space taken.
void WriteSparseBmp(const std::string& path, int32_t width, int32_t height) {
    CraftedBmp fields;
    fields.biWidth = width;
    fields.biHeight = height;
    fields.defaultPixels = false;
    WriteFile(path, CraftBmp(fields));
    const off_t stride = (static_cast<off_t>(width) * 3 + 3) & ~off_t{3};
    ASSERT_EQ(truncate(path.c_str(), 54 + stride * height), 0);
}

std::string Echo(const std::string& source, const std::string& destination, const std::string& w,
                 const std::string& h) {
    return "arg:\n\t" + source + " 2 " + destination + " " + w + " " + h + "\n";
}

class SourceLimits : public ::testing::Test {
protected:
    void SetUp() override {
        BmpImage small;
        MakeImage(small, 12, 8, 24, [](int32_t x, int32_t) { return x < 6 ? 0xFFFFFF : 0; });
        ASSERT_TRUE(small.Save(small_));
        WriteFile(dst_, earlier_);
    }

    // A refusal: the load-failure line after the echo, one reason line on standard error, status
    // 1 and the destination as it was.
    void ExpectRefused(const Ended& run, const std::string& source, const std::string& w, const std::string& h) {
        EXPECT_EQ(run.out, Echo(source, dst_, w, h) + source + "読み込み失敗しました。\n");
        EXPECT_EQ(run.status, 1);
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(ReadFile(dst_), earlier_);
    }

    TempDir dir_;
    std::string small_ = dir_.Path("small.bmp");
    std::string dst_ = dir_.Path("dst.bmp");
    const std::vector<uint8_t> earlier_ = std::vector<uint8_t>(200, 0x5A);
};

TEST_F(SourceLimits, ADecompressionBombIsRefusedFromItsHeaderInAFewMegabytes) {
    // 23170 x 23170 grey pixels: just below 2^31 bytes as RGBA, and 522 KB is what deflate
    // makes of its zero rows.
    const std::string bomb = dir_.Path("bomb.png");
    WriteFile(bomb, ClaimingPng(23170, 23170, 522 * 1024));
    Setting setting;
    if (!UnderAddressSanitizer()) setting.addressSpace = 64ll << 20;
    const Ended run = RunTool({"--no-pause", bomb, "2", dst_, "64", "64"}, setting);
    ExpectRefused(run, bomb, "64", "64");
    EXPECT_NE(run.err.find("268435456"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--max-pixels"), std::string::npos) << run.err;

    // A BMP claiming as much, its pixel array present as a hole in a sparse file.
    const std::string huge = dir_.Path("huge.bmp");
    WriteSparseBmp(huge, 20000, 20000);
    const Ended bmp = RunTool({"--no-pause", huge, "2", dst_, "64", "64"}, setting);
    ExpectRefused(bmp, huge, "64", "64");
    EXPECT_NE(bmp.err.find("268435456"), std::string::npos) << bmp.err;
}

TEST_F(SourceLimits, MaxPixelsRaisesOrLowersTheLimit) {
    // 12 x 8 is 96 pixels.
    const Ended under = RunTool({"--no-pause", "--max-pixels", "95", small_, "2", dst_, "12", "8"});
    ExpectRefused(under, small_, "12", "8");
    EXPECT_NE(under.err.find("95"), std::string::npos) << under.err;
    EXPECT_EQ(RunTool({"--no-pause", "--max-pixels=96", small_, "2", dst_, "12", "8"}).status, 0);

    const Ended zero = RunTool({"--no-pause", "--max-pixels", "0", small_, "2", dst_, "12", "8"});
    EXPECT_EQ(zero.status, 1);
    EXPECT_EQ(zero.out.rfind("--max-pixelsの値0は", 0), 0u) << zero.out;
}

TEST_F(SourceLimits, SourcesThatAreNotRegularFilesAreRefusedAtOnce) {
    const std::string fifo = dir_.Path("fifo.png"), zero = dir_.Path("zero.png"), folder = dir_.Path("folder.bmp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (const std::string& source : {fifo, zero, folder}) {
        SCOPED_TRACE(source);
        ExpectRefused(RunTool({"--no-pause", source, "2", dst_, "12", "8"}), source, "12", "8");
    }
}

TEST_F(SourceLimits, RunningOutOfMemoryIsOneLineAndStatusOne) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
    if (UnderEmulator()) GTEST_SKIP() << "qemu-user ignores the address-space limit the test sets for the tool";
    // 8000 x 8000 at 24 bits is 192 MB of pixels: more than fits twice under 250 MB.
    const std::string large = dir_.Path("large.bmp");
    WriteSparseBmp(large, 8000, 8000);
    Setting setting;
    setting.addressSpace = 250ll << 20;
    const Ended run = RunTool({"--no-pause", large, "2", dst_, "8000", "8000"}, setting);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, Echo(large, dst_, "8000", "8000") + "メモリが足りません。\n");
    EXPECT_EQ(ReadFile(dst_), earlier_);
}

}  // namespace
