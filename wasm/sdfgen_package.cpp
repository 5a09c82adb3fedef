// The entry points of the npm package: one call per field over a caller's grey or RGBA pixels in
// the module's memory, with the tool's options, and the library's reason when a call refuses.

#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "image/native_view.h"
#include "sdfgen/binarize.h"
#include "sdfgen/coverage.h"
#include "sdfgen/distance_field.h"
#include "sdfgen/image.h"
#include "sdfgen/status.h"
#include "sdfgen/subpixel.h"

using namespace sdfgen;

namespace {

// What one call asks for, as the package's options say it.
struct Request {
    float coefficient;
    int32_t dw;  // the padded size
    int32_t dh;
    bool subpixel;
    CoverageSource coverage;
    int32_t threshold;  // -1: colours as they are
    bool sixteen;
    FieldOptions field;
};

// Exact-mode levels of a view whose colours are final.
Status ExactField(const PictureView& view, const Request& r, void* out) {
    if (r.sixteen) {
        return GenerateDistanceField(view, r.coefficient, GreyView16{static_cast<uint16_t*>(out), r.dw, r.dh, r.dw}, r.field);
    }
    return GenerateDistanceField(view, r.coefficient, GreyView{static_cast<uint8_t*>(out), r.dw, r.dh, r.dw}, r.field);
}

// Exact-mode levels, the colours first made two by the threshold on luma or alpha where one is asked.
Status Exact(const PictureView& view, const Request& r, void* out) {
    if (r.threshold < 0) return ExactField(view, r, out);
    if (r.coverage == CoverageSource::kAlpha && !HasAlpha(view)) return Status::kNoAlpha;
    Picture copy;
    PictureView native;
    const Status copied = NativeView(view, copy, native);
    if (copied != Status::kOk) return copied;
    if (r.coverage == CoverageSource::kAlpha) {
        BinarizeByAlpha(copy, r.threshold);
    } else {
        BinarizeByLuminance(copy, r.threshold);
    }
    return ExactField(copy.View(), r, out);
}

// Sub-pixel levels of the view's coverage: alpha and grey read in place as levels, luma of RGBA
// copied as levels where every pixel's is one.
Status Subpixel(const PictureView& view, const Request& r, void* out) {
    CompactCoverage copy;
    CoverageView coverage;
    if (!LevelViewOf(view, r.coverage, coverage)) {
        const Status read = CoverageOf(view, r.coverage, copy);
        if (read != Status::kOk) return read;
        coverage = copy.View();
    }
    if (r.sixteen) {
        return GenerateSubpixelField(coverage, r.coefficient, GreyView16{static_cast<uint16_t*>(out), r.dw, r.dh, r.dw}, r.field);
    }
    return GenerateSubpixelField(coverage, r.coefficient, GreyView{static_cast<uint8_t*>(out), r.dw, r.dh, r.dw}, r.field);
}

}  // namespace

extern "C" {

// The field of width x height pixels of `channels` bytes (1: grey, 4: red, green, blue, alpha),
// rows packed top first, into out (dw x dh levels of 1 or 2 bytes, by `sixteen`, with `padding`
// more on every side), the sub-pixel mode fitting `fit`'s models (0: full, 1: edges, 2: corners); the
// library's status, 0 (kOk) when done.
EMSCRIPTEN_KEEPALIVE int sdfgen_package_field(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
                                              float coefficient, int32_t dw, int32_t dh, int32_t subpixel,
                                              int32_t alphaCoverage, int32_t threshold, float cutoff, int32_t padding,
                                              int32_t fit, int32_t sixteen, int32_t threads, void* out) {
    if (channels != 1 && channels != 4) return static_cast<int>(Status::kInvalidArgument);
    if (fit < 0 || fit > 2) return static_cast<int>(Status::kInvalidArgument);
    PictureView view;
    const PixelLayout layout = channels == 1 ? PixelLayout::kGrey : PixelLayout::kRgba;
    const Status made = MakePictureView(pixels, width, height, layout, static_cast<std::ptrdiff_t>(width) * channels, view);
    if (made != Status::kOk) return static_cast<int>(made);
    const FieldOptions field{static_cast<unsigned>(threads), cutoff, padding, 0, 0,
                             static_cast<SubpixelFit>(fit)};
    int32_t paddedWidth = 0, paddedHeight = 0;
    const Status sized = FieldSize(width, height, dw, dh, field, paddedWidth, paddedHeight);
    if (sized != Status::kOk) return static_cast<int>(sized);
    const Request request{coefficient, paddedWidth, paddedHeight, subpixel != 0,
                          alphaCoverage ? CoverageSource::kAlpha : CoverageSource::kLuma, threshold, sixteen != 0, field};
    try {
        return static_cast<int>(request.subpixel ? Subpixel(view, request, out) : Exact(view, request, out));
    } catch (const std::bad_alloc&) {
        return static_cast<int>(Status::kOutOfMemory);
    }
}

// 1 when the coefficient's spread for these sizes gives finite levels, else 0.
EMSCRIPTEN_KEEPALIVE int sdfgen_package_finite_levels(int32_t width, int32_t height, float coefficient, int32_t dw,
                                                      int32_t dh) {
    return SpreadGivesFiniteLevels(ComputeSpread(width, height, coefficient, dw, dh)) ? 1 : 0;
}

// The padded size of a dw x dh field in size[0] and size[1]; the library's status, 0 (kOk) when
// the size can be made.
EMSCRIPTEN_KEEPALIVE int sdfgen_package_field_size(int32_t width, int32_t height, int32_t dw, int32_t dh, int32_t padding,
                                                   int32_t* size) {
    FieldOptions field;
    field.padding = padding;
    return static_cast<int>(FieldSize(width, height, dw, dh, field, size[0], size[1]));
}

// One line of English for a status of sdfgen_package_field.
EMSCRIPTEN_KEEPALIVE const char* sdfgen_package_status_text(int status) { return StatusText(static_cast<Status>(status)); }

}  // extern "C"
