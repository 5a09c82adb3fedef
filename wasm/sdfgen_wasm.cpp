// The entry points of the WebAssembly core: plain C functions over the module's memory, which
// JavaScript fills and reads through HEAPU8 and HEAPF32, on one thread.

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "sdfgen/distance_field.h"
#include "sdfgen/image.h"
#include "sdfgen/subpixel.h"

using namespace sdfgen;

extern "C" {

// Default-mode levels (dw x dh bytes) of a packed picture, top row first, into out; 1 when memory ran out, else 0.
EMSCRIPTEN_KEEPALIVE int sdfgen_field(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel,
                                      float coefficient, int32_t dw, int32_t dh, uint8_t* out) {
    try {
        // The copy keeps the row slack the transform reads past each row.
        Picture picture(width, height, bytesPerPixel);
        std::memcpy(picture.Row(0), pixels,
                    static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(bytesPerPixel));
        GreyImage field(dw, dh);
        GenerateDistanceField(picture.View(), coefficient, field, 1);
        std::copy(field.Samples().begin(), field.Samples().end(), out);
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

// Sub-pixel levels (dw x dh, 16-bit when sixteen) of a packed coverage into out; 1 when memory ran out, else 0.
EMSCRIPTEN_KEEPALIVE int sdfgen_subpixel_field(const float* coverage, int32_t width, int32_t height,
                                               float coefficient, int32_t dw, int32_t dh, int32_t sixteen, void* out) {
    try {
        const CoverageView view{coverage, width, height, width};
        if (sixteen) {
            GreyImage16 field(dw, dh);
            GenerateSubpixelField(view, coefficient, field, 1);
            std::copy(field.Samples().begin(), field.Samples().end(), static_cast<uint16_t*>(out));
        } else {
            GreyImage field(dw, dh);
            GenerateSubpixelField(view, coefficient, field, 1);
            std::copy(field.Samples().begin(), field.Samples().end(), static_cast<uint8_t*>(out));
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

}  // extern "C"
