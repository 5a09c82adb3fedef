// sdfgen SOURCE COEFFICIENT DEST WIDTH HEIGHT: writes the signed distance field of a bitmap.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>

#include <boost/lexical_cast.hpp>
#include <termios.h>
#include <unistd.h>

#include "bmp_image.h"
#include "distance_field.h"

namespace {

// Every way a run can end; Finish maps each to its console lines and exit status.
enum class Failure { kNone, kUsage, kNotANumber, kBadSize, kBadCoefficient, kLoadFailed, kTooLarge, kSaveFailed };

struct Outcome {
    Failure failure = Failure::kNone;
    std::string subject;  // the argument or path the message names, if any
};

struct Arguments {
    std::string source;
    float coefficient = 0.0f;
    std::string destination;
    int32_t width = 0;
    int32_t height = 0;
};

void PrintUsage() {
    std::cout << "Usage:" << std::endl;
    std::cout << "\t元ファイル名 距離係数 ディスタンスファイル名 ディスタンス横サイズ ディスタンス縦サイズ" << std::endl;
}

// Waits for one key press when a person is at the terminal; scripts and pipes never wait.
void Pause() {
    if (!isatty(STDIN_FILENO)) return;
    std::cout << "続行するには何かキーを押してください . . ." << std::endl;
    termios saved{};
    const bool raw = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (raw) {
        termios keyPress = saved;
        keyPress.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        keyPress.c_cc[VMIN] = 1;
        keyPress.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &keyPress);
    }
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    if (raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

int Finish(const Outcome& outcome) {
    int status = 1;
    switch (outcome.failure) {
    case Failure::kNone: status = 0; break;
    case Failure::kUsage: PrintUsage(); break;
    case Failure::kNotANumber:
        std::cout << outcome.subject << "は数値に変換できません。" << std::endl;
        PrintUsage();
        break;
    case Failure::kBadSize: std::cout << "ディスタンスサイズには1以上の値を指定してください。" << std::endl; break;
    case Failure::kBadCoefficient: std::cout << "距離係数には正の数を指定してください。" << std::endl; break;
    case Failure::kLoadFailed: std::cout << outcome.subject << "読み込み失敗しました。" << std::endl; break;
    case Failure::kTooLarge: std::cout << "DistanceFieldの方を大きくすることはできません。" << std::endl; break;
    case Failure::kSaveFailed: std::cout << outcome.subject << "書き込み失敗しました。" << std::endl; break;
    }
    Pause();
    return status;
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

Outcome ParseArguments(int argc, char** argv, Arguments& args) {
    if (argc != 6) return {Failure::kUsage, ""};
    args.source = argv[1];
    if (!Convert(argv[2], args.coefficient)) return {Failure::kNotANumber, argv[2]};
    args.destination = argv[3];
    if (!Convert(argv[4], args.width)) return {Failure::kNotANumber, argv[4]};
    if (!Convert(argv[5], args.height)) return {Failure::kNotANumber, argv[5]};
    return {};
}

void EchoArguments(const Arguments& args) {
    std::cout << "arg:" << std::endl;
    std::cout << "\t" << args.source << " " << args.coefficient << " " << args.destination << " " << args.width
              << " " << args.height << std::endl;
}

Outcome CheckRequest(const Arguments& args) {
    if (args.width <= 0 || args.height <= 0) return {Failure::kBadSize, ""};
    if (!std::isfinite(args.coefficient) || !(args.coefficient > 0.0f)) return {Failure::kBadCoefficient, ""};
    return {};
}

Outcome CheckAgainstSource(const Arguments& args, const BmpImage& source) {
    const BITMAPINFOHEADER& info = source.GetInfoHeader();
    if (!(info.biWidth >= args.width && info.biHeight >= args.height)) return {Failure::kTooLarge, ""};
    const float spread = ComputeSpread(info.biWidth, info.biHeight, args.coefficient, args.width, args.height);
    if (!SpreadGivesFiniteLevels(spread)) return {Failure::kBadCoefficient, ""};
    return {};
}

Outcome Run(int argc, char** argv) {
    Arguments args;
    Outcome outcome = ParseArguments(argc, argv, args);
    if (outcome.failure != Failure::kNone) return outcome;
    EchoArguments(args);
    outcome = CheckRequest(args);
    if (outcome.failure != Failure::kNone) return outcome;

    BmpImage source;
    if (!source.Load(args.source)) return {Failure::kLoadFailed, args.source};
    outcome = CheckAgainstSource(args, source);
    if (outcome.failure != Failure::kNone) return outcome;

    BmpImage destination;
    destination.Setup(args.width, args.height, 24);
    if (!destination.Allocate()) return {Failure::kSaveFailed, args.destination};
    GenerateDistanceField(source, args.coefficient, destination);
    if (!destination.Save(args.destination)) return {Failure::kSaveFailed, args.destination};
    return {};
}

}  // namespace

int main(int argc, char** argv) { return Finish(Run(argc, argv)); }
