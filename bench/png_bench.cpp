// sdfgen_png_bench [--summary]: the PNG encoder's row filter, zlib strategy and level on the
// distance fields the tool writes: both modes, 8 and 16 bits, of the anti-aliased glyph at 4096²
// and 1024² (coefficient 16) and reduced from 1024² to 128², 64² and 32² (coefficient 4). Every
// candidate's size and time on all cores, against the settings before this benchmark (level 6, no
// filter) and OpenCV's cv::imencode(".png") at its defaults; then the encoder's defaults against
// both, timed in alternation. Every candidate's file is checked to read back through OpenCV.
// --summary prints the last table alone.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <zlib.h>

#include "formats/png/png_encode.h"
#include "glyph.h"
#include "sdfgen/coverage.h"
#include "sdfgen/distance_field.h"
#include "sdfgen/subpixel.h"

namespace {

using sdfgen::PngEncoderSettings;
using sdfgen::PngFilter;

// One field's samples, 8-bit or 16-bit host order, packed rows.
struct Field {
    std::string name;
    int depth;
    int32_t side;
    std::vector<uint8_t> narrow;
    std::vector<uint16_t> wide;
    sdfgen::PngLevels levels;

    const void* Data() const { return depth == 8 ? static_cast<const void*>(narrow.data()) : wide.data(); }
    cv::Mat Mat() const {
        return depth == 8 ? cv::Mat(side, side, CV_8UC1, const_cast<uint8_t*>(narrow.data()))
                          : cv::Mat(side, side, CV_16UC1, const_cast<uint16_t*>(wide.data()));
    }
    // More runs for smaller fields, whose times are short and noisier.
    int Runs() const { return side >= 4096 ? 3 : side >= 1024 ? 5 : 101; }
};

constexpr sdfgen::PngLevels kExact = sdfgen::PngLevels::kExact, kSmooth = sdfgen::PngLevels::kSmooth;

// Both modes' fields of the anti-aliased glyph drawn at `source`² and reduced to `side`².
void AddFields(int32_t source, int32_t side, float coefficient, std::vector<Field>& fields) {
    const sdfgen::GreyImage glyph = MakeAntialiasedGlyph(source, source);
    sdfgen::Picture picture(source, source, 3);
    for (int32_t y = 0; y < source; ++y) {
        for (int32_t x = 0; x < source; ++x) std::fill_n(picture.Row(y) + 3 * static_cast<std::size_t>(x), 3, glyph.Row(y)[x]);
    }
    sdfgen::CoverageImage coverage;
    if (sdfgen::CoverageOf(picture.View(), sdfgen::CoverageSource::kLuma, coverage) != sdfgen::Status::kOk) std::exit(1);
    const std::string size = std::to_string(side) + "²";
    sdfgen::GreyImage eight(side, side);
    sdfgen::GreyImage16 sixteen(side, side);
    bool ok = sdfgen::GenerateDistanceField(picture.View(), coefficient, eight) == sdfgen::Status::kOk &&
              sdfgen::GenerateDistanceField(picture.View(), coefficient, sixteen.View(), sdfgen::FieldOptions{}) ==
                  sdfgen::Status::kOk;
    fields.push_back({"default " + size, 8, side, {eight.Samples().begin(), eight.Samples().end()}, {}, kExact});
    fields.push_back({"default " + size, 16, side, {}, {sixteen.Samples().begin(), sixteen.Samples().end()}, kExact});
    ok = ok && sdfgen::GenerateSubpixelField(sdfgen::ViewOf(coverage), coefficient, eight) == sdfgen::Status::kOk &&
         sdfgen::GenerateSubpixelField(sdfgen::ViewOf(coverage), coefficient, sixteen) == sdfgen::Status::kOk;
    fields.push_back({"sub-pixel " + size, 8, side, {eight.Samples().begin(), eight.Samples().end()}, {}, kSmooth});
    fields.push_back({"sub-pixel " + size, 16, side, {}, {sixteen.Samples().begin(), sixteen.Samples().end()}, kSmooth});
    if (!ok) std::exit(1);
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::size_t Encode(const Field& field, const PngEncoderSettings& settings, unsigned threads) {
    const std::size_t size = sdfgen::EncodeGreyPng(field.Data(), static_cast<uint32_t>(field.side),
                                                   static_cast<uint32_t>(field.side), field.depth, settings, threads)
                                 .size();
    if (size == 0) std::exit(1);
    return size;
}

// Exits unless OpenCV reads the field's PNG in these settings back as the field.
void CheckReadsBack(const Field& field, const PngEncoderSettings& settings) {
    const std::vector<uint8_t> png = sdfgen::EncodeGreyPng(field.Data(), static_cast<uint32_t>(field.side),
                                                           static_cast<uint32_t>(field.side), field.depth, settings, 0);
    const cv::Mat read = cv::imdecode(png, cv::IMREAD_UNCHANGED);
    if (read.type() != field.Mat().type() || cv::norm(read, field.Mat(), cv::NORM_INF) != 0) {
        std::fprintf(stderr, "png_bench: OpenCV reads %s otherwise than written\n", field.name.c_str());
        std::exit(1);
    }
}

std::size_t EncodeOpenCv(const Field& field) {
    std::vector<uint8_t> bytes;
    if (!cv::imencode(".png", field.Mat(), bytes)) std::exit(1);
    return bytes.size();
}

// Median seconds of `runs` calls of each of `works`, called in turn so that the machine's load
// falls on all alike.
std::vector<double> Alternated(const std::vector<std::function<void()>>& works, int runs) {
    std::vector<std::vector<double>> times(works.size());
    for (int r = 0; r < runs; ++r) {
        for (std::size_t k = 0; k < works.size(); ++k) times[k].push_back(Seconds(works[k]));
    }
    std::vector<double> medians;
    for (const std::vector<double>& t : times) medians.push_back(Median(t));
    return medians;
}

constexpr PngEncoderSettings kBefore{6, Z_DEFAULT_STRATEGY, PngFilter::kNone};

const char* FilterName(PngFilter filter) {
    static const char* const kNames[] = {"None", "Sub", "Up", "Average", "Paeth", "adaptive"};
    return kNames[static_cast<int>(filter)];
}

std::string Kib(std::size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, bytes >= 10240 ? "%.0f" : "%.1f", static_cast<double>(bytes) / 1024.0);
    return text;
}

// Every filter, strategy and level on one field: a row per filter and strategy, a column per
// level, each cell the size over the size before and the time over the time before.
void Sweep(const Field& field) {
    const int runs = field.Runs();
    std::size_t beforeSize = 0, cvSize = 0;
    const std::vector<double> reference =
        Alternated({[&] { beforeSize = Encode(field, kBefore, 0); }, [&] { cvSize = EncodeOpenCv(field); }}, runs);
    std::printf("\n%s, %d-bit: before %s KiB in %.2f ms, OpenCV %s KiB in %.2f ms (%.2f× the size, %.2f× the time "
                "before); cells: size × and time × before, medians of %d runs\n\n",
                field.name.c_str(), field.depth, Kib(beforeSize).c_str(), reference[0] * 1e3, Kib(cvSize).c_str(),
                reference[1] * 1e3, static_cast<double>(cvSize) / beforeSize, reference[1] / reference[0], runs);
    std::printf("| filter | strategy | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    struct Named {
        const char* name;
        int value;
    };
    const Named strategies[] = {{"default", Z_DEFAULT_STRATEGY}, {"filtered", Z_FILTERED}, {"rle", Z_RLE},
                                {"own rle", sdfgen::kRunLengthStrategy}};
    for (int f = 0; f <= static_cast<int>(PngFilter::kAdaptive); ++f) {
        for (const Named& strategy : strategies) {
            std::printf("| %s | %s |", FilterName(static_cast<PngFilter>(f)), strategy.name);
            for (int level = 1; level <= 9; ++level) {
                const PngEncoderSettings settings{level, strategy.value, static_cast<PngFilter>(f)};
                CheckReadsBack(field, settings);
                std::size_t size = 0;
                const double time = Alternated({[&] { size = Encode(field, settings, 0); }}, runs)[0];
                std::printf(" %.2f, %.2f |", static_cast<double>(size) / beforeSize, time / reference[0]);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
}

// The encoder's defaults against the settings before and OpenCV, on all cores and on one.
void Summary(const std::vector<Field>& fields, unsigned cores) {
    std::printf("\nThe encoder's defaults (now) against the settings before (level 6, no filter) and OpenCV's "
                "imencode defaults; medians of 9 runs at 4096², 15 at 1024², 303 below, the three alternated\n\n");
    std::printf("| field | depth | now | KiB | before, KiB | OpenCV, KiB | size / before | size / OpenCV | time, %u "
                "threads | time / before | time / OpenCV | time, 1 thread | time / before, 1 thread |\n",
                cores);
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Field& field : fields) {
        const PngEncoderSettings now = sdfgen::DefaultPngEncoderSettings(field.levels, static_cast<uint32_t>(field.side),
                                                                           static_cast<uint32_t>(field.side), field.depth);
        std::size_t nowSize = 0, beforeSize = 0, cvSize = 0;
        const std::vector<double> all = Alternated({[&] { nowSize = Encode(field, now, 0); },
                                                    [&] { beforeSize = Encode(field, kBefore, 0); },
                                                    [&] { cvSize = EncodeOpenCv(field); }},
                                                   3 * field.Runs());
        const std::vector<double> one = Alternated(
            {[&] { Encode(field, now, 1); }, [&] { Encode(field, kBefore, 1); }}, 3 * field.Runs());
        const char* strategy = now.strategy == sdfgen::kRunLengthStrategy ? "own rle"
                               : now.strategy == Z_RLE                    ? "rle"
                               : now.strategy == Z_FILTERED               ? "filtered"
                                                                          : "default";
        std::printf("| %s | %d | %s, %s, %d | %s | %s | %s | %.2f | %.2f | %.2f ms | %.2f | %.2f | %.2f ms | %.2f |\n",
                    field.name.c_str(), field.depth, FilterName(now.filter), strategy, now.level, Kib(nowSize).c_str(),
                    Kib(beforeSize).c_str(), Kib(cvSize).c_str(), static_cast<double>(nowSize) / beforeSize,
                    static_cast<double>(nowSize) / cvSize, all[0] * 1e3, all[0] / all[1], all[0] / all[2],
                    one[0] * 1e3, one[0] / one[1]);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool summaryOnly = argc > 1 && std::string(argv[1]) == "--summary";
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<Field> fields;
    AddFields(4096, 4096, 16.0f, fields);
    AddFields(1024, 1024, 16.0f, fields);
    for (const int32_t side : {128, 64, 32}) AddFields(1024, side, 4.0f, fields);
    std::printf("PNG encoder settings on %u cores, one run of this benchmark.\n", cores);
    if (!summaryOnly) {
        for (const Field& field : fields) Sweep(field);
    }
    Summary(fields, cores);
    return 0;
}
