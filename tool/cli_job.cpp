#include "cli_job.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cli_errors.h"
#include "cli_streams.h"
#include "sdfgen/binarize.h"
#include "sdfgen/bmp_image.h"
#include "sdfgen/coverage.h"
#include "sdfgen/distance_field.h"
#include "sdfgen/image_file.h"
#include "sdfgen/png_file.h"
#include "sdfgen/status.h"
#include "sdfgen/subpixel.h"

namespace {

// The format the picture is saved in: --format, else PNG for standard output, else by the name.
sdfgen::FileFormat DestinationFormat(const Arguments& args, const Options& options) {
    if (options.format >= 0) return static_cast<sdfgen::FileFormat>(options.format);
    return args.destination == kStandardStream ? sdfgen::FileFormat::kPng : sdfgen::FileFormatOf(args.destination);
}

Outcome CheckRequest(const Arguments& args, const Options& options) {
    if (args.width <= 0 || args.height <= 0) return {Failure::kBadSize, "", ""};
    if (!(args.coefficient > 0.0f)) return {Failure::kBadCoefficient, "", ""};
    if (args.coefficientBeyondFloat || !std::isfinite(args.coefficient)) return {Failure::kCoefficientOutOfRange, "", ""};
    if (SixteenBits(options) && DestinationFormat(args, options) != sdfgen::FileFormat::kPng) {
        return {Failure::kDepthNeedsPng, "", ""};
    }
    return {};
}

// The outcome of a load that returned `reason`.
Outcome Loaded(const Arguments& args, const Options& options, sdfgen::Status reason) {
    switch (reason) {
    case sdfgen::Status::kOk: return {};
    case sdfgen::Status::kOutOfMemory: return {Failure::kOutOfMemory, "", ""};
    case sdfgen::Status::kNoAlpha: return {Failure::kNoAlpha, args.source, ""};
    case sdfgen::Status::kOverPixelLimit:
        if (options.besideOthers > 0 && options.besideOthers < options.maxPixels) return {Failure::kLargeJob, "", ""};
        return {Failure::kLoadFailed, args.source,
                "元画像の画素数が上限の" + std::to_string(options.maxPixels) + "を超えています (--max-pixels Nで変えられます)。"};
    default: return {Failure::kLoadFailed, args.source, StatusLine(reason)};
    }
}

sdfgen::DecodeOptions Decoding(const Options& options) {
    sdfgen::DecodeOptions decoding;
    const int64_t limit = options.besideOthers > 0 ? std::min(options.besideOthers, options.maxPixels) : options.maxPixels;
    decoding.maxPixels = static_cast<uint64_t>(limit);
    return decoding;
}

// Standard input, held whole: at most 8 bytes a pixel of the pixel limit and a megabyte of
// headers and chunks, more than any BMP or PNG within the limit takes.
sdfgen::Status ReadSourceStream(const Options& options, std::vector<uint8_t>& bytes) {
    const uint64_t pixels = std::min<uint64_t>(static_cast<uint64_t>(options.maxPixels), uint64_t{1} << 40);
    return ReadStandardInput(bytes, pixels * 8 + (uint64_t{1} << 20));
}

// The source picture, from its file or from standard input.
sdfgen::Status ReadPicture(const Arguments& args, const Options& options, sdfgen::Picture& source) {
    if (args.source != kStandardStream) return sdfgen::LoadImageFile(args.source, source, Decoding(options));
    std::vector<uint8_t> bytes;
    const sdfgen::Status read = ReadSourceStream(options, bytes);
    return read != sdfgen::Status::kOk ? read : sdfgen::DecodeImage(bytes.data(), bytes.size(), source, Decoding(options));
}

// The source's coverage, from its file or from standard input, as levels where it reads as them.
sdfgen::Status ReadCoverage(const Arguments& args, const Options& options, sdfgen::CompactCoverage& coverage) {
    const auto from = static_cast<sdfgen::CoverageSource>(options.subpixel);
    if (args.source != kStandardStream) return sdfgen::LoadCoverageFile(args.source, from, coverage, Decoding(options));
    std::vector<uint8_t> bytes;
    const sdfgen::Status read = ReadSourceStream(options, bytes);
    return read != sdfgen::Status::kOk ? read
                                       : sdfgen::DecodeCoverage(bytes.data(), bytes.size(), from, coverage, Decoding(options));
}

// The path the field is saved at: standard output's for "-".
std::string SavePath(const Arguments& args) {
    return args.destination == kStandardStream ? "/dev/stdout" : args.destination;
}

// The sub-pixel mode's levels are smooth, the default mode's exact: their PNGs pack best apart.
sdfgen::PngLevels LevelsOf(const Options& options) {
    return options.subpixel >= 0 ? sdfgen::PngLevels::kSmooth : sdfgen::PngLevels::kExact;
}

// Saves the field in the destination's format.
sdfgen::Status SaveField(const Arguments& args, const Options& options, const sdfgen::GreyImage& field) {
    const std::string path = SavePath(args);
    const auto threads = static_cast<unsigned>(options.threads);
    return DestinationFormat(args, options) == sdfgen::FileFormat::kPng ? sdfgen::SavePng(path, field, threads, LevelsOf(options))
                                                                        : sdfgen::SaveBmp(path, field);
}

// The same for 16-bit levels, which only PNG holds (the request was checked for it).
sdfgen::Status SaveField(const Arguments& args, const Options& options, const sdfgen::GreyImage16& field) {
    return sdfgen::SavePng(SavePath(args), field, static_cast<unsigned>(options.threads), LevelsOf(options));
}

Outcome LoadSource(const Arguments& args, const Options& options, sdfgen::Picture& source) {
    const Outcome outcome = Loaded(args, options, ReadPicture(args, options, source));
    if (Failed(outcome)) return outcome;
    if (options.alpha >= 0) {
        if (source.BytesPerPixel() != 4) return {Failure::kNoAlpha, args.source, ""};
        sdfgen::BinarizeByAlpha(source, static_cast<int>(options.alpha));
    } else if (options.threshold >= 0) {
        sdfgen::BinarizeByLuminance(source, static_cast<int>(options.threshold));
    }
    return {};
}

// The threads, the cutoff, the cells, the padding and the fit the options ask for.
sdfgen::FieldOptions FieldOptionsOf(const Options& options) {
    return {static_cast<unsigned>(options.threads), options.cutoff, static_cast<int32_t>(options.padding),
            options.cellWidth, options.cellHeight,
            options.fit < 0 ? sdfgen::SubpixelFit::kFull : static_cast<sdfgen::SubpixelFit>(options.fit)};
}

// "WxH".
std::string SizeText(int64_t width, int64_t height) { return std::to_string(width) + "x" + std::to_string(height); }

// The padded size of the destination, or why not: cells that do not divide the source, a size
// the cells do not divide, a destination cell larger than its source cell, a padded size past
// 32 bits, or a spread without finite levels (that of a cell with its border, as the library
// makes it).
Outcome CheckAgainstSource(const Arguments& args, const Options& options, int32_t width, int32_t height,
                           int32_t& paddedWidth, int32_t& paddedHeight) {
    const int32_t cw = options.cellWidth ? options.cellWidth : width, ch = options.cellHeight ? options.cellHeight : height;
    if (width % cw != 0 || height % ch != 0) return {Failure::kCellsDoNotDivide, SizeText(cw, ch), SizeText(width, height)};
    const int32_t across = width / cw, down = height / ch;
    if (args.width % across != 0 || args.height % down != 0) {
        return {Failure::kSizeNotDivisible, SizeText(args.width, args.height),
                "横" + std::to_string(across) + " × 縦" + std::to_string(down)};
    }
    const int32_t dw = args.width / across, dh = args.height / down;
    if (!(cw >= dw && ch >= dh)) return {Failure::kTooLarge, "", ""};
    const sdfgen::FieldOptions field = FieldOptionsOf(options);
    if (sdfgen::FieldSize(width, height, args.width, args.height, field, paddedWidth, paddedHeight) != sdfgen::Status::kOk) {
        return {Failure::kPaddedTooLarge, "", ""};
    }
    const float spread = sdfgen::FieldSpread(width, height, args.coefficient, args.width, args.height, field);
    if (!sdfgen::SpreadGivesFiniteLevels(spread)) return {Failure::kCoefficientOutOfRange, "", ""};
    return {};
}

// Makes the field with make(image), which answers with a status, in a width × height destination
// image of the given type, then saves it.
template <typename Image, typename Make>
Outcome MakeAndSave(const Arguments& args, const Options& options, int32_t width, int32_t height, const Make& make) {
    Image destination(width, height);
    const sdfgen::Status made = make(destination);
    if (made == sdfgen::Status::kOutOfMemory) return {Failure::kOutOfMemory, "", ""};
    if (made != sdfgen::Status::kOk) return {Failure::kFieldFailed, "", StatusLine(made)};
    if (options.stop && options.stop->load()) return {Failure::kStopped, "", ""};
    const sdfgen::Status saved = SaveField(args, options, destination);
    if (saved == sdfgen::Status::kOutOfMemory) return {Failure::kOutOfMemory, "", ""};
    if (saved != sdfgen::Status::kOk) return {Failure::kSaveFailed, args.destination, StatusLine(saved)};
    return {};
}

// Makes the field at the depth the options ask for; make(image) serves both kinds of image.
template <typename Make>
Outcome MakeAndSaveAtDepth(const Arguments& args, const Options& options, int32_t width, int32_t height,
                           const Make& make) {
    return SixteenBits(options) ? MakeAndSave<sdfgen::GreyImage16>(args, options, width, height, make)
                                : MakeAndSave<sdfgen::GreyImage>(args, options, width, height, make);
}

// The default mode: pixel-centre distances between colours.
Outcome MakeExactField(const Arguments& args, const Options& options) {
    sdfgen::Picture source;
    Outcome outcome = LoadSource(args, options, source);
    if (Failed(outcome)) return outcome;
    int32_t width = 0, height = 0;
    outcome = CheckAgainstSource(args, options, source.Width(), source.Height(), width, height);
    if (Failed(outcome)) return outcome;
    const sdfgen::FieldOptions field = FieldOptionsOf(options);
    return MakeAndSaveAtDepth(args, options, width, height, [&](auto& destination) {
        return sdfgen::GenerateDistanceField(source.View(), args.coefficient, destination.View(), field);
    });
}

// The sub-pixel mode: distances to the outline the coverage of the source draws.
Outcome MakeSubpixelField(const Arguments& args, const Options& options) {
    sdfgen::CompactCoverage coverage;
    Outcome outcome = Loaded(args, options, ReadCoverage(args, options, coverage));
    if (Failed(outcome)) return outcome;
    int32_t width = 0, height = 0;
    outcome = CheckAgainstSource(args, options, coverage.Width(), coverage.Height(), width, height);
    if (Failed(outcome)) return outcome;
    const sdfgen::FieldOptions field = FieldOptionsOf(options);
    return MakeAndSaveAtDepth(args, options, width, height, [&](auto& destination) {
        return sdfgen::GenerateSubpixelField(sdfgen::ViewOf(coverage), args.coefficient, destination.View(), field);
    });
}

}  // namespace

Outcome RunJob(const Arguments& args, const Options& options) {
    const Outcome outcome = CheckRequest(args, options);
    if (Failed(outcome)) return outcome;
    return options.subpixel >= 0 ? MakeSubpixelField(args, options) : MakeExactField(args, options);
}
