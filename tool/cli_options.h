#pragma once

// The tool's command line: its options, its five arguments, and every way a run can end.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Every way a run can end; the tool maps each to its console lines and exit status in one place.
enum class Failure {
    kNone,
    kHelp,
    kVersion,
    kUsage,
    kUnknownOption,
    kMissingValue,
    kBadOptionValue,
    kBadCutoff,
    kBadCells,
    kConflictingOptions,
    kSubpixelWithBinarizing,
    kFitWithoutSubpixel,  // --fit without --subpixel, whose outline it fits
    kNotANumber,
    kBadSize,
    kBadCoefficient,
    kCoefficientOutOfRange,
    kDepthNeedsPng,
    kLoadFailed,
    kNoAlpha,
    kTooLarge,
    kCellsDoNotDivide,     // the cells do not divide the source exactly
    kSizeNotDivisible,     // the destination size is not divisible by the cells across or down
    kPaddedTooLarge,       // the destination with its padding passes 32-bit sizes
    kSaveFailed,
    kOutOfMemory,
    kFieldFailed,     // a transform refused what the checks before it let through
    kBatchLine,       // a line of a batch list that is not a job; `detail` says why
    kBatchStream,     // a batch job naming standard input or output
    kListUnreadable,  // the batch list itself could not be read
    kLargeJob,        // a batch job's source is larger than a job beside others may hold: run it alone
    kStopped,         // a batch job left unsaved because the batch was stopped
};

struct ValueOption;

// How a step of the run ended, with what its message names.
struct Outcome {
    Failure failure = Failure::kNone;
    std::string subject;                  // the argument, option or path the message names, if any
    std::string detail;                   // a bad option's value, or why a source was refused or a save failed
    const ValueOption* option = nullptr;  // the option whose value is bad
};

// True when the outcome ends the run early.
inline bool Failed(const Outcome& outcome) { return outcome.failure != Failure::kNone; }

// What the options ask for.
struct Options {
    int64_t threshold = -1;                // -1: keep the source's colours
    int64_t alpha = -1;                    // -1: keep the source's colours
    int64_t threads = 0;                   // 0: all cores
    int64_t maxPixels = int64_t{1} << 28;  // largest source, in pixels, read at all
    int64_t subpixel = -1;                 // -1: off; else an index into kCoverageWords
    int64_t depth = 0;                     // an index into kDepthWords
    int64_t fit = -1;                      // -1: not given (full); else an index into kFitWords, in the order of sdfgen::SubpixelFit
    int64_t format = -1;                   // -1: by the destination's name; else an index into kFormatWords
    float cutoff = 0.5f;                   // the outline's level is 255 × (1 − cutoff)
    int64_t padding = 0;                   // destination pixels of outside around each cell
    int32_t cellWidth = 0;                 // 0 × 0: the whole source is one cell
    int32_t cellHeight = 0;
    bool pause = true;
    bool batch = false;                    // --batch: the jobs come from `batchList`
    std::string batchList;                 // a file, or "-" for standard input
    // Set by a batch for a job beside others: a source of more pixels (within maxPixels) is not
    // read, the job ending with kLargeJob for the batch to run it alone. 0: no such limit.
    int64_t besideOthers = 0;
    const std::atomic<bool>* stop = nullptr;  // set by a batch: once true, a job saves nothing and ends kStopped
};

// The words --subpixel takes, in the order of sdfgen::CoverageSource.
extern const char* const kCoverageWords[3];
// The words --depth takes.
extern const char* const kDepthWords[3];
// The words --fit takes, in the order of sdfgen::SubpixelFit.
extern const char* const kFitWords[4];
// The words --format takes, in the order of sdfgen::FileFormat.
extern const char* const kFormatWords[3];

// True when the options ask for 16-bit levels.
inline bool SixteenBits(const Options& options) { return options.depth == 1; }

// The five arguments, converted.
struct Arguments {
    std::string source;
    float coefficient = 0.0f;
    std::string coefficientText;          // the coefficient as given
    bool coefficientBeyondFloat = false;  // a number whose magnitude no float holds: `coefficient` is only its sign
    std::string destination;
    int32_t width = 0;
    int32_t height = 0;
};

// An option that takes a value: a whole number in [low, high], or one of `words`.
struct ValueOption {
    const char* name;
    int64_t Options::*field;
    int64_t low;
    int64_t high;
    const char* const* words;  // null-terminated, or null for a number
    const char* help;
};

// Reads the options wherever they stand and the five arguments (none with --batch); every
// argument is read, so that --no-pause counts wherever it stands, and the first problem is the
// one reported.
Outcome ParseCommandLine(int argc, char** argv, Options& options, Arguments& args);

// Converts a job's five arguments as the command line's are converted.
Outcome ParseArguments(const std::vector<std::string>& positional, Arguments& args);

// The usage lines.
void PrintUsage();

// The usage lines and one line per option.
void PrintHelp();

// The line that says what values an option takes, after "<name>の値<value>は".
std::string ExpectedValues(const ValueOption& option);
