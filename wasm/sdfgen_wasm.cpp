// The entry points of the WebAssembly core: plain C functions over the module's memory, which
// JavaScript fills and reads through HEAPU8 and HEAPF32, on one thread.

#include <emscripten.h>

#include <cstddef>
#include <cstdint>

#include "sdfgen/distance_field.h"
#include "sdfgen/image.h"
#include "sdfgen/subpixel.h"

using namespace sdfgen;

extern "C" {

// Default-mode levels (dw x dh bytes) of a packed picture of 3 (blue, green, red) or 4 bytes per
// pixel, top row first, into out; the library's status, 0 (kOk) when done.
EMSCRIPTEN_KEEPALIVE int sdfgen_field(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel,
                                      float coefficient, int32_t dw, int32_t dh, uint8_t* out) {
    PictureView view;
    const PixelLayout layout = bytesPerPixel == 4 ? PixelLayout::kBgra : PixelLayout::kBgr;
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(width) * bytesPerPixel;
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return static_cast<int>(Status::kInvalidArgument);
    const Status made = MakePictureView(pixels, width, height, layout, stride, view);
    if (made != Status::kOk) return static_cast<int>(made);
    return static_cast<int>(GenerateDistanceField(view, coefficient, GreyView{out, dw, dh, dw}, 1));
}

// Sub-pixel levels (dw x dh, 16-bit when sixteen) of a packed coverage into out; the library's
// status, 0 (kOk) when done.
EMSCRIPTEN_KEEPALIVE int sdfgen_subpixel_field(const float* coverage, int32_t width, int32_t height,
                                               float coefficient, int32_t dw, int32_t dh, int32_t sixteen, void* out) {
    const CoverageView view{coverage, width, height, width};
    const Status made =
        sixteen ? GenerateSubpixelField(view, coefficient, GreyView16{static_cast<uint16_t*>(out), dw, dh, dw}, 1)
                : GenerateSubpixelField(view, coefficient, GreyView{static_cast<uint8_t*>(out), dw, dh, dw}, 1);
    return static_cast<int>(made);
}

}  // extern "C"
