// accuracy [--tool SDFGEN] [--seeds N]: prints the sub-pixel mode's error per accuracy class next
// to the binarized pixel-centre field's. With --tool every field is made by that executable from an
// 8-bit PNG render (--subpixel luma, or --threshold 128 for the binarized one; --depth 16 for
// the 16-bit table), and read back from the PNG it writes. Then the classes again on N further
// seeds (default 8) through the library, with each class's worst figures over them; then, where
// built with FreeType and Cairo, the tables of real rasterizers' renders.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "accuracy_cases.h"
#ifdef SDFGEN_REAL_RENDERS
#include "real_render_tables.h"
#endif
#include "sdfgen/coverage.h"
#include "sdfgen/image_file.h"

using namespace sdfgen;

extern char** environ;

namespace {

// Runs the program with the arguments, its output discarded; true when it exits with 0.
bool RunQuietly(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Fields made by the executable `tool` in the folder `dir`.
FieldMaker ToolFields(const std::string& tool, const std::string& dir) {
    return [tool, dir](const std::vector<float>& coverage, int32_t size, Method method, float spread) {
        GreyImage render(size, size);
        for (std::size_t i = 0; i < coverage.size(); ++i) render.Row(0)[i] = static_cast<uint8_t>(std::lround(coverage[i] * 255.0f));
        const std::string source = dir + "/render.png", field = dir + "/field.png", side = std::to_string(size);
        std::vector<std::string> args = {tool, "--no-pause"};
        if (method == Method::kBinarized) args.insert(args.end(), {"--threshold", "128"});
        if (method != Method::kBinarized) args.insert(args.end(), {"--subpixel", "luma"});
        if (method == Method::kEdges16) args.insert(args.end(), {"--fit", "edges"});
        if (method == Method::kCorners16) args.insert(args.end(), {"--fit", "corners"});
        if (method != Method::kSubpixel8) args.insert(args.end(), {"--depth", "16"});
        char coefficient[32];
        std::snprintf(coefficient, sizeof coefficient, "%g", spread);
        args.insert(args.end(), {source, coefficient, field, side, side});
        CoverageImage levels;
        if (SaveImageFile(source, render) != Status::kOk || !RunQuietly(args) ||
            LoadCoverageFile(field, CoverageSource::kLuma, levels) != Status::kOk) {
            std::fprintf(stderr, "accuracy: %s failed on %s\n", tool.c_str(), source.c_str());
            std::exit(2);
        }
        // A grey PNG's luma is its level over the full level, exactly.
        const double half = method == Method::kSubpixel8 ? 127.5 : 32767.5;
        std::vector<double> distances;
        for (float c : levels.Samples()) distances.push_back((std::lround(c * 2 * half) - half) / half * spread);
        return distances;
    };
}

constexpr int kShapesPerClass = 60;
const ClassId kClasses[] = {ClassId::kStraight, ClassId::kSmooth, ClassId::kMedium, ClassId::kThin,
                            ClassId::kCorner,   ClassId::kTip,    ClassId::kNotch,  ClassId::kSmall};

// Each class on seeds 2 ... seeds + 1 through the library: the worst mean, RMS and single error over
// the seeds beside the limits. True when all keep them.
bool PrintSeeds(int seeds) {
    std::printf("\n16-bit levels on %d more seeds (%d shapes each, through the library): each class's worst over them\n\n",
                seeds, kShapesPerClass);
    std::printf("| class | worst mean abs (seed) | worst RMS (seed) | worst | limits (mean abs / RMS / worst) |\n");
    std::printf("|---|---|---|---|---|\n");
    bool pass = true;
    for (const ClassId id : kClasses) {
        const AccuracyClass info = ClassInfo(id);
        double mean = 0.0, rms = 0.0, worst = 0.0;
        int meanSeed = 0, rmsSeed = 0;
        for (int seed = 2; seed < seeds + 2; ++seed) {
            ErrorStats s;
            for (const Shape& shape : ClassShapes(id, kShapesPerClass, static_cast<uint64_t>(seed)))
                MeasureShape(shape, info.size, Method::kSubpixel16, s);
            if (s.MeanAbs() > mean) mean = s.MeanAbs(), meanSeed = seed;
            if (s.Rms() > rms) rms = s.Rms(), rmsSeed = seed;
            worst = std::max(worst, s.worst);
        }
        const bool ok = mean <= info.meanAbs && rms <= info.rms && worst <= info.worst;
        pass = pass && ok;
        std::printf("| %s | %.4f (%d) | %.4f (%d) | %.4f | %.3f / %.3f / %.2f %s |\n", info.name.c_str(), mean, meanSeed, rms,
                    rmsSeed, worst, info.meanAbs, info.rms, info.worst, ok ? "✓" : "✗");
    }
    return pass;
}

}  // namespace

int main(int argc, char** argv) {
    FieldMaker maker;
    std::string dir;
    int seeds = 8;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--tool" && i + 1 < argc && dir.empty()) {
            char pattern[] = "/tmp/sdfgen-accuracy-XXXXXX";
            if (!mkdtemp(pattern)) return 2;
            dir = pattern;
            maker = ToolFields(argv[++i], dir);
        } else if (a == "--seeds" && i + 1 < argc && std::atoi(argv[i + 1]) >= 0) {
            seeds = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: accuracy [--tool SDFGEN] [--seeds N]\n");
            return 2;
        }
    }
    bool pass = true;
    std::printf("16-bit levels, spread 8; error in source px over pixels within 4 px of the outline, 6 px from the border\n\n");
    std::printf("| class | shapes | method | mean abs | RMS | worst | limits (mean abs / RMS / worst) |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const ClassId id : kClasses) {
        const AccuracyClass info = ClassInfo(id);
        const std::vector<Shape> shapes = ClassShapes(id, kShapesPerClass, 1);
        // The limits are the full fit's; the other fits' and the binarized field's rows are beside them.
        for (const Method m : {Method::kSubpixel16, Method::kCorners16, Method::kEdges16, Method::kBinarized}) {
            ErrorStats s;
            for (const Shape& shape : shapes) MeasureShape(shape, info.size, m, s, maker);
            const bool ok = s.MeanAbs() <= info.meanAbs && s.Rms() <= info.rms && s.worst <= info.worst;
            if (m == Method::kSubpixel16) pass = pass && ok;
            const char* name = m == Method::kSubpixel16  ? "sub-pixel"
                               : m == Method::kCorners16 ? "sub-pixel, corners fit"
                               : m == Method::kEdges16   ? "sub-pixel, edges fit"
                                                         : "binarized";
            std::printf("| %s | %s | %s | %.4f | %.4f | %.4f | %.3f / %.3f / %.2f%s |\n", info.name.c_str(),
                        info.shapes.c_str(), name, s.MeanAbs(), s.Rms(), s.worst, info.meanAbs, info.rms, info.worst,
                        m == Method::kSubpixel16 ? (ok ? " ✓" : " ✗") : "");
        }
    }
    std::printf("\n8-bit levels at coefficient 4 (spread 4)\n\n");
    std::printf("| class | mean signed | mean abs | worst | limits (±0.004 / 0.012 / 0.08) |\n|---|---|---|---|---|\n");
    for (const ClassId id : {ClassId::kStraight, ClassId::kSmooth}) {
        const AccuracyClass info = ClassInfo(id);
        ErrorStats s;
        for (const Shape& shape : ClassShapes(id, kShapesPerClass, 1)) MeasureShape(shape, info.size, Method::kSubpixel8, s, maker);
        const bool ok = s.MeanSigned() >= -0.004 && s.MeanSigned() <= 0.004 && s.MeanAbs() <= 0.012 && s.worst <= 0.08;
        pass = pass && ok;
        std::printf("| %s | %+.4f | %.4f | %.4f | %s |\n", info.name.c_str(), s.MeanSigned(), s.MeanAbs(), s.worst,
                    ok ? "✓" : "✗");
    }
    std::printf("\n%s\n", pass ? "all within limits" : "SOME LIMITS MISSED");
    if (seeds > 0) std::printf("\n%s\n", PrintSeeds(seeds) ? "all seeds within limits" : "SOME SEEDS MISS A LIMIT");
#ifdef SDFGEN_REAL_RENDERS
    PrintRealRenderTables();
#else
    std::printf("\nReal renders not built: pkg-config found no FreeType and Cairo (make accuracy installs them)\n");
#endif
    if (!dir.empty()) {
        for (const char* name : {"/render.png", "/field.png"}) unlink((dir + name).c_str());
        rmdir(dir.c_str());
    }
    return pass ? 0 : 1;
}
