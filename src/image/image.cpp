#include "sdfgen/image.h"

#include <limits>
#include <new>
#include <stdexcept>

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
    if (view.bytesPerPixel != 3 && view.bytesPerPixel != 4) return Status::kInvalidArgument;
    const int64_t row = int64_t{view.width} * view.bytesPerPixel;
    if (row * view.height > std::numeric_limits<int32_t>::max()) return Status::kInvalidArgument;
    const int64_t stride = view.stride;
    return stride >= row || stride <= -row ? Status::kOk : Status::kInvalidArgument;
}

Picture::Picture(int32_t width, int32_t height, int32_t bytesPerPixel)
    : width_(width > 0 && height > 0 ? width : 0),
      height_(width > 0 && height > 0 ? height : 0),
      bytesPerPixel_(bytesPerPixel),
      pixels_(PictureBytes(width, height, bytesPerPixel) + kRowSlack) {}

}  // namespace sdfgen
