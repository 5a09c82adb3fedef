#include "sdfgen/image.h"

#include "native_view.h"
#include "platform/share_items.h"

#include <algorithm>
#include <cstring>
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
                                            : LayoutBytes(view.layout) == 0 || view.bytesPerPixel != LayoutBytes(view.layout)) {
        return Status::kInvalidArgument;
    }
    const int64_t row = int64_t{view.width} * view.bytesPerPixel;
    // A row within 32 bits first, so that the product of two such stays within 64.
    const int64_t limit = std::numeric_limits<int32_t>::max();
    if (row > limit || row * view.height > limit) return Status::kInvalidArgument;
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

namespace {

// Rows first ... last - 1 of the view in the library's own layout.
void CopyNative(const PictureView& view, Picture& native, int32_t first, int32_t last) {
    const std::size_t w = static_cast<std::size_t>(view.width);
    for (int32_t y = first; y < last; ++y) {
        // One loop per layout: through ColourOf's switch a 1024² copy took 4.2 ms, longer than
        // the transform of the picture.
        const uint8_t* in = view.Row(y);
        uint8_t* row = native.Row(y);
        switch (view.layout) {
        case PixelLayout::kGrey:
            for (std::size_t x = 0; x < w; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = in[x];
            break;
        case PixelLayout::kGreyAlpha:
            for (std::size_t x = 0; x < w; ++x) {
                row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = in[2 * x];
                row[4 * x + 3] = in[2 * x + 1];
            }
            break;
        case PixelLayout::kRgb:
            for (std::size_t x = 0; x < w; ++x) {
                row[3 * x] = in[3 * x + 2];
                row[3 * x + 1] = in[3 * x + 1];
                row[3 * x + 2] = in[3 * x];
            }
            break;
        case PixelLayout::kRgba:
            for (std::size_t x = 0; x < w; ++x) {
                row[4 * x] = in[4 * x + 2];
                row[4 * x + 1] = in[4 * x + 1];
                row[4 * x + 2] = in[4 * x];
                row[4 * x + 3] = in[4 * x + 3];
            }
            break;
        default:  // kBgr and kBgra: the library's own order.
            std::memcpy(row, in, w * static_cast<std::size_t>(view.bytesPerPixel));
            break;
        }
    }
}

// Rows a thread copies at a time.
constexpr int32_t kCopyBand = 64;
// The copy's cost a pixel on one thread, the first touch of the new picture's pages included: a
// 4096² grey view took 26 ms.
constexpr double kCopyNanoseconds = 1.5;

}  // namespace

Status NativeView(const PictureView& view, Picture& copy, PictureView& out, unsigned threads) {
    if (CheckView(view) != Status::kOk) return Status::kInvalidArgument;
    if (view.layout == PixelLayout::kNative) {
        out = view;
        return Status::kOk;
    }
    Picture native(view.width, view.height, HasAlpha(view) ? 4 : 3);
    const std::size_t bands = static_cast<std::size_t>((view.height + kCopyBand - 1) / kCopyBand);
    const double nanoseconds = kCopyNanoseconds * view.width * static_cast<double>(view.height);
    ShareItems(ThreadsFor(threads, bands, nanoseconds), bands, [&](unsigned, std::size_t band) {
        const int32_t first = static_cast<int32_t>(band) * kCopyBand;
        CopyNative(view, native, first, std::min(first + kCopyBand, view.height));
    });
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
