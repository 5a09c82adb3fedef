#pragma once

#include "sdfgen/export.h"

// Plain pictures, free of any file format: what the decoders fill, what the transforms read and
// what the encoders write.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdfgen/pixel_buffer.h"

namespace sdfgen {

// Bytes every picture of this library keeps readable after the last byte of each row, so that
// 4-, 8- or 16-byte loads of its last pixels need no tail case. Never written to a file.
constexpr std::size_t kRowSlack = 16;

// A read-only view of a colour picture, rows top-down: 3 bytes per pixel (blue, green, red) or 4
// (blue, green, red, alpha). Whoever makes a view keeps kRowSlack readable bytes after each row.
struct PictureView {
    const uint8_t* top = nullptr;  // first byte of the top row
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 3;
    std::ptrdiff_t stride = 0;  // bytes from a row to the one below it; negative for rows stored bottom-up

    // First byte of row y, counted from the top; the caller keeps y inside.
    const uint8_t* Row(int32_t y) const { return top + static_cast<std::ptrdiff_t>(y) * stride; }
    // True when the view has at least one pixel.
    bool Empty() const { return width <= 0 || height <= 0 || top == nullptr; }
};

// A colour picture that owns its pixels, rows top-down and packed (stride = width × bytes per pixel).
class SDFGEN_API Picture {
public:
    // An empty picture.
    Picture() = default;
    // A zero-filled picture; throws std::bad_alloc when memory runs out.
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

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    PixelBuffer<Sample> samples_;
};

// Grey levels 0 ... 255, the distance field of the default output.
using GreyImage = BasicGreyImage<uint8_t>;
// Grey levels 0 ... 65535.
using GreyImage16 = BasicGreyImage<uint16_t>;

}  // namespace sdfgen
