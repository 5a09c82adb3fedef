#include "sdfgen/image.h"

#include "native_view.h"

#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace sdfgen {

namespace {

// The bytes a picture's rows take, checked before anything is allocated.
std::size_t PictureBytes(int32_t width, int32_t height, int32_t bytesPerPixel) {
    if (bytesPerPixel != 3 && bytesPerPixel != 4) throw std::invalid_argument("bytes per pixel other than 3 or 4");
    if (width <= 0 || height <= 0) return 0;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * uint64_t(bytesPerPixel);
    if (bytes > uint64_t(std::numeric_limits<int32_t>::max())) throw std::bad_alloc();
    return static_cast<std::size_t>(bytes);
}

}  // namespace

Status CheckView(const PictureView& view) {
    if (!view.top || view.width <= 0 || view.height <= 0) return Status::kInvalidArgument;
    if (view.layout == PixelLayout::kNative ? view.bytesPerPixel != 3 && view.bytesPerPixel != 4
                                            : view.bytesPerPixel != LayoutBytes(view.layout)) {
        return Status::kInvalidArgument;
    }
    const int64_t row = int64_t{view.width} * view.bytesPerPixel;
    if (row * view.height > std::numeric_limits<int32_t>::max()) return Status::kInvalidArgument;
    const int64_t stride = view.stride;
    return stride >= row || stride <= -row ? Status::kOk : Status::kInvalidArgument;
}

Status MakePictureView(const void* pixels, int32_t width, int32_t height, PixelLayout layout, std::ptrdiff_t stride,
                       PictureView& out) {
    if (layout == PixelLayout::kNative || LayoutBytes(layout) == 0) return Status::kInvalidArgument;
    const PictureView view{static_cast<const uint8_t*>(pixels), width, height, LayoutBytes(layout), stride, layout};
    if (CheckView(view) != Status::kOk) return Status::kInvalidArgument;
    out = view;
    return Status::kOk;
}

Status NativeView(const PictureView& view, Picture& copy, PictureView& out) {
    if (CheckView(view) != Status::kOk) return Status::kInvalidArgument;
    if (view.layout == PixelLayout::kNative) {
        out = view;
        return Status::kOk;
    }
    const bool alpha = HasAlpha(view);
    Picture native(view.width, view.height, alpha ? 4 : 3);
    const std::size_t bytes = alpha ? 4 : 3;
    for (int32_t y = 0; y < view.height; ++y) {
        const uint8_t* in = view.Row(y);
        uint8_t* p = native.Row(y);
        for (int32_t x = 0; x < view.width; ++x, p += bytes) {
            ColourOf(view, in, x, p[2], p[1], p[0]);
            if (alpha) p[3] = AlphaOf(view, in, x);
        }
    }
    copy = std::move(native);
    out = copy.View();
    return Status::kOk;
}

Picture::Picture(int32_t width, int32_t height, int32_t bytesPerPixel)
    : width_(width > 0 && height > 0 ? width : 0),
      height_(width > 0 && height > 0 ? height : 0),
      bytesPerPixel_(bytesPerPixel),
      pixels_(PictureBytes(width, height, bytesPerPixel) + kRowSlack) {}

}  // namespace sdfgen
