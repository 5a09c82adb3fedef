// Prints the sub-pixel mode's error per accuracy class next to the binarized pixel-centre field's.

#include <cstdio>

#include "accuracy_cases.h"

using namespace sdfgen;

int main() {
    constexpr int kShapesPerClass = 60;
    const ClassId classes[] = {ClassId::kStraight, ClassId::kSmooth, ClassId::kMedium, ClassId::kThin,
                               ClassId::kCorner};
    bool pass = true;
    std::printf("16-bit levels, spread 8; error in source px over pixels within 4 px of the outline, 6 px from the border\n\n");
    std::printf("| class | shapes | method | mean abs | RMS | worst | limits (mean abs / RMS / worst) |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const ClassId id : classes) {
        const AccuracyClass info = ClassInfo(id);
        const std::vector<Shape> shapes = ClassShapes(id, kShapesPerClass, 1);
        for (const Method m : {Method::kSubpixel16, Method::kBinarized}) {
            ErrorStats s;
            for (const Shape& shape : shapes) MeasureShape(shape, info.size, m, s);
            const bool ok = s.MeanAbs() <= info.meanAbs && s.Rms() <= info.rms && s.worst <= info.worst;
            if (m == Method::kSubpixel16) pass = pass && ok;
            std::printf("| %s | %s | %s | %.4f | %.4f | %.4f | %.3f / %.3f / %.2f%s |\n", info.name.c_str(),
                        info.shapes.c_str(), m == Method::kSubpixel16 ? "sub-pixel" : "binarized", s.MeanAbs(),
                        s.Rms(), s.worst, info.meanAbs, info.rms, info.worst,
                        m == Method::kSubpixel16 ? (ok ? " ✓" : " ✗") : "");
        }
    }
    std::printf("\n8-bit levels at coefficient 4 (spread 4)\n\n");
    std::printf("| class | mean signed | mean abs | worst | limits (±0.004 / 0.012 / 0.08) |\n|---|---|---|---|---|\n");
    for (const ClassId id : {ClassId::kStraight, ClassId::kSmooth}) {
        const AccuracyClass info = ClassInfo(id);
        ErrorStats s;
        for (const Shape& shape : ClassShapes(id, kShapesPerClass, 1)) MeasureShape(shape, info.size, Method::kSubpixel8, s);
        const bool ok = s.MeanSigned() >= -0.004 && s.MeanSigned() <= 0.004 && s.MeanAbs() <= 0.012 && s.worst <= 0.08;
        pass = pass && ok;
        std::printf("| %s | %+.4f | %.4f | %.4f | %s |\n", info.name.c_str(), s.MeanSigned(), s.MeanAbs(), s.worst,
                    ok ? "✓" : "✗");
    }
    std::printf("\n%s\n", pass ? "all within limits" : "SOME LIMITS MISSED");
    return pass ? 0 : 1;
}
