// sdfgen_io_bench [--sweep]: whole runs of the tool on a 4096 x 4096 glyph, PNG to PNG and BMP to
// BMP, against OpenCV's imread + imwrite of the same files and a durable copy of the source by
// dd conv=fsync, in dd's own 512-byte blocks and in 1 MiB ones; then our decoders and encoders
// alone, checking that OpenCV reads our 8- and 16-bit PNGs as written. --sweep also times the PNG
// encoder's deflate level and strategy on the glyph's distance field, on one thread and on all.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <zlib.h>

#include "glyph.h"
#include "formats/png/png_encode.h"
#include "sdfgen/image_file.h"

namespace {

constexpr int32_t kSide = 4096;
constexpr int kRuns = 5;

// Median wall time in milliseconds of `runs` calls.
double MedianMs(const std::function<void()>& work, int runs = kRuns) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs a program with its output thrown away; exits the benchmark if it fails.
void Run(const std::vector<std::string>& args) {
    // The child must not inherit unwritten lines of the table.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "r", stdin);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "io_bench: %s failed\n", args[0].c_str());
        std::exit(1);
    }
}

std::string Size(const std::string& path) {
    const double bytes = static_cast<double>(std::filesystem::file_size(path));
    char text[32];
    if (bytes >= 1 << 20) {
        std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1 << 20));
    } else {
        std::snprintf(text, sizeof text, "%.0f KiB", bytes / 1024);
    }
    return text;
}

void WholeRuns(const std::string& dir) {
    std::printf("| case | ours, whole run | our output | OpenCV imread + imwrite | OpenCV output | ours / OpenCV "
                "| dd conv=fsync copy | ours / dd | dd bs=1M conv=fsync copy | ours / dd bs=1M |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const char* ext : {"png", "bmp"}) {
        const std::string source = dir + "/glyph." + ext, ours = dir + "/ours." + ext, theirs = dir + "/opencv." + ext;
        const double tool = MedianMs([&] { Run({SDFGEN_EXECUTABLE, "--no-pause", source, "16", ours, "4096", "4096"}); });
        const double opencv = MedianMs([&] {
            const cv::Mat picture = cv::imread(source, cv::IMREAD_UNCHANGED);
            if (picture.empty() || !cv::imwrite(theirs, picture)) std::exit(1);
        });
        // The durable copy as the issue words it (dd's 512-byte blocks), then in blocks of 1 MiB.
        const std::string copy = "of=" + dir + "/copy";
        const double dd = MedianMs([&] { Run({"dd", "if=" + source, copy, "conv=fsync", "status=none"}); });
        const double ddLarge = MedianMs([&] { Run({"dd", "if=" + source, copy, "bs=1M", "conv=fsync", "status=none"}); });
        std::printf("| %s to %s, %d x %d | %.0f ms | %s | %.0f ms | %s | %.2f | %.0f ms | %.2f | %.0f ms | %.2f |\n", ext, ext,
                    kSide, kSide, tool, Size(ours).c_str(), opencv, Size(theirs).c_str(), tool / opencv, dd, tool / dd,
                    ddLarge, tool / ddLarge);
    }
}

// Exits unless OpenCV reads our PNGs of the field, 8-bit and 16-bit, as the samples we wrote.
void CheckOpenCvReads(const std::string& dir, const sdfgen::GreyImage& grey) {
    sdfgen::GreyImage16 deep(grey.Width(), grey.Height());
    for (int32_t y = 0; y < grey.Height(); ++y) {
        for (int32_t x = 0; x < grey.Width(); ++x) deep.Row(y)[x] = static_cast<uint16_t>(grey.Row(y)[x] * 257 ^ (x + 3 * y));
    }
    const std::string narrow = dir + "/check8.png", wide = dir + "/check16.png";
    if (sdfgen::SaveImageFile(narrow, grey) != sdfgen::Status::kOk ||
        sdfgen::SaveImageFile(wide, deep) != sdfgen::Status::kOk) {
        std::exit(1);
    }
    const cv::Mat eight = cv::imread(narrow, cv::IMREAD_UNCHANGED), sixteen = cv::imread(wide, cv::IMREAD_UNCHANGED);
    const cv::Mat expected8(grey.Height(), grey.Width(), CV_8UC1, const_cast<uint8_t*>(grey.Samples().data()));
    const cv::Mat expected16(deep.Height(), deep.Width(), CV_16UC1, const_cast<uint16_t*>(deep.Samples().data()));
    if (eight.type() != CV_8UC1 || sixteen.type() != CV_16UC1 || cv::norm(eight, expected8, cv::NORM_INF) != 0 ||
        cv::norm(sixteen, expected16, cv::NORM_INF) != 0) {
        std::fprintf(stderr, "io_bench: OpenCV reads our PNG otherwise than written\n");
        std::exit(1);
    }
}

// Our load of the source and save of a grey picture of its size, without the transform.
void Codecs(const std::string& dir) {
    std::printf("\n| case | our load | our save of the field (with fsync) | its size | OpenCV imread | OpenCV imwrite of the field (no fsync) | its size |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const char* ext : {"png", "bmp"}) {
        const std::string source = dir + "/glyph." + ext, field = dir + "/ours." + ext, out = dir + "/save." + ext;
        sdfgen::Picture picture;
        const double load = MedianMs([&] {
            if (sdfgen::LoadImageFile(source, picture) != sdfgen::Status::kOk) std::exit(1);
        });
        sdfgen::Picture fieldPicture;
        if (sdfgen::LoadImageFile(field, fieldPicture) != sdfgen::Status::kOk) std::exit(1);
        sdfgen::GreyImage grey(fieldPicture.Width(), fieldPicture.Height());
        for (int32_t y = 0; y < grey.Height(); ++y) {
            for (int32_t x = 0; x < grey.Width(); ++x) grey.Row(y)[x] = fieldPicture.Row(y)[3 * static_cast<std::size_t>(x)];
        }
        const double save = MedianMs([&] {
            if (sdfgen::SaveImageFile(out, grey) != sdfgen::Status::kOk) std::exit(1);
        });
        cv::Mat mat;
        const double read = MedianMs([&] { mat = cv::imread(source, cv::IMREAD_UNCHANGED); });
        const cv::Mat greyMat(grey.Height(), grey.Width(), CV_8UC1, const_cast<uint8_t*>(grey.Samples().data()));
        // A grey Mat would become an 8-bit BMP with a palette; ours is 24-bit, so OpenCV's BMP is too.
        const bool bmp = std::string(ext) == "bmp";
        const double write = MedianMs([&] {
            cv::Mat colour;
            if (bmp) cv::cvtColor(greyMat, colour, cv::COLOR_GRAY2BGR);
            cv::imwrite(dir + "/opencv-save." + ext, bmp ? colour : greyMat);
        });
        std::printf("| %s, %d x %d | %.1f ms | %.1f ms | %s | %.1f ms | %.1f ms | %s |\n", ext, kSide, kSide, load, save,
                    Size(out).c_str(), read, write, Size(dir + "/opencv-save." + ext).c_str());
        if (!bmp) CheckOpenCvReads(dir, grey);
    }
}

// Time and size of every encoder setting on the distance field.
void Sweep(const std::string& dir) {
    sdfgen::Picture field;
    if (sdfgen::LoadImageFile(dir + "/ours.png", field) != sdfgen::Status::kOk) std::exit(1);
    sdfgen::GreyImage grey(field.Width(), field.Height());
    for (int32_t y = 0; y < grey.Height(); ++y) {
        for (int32_t x = 0; x < grey.Width(); ++x) grey.Row(y)[x] = field.Row(y)[3 * static_cast<std::size_t>(x)];
    }
    struct Named {
        const char* name;
        int value;
    };
    const Named strategies[] = {{"default", Z_DEFAULT_STRATEGY}, {"filtered", Z_FILTERED}, {"rle", Z_RLE}};
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("\n| level | strategy | encode, 1 thread | encode, %u threads | size |\n|---|---|---|---|---|\n", cores);
    for (int level : {1, 2, 3, 4, 5, 6, 9}) {
        for (const Named& strategy : strategies) {
            std::size_t size = 0;
            auto encode = [&](unsigned threads) {
                return MedianMs([&] {
                    size = sdfgen::EncodeGreyPng(grey.Samples().data(), static_cast<uint32_t>(grey.Width()),
                                                 static_cast<uint32_t>(grey.Height()), 8, {level, strategy.value, sdfgen::PngFilter::kNone}, threads)
                               .size();
                }, 3);
            };
            const double one = encode(1), all = encode(0);
            std::printf("| %d | %s | %.1f ms | %.1f ms | %.1f KiB |\n", level, strategy.name, one, all, size / 1024.0);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = std::filesystem::temp_directory_path() / ("sdfgen-io-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const sdfgen::GreyImage glyph = MakeGreyGlyph(kSide, kSide);
    if (sdfgen::SaveImageFile(dir + "/glyph.png", glyph) != sdfgen::Status::kOk ||
        sdfgen::SaveImageFile(dir + "/glyph.bmp", glyph) != sdfgen::Status::kOk) {
        return 1;
    }
    std::printf("Sources: glyph.png %s, glyph.bmp %s; medians of %d runs.\n\n", Size(dir + "/glyph.png").c_str(),
                Size(dir + "/glyph.bmp").c_str(), kRuns);
    WholeRuns(dir);
    Codecs(dir);
    if (argc > 1 && std::string(argv[1]) == "--sweep") Sweep(dir);
    std::filesystem::remove_all(dir);
    return 0;
}
