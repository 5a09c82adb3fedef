// sdfgen [OPTIONS] SOURCE COEFFICIENT DEST WIDTH HEIGHT: writes the signed distance field of a bitmap.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include <signal.h>

#include "cli_errors.h"
#include "cli_options.h"
#include "cli_pause.h"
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

// The console lines and exit status of every outcome.
int Finish(const Outcome& outcome, const Options& options) {
    switch (outcome.failure) {
    case Failure::kNone: break;
    case Failure::kHelp: PrintHelp(); return 0;
    case Failure::kVersion: std::cout << "sdfgen " << SDFGEN_VERSION << std::endl; return 0;
    case Failure::kUsage: PrintUsage(); break;
    case Failure::kUnknownOption:
        std::cout << outcome.subject << "は不明なオプションです。" << std::endl;
        PrintUsage();
        break;
    case Failure::kMissingValue:
        std::cout << outcome.subject << "には値を指定してください。" << std::endl;
        PrintUsage();
        break;
    case Failure::kBadOptionValue:
        std::cout << outcome.subject << "の値" << outcome.detail << "は" << ExpectedValues(*outcome.option) << std::endl;
        PrintUsage();
        break;
    case Failure::kBadCutoff:
        std::cout << outcome.subject << "の値" << outcome.detail << "は0より大きく1より小さい数ではありません。" << std::endl;
        PrintUsage();
        break;
    case Failure::kConflictingOptions:
        std::cout << "--thresholdと--alphaは同時に指定できません。" << std::endl;
        PrintUsage();
        break;
    case Failure::kSubpixelWithBinarizing:
        std::cout << "--subpixelは--thresholdや--alphaと同時に指定できません (サブピクセルでは中間の階調をそのまま読みます)。"
                  << std::endl;
        PrintUsage();
        break;
    case Failure::kNotANumber:
        std::cout << outcome.subject << "は数値に変換できません。" << std::endl;
        PrintUsage();
        break;
    case Failure::kBadSize: std::cout << "ディスタンスサイズには1以上の値を指定してください。" << std::endl; break;
    case Failure::kBadCoefficient: std::cout << "距離係数には正の数を指定してください。" << std::endl; break;
    case Failure::kCoefficientOutOfRange:
        std::cout << "距離係数が範囲外です (大きすぎるか小さすぎて、レベルが有限の値になりません)。" << std::endl;
        break;
    case Failure::kDepthNeedsPng:
        std::cout << "--depth 16はPNGの出力先 (.png) にだけ指定できます (BMPは8ビットです)。" << std::endl;
        break;
    case Failure::kLoadFailed:
        std::cout << outcome.subject << "読み込み失敗しました。" << std::endl;
        std::cerr << outcome.detail << std::endl;
        break;
    case Failure::kNoAlpha: std::cout << outcome.subject << "にはアルファチャンネルがありません。" << std::endl; break;
    case Failure::kTooLarge: std::cout << "DistanceFieldの方を大きくすることはできません。" << std::endl; break;
    case Failure::kSaveFailed:
        std::cout << outcome.subject << "書き込み失敗しました。" << std::endl;
        std::cerr << outcome.detail << std::endl;
        break;
    case Failure::kOutOfMemory: std::cout << "メモリが足りません。" << std::endl; break;
    case Failure::kFieldFailed:
        std::cout << "ディスタンスフィールドを作れませんでした。" << std::endl;
        std::cerr << outcome.detail << std::endl;
        break;
    }
    if (options.pause) Pause();
    return outcome.failure == Failure::kNone ? 0 : 1;
}

void EchoArguments(const Arguments& args) {
    std::cout << "arg:" << std::endl;
    std::cout << "\t" << args.source << " ";
    // No float holds such a coefficient: it is echoed as given.
    if (args.coefficientBeyondFloat) {
        std::cout << args.coefficientText;
    } else {
        std::cout << args.coefficient;
    }
    std::cout << " " << args.destination << " " << args.width
              << " " << args.height << std::endl;
}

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
        return {Failure::kLoadFailed, args.source,
                "元画像の画素数が上限の" + std::to_string(options.maxPixels) + "を超えています (--max-pixels Nで変えられます)。"};
    default: return {Failure::kLoadFailed, args.source, StatusLine(reason)};
    }
}

sdfgen::DecodeOptions Decoding(const Options& options) {
    sdfgen::DecodeOptions decoding;
    decoding.maxPixels = static_cast<uint64_t>(options.maxPixels);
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

// The source's coverage, from its file or from standard input.
sdfgen::Status ReadCoverage(const Arguments& args, const Options& options, sdfgen::CoverageImage& coverage) {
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

// Saves the field in the destination's format.
sdfgen::Status SaveField(const Arguments& args, const Options& options, const sdfgen::GreyImage& field) {
    const std::string path = SavePath(args);
    const auto threads = static_cast<unsigned>(options.threads);
    return DestinationFormat(args, options) == sdfgen::FileFormat::kPng ? sdfgen::SavePng(path, field, threads)
                                                                        : sdfgen::SaveBmp(path, field);
}

// The same for 16-bit levels, which only PNG holds (the request was checked for it).
sdfgen::Status SaveField(const Arguments& args, const Options& options, const sdfgen::GreyImage16& field) {
    return sdfgen::SavePng(SavePath(args), field, static_cast<unsigned>(options.threads));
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

// Refuses a destination larger than the source, or a spread without finite levels.
Outcome CheckAgainstSource(const Arguments& args, int32_t width, int32_t height) {
    if (!(width >= args.width && height >= args.height)) return {Failure::kTooLarge, "", ""};
    const float spread = sdfgen::ComputeSpread(width, height, args.coefficient, args.width, args.height);
    if (!sdfgen::SpreadGivesFiniteLevels(spread)) return {Failure::kCoefficientOutOfRange, "", ""};
    return {};
}

// Makes the field with make(image), which answers with a status, in a destination image of the
// given type, then saves it.
template <typename Image, typename Make>
Outcome MakeAndSave(const Arguments& args, const Options& options, const Make& make) {
    Image destination(args.width, args.height);
    const sdfgen::Status made = make(destination);
    if (made == sdfgen::Status::kOutOfMemory) return {Failure::kOutOfMemory, "", ""};
    if (made != sdfgen::Status::kOk) return {Failure::kFieldFailed, "", StatusLine(made)};
    const sdfgen::Status saved = SaveField(args, options, destination);
    if (saved == sdfgen::Status::kOutOfMemory) return {Failure::kOutOfMemory, "", ""};
    if (saved != sdfgen::Status::kOk) return {Failure::kSaveFailed, args.destination, StatusLine(saved)};
    return {};
}

// Makes the field at the depth the options ask for; make(image) serves both kinds of image.
template <typename Make>
Outcome MakeAndSaveAtDepth(const Arguments& args, const Options& options, const Make& make) {
    return SixteenBits(options) ? MakeAndSave<sdfgen::GreyImage16>(args, options, make)
                                : MakeAndSave<sdfgen::GreyImage>(args, options, make);
}

// The threads and the cutoff the options ask for.
sdfgen::FieldOptions FieldOptionsOf(const Options& options) {
    return {static_cast<unsigned>(options.threads), options.cutoff};
}

// The default mode: pixel-centre distances between colours.
Outcome MakeExactField(const Arguments& args, const Options& options) {
    sdfgen::Picture source;
    Outcome outcome = LoadSource(args, options, source);
    if (Failed(outcome)) return outcome;
    outcome = CheckAgainstSource(args, source.Width(), source.Height());
    if (Failed(outcome)) return outcome;
    const sdfgen::FieldOptions field = FieldOptionsOf(options);
    return MakeAndSaveAtDepth(args, options, [&](auto& destination) {
        return sdfgen::GenerateDistanceField(source.View(), args.coefficient, destination.View(), field);
    });
}

// The sub-pixel mode: distances to the outline the coverage of the source draws.
Outcome MakeSubpixelField(const Arguments& args, const Options& options) {
    sdfgen::CoverageImage coverage;
    Outcome outcome = Loaded(args, options, ReadCoverage(args, options, coverage));
    if (Failed(outcome)) return outcome;
    outcome = CheckAgainstSource(args, coverage.Width(), coverage.Height());
    if (Failed(outcome)) return outcome;
    const sdfgen::FieldOptions field = FieldOptionsOf(options);
    return MakeAndSaveAtDepth(args, options, [&](auto& destination) {
        return sdfgen::GenerateSubpixelField(sdfgen::ViewOf(coverage), args.coefficient, destination.View(), field);
    });
}

Outcome Run(int argc, char** argv, Options& options) {
    Arguments args;
    Outcome outcome = ParseCommandLine(argc, argv, options, args);
    if (Failed(outcome)) return outcome;
    if (CarriesStandardOutput(args.destination)) {
        // Standard output carries the picture: every line goes to standard error, and no pause
        // waits where nobody reads its prompt.
        std::cout.rdbuf(std::cerr.rdbuf());
        options.pause = false;
    }
    EchoArguments(args);
    outcome = CheckRequest(args, options);
    if (Failed(outcome)) return outcome;
    return options.subpixel >= 0 ? MakeSubpixelField(args, options) : MakeExactField(args, options);
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away (sdfgen ... | head) must not end the run: lines that cannot be
    // written are dropped, and the exit status still tells the outcome.
    signal(SIGPIPE, SIG_IGN);
    Options options;
    Outcome outcome;
    try {
        outcome = Run(argc, argv, options);
    } catch (const std::bad_alloc&) {
        outcome = {Failure::kOutOfMemory, "", ""};
    }
    return Finish(outcome, options);
}
