#pragma once

#include "sdfgen/export.h"

// Plain pictures, free of any file format: what the decoders fill, what the transforms read and
// what the encoders write.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdfgen/pixel_buffer.h"
#include "sdfgen/status.h"

namespace sdfgen {

// Bytes every picture of this library keeps readable after the last byte of each row, so that
// 4-, 8- or 16-byte loads of its last pixels need no tail case. Never written to a file.
constexpr std::size_t kRowSlack = 16;

// The order of a pixel's bytes. kNative is the library's own pictures: blue, green, red (and alpha)
// by bytesPerPixel 3 (or 4), with kRowSlack readable bytes after the last row. The others are a
// caller's buffers as image libraries, rasterizers and browsers give them, read to the last byte
// of the last row and no further.
enum class PixelLayout : uint8_t { kNative, kGrey, kGreyAlpha, kBgr, kRgb, kBgra, kRgba };

// Bytes per pixel of a layout other than kNative; 0 for kNative, whose view says.
constexpr int32_t LayoutBytes(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::kGrey: return 1;
    case PixelLayout::kGreyAlpha: return 2;
    case PixelLayout::kBgr:
    case PixelLayout::kRgb: return 3;
    case PixelLayout::kBgra:
    case PixelLayout::kRgba: return 4;
    case PixelLayout::kNative: break;
    }
    return 0;
}

// A read-only view of a picture, rows top-down. Made by a picture's View(), or over a caller's
// buffer by MakePictureView; colours mean the same in every layout (a grey level is a colour of
// equal red, green and blue), and alpha is read where the layout has it.
struct PictureView {
    const uint8_t* top = nullptr;  // first byte of the top row
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 3;
    std::ptrdiff_t stride = 0;  // bytes from a row to the one below it; negative for rows stored bottom-up
    PixelLayout layout = PixelLayout::kNative;

    // First byte of row y, counted from the top; the caller keeps y inside.
    const uint8_t* Row(int32_t y) const { return top + static_cast<std::ptrdiff_t>(y) * stride; }
    // True when the view has at least one pixel.
    bool Empty() const { return width <= 0 || height <= 0 || top == nullptr; }
};

// kOk when the view can be read: pixels, a positive size, the bytes per pixel of its layout (3 or 4
// for kNative), rows at least that many bytes apart and the picture within 32-bit sizes; else
// kInvalidArgument. What no check can see stays the caller's: the buffer holds every row (and,
// for kNative, kRowSlack readable bytes after the last).
SDFGEN_API Status CheckView(const PictureView& view);

// A view of a caller's width × height pixels in `layout` (not kNative), rows `stride` bytes apart
// (negative for rows stored bottom-up, `pixels` then the top row), read to the last byte of the
// last row and no further; kInvalidArgument, `out` unchanged, where CheckView refuses it.
SDFGEN_API Status MakePictureView(const void* pixels, int32_t width, int32_t height, PixelLayout layout,
                                  std::ptrdiff_t stride, PictureView& out);

// The red, green and blue of pixel x of a row of the view, whatever its layout.
inline void ColourOf(const PictureView& view, const uint8_t* row, int32_t x, uint8_t& r, uint8_t& g, uint8_t& b) {
    const int32_t bytes = view.bytesPerPixel;
    const uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * bytes;
    switch (view.layout) {
    case PixelLayout::kGrey:
    case PixelLayout::kGreyAlpha: r = g = b = p[0]; return;
    case PixelLayout::kRgb:
    case PixelLayout::kRgba: r = p[0], g = p[1], b = p[2]; return;
    default: r = p[2], g = p[1], b = p[0]; return;
    }
}

// The alpha of pixel x of a row of the view; 255 where the layout has none.
inline uint8_t AlphaOf(const PictureView& view, const uint8_t* row, int32_t x) {
    const uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * view.bytesPerPixel;
    switch (view.layout) {
    case PixelLayout::kGreyAlpha: return p[1];
    case PixelLayout::kBgra:
    case PixelLayout::kRgba: return p[3];
    case PixelLayout::kNative: return view.bytesPerPixel == 4 ? p[3] : 255;
    default: return 255;
    }
}

// True when the view's pixels carry alpha.
inline bool HasAlpha(const PictureView& view) {
    return view.layout == PixelLayout::kNative ? view.bytesPerPixel == 4
                                               : view.layout == PixelLayout::kGreyAlpha || LayoutBytes(view.layout) == 4;
}

// A colour picture that owns its pixels, rows top-down and packed (stride = width × bytes per pixel).
class SDFGEN_API Picture {
public:
    // An empty picture.
    Picture() = default;
    // A zero-filled picture of 3 or 4 bytes per pixel, empty for a width or height below 1; throws
    // std::invalid_argument for any other bytes per pixel, std::bad_alloc when memory runs out or
    // the rows would pass 32-bit sizes.
    Picture(int32_t width, int32_t height, int32_t bytesPerPixel);

    // Width in pixels.
    int32_t Width() const { return width_; }
    // Height in pixels.
    int32_t Height() const { return height_; }
    // 3 (blue, green, red) or 4 (blue, green, red, alpha).
    int32_t BytesPerPixel() const { return bytesPerPixel_; }
    // Bytes from one row to the next.
    std::ptrdiff_t Stride() const { return static_cast<std::ptrdiff_t>(width_) * bytesPerPixel_; }
    // First byte of row y, counted from the top.
    uint8_t* Row(int32_t y) { return pixels_.data() + static_cast<std::ptrdiff_t>(y) * Stride(); }
    // First byte of row y, counted from the top.
    const uint8_t* Row(int32_t y) const { return pixels_.data() + static_cast<std::ptrdiff_t>(y) * Stride(); }
    // The whole picture as a view.
    PictureView View() const { return {pixels_.data(), width_, height_, bytesPerPixel_, Stride()}; }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bytesPerPixel_ = 3;
    PixelBuffer<uint8_t> pixels_;
};

// A writable view of one sample per pixel, rows top-down, any stride: the whole of a grey image,
// or one cell of a larger one (an atlas), which the transforms fill without touching the rest.
template <typename Sample>
struct BasicGreyView {
    Sample* top = nullptr;      // first sample of the top row
    int32_t width = 0;
    int32_t height = 0;
    std::ptrdiff_t stride = 0;  // samples from a row to the one below it; negative for rows stored bottom-up

    // First sample of row y, counted from the top; the caller keeps y inside.
    Sample* Row(int32_t y) const { return top + static_cast<std::ptrdiff_t>(y) * stride; }
    // The width × height cell whose top left sample is (x, y); empty where it does not fit inside.
    BasicGreyView Cell(int32_t x, int32_t y, int32_t cellWidth, int32_t cellHeight) const {
        if (x < 0 || y < 0 || cellWidth <= 0 || cellHeight <= 0 || x > width - cellWidth || y > height - cellHeight) return {};
        return {Row(y) + x, cellWidth, cellHeight, stride};
    }
};

// 8-bit levels, the default output.
using GreyView = BasicGreyView<uint8_t>;
// 16-bit levels.
using GreyView16 = BasicGreyView<uint16_t>;
// Signed distances in source pixels.
using DistanceView = BasicGreyView<float>;

// A grey image of one sample per pixel, rows top-down and packed: 8-bit levels (uint8_t) or
// 16-bit ones (uint16_t).
template <typename Sample>
class BasicGreyImage {
public:
    // An empty image.
    BasicGreyImage() = default;
    // A zero-filled image; throws std::bad_alloc when memory runs out.
    BasicGreyImage(int32_t width, int32_t height)
        : width_(width > 0 && height > 0 ? width : 0),
          height_(width > 0 && height > 0 ? height : 0),
          samples_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {}

    // Width in pixels.
    int32_t Width() const { return width_; }
    // Height in pixels.
    int32_t Height() const { return height_; }
    // First sample of row y, counted from the top.
    Sample* Row(int32_t y) { return samples_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_); }
    // First sample of row y, counted from the top.
    const Sample* Row(int32_t y) const {
        return samples_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    }
    // All samples, row after row.
    const PixelBuffer<Sample>& Samples() const { return samples_; }
    // The whole image as a writable view.
    BasicGreyView<Sample> View() { return {samples_.data(), width_, height_, width_}; }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    PixelBuffer<Sample> samples_;
};

// kOk when the view can be written: samples, a positive size, rows at least a row apart either way;
// else kInvalidArgument.
template <typename Sample>
Status CheckView(const BasicGreyView<Sample>& view) {
    const bool apart = view.stride >= view.width || view.stride <= -static_cast<std::ptrdiff_t>(view.width);
    return view.top && view.width > 0 && view.height > 0 && apart ? Status::kOk : Status::kInvalidArgument;
}

// The models the sub-pixel mode fits to each partly covered pixel's coverage.
enum class SubpixelFit : uint8_t {
    kFull,   // straight edges, stripes, wedges, arcs and corners, each where it explains the coverage best
    kEdges,  // one straight edge a pixel, in closed form: several times faster on small glyphs, less exact at corners and tips
    kCorners,  // kEdges' edges, and corners where neighbours' edges meet: about half kEdges' speed, nearly kFull's corners
};

// How a field is made.
struct FieldOptions {
    unsigned threads = 0;  // up to this many threads, 0 for all cores; the same bytes for any
    // 0 < cutoff < 1: the outline's level is 255 × (1 − cutoff) (65535 × (1 − cutoff) in 16 bits),
    // levels changing with distance at the slope of 0.5, the default (127.5 on the outline).
    float cutoff = 0.5f;
    int32_t padding = 0;     // destination pixels of outside added on every side of each cell's field
    // The source is a grid of cellWidth × cellHeight source pixels, each cell's field made from that
    // cell alone into its own destination cell; 0 × 0: the whole source is one cell.
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    SubpixelFit fit = SubpixelFit::kFull;  // the sub-pixel mode's models; the default mode has none
};

// The destination a field of `width` × `height` pixels without padding (the grid of destination
// cells) takes with the options' cells and padding: (width + 2 padding × cells across) ×
// (height + 2 padding × cells down). kInvalidArgument, `outWidth` and `outHeight` unchanged, where
// the cells do not divide the source exactly, width or height is not divisible by the cells
// across or down, a destination cell is larger than its source cell, the padding is negative, or
// a size passes 32 bits.
SDFGEN_API Status FieldSize(int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height,
                            const FieldOptions& options, int32_t& outWidth, int32_t& outHeight);

// True for a cutoff a field can take: 0 < cutoff < 1.
inline bool UsableCutoff(float cutoff) { return cutoff > 0.0f && cutoff < 1.0f; }

// Grey levels 0 ... 255, the distance field of the default output.
using GreyImage = BasicGreyImage<uint8_t>;
// Grey levels 0 ... 65535.
using GreyImage16 = BasicGreyImage<uint16_t>;

}  // namespace sdfgen
