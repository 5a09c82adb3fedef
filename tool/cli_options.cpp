/*
 * Turns argv into an Options and an Arguments, and prints the help that describes them. One pass
 * from left to right sorts the arguments into options and positional ones; the parsers share its
 * index and move it on when they take the next argument as a value. Options in the table share one
 * lookup, conversion, help loop and error text, while --cutoff, --cells and --batch have parsers
 * of their own. Conflicts between options are checked after the pass, and the positional arguments
 * are converted last.
 */
#include "cli_options.h"

#include <iostream>

#include <boost/lexical_cast.hpp>

// The null ends the list for ValueOf and ExpectedValues. A word's position is the number stored in
// Options, so changing the order changes what a word asks for: "alpha" is 1.
const char* const kCoverageWords[3] = {"luma", "alpha", nullptr};
// The position is stored, not the number written: "16" becomes 1, which SixteenBits tests for.
const char* const kDepthWords[3] = {"8", "16", nullptr};
const char* const kFitWords[4] = {"full", "edges", "corners", nullptr};
const char* const kFormatWords[3] = {"bmp", "png", nullptr};

namespace {

// A row with words is matched against its list alone; its low and high are not consulted. The
// numeric rows start at 0 or 1, which leaves -1 free to mark --threshold and --alpha as not given.
const ValueOption kValueOptions[] = {
    {"--threshold", &Options::threshold, 0, 255, nullptr, "輝度がN以上の画素を内側 (白)、それ以外を外側 (黒) にしてから変換する (0～255)"},
    {"--alpha", &Options::alpha, 0, 255, nullptr, "アルファ値がN以上の画素を内側 (白)、それ以外を外側 (黒) にしてから変換する (0～255)"},
    {"--subpixel", &Options::subpixel, 0, 1, kCoverageWords,
     "luma または alpha: 輝度かアルファ値を各画素の覆われた割合として読み、サブピクセル精度の輪郭までの距離を求める"},
    {"--fit", &Options::fit, 0, 2, kFitWords,
     "full、edges または corners: --subpixelの輪郭の当てはめ方 (full: 直線・細い帯・くさび・円弧・角のうち最もよく合うもの (既定)、"
     "edges: 各画素に直線1本: 小さなグリフで数倍速く、角や先端では粗い、corners: edgesの直線と、隣の直線が交わる角: edgesの約半分の速さで、角はfullに近い)"},
    {"--depth", &Options::depth, 0, 1, kDepthWords, "8 または 16: 出力の階調のビット数 (16はPNGの出力先のみ)"},
    {"--format", &Options::format, 0, 1, kFormatWords,
     "bmp または png: 出力の形式 (既定: 出力先の名前から、- (標準出力) ではPNG)"},
    {"--threads", &Options::threads, 1, 4096, nullptr, "使うスレッド数 (既定: すべてのコア; コア数と行数を超える分は使わない)"},
    {"--padding", &Options::padding, 0, 4096, nullptr, "各セルのフィールドの上下左右に外側をNピクセル加える (0～4096、既定: 0)"},
    {"--max-pixels", &Options::maxPixels, 1, int64_t{1} << 62, nullptr, "元画像の画素数の上限 (既定: 268435456 = 16384 × 16384)"},
};

// lexical_cast converts the whole text or throws, so "12px", an empty text and a whole number too
// large for T all give false.
template <typename T>
bool Convert(const std::string& text, T& value) {
    try {
        value = boost::lexical_cast<T>(text);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
}

// The option that takes a value under this name, or null.
const ValueOption* FindValueOption(const std::string& name) {
    for (const ValueOption& option : kValueOptions) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

// The number a value option's text stands for: the number itself, or the index of its word.
bool ValueOf(const ValueOption& option, const std::string& text, int64_t& value) {
    // `value` can be overwritten even when the answer is false: "300" for --threshold leaves 300
    // there. Callers must look at the result first.
    if (!option.words) return Convert(text, value) && value >= option.low && value <= option.high;
    // The index itself is the result: "corners" for --fit passes 0 and 1 and stops at 2.
    for (value = 0; option.words[value]; ++value) {
        if (text == option.words[value]) return true;
    }
    return false;
}

// Reads the value of a ValueOption: the rest of "--name=N" or the next argument.
Outcome ParseValueOption(const ValueOption& option, const std::string& arg, int argc, char** argv, int& i,
                         Options& options) {
    std::string value;
    const std::size_t equals = arg.find('=');
    if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
    } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like, so "--threshold --alpha" reads
        // "--alpha" as the number and fails. Moving `i`, the loop index of ParseOptions, keeps the
        // value from being read again as an argument.
        value = argv[++i];
    } else {
        return {Failure::kMissingValue, option.name, "", &option};
    }
    int64_t number = 0;
    if (!ValueOf(option, value, number)) return {Failure::kBadOptionValue, option.name, value, &option};
    // A bad value has returned by now and leaves the field as it was. When an option is repeated,
    // the last good value stands.
    options.*option.field = number;
    return {};
}

// The value of an option that takes one: the rest of "--name=VALUE" or the next argument; false
// where neither is there.
bool OptionText(const std::string& arg, std::size_t nameLength, int argc, char** argv, int& i, std::string& value) {
    // `nameLength` must be the exact length of the option's name, 8 for "--cutoff" and 7 for
    // "--cells" and "--batch", or the equals sign is missed.
    if (arg.size() > nameLength && arg[nameLength] == '=') {
        value = arg.substr(nameLength + 1);
    } else if (i + 1 < argc) {
        value = argv[++i];
    } else {
        return false;
    }
    return true;
}

// Reads --cutoff's value, "--cutoff=F" or the next argument: a number strictly between 0 and 1.
Outcome ParseCutoff(const std::string& arg, int argc, char** argv, int& i, Options& options) {
    std::string value;
    if (!OptionText(arg, 8, argc, argv, i, value)) return {Failure::kMissingValue, "--cutoff", "", nullptr};
    float cutoff = 0.0f;
    // The range test is negated as a whole so that NaN, which lexical_cast accepts as "nan", is
    // refused too: it fails both comparisons.
    if (!Convert(value, cutoff) || !(cutoff > 0.0f && cutoff < 1.0f)) return {Failure::kBadCutoff, "--cutoff", value, nullptr};
    options.cutoff = cutoff;
    return {};
}

// A whole number 1 ... 2^31 − 1 of decimal digits alone.
bool PositiveNumber(const std::string& text, int32_t& value) {
    // Ten digits at most keep stoll from overflowing; 9999999999 still fits a long long and is
    // refused by the range test below. Signs and spaces are refused here.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const long long number = std::stoll(text);
    if (number < 1 || number > 2147483647LL) return false;
    value = static_cast<int32_t>(number);
    return true;
}

// Reads --cells' value, "--cells=WxH" or the next argument: two whole numbers from 1 up with x, X
// or × between them.
Outcome ParseCells(const std::string& arg, int argc, char** argv, int& i, Options& options) {
    std::string value;
    if (!OptionText(arg, 7, argc, argv, i, value)) return {Failure::kMissingValue, "--cells", "", nullptr};
    // Without an x, `cut` is npos and `after` wraps round to 0; neither is used unless × is found
    // below.
    std::size_t cut = value.find_first_of("xX"), after = cut + 1;
    const std::size_t times = value.find("×");
    // The earliest separator wins. The sign × takes more than one byte in UTF-8, so `after` skips
    // its whole length: "64×32" gives cut 2 and after 4, where "64x32" gives 2 and 3.
    if (times != std::string::npos && (cut == std::string::npos || times < cut)) {
        cut = times;
        after = times + std::string("×").size();
    }
    int32_t width = 0, height = 0;
    // The npos test must come first, as the substrings rely on a real cut. A second separator
    // stays in the height, so "8x8x8" fails on "8x8".
    if (cut == std::string::npos || !PositiveNumber(value.substr(0, cut), width) ||
        !PositiveNumber(value.substr(after), height)) {
        return {Failure::kBadCells, "--cells", value, nullptr};
    }
    options.cellWidth = width;
    options.cellHeight = height;
    return {};
}

// Reads --batch's value, "--batch=LIST" or the next argument.
Outcome ParseBatch(const std::string& arg, int argc, char** argv, int& i, Options& options) {
    if (!OptionText(arg, 7, argc, argv, i, options.batchList)) return {Failure::kMissingValue, "--batch", "", nullptr};
    options.batch = true;
    return {};
}

// Fills `options` even when it returns a failure, so settings such as `pause` can be used after an
// error.
Outcome ParseOptions(int argc, char** argv, Options& options, std::vector<std::string>& positional) {
    Outcome first;
    bool help = false, version = false, optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        Outcome outcome;
        // A single dash does not make an option: "-" for a standard stream and a negative
        // coefficient such as "-4" are positional.
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            positional.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--cutoff" || arg.compare(0, 9, "--cutoff=") == 0) {
            outcome = ParseCutoff(arg, argc, argv, i, options);
        } else if (arg == "--cells" || arg.compare(0, 8, "--cells=") == 0) {
            outcome = ParseCells(arg, argc, argv, i, options);
        } else if (arg == "--batch" || arg.compare(0, 8, "--batch=") == 0) {
            outcome = ParseBatch(arg, argc, argv, i, options);
        } else if (arg == "--no-pause") {
            options.pause = false;
        } else if (arg == "--help") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else {
            // The name is cut at the equals sign for the lookup, but an unknown option is reported
            // with its full text.
            const ValueOption* option = FindValueOption(arg.substr(0, arg.find('=')));
            outcome = option ? ParseValueOption(*option, arg, argc, argv, i, options) : Outcome{Failure::kUnknownOption, arg, "", nullptr};
        }
        // Later problems are dropped, but the loop goes on.
        if (Failed(outcome) && !Failed(first)) first = outcome;
    }
    if (Failed(first)) return first;
    // A bad option outranks --help, and --help outranks --version and the conflicts checked below.
    if (help) return {Failure::kHelp, "", ""};
    if (version) return {Failure::kVersion, "", ""};
    if (options.threshold >= 0 && options.alpha >= 0) return {Failure::kConflictingOptions, "", ""};
    if (options.subpixel >= 0 && (options.threshold >= 0 || options.alpha >= 0)) {
        return {Failure::kSubpixelWithBinarizing, "", ""};
    }
    if (options.fit >= 0 && options.subpixel < 0) return {Failure::kFitWithoutSubpixel, "", ""};
    return {};
}

// Reads a coefficient that lexical_cast may refuse or flush to zero for its size alone: a decimal
// number too large or too small for a float keeps only its sign (±1), with `beyond` set.
bool ConvertCoefficient(const std::string& text, float& value, bool& beyond) {
    // This scan does not compute the number. It finds out whether the text is a plain decimal and
    // has a nonzero digit, which tells a number of extreme size from text that is no number.
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false, nonzero = false;
    for (bool point = false; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            nonzero = nonzero || c != '0';
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    bool decimal = digits;
    if (decimal && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        const std::size_t exponent = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        // An exponent needs at least one digit, so "1e" and "1e+" are not decimals.
        decimal = j > exponent;
        i = j;
    }
    decimal = decimal && i == text.size();
    beyond = false;
    if (Convert(text, value)) {
        // A zero from a text with a nonzero digit is an underflow, while "0.0" is a real zero and
        // stays one.
        beyond = decimal && nonzero && value == 0.0f;
    } else {
        // When Convert refuses "1e50", the scan has seen a decimal with a nonzero digit, so the
        // result is 1 with `beyond` set. "abc" has no digits and is refused.
        if (!decimal || !nonzero) return false;
        beyond = true;
    }
    if (beyond) value = negative ? -1.0f : 1.0f;
    return true;
}

}  // namespace

// Only the form of the numbers is checked: a width of 0 or -5 passes here. On failure, the members
// before the bad one are already filled.
Outcome ParseArguments(const std::vector<std::string>& positional, Arguments& args) {
    if (positional.size() != 5) return {Failure::kUsage, "", ""};
    args.source = positional[0];
    args.coefficientText = positional[1];
    if (!ConvertCoefficient(positional[1], args.coefficient, args.coefficientBeyondFloat)) {
        return {Failure::kNotANumber, positional[1], ""};
    }
    args.destination = positional[2];
    if (!Convert(positional[3], args.width)) return {Failure::kNotANumber, positional[3], ""};
    if (!Convert(positional[4], args.height)) return {Failure::kNotANumber, positional[4], ""};
    return {};
}

Outcome ParseCommandLine(int argc, char** argv, Options& options, Arguments& args) {
    std::vector<std::string> positional;
    const Outcome outcome = ParseOptions(argc, argv, options, positional);
    if (Failed(outcome)) return outcome;
    // A batch takes its jobs from the list, so a positional argument beside --batch is an error,
    // and `args` stays untouched.
    if (options.batch) return positional.empty() ? Outcome{} : Outcome{Failure::kUsage, "", ""};
    return ParseArguments(positional, args);
}

void PrintUsage() {
    std::cout << "Usage:" << std::endl;
    std::cout << "\t元ファイル名 距離係数 ディスタンスファイル名 ディスタンス横サイズ ディスタンス縦サイズ" << std::endl;
}

void PrintHelp() {
    PrintUsage();
    // New table rows appear here by themselves; an option parsed outside the table needs its own
    // line below.
    for (const ValueOption& option : kValueOptions) {
        std::cout << "\t" << option.name << (option.words ? " WORD\t" : " N\t") << option.help << std::endl;
    }
    std::cout << "\t--cutoff F\t輪郭のレベルを255 × (1 − F) にする (0 < F < 1、既定: 0.5 で127.5)" << std::endl;
    std::cout << "\t--cells WxH\t元画像を幅W × 高さHピクセルのセルに分け、セルごとにそのセルだけからフィールドを作る (xはX、×でもよい)"
              << std::endl;
    std::cout << "\t--batch LIST\tLIST (ファイル、- で標準入力) の各行の5つの引数を1つのジョブとして、すべてのジョブを並べて変換する"
              << std::endl;
    std::cout << "\t--no-pause\t終了前にキー入力を待たない" << std::endl;
    std::cout << "\t--help\tこの説明を表示する" << std::endl;
    std::cout << "\t--version\tバージョンを表示する" << std::endl;
    std::cout << "\t--\tこれより後の引数をオプションとして扱わない" << std::endl;
}

// For --depth this gives "8、16" and the closing words; for --threads, the range 1 to 4096.
std::string ExpectedValues(const ValueOption& option) {
    if (!option.words) return std::to_string(option.low) + "から" + std::to_string(option.high) + "までの整数ではありません。";
    std::string words;
    for (int i = 0; option.words[i]; ++i) words += (i ? "、" : "") + std::string(option.words[i]);
    return words + "のいずれでもありません。";
}
