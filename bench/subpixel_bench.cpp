// Times the pool's break-even first, then glyphs of 16 to 1024 px on one thread in both modes and
// against edtaa3, then small fields: the 128 × 128 glyph in both modes with the default thread count
// against one thread, and many small glyphs from several caller threads at once against one after
// another on one thread. Then times the sub-pixel mode on a 4096 × 4096 anti-aliased glyph at its own size, on one thread and
// on all, next to the default mode's exact transform of the same glyph binarized, in one run; then
// whole runs of the tool on the glyph's 8-bit PNG in both modes; then whole runs with their peak
// memory on reduced destinations of the glyph and on noise.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "edtaa3.h"
#include "glyph.h"
#include "platform/share_items.h"
#include "sdfgen/distance_field.h"
#include "subpixel/subpixel_search.h"
#include "sdfgen/image_file.h"
#include "sdfgen/subpixel.h"

extern char** environ;

namespace {

using namespace sdfgen;

constexpr int32_t kSize = 4096;
constexpr int kRuns = 5;

// Best of kRuns, in seconds.
double Best(const std::function<void()>& run) {
    double best = 1e30;
    for (int r = 0; r < kRuns; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// A whole run: its time in seconds and its peak resident memory in bytes.
struct Run {
    double seconds;
    double peak;
};

// One run of the tool (or of another build of it) with its output discarded.
Run MeasureTool(const std::vector<std::string>& args, const char* tool = SDFGEN_EXECUTABLE) {
    std::vector<char*> argv{const_cast<char*>(tool)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = 0;
    rusage usage{};
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 || wait4(pid, &status, 0, &usage) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "subpixel_bench: the tool failed\n");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), usage.ru_maxrss * 1024.0};
}

// One run of the tool (or of another build of it) with its output discarded, in seconds.
double RunTool(const std::vector<std::string>& args, const char* tool = SDFGEN_EXECUTABLE) {
    return MeasureTool(args, tool).seconds;
}

// Runs of the tool started by a small process forked before the benchmark allocates anything: a
// child's peak resident memory (ru_maxrss) starts from that of the process that spawned it, which
// here holds 230 MiB of pictures.
class Launcher {
public:
    Launcher() {
        if (pipe(toChild_) != 0 || pipe(fromChild_) != 0) std::exit(1);
        pid_ = fork();
        if (pid_ < 0) std::exit(1);
        if (pid_ == 0) {
            close(toChild_[1]);
            close(fromChild_[0]);
            Serve(toChild_[0], fromChild_[1]);
            _exit(0);
        }
        close(toChild_[0]);
        close(fromChild_[1]);
    }
    ~Launcher() {
        const uint32_t none = 0;
        Write(toChild_[1], &none, sizeof none);
        close(toChild_[1]);
        close(fromChild_[0]);
        waitpid(pid_, nullptr, 0);
    }
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // MeasureTool(args), run by the small process.
    Run Measure(const std::vector<std::string>& args) {
        const uint32_t count = static_cast<uint32_t>(args.size());
        Write(toChild_[1], &count, sizeof count);
        for (const std::string& a : args) {
            const uint32_t size = static_cast<uint32_t>(a.size());
            Write(toChild_[1], &size, sizeof size);
            Write(toChild_[1], a.data(), size);
        }
        Run run{};
        if (!Read(fromChild_[0], &run, sizeof run)) {
            std::fprintf(stderr, "subpixel_bench: the tool failed\n");
            std::exit(1);
        }
        return run;
    }

private:
    static void Write(int fd, const void* data, std::size_t size) {
        if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) std::exit(1);
    }
    static bool Read(int fd, void* data, std::size_t size) {
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = read(fd, static_cast<char*>(data) + done, size - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    static void Serve(int in, int out) {
        for (uint32_t count = 0; Read(in, &count, sizeof count) && count > 0;) {
            std::vector<std::string> args(count);
            for (std::string& a : args) {
                uint32_t size = 0;
                if (!Read(in, &size, sizeof size)) return;
                a.resize(size);
                if (size > 0 && !Read(in, &a[0], size)) return;
            }
            const Run run = MeasureTool(args);
            Write(out, &run, sizeof run);
        }
    }

    int toChild_[2] = {-1, -1};
    int fromChild_[2] = {-1, -1};
    pid_t pid_ = -1;
};

std::string Ratio(double r) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f×", r);
    return text;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The pool's break-even: a job of 16 items of arithmetic, of so much work in all, on so many
// threads against the caller alone; calls 20 us apart, as workers then sleep between them.
void PoolBreakEven(unsigned cores) {
    volatile uint64_t sink = 0;
    // About 1 ns a round here.
    const auto arithmetic = [&sink](int rounds) {
        uint64_t x = 88172645463325252ull;
        for (int i = 0; i < rounds; ++i) x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        sink = sink + x;
    };
    const auto time = [](const std::function<void()>& run) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    constexpr int kCalls = 201;
    const std::vector<unsigned> counts = {2u, 4u, cores};
    std::printf("The pool: 16 items of arithmetic on n threads against the caller alone, medians of %d calls\n\n| work, 1 thread |", kCalls);
    for (unsigned n : counts) std::printf(" %u threads |", n);
    std::printf("\n|---|");
    for (std::size_t k = 0; k < counts.size(); ++k) std::printf("---|");
    std::printf("\n");
    for (const int rounds : {10000, 25000, 50000, 100000, 200000}) {
        std::vector<double> one;
        std::vector<std::vector<double>> many(counts.size());
        for (int c = 0; c < kCalls; ++c) {
            one.push_back(time([&] { ShareItems(1, 16, [&](unsigned, std::size_t) { arithmetic(rounds / 16); }); }));
            arithmetic(20000);
            for (std::size_t k = 0; k < counts.size(); ++k) {
                many[k].push_back(time([&] { ShareItems(counts[k], 16, [&](unsigned, std::size_t) { arithmetic(rounds / 16); }); }));
                arithmetic(20000);
            }
        }
        std::printf("| %.0f us |", Median(one) * 1e6);
        for (std::size_t k = 0; k < counts.size(); ++k) std::printf(" %.0f us (%s) |", Median(many[k]) * 1e6, Ratio(Median(many[k]) / Median(one)).c_str());
        std::printf("\n");
    }
    std::printf("\n");
}

// The anti-aliased glyph of a side, and the default mode's input: it binarized at half coverage,
// as --threshold 128 does.
struct Glyph {
    std::vector<float> coverage;
    Picture binary;
    int32_t side;
};

Glyph MakeBenchGlyph(int32_t side) {
    Glyph g{GlyphCoverage(side, side), Picture(side, side, 3), side};
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            const uint8_t level = g.coverage[static_cast<std::size_t>(y) * side + x] >= 0.5f ? 255 : 0;
            std::fill_n(g.binary.Row(y) + static_cast<std::size_t>(x) * 3, 3, level);
        }
    }
    return g;
}

// One field of the glyph, of its own size, coefficient 4.
void GlyphField(const Glyph& g, bool subpixel, unsigned threads) {
    GreyImage out(g.side, g.side);
    if (subpixel) {
        GenerateSubpixelField({g.coverage.data(), g.side, g.side, g.side}, 4.0f, out, threads);
    } else {
        GenerateDistanceField(g.binary.View(), 4.0f, out, threads);
    }
}

// Seconds a run takes.
double Seconds(const std::function<void()>& run) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Glyphs of 16 to 1024 px, each to a field of its own size through the library on one thread, in
// both modes: the sub-pixel mode's cost against the default mode's, timed alternately in one run.
void GlyphSizes() {
    constexpr int kAlternations = 11;
    std::printf("Glyphs to fields of their own size, coefficient 4, 1 thread: medians of %d alternated runs\n\n"
                "| glyph | calls a run | default mode, a call | sub-pixel mode, a call | ratio |\n|---|---|---|---|---|\n",
                kAlternations);
    for (const int32_t side : {16, 24, 32, 64, 1024}) {
        const Glyph glyph = MakeBenchGlyph(side);
        const int calls = side <= 64 ? 1000 : 3;
        std::vector<double> binary, subpixel;
        for (int r = 0; r < kAlternations; ++r) {
            binary.push_back(Seconds([&] { for (int c = 0; c < calls; ++c) GlyphField(glyph, false, 1); }) / calls);
            subpixel.push_back(Seconds([&] { for (int c = 0; c < calls; ++c) GlyphField(glyph, true, 1); }) / calls);
        }
        std::printf("| %d² | %d | %.1f us | %.1f us | %s |\n", side, calls, Median(binary) * 1e6, Median(subpixel) * 1e6,
                    Ratio(Median(subpixel) / Median(binary)).c_str());
    }
    std::printf("\n");
}

// Glyphs of 16 to 1024 px on one thread, the sub-pixel mode against edtaa3 on the same coverage:
// the transforms alone (FindSubpixelDistances into floats; edtaa3's gradients and sweeps, both
// passes, from doubles), then whole conversions from 8-bit levels to an 8-bit field (the library's
// GenerateSubpixelField after a float conversion; edtaa3 after its own double conversion, its
// distances mapped as SubpixelLevel8 does), each of the sub-pixel mode's with the full, the corners
// and the edges fit. Medians of alternated runs.
void AgainstEdtaa3() {
    constexpr int kAlternations = 11;
    std::printf("The sub-pixel mode against edtaa3 on the glyph's coverage, 1 thread, whole field, spread 4: medians of %d "
                "alternated runs; ratios are the sub-pixel mode's time over edtaa3's\n\n| glyph | calls a run | sub-pixel transform | edtaa3 transform | ratio | sub-pixel, "
                "8-bit to 8-bit | edtaa3, 8-bit to 8-bit | ratio | corners fit transform | ratio | corners fit, 8-bit to 8-bit | ratio | "
                "edges fit transform | ratio | edges fit, 8-bit to 8-bit | ratio |\n|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n",
                kAlternations);
    for (const int32_t side : {16, 24, 32, 64, 128, 1024}) {
        const std::vector<float> coverage = GlyphCoverage(side, side);
        const std::vector<double> covered(coverage.begin(), coverage.end());
        std::vector<uint8_t> levels(coverage.size());
        for (std::size_t i = 0; i < coverage.size(); ++i) levels[i] = static_cast<uint8_t>(std::lround(coverage[i] * 255.0f));
        const int calls = side <= 64 ? 200 : (side == 128 ? 40 : 1);
        std::vector<float> distances(coverage.size());
        GreyImage field(side, side);
        const auto ours = [&] {
            FindSubpixelDistances({coverage.data(), side, side, side}, side, side, 4.0f, distances.data(), 1);
        };
        const auto closedForm = [&](SubpixelFit fit) {
            FindSubpixelDistances({coverage.data(), side, side, side}, 4.0f, DistanceView{distances.data(), side, side, side}, 1, fit);
        };
        const auto corners = [&] { closedForm(SubpixelFit::kCorners); };
        const auto edges = [&] { closedForm(SubpixelFit::kEdges); };
        const auto theirs = [&] { edtaa3::SignedDistance(covered, side, side); };
        const auto whole = [&](SubpixelFit fit) {
            std::vector<float> c(levels.size());
            for (std::size_t i = 0; i < levels.size(); ++i) c[i] = levels[i] / 255.0f;
            FieldOptions options;
            options.threads = 1;
            options.fit = fit;
            GenerateSubpixelField({c.data(), side, side, side}, 4.0f, field.View(), options);
        };
        const auto oursWhole = [&] { whole(SubpixelFit::kFull); };
        const auto cornersWhole = [&] { whole(SubpixelFit::kCorners); };
        const auto edgesWhole = [&] { whole(SubpixelFit::kEdges); };
        const auto theirsWhole = [&] {
            std::vector<double> c(levels.size());
            for (std::size_t i = 0; i < levels.size(); ++i) c[i] = levels[i] / 255.0;
            const std::vector<double> d = edtaa3::SignedDistance(c, side, side);
            for (int32_t y = 0; y < side; ++y)
                for (int32_t x = 0; x < side; ++x)
                    field.Row(y)[x] = SubpixelLevel8(static_cast<float>(d[static_cast<std::size_t>(y) * side + x]), 4.0f);
        };
        std::vector<double> times[8];
        const std::function<void()> runs[8] = {ours, theirs, oursWhole, theirsWhole, corners, cornersWhole, edges, edgesWhole};
        for (int r = 0; r < kAlternations; ++r)
            for (int k = 0; k < 8; ++k) times[k].push_back(Seconds([&] { for (int c = 0; c < calls; ++c) runs[k](); }) / calls);
        double m[8];
        for (int k = 0; k < 8; ++k) m[k] = Median(times[k]);
        std::printf("| %d² | %d | %.1f us | %.1f us | %s | %.1f us | %.1f us | %s |", side, calls, m[0] * 1e6, m[1] * 1e6,
                    Ratio(m[0] / m[1]).c_str(), m[2] * 1e6, m[3] * 1e6, Ratio(m[2] / m[3]).c_str());
        for (int k = 4; k < 8; k += 2)
            std::printf(" %.1f us | %s | %.1f us | %s |", m[k] * 1e6, Ratio(m[k] / m[1]).c_str(), m[k + 1] * 1e6, Ratio(m[k + 1] / m[3]).c_str());
        std::printf("\n");
    }
    std::printf("\n");
}

// The sub-pixel mode's two searches at coefficient 16 on one thread: by blocks (the library's) and
// point by point in the scan table's order, the same floats, on glyphs of 128² to 4096² at their
// own size; at 1024² beside edtaa3's transform of the same coverage, and the whole run of the tool
// beside it (and beside `other`, a build of the tool from before, when given); at 4096² the
// 8-bit field beside the default mode's of the glyph binarized. Medians of alternated runs.
void SearchByBlocks(const char* other) {
    constexpr float kSpread = 16.0f;  // coefficient 16 at the source's size
    const auto distances = [](const Glyph& g, std::vector<float>& out, SubpixelSearch search) {
        FindSubpixelDistancesCapped({g.coverage.data(), g.side, g.side, g.side}, g.side, g.side, kSpread, out.data(), 1,
                                    kScanReachCap, search);
    };
    std::printf("The sub-pixel mode's transform into floats, coefficient 16, 1 thread: by blocks against point by "
                "point\n\n| glyph | calls a run | runs | point by point | by blocks | ratio | Mpx/s per core |\n"
                "|---|---|---|---|---|---|---|\n");
    const Glyph glyphs[] = {MakeBenchGlyph(128), MakeBenchGlyph(1024), MakeBenchGlyph(4096)};
    for (const Glyph& g : glyphs) {
        const int32_t side = g.side;
        std::vector<float> out(g.coverage.size());
        const int calls = side == 128 ? 40 : 1, alternations = side == 4096 ? 5 : 11;
        std::vector<double> rows, blocks;
        for (int r = 0; r < alternations; ++r) {
            rows.push_back(Seconds([&] { for (int c = 0; c < calls; ++c) distances(g, out, SubpixelSearch::kRows); }) / calls);
            blocks.push_back(Seconds([&] { for (int c = 0; c < calls; ++c) distances(g, out, SubpixelSearch::kBlocks); }) / calls);
        }
        const double mpx = static_cast<double>(side) * side / 1e6;
        std::printf("| %d² | %d | %d | %.2f ms | %.2f ms | %s | %.0f |\n", side, calls, alternations, Median(rows) * 1e3,
                    Median(blocks) * 1e3, Ratio(Median(rows) / Median(blocks)).c_str(), mpx / Median(blocks));
    }

    constexpr int kAlternations = 11;
    const Glyph& g = glyphs[1];
    const std::vector<double> covered(g.coverage.begin(), g.coverage.end());
    std::vector<float> out(g.coverage.size());
    char folder[] = "/tmp/sdfgen-search-bench-XXXXXX";
    if (!mkdtemp(folder)) return;
    const std::string source = std::string(folder) + "/glyph.png", field = std::string(folder) + "/field.png";
    if (SaveImageFile(source, MakeAntialiasedGlyph(1024, 1024)) != Status::kOk) return;
    const std::vector<std::string> run{"--no-pause", "--threads", "1", "--subpixel", "luma", source, "16", field, "1024", "1024"};
    // The closed-form fits' transforms and runs beside: --fit corners, then --fit edges.
    const SubpixelFit fits[2] = {SubpixelFit::kCorners, SubpixelFit::kEdges};
    const char* const fitWords[2] = {"corners", "edges"};
    std::vector<double> theirs, ours, whole, before, fitTransform[2], fitWhole[2];
    for (int r = 0; r < kAlternations; ++r) {
        theirs.push_back(Seconds([&] { edtaa3::SignedDistance(covered, 1024, 1024); }));
        ours.push_back(Seconds([&] { distances(g, out, SubpixelSearch::kBlocks); }));
        whole.push_back(RunTool(run));
        if (other) before.push_back(RunTool(run, other));
        for (int k = 0; k < 2; ++k) {
            fitTransform[k].push_back(Seconds([&] {
                FindSubpixelDistances({g.coverage.data(), 1024, 1024, 1024}, kSpread, DistanceView{out.data(), 1024, 1024, 1024}, 1,
                                      fits[k]);
            }));
            std::vector<std::string> fitRun = run;
            fitRun.insert(fitRun.begin() + 1, {"--fit", fitWords[k]});
            fitWhole[k].push_back(RunTool(fitRun));
        }
    }
    std::printf("\nThe 1024² glyph, coefficient 16, 1 thread, medians of %d alternated runs; ratios are edtaa3's time "
                "over the other\n\n| run | time | edtaa3 / it |\n|---|---|---|\n| edtaa3's transform (doubles) | %.1f ms | 1.00× |\n"
                "| the sub-pixel transform | %.1f ms | %s |\n| a whole run of the tool, --subpixel luma, 8-bit PNG to PNG | %.1f ms | %s |\n",
                kAlternations, Median(theirs) * 1e3, Median(ours) * 1e3, Ratio(Median(theirs) / Median(ours)).c_str(),
                Median(whole) * 1e3, Ratio(Median(theirs) / Median(whole)).c_str());
    if (other) {
        std::printf("| the same run of %s | %.1f ms | %s |\n", other, Median(before) * 1e3,
                    Ratio(Median(theirs) / Median(before)).c_str());
    }
    for (int k = 0; k < 2; ++k) {
        std::printf("| the sub-pixel transform, %s fit | %.1f ms | %s |\n| the whole run with --fit %s | %.1f ms | %s |\n", fitWords[k],
                    Median(fitTransform[k]) * 1e3, Ratio(Median(theirs) / Median(fitTransform[k])).c_str(), fitWords[k],
                    Median(fitWhole[k]) * 1e3, Ratio(Median(theirs) / Median(fitWhole[k])).c_str());
    }
    std::remove(source.c_str()), std::remove(field.c_str()), rmdir(folder);

    const Glyph& big = glyphs[2];
    GreyImage levels(4096, 4096);
    std::vector<double> subpixel, plain;
    for (int r = 0; r < 5; ++r) {
        subpixel.push_back(Seconds([&] { GenerateSubpixelField({big.coverage.data(), 4096, 4096, 4096}, 16.0f, levels, 1); }));
        plain.push_back(Seconds([&] { GenerateDistanceField(big.binary.View(), 16.0f, levels, 1); }));
    }
    std::printf("\nThe 4096² glyph to an 8-bit field of its size, coefficient 16, 1 thread, medians of 5 alternated runs\n\n"
                "| sub-pixel mode | Mpx/s | default mode (binarized glyph) | ratio |\n|---|---|---|---|\n| %.1f ms | %.0f | %.1f ms | %s |\n\n",
                Median(subpixel) * 1e3, 16.777216 / Median(subpixel), Median(plain) * 1e3, Ratio(Median(subpixel) / Median(plain)).c_str());
}

// Small fields: the 128 × 128 glyph alone with the default thread count against one thread, then
// many glyphs of 128² to 32² from one caller thread a core at once against one after another.
void SmallFields(unsigned cores, const std::string& folder) {
    constexpr int kAlternations = 21;
    constexpr int kCalls = 200;
    const Glyph glyph = MakeBenchGlyph(128);
    std::printf("128 × 128 glyph to a 128 × 128 field, coefficient 4, %u cores: medians of %d alternated runs of %d "
                "calls\n\n", cores, kAlternations, kCalls);
    std::printf("| mode | 1 thread, a call | default threads, a call | ratio |\n|---|---|---|---|\n");
    for (const bool subpixel : {false, true}) {
        std::vector<double> one, all;
        for (int r = 0; r < kAlternations; ++r) {
            one.push_back(Seconds([&] { for (int c = 0; c < kCalls; ++c) GlyphField(glyph, subpixel, 1); }) / kCalls);
            all.push_back(Seconds([&] { for (int c = 0; c < kCalls; ++c) GlyphField(glyph, subpixel, 0); }) / kCalls);
        }
        std::printf("| %s | %.1f us | %.1f us | %s |\n", subpixel ? "sub-pixel" : "default", Median(one) * 1e6,
                    Median(all) * 1e6, Ratio(Median(all) / Median(one)).c_str());
    }

    // Whole runs of the tool on the glyph's PNG, as a user runs it.
    const std::string source = folder + "/glyph128.png", out = folder + "/field128.png";
    if (SaveImageFile(source, MakeAntialiasedGlyph(128, 128)) != Status::kOk) std::exit(1);
    std::printf("\nWhole runs of the tool on the 128 × 128 glyph's PNG to a 128 × 128 field, medians of %d alternated "
                "runs\n\n| mode | --threads 1 | default threads | ratio |\n|---|---|---|---|\n", kAlternations);
    for (const bool subpixel : {false, true}) {
        std::vector<double> one, all;
        std::vector<std::string> args{"--no-pause"};
        if (subpixel) args.insert(args.end(), {"--subpixel", "luma"});
        args.insert(args.end(), {source, "4", out, "128", "128"});
        std::vector<std::string> single = args;
        single.insert(single.begin() + 1, {"--threads", "1"});
        for (int r = 0; r < kAlternations; ++r) {
            one.push_back(RunTool(single));
            all.push_back(RunTool(args));
        }
        std::printf("| %s | %.2f ms | %.2f ms | %s |\n", subpixel ? "sub-pixel" : "default", Median(one) * 1e3,
                    Median(all) * 1e3, Ratio(Median(all) / Median(one)).c_str());
    }
    unlink(source.c_str());
    unlink(out.c_str());

    // 500 glyphs, sides 128, 112, ..., 32 in turn.
    constexpr int kGlyphs = 500;
    constexpr int kManyRuns = 7;
    std::vector<Glyph> many;
    for (int k = 0; k < kGlyphs; ++k) many.push_back(MakeBenchGlyph(128 - 16 * (k % 7)));
    std::printf("\n%d glyphs of 128² to 32², each to a field of its own size, coefficient 4: one after another on one "
                "thread against %u caller threads at once with the default thread count, medians of %d alternated runs\n\n",
                kGlyphs, cores, kManyRuns);
    std::printf("| work | one after another, 1 thread | %u callers at once | speed-up |\n|---|---|---|---|\n", cores);
    // The control: arithmetic alone, 500 pieces of about 50 us, shows what the machine's cores
    // give at the moment.
    volatile uint64_t sink = 0;
    const auto arithmetic = [&sink](int) {
        uint64_t x = 88172645463325252ull;
        for (int i = 0; i < 100000; ++i) x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        sink = sink + x;
    };
    for (const int kind : {0, 1, 2}) {
        const auto piece = [&](int k, unsigned threads) {
            if (kind == 0) return arithmetic(k);
            GlyphField(many[static_cast<std::size_t>(k)], kind == 2, threads);
        };
        std::vector<double> one, all;
        for (int r = 0; r < kManyRuns; ++r) {
            one.push_back(Seconds([&] { for (int k = 0; k < kGlyphs; ++k) piece(k, 1); }));
            all.push_back(Seconds([&] {
                std::atomic<int> next{0};
                std::vector<std::thread> callers;
                for (unsigned c = 0; c < cores; ++c) {
                    callers.emplace_back([&] {
                        for (int k; (k = next.fetch_add(1)) < kGlyphs;) piece(k, 0);
                    });
                }
                for (std::thread& t : callers) t.join();
            }));
        }
        const char* names[] = {"arithmetic alone (control)", "default mode", "sub-pixel mode"};
        std::printf("| %s | %.1f ms | %.1f ms | %s |\n", names[kind], Median(one) * 1e3, Median(all) * 1e3,
                    Ratio(Median(one) / Median(all)).c_str());
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    Launcher launcher;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    {
        // --search [TOOL]: only the sub-pixel mode's two searches, beside TOOL's whole runs when given.
        if (argc > 1 && std::string(argv[1]) == "--search") {
            SearchByBlocks(argc > 2 ? argv[2] : nullptr);
            return 0;
        }
        char small[] = "/tmp/sdfgen-small-bench-XXXXXX";
        if (!mkdtemp(small)) return 1;
        const bool glyphsOnly = argc > 1 && std::string(argv[1]) == "--glyphs";
        if (!glyphsOnly) PoolBreakEven(cores);
        GlyphSizes();
        AgainstEdtaa3();
        if (!glyphsOnly) SmallFields(cores, small);
        rmdir(small);
        if (glyphsOnly) return 0;
    }
    // --small: only the small fields; --glyphs: only the glyphs of each size.
    if (argc > 1 && std::string(argv[1]) == "--small") return 0;
    const std::vector<float> coverage = GlyphCoverage(kSize, kSize);
    const CoverageView view{coverage.data(), kSize, kSize, kSize};
    // The default mode's input: the render binarized at half coverage, as --threshold 128 does.
    Picture binary(kSize, kSize, 3);
    for (int32_t y = 0; y < kSize; ++y) {
        for (int32_t x = 0; x < kSize; ++x) {
            const uint8_t level = coverage[static_cast<std::size_t>(y) * kSize + x] >= 0.5f ? 255 : 0;
            std::fill_n(binary.Row(y) + static_cast<std::size_t>(x) * 3, 3, level);
        }
    }
    GreyImage field(kSize, kSize);
    const double mpx = static_cast<double>(kSize) * kSize / 1e6;
    std::printf("4096 × 4096 anti-aliased glyph at its own size, best of %d runs, %u cores\n\n", kRuns, cores);
    std::printf("| coefficient | threads | sub-pixel | Mpx/s | Mpx/s per core | default mode (binarized glyph) | ratio |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const float coefficient : {4.0f, 16.0f}) {
        for (const unsigned threads : {1u, cores}) {
            const double ours = Best([&] { GenerateSubpixelField(view, coefficient, field, threads); });
            const double plain = Best([&] { GenerateDistanceField(binary.View(), coefficient, field, threads); });
            std::printf("| %g | %u | %.1f ms | %.0f | %.0f | %.1f ms | %.1f× |\n", coefficient, threads, ours * 1e3,
                        mpx / ours, mpx / ours / threads, plain * 1e3, ours / plain);
        }
    }

    // Whole runs, alternated so that the machine's load falls on both modes alike.
    char folder[] = "/tmp/sdfgen-subpixel-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string source = std::string(folder) + "/glyph.png", out = std::string(folder) + "/field.png";
    if (SaveImageFile(source, MakeAntialiasedGlyph(kSize, kSize)) != Status::kOk) return 1;
    std::printf("\nWhole runs on the glyph's 8-bit PNG, coefficient 16, medians of %d alternated runs\n\n", 2 * kRuns + 1);
    std::printf("| run | time | ratio |\n|---|---|---|\n");
    std::vector<double> plain, threshold, subpixel;
    for (int r = 0; r < 2 * kRuns + 1; ++r) {
        plain.push_back(RunTool({"--no-pause", source, "16", out, "4096", "4096"}));
        threshold.push_back(RunTool({"--no-pause", "--threshold", "128", source, "16", out, "4096", "4096"}));
        subpixel.push_back(RunTool({"--no-pause", "--subpixel", "luma", source, "16", out, "4096", "4096"}));
    }
    const double base = Median(plain);
    std::printf("| sdfgen (default mode) | %.0f ms | 1.00× |\n", base * 1e3);
    std::printf("| sdfgen --threshold 128 | %.0f ms | %.2f× |\n", Median(threshold) * 1e3, Median(threshold) / base);
    std::printf("| sdfgen --subpixel luma | %.0f ms | %.2f× |\n", Median(subpixel) * 1e3, Median(subpixel) / base);

    // Reduced destinations: the spread (16 × 4096 / side source pixels) grows as the destination
    // shrinks, the work and memory must not. Each row against the default mode on the same source
    // and destination and against the sub-pixel mode at full size, all alternated in this run.
    const std::string noise = std::string(folder) + "/noise.png";
    {
        GreyImage levels(kSize, kSize);
        uint64_t state = 88172645463325252ull;
        for (int32_t y = 0; y < kSize; ++y) {
            for (int32_t x = 0; x < kSize; ++x) {
                state ^= state << 13, state ^= state >> 7, state ^= state << 17;
                levels.Row(y)[x] = static_cast<uint8_t>(state >> 56);
            }
        }
        if (SaveImageFile(noise, levels) != Status::kOk) return 1;
    }
    constexpr int kMemoryRuns = 3;
    std::printf("\nWhole runs with peak resident memory (ru_maxrss of the child), coefficient 16, medians of %d "
                "alternated runs\n\n", kMemoryRuns);
    std::printf("| source | destination | spread | threads | --subpixel luma | peak memory | default mode | its peak memory "
                "| time ratio | time vs full size |\n|---|---|---|---|---|---|---|---|---|---|\n");
    struct Reduced {
        const char* name;
        const std::string* path;
        int32_t side;
    };
    const Reduced reduced[] = {{"glyph", &source, 16}, {"glyph", &source, 64}, {"glyph", &source, 1024},
                               {"glyph", &source, 4096}, {"noise", &noise, 4096}};
    for (const unsigned threads : {1u, cores}) {
        std::vector<std::vector<Run>> sub(std::size(reduced)), plainRuns(std::size(reduced));
        for (int r = 0; r < kMemoryRuns; ++r) {
            for (std::size_t k = 0; k < std::size(reduced); ++k) {
                // Noise on one thread takes most of a minute a run.
                if (threads == 1 && reduced[k].path == &noise) continue;
                const std::string side = std::to_string(reduced[k].side), t = std::to_string(threads);
                sub[k].push_back(launcher.Measure({"--no-pause", "--threads", t, "--subpixel", "luma", *reduced[k].path, "16", out, side, side}));
                plainRuns[k].push_back(launcher.Measure({"--no-pause", "--threads", t, *reduced[k].path, "16", out, side, side}));
            }
        }
        const auto median = [](const std::vector<Run>& runs, double Run::*member) {
            std::vector<double> v;
            for (const Run& run : runs) v.push_back(run.*member);
            return Median(v);
        };
        const double full = median(sub[3], &Run::seconds);
        for (std::size_t k = 0; k < std::size(reduced); ++k) {
            if (sub[k].empty()) continue;
            const double t = median(sub[k], &Run::seconds), p = median(plainRuns[k], &Run::seconds);
            std::printf("| %s %d² | %d² | %g px | %u | %.0f ms | %.0f MiB (%.1f B/px) | %.0f ms | %.0f MiB | %.2f× | %s |\n",
                        reduced[k].name, kSize, reduced[k].side, 16.0 * kSize / reduced[k].side, threads,
                        t * 1e3, median(sub[k], &Run::peak) / 1048576.0, median(sub[k], &Run::peak) / mpx / 1e6,
                        p * 1e3, median(plainRuns[k], &Run::peak) / 1048576.0, t / p,
                        k < 4 ? Ratio(t / full).c_str() : "–");
        }
    }
    unlink(noise.c_str());
    unlink(source.c_str());
    unlink(out.c_str());
    rmdir(folder);
    return 0;
}
