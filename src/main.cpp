// sdfgen [OPTIONS] SOURCE COEFFICIENT DEST WIDTH HEIGHT: writes the signed distance field of a bitmap.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include <new>
#include <boost/lexical_cast.hpp>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "sdfgen/binarize.h"
#include "sdfgen/distance_field.h"
#include "sdfgen/error.h"
#include "sdfgen/image_file.h"

namespace {

using namespace sdfgen;

// Every way a run can end; Finish maps each to its console lines and exit status.
enum class Failure {
    kNone,
    kHelp,
    kVersion,
    kUsage,
    kUnknownOption,
    kMissingValue,
    kBadOptionValue,
    kConflictingOptions,
    kNotANumber,
    kBadSize,
    kBadCoefficient,
    kCoefficientOutOfRange,
    kLoadFailed,
    kNoAlpha,
    kTooLarge,
    kSaveFailed,
    kOutOfMemory,
};

struct ValueOption;

struct Outcome {
    Failure failure = Failure::kNone;
    std::string subject;                  // the argument, option or path the message names, if any
    std::string detail;                   // a bad option's value, or why a source was refused
    const ValueOption* option = nullptr;  // the option whose value is bad
};

bool Failed(const Outcome& outcome) { return outcome.failure != Failure::kNone; }

struct Options {
    int64_t threshold = -1;                   // -1: keep the source's colours
    int64_t alpha = -1;                       // -1: keep the source's colours
    int64_t threads = 0;                      // 0: all cores
    int64_t maxPixels = int64_t{1} << 28;     // largest source, in pixels, read at all
    bool pause = true;
};

struct Arguments {
    std::string source;
    float coefficient = 0.0f;
    std::string destination;
    int32_t width = 0;
    int32_t height = 0;
};

// An option that takes a whole number in [low, high].
struct ValueOption {
    const char* name;
    int64_t Options::*field;
    int64_t low;
    int64_t high;
    const char* help;
};

const ValueOption kValueOptions[] = {
    {"--threshold", &Options::threshold, 0, 255, "輝度がN以上の画素を内側 (白)、それ以外を外側 (黒) にしてから変換する (0～255)"},
    {"--alpha", &Options::alpha, 0, 255, "アルファ値がN以上の画素を内側 (白)、それ以外を外側 (黒) にしてから変換する (0～255)"},
    {"--threads", &Options::threads, 1, 4096, "使うスレッド数 (既定: すべてのコア; コア数と行数を超える分は使わない)"},
    {"--max-pixels", &Options::maxPixels, 1, int64_t{1} << 62, "元画像の画素数の上限 (既定: 268435456 = 16384 × 16384)"},
};

void PrintUsage() {
    std::cout << "Usage:" << std::endl;
    std::cout << "\t元ファイル名 距離係数 ディスタンスファイル名 ディスタンス横サイズ ディスタンス縦サイズ" << std::endl;
}

void PrintHelp() {
    PrintUsage();
    for (const ValueOption& option : kValueOptions) {
        std::cout << "\t" << option.name << " N\t" << option.help << std::endl;
    }
    std::cout << "\t--no-pause\t終了前にキー入力を待たない" << std::endl;
    std::cout << "\t--help\tこの説明を表示する" << std::endl;
    std::cout << "\t--version\tバージョンを表示する" << std::endl;
    std::cout << "\t--\tこれより後の引数をオプションとして扱わない" << std::endl;
}

// The terminal's settings while the prompt waits, restored by the handlers of signals that
// end the run there.
termios savedTerminal;
volatile sig_atomic_t keyInterrupt = 0;

void RestoreTerminalAndDie(int signal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

void CountInterruptAsKey(int) { keyInterrupt = 1; }

// True when a person can see the prompt and answer it: standard input and output are both
// this terminal and the run is its foreground job (a background job would be stopped).
bool PersonAtTerminal() {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp();
}

// Waits for one key press when a person is at the terminal. Ctrl-C counts as that key: the
// terminal delivers it as a byte while it waits, and a SIGINT from elsewhere ends the wait too.
void Pause() {
    if (!PersonAtTerminal()) return;
    std::cout << "続行するには何かキーを押してください . . ." << std::endl;
    const bool raw = tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
    struct sigaction interrupt{}, ending{}, oldInterrupt{}, oldTerm{}, oldHangUp{};
    interrupt.sa_handler = CountInterruptAsKey;
    sigaction(SIGINT, &interrupt, &oldInterrupt);
    if (raw) {
        ending.sa_handler = RestoreTerminalAndDie;
        sigaction(SIGTERM, &ending, &oldTerm);
        sigaction(SIGHUP, &ending, &oldHangUp);
        termios keyPress = savedTerminal;
        keyPress.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
        keyPress.c_cc[VMIN] = 1;
        keyPress.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &keyPress);
    }
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR && !keyInterrupt) {
    }
    if (raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        sigaction(SIGTERM, &oldTerm, nullptr);
        sigaction(SIGHUP, &oldHangUp, nullptr);
    }
    sigaction(SIGINT, &oldInterrupt, nullptr);
}

// The option that takes a value under this name, or null.
const ValueOption* FindValueOption(const std::string& name) {
    for (const ValueOption& option : kValueOptions) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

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
    case Failure::kBadOptionValue: {
        std::cout << outcome.subject << "の値" << outcome.detail << "は" << outcome.option->low << "から" << outcome.option->high
                  << "までの整数ではありません。" << std::endl;
        PrintUsage();
        break;
    }
    case Failure::kConflictingOptions:
        std::cout << "--thresholdと--alphaは同時に指定できません。" << std::endl;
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
    case Failure::kLoadFailed:
        std::cout << outcome.subject << "読み込み失敗しました。" << std::endl;
        std::cerr << outcome.detail << std::endl;
        break;
    case Failure::kNoAlpha: std::cout << outcome.subject << "にはアルファチャンネルがありません。" << std::endl; break;
    case Failure::kTooLarge: std::cout << "DistanceFieldの方を大きくすることはできません。" << std::endl; break;
    case Failure::kSaveFailed: std::cout << outcome.subject << "書き込み失敗しました。" << std::endl; break;
    case Failure::kOutOfMemory: std::cout << "メモリが足りません。" << std::endl; break;
    }
    if (options.pause) Pause();
    return outcome.failure == Failure::kNone ? 0 : 1;
}

template <typename T>
bool Convert(const std::string& text, T& value) {
    try {
        value = boost::lexical_cast<T>(text);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
}

// Reads the value of a ValueOption: the rest of "--name=N" or the next argument.
Outcome ParseValueOption(const ValueOption& option, const std::string& arg, int argc, char** argv, int& i,
                         Options& options) {
    std::string value;
    const std::size_t equals = arg.find('=');
    if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
    } else if (i + 1 < argc) {
        value = argv[++i];
    } else {
        return {Failure::kMissingValue, option.name, "", &option};
    }
    int64_t number = 0;
    if (!Convert(value, number) || number < option.low || number > option.high) {
        return {Failure::kBadOptionValue, option.name, value, &option};
    }
    options.*option.field = number;
    return {};
}

// Splits the command line into options and positional arguments; every argument is read, so
// that --no-pause counts wherever it stands, and the first problem is the one reported.
Outcome ParseOptions(int argc, char** argv, Options& options, std::vector<std::string>& positional) {
    Outcome first;
    bool help = false, version = false, optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        Outcome outcome;
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            positional.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--no-pause") {
            options.pause = false;
        } else if (arg == "--help") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else {
            const ValueOption* option = FindValueOption(arg.substr(0, arg.find('=')));
            outcome = option ? ParseValueOption(*option, arg, argc, argv, i, options) : Outcome{Failure::kUnknownOption, arg, "", nullptr};
        }
        if (Failed(outcome) && !Failed(first)) first = outcome;
    }
    if (Failed(first)) return first;
    if (help) return {Failure::kHelp, "", ""};
    if (version) return {Failure::kVersion, "", ""};
    if (options.threshold >= 0 && options.alpha >= 0) return {Failure::kConflictingOptions, "", ""};
    return {};
}

Outcome ParseArguments(const std::vector<std::string>& positional, Arguments& args) {
    if (positional.size() != 5) return {Failure::kUsage, "", ""};
    args.source = positional[0];
    if (!Convert(positional[1], args.coefficient)) return {Failure::kNotANumber, positional[1], ""};
    args.destination = positional[2];
    if (!Convert(positional[3], args.width)) return {Failure::kNotANumber, positional[3], ""};
    if (!Convert(positional[4], args.height)) return {Failure::kNotANumber, positional[4], ""};
    return {};
}

void EchoArguments(const Arguments& args) {
    std::cout << "arg:" << std::endl;
    std::cout << "\t" << args.source << " " << args.coefficient << " " << args.destination << " " << args.width
              << " " << args.height << std::endl;
}

Outcome CheckRequest(const Arguments& args) {
    if (args.width <= 0 || args.height <= 0) return {Failure::kBadSize, "", ""};
    if (!(args.coefficient > 0.0f)) return {Failure::kBadCoefficient, "", ""};
    if (!std::isfinite(args.coefficient)) return {Failure::kCoefficientOutOfRange, "", ""};
    return {};
}

Outcome LoadSource(const Arguments& args, const Options& options, sdfgen::Picture& source) {
    sdfgen::DecodeOptions decoding;
    decoding.maxPixels = static_cast<uint64_t>(options.maxPixels);
    const sdfgen::LoadError reason = sdfgen::LoadImageFile(args.source, source, decoding);
    if (reason == sdfgen::LoadError::kOutOfMemory) return {Failure::kOutOfMemory, "", ""};
    if (reason == sdfgen::LoadError::kOverPixelLimit) {
        return {Failure::kLoadFailed, args.source,
                "元画像の画素数が上限の" + std::to_string(options.maxPixels) + "を超えています (--max-pixels Nで変えられます)。"};
    }
    if (reason != sdfgen::LoadError::kNone) return {Failure::kLoadFailed, args.source, sdfgen::LoadErrorText(reason)};
    if (options.alpha >= 0) {
        if (source.BytesPerPixel() != 4) return {Failure::kNoAlpha, args.source, ""};
        sdfgen::BinarizeByAlpha(source, static_cast<int>(options.alpha));
    } else if (options.threshold >= 0) {
        sdfgen::BinarizeByLuminance(source, static_cast<int>(options.threshold));
    }
    return {};
}

Outcome CheckAgainstSource(const Arguments& args, const sdfgen::Picture& source) {
    if (!(source.Width() >= args.width && source.Height() >= args.height)) return {Failure::kTooLarge, "", ""};
    const float spread = ComputeSpread(source.Width(), source.Height(), args.coefficient, args.width, args.height);
    if (!SpreadGivesFiniteLevels(spread)) return {Failure::kCoefficientOutOfRange, "", ""};
    return {};
}

Outcome MakeDistanceField(const Arguments& args, const Options& options) {
    sdfgen::Picture source;
    Outcome outcome = LoadSource(args, options, source);
    if (Failed(outcome)) return outcome;
    outcome = CheckAgainstSource(args, source);
    if (Failed(outcome)) return outcome;

    sdfgen::GreyImage destination(args.width, args.height);
    sdfgen::GenerateDistanceField(source.View(), args.coefficient, destination, static_cast<unsigned>(options.threads));
    if (!sdfgen::SaveImageFile(args.destination, destination)) return {Failure::kSaveFailed, args.destination, ""};
    return {};
}

Outcome Run(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    Outcome outcome = ParseOptions(argc, argv, options, positional);
    if (Failed(outcome)) return outcome;
    Arguments args;
    outcome = ParseArguments(positional, args);
    if (Failed(outcome)) return outcome;
    EchoArguments(args);
    outcome = CheckRequest(args);
    if (Failed(outcome)) return outcome;
    return MakeDistanceField(args, options);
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
