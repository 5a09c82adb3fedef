// libFuzzer target for the PNG reader: every input is refused with the image left as it was, or
// loads a picture within the size limits that survives a greyscale write and read.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bmp_image.h"
#include "png_file.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "png_fuzzer: %s\n", what);
        std::abort();
    }
}

uint32_t Crc32(const uint8_t* data, std::size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The input with the CRC of every complete chunk made right: mutations would otherwise almost
// always break a CRC, and the decoder would refuse them before reaching anything else.
std::vector<uint8_t> WithGoodCrcs(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    std::size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const uint32_t length = uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
        if (length > bytes.size() - at - 12) break;
        const uint32_t crc = Crc32(bytes.data() + at + 4, length + 4);
        for (int i = 0; i < 4; ++i) bytes[at + 8 + length + static_cast<std::size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
    return bytes;
}

// Pictures above this many pixels are only checked for their size, to keep each input fast.
constexpr int64_t kRoundTripPixels = int64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    BmpImage image;
    image.Setup(2, 1, 24);
    image.Allocate();
    image.SetPixel(1, 0, 1, 2, 3);
    const std::vector<uint8_t> prior = image.Encode();

    const std::vector<uint8_t> input = WithGoodCrcs(data, size);
    if (!DecodePng(input.data(), input.size(), image)) {
        Check(image.Encode() == prior, "a refused file changed the image");
        return 0;
    }
    const BITMAPINFOHEADER& info = image.GetInfoHeader();
    Check(info.biWidth > 0 && info.biHeight > 0 && image.HasPixels(), "a loaded picture has no pixels");
    Check(info.biBitCount == 24 || info.biBitCount == 32, "a loaded picture has an unusable bit count");
    Check(int64_t{image.GetStride()} * info.biHeight == info.biSizeImage, "the pixel array has the wrong size");
    if (int64_t{info.biWidth} * info.biHeight > kRoundTripPixels) return 0;

    const std::vector<uint8_t> png = EncodeGreyPng(image);
    Check(!png.empty(), "a loaded picture does not encode");
    BmpImage grey;
    Check(DecodePng(png.data(), png.size(), grey), "an encoded picture does not decode");
    Check(grey.GetInfoHeader().biWidth == info.biWidth && grey.GetInfoHeader().biHeight == info.biHeight,
          "the size changes through a write and a read");
    for (int32_t y = 0; y < info.biHeight; ++y) {
        for (int32_t x = 0; x < info.biWidth; ++x) {
            const int32_t level = image.GetPixel(x, y) & 0xFF;
            Check(grey.GetPixel(x, y) == (level << 16 | level << 8 | level), "grey levels change through a write and a read");
        }
    }
    return 0;
}
