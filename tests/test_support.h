#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <spng.h>

#include "sdfgen/bmp_image.h"
#include "sdfgen/distance_field.h"
#include "sdfgen/image.h"
#include "sdfgen/png_file.h"
#include "sdfgen/status.h"

namespace sdfgen {

// Shows a reason in test failures by its number and its text.
inline void PrintTo(Status reason, std::ostream* os) { *os << static_cast<int>(reason) << " (" << StatusText(reason) << ")"; }

}  // namespace sdfgen

using sdfgen::BITMAPINFOHEADER;
using sdfgen::BmpImage;
using sdfgen::DecodeOptions;
using sdfgen::GreyImage;
using sdfgen::GreyImage16;
using sdfgen::kBmpHeadersSize;
using sdfgen::Picture;
using sdfgen::Status;

// Builds an allocated image whose pixel (x, y) has packed colour `colour(x, y)`.
void MakeImage(BmpImage& image, int32_t width, int32_t height, uint16_t bitCount,
               const std::function<int32_t(int32_t, int32_t)>& colour);

// The packed colours of every pixel, row 0 first.
std::vector<int32_t> Pixels(const BmpImage& image);

// The grey levels (blue bytes) of every pixel, row 0 first.
std::vector<int> Levels(const BmpImage& image);

// The packed colours (red << 16) | (green << 8) | blue of every pixel, top row first.
std::vector<int32_t> Pixels(const Picture& picture);

// The fourth bytes of every pixel of a 4-byte picture, top row first.
std::vector<int> Alphas(const Picture& picture);

// The image's pixels as a top-down picture of the same bytes per pixel.
Picture PictureOf(const BmpImage& image);

// The blue bytes of the image's pixels as a grey image, top row first.
GreyImage GreyOf(const BmpImage& image);

// The picture as an allocated bottom-up image of 24 or 32 bits.
void MakeImageOf(BmpImage& image, const Picture& picture);

// Fields of a BMP file written by test code, defaulting to a well-formed 24-bit 2 x 2 file.
struct CraftedBmp {
    char magic[2] = {'B', 'M'};
    uint32_t bfOffBits = 54;
    uint32_t biSize = 40;
    int32_t biWidth = 2;
    int32_t biHeight = 2;
    uint16_t biBitCount = 24;
    uint32_t biCompression = 0;
    std::vector<uint8_t> pixels;  // bytes placed at bfOffBits; default: a full array of 0x7F
    bool defaultPixels = true;
};

// The bytes of the crafted file: headers, zero filler up to bfOffBits, then the pixels.
std::vector<uint8_t> CraftBmp(const CraftedBmp& fields);

// Writes bytes to a file; aborts the test binary on failure.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Reads a whole file; empty when it does not exist.
std::vector<uint8_t> ReadFile(const std::string& path);

bool FileExists(const std::string& path);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string Path(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// What a run of a program printed on standard output and on standard error, and its exit status.
struct RunResult {
    std::string out;
    std::string err;
    int status = -1;
};

// Runs `program` with `args`, standard input from /dev/null, and collects its standard output
// and standard error apart.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// Replaces the process with `program` run with `args`, through a cross build's emulator; returns only on failure.
void ExecProgram(const std::string& program, const std::vector<std::string>& args);

// A PNG for libspng to write from samples in the format's own layout.
struct PngPicture {
    uint8_t colourType;
    uint8_t depth;
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> rows;  // packed as in the file, rows top-down, but 16-bit samples in the machine's byte order
    std::vector<spng_plte_entry> palette;
    bool withTrns = false;
    spng_trns trns{};
    bool interlaced = false;
};

// The PNG file libspng writes for the fields.
std::vector<uint8_t> WritePng(const PngPicture& fields);

// Appends v big-endian, as PNG stores its numbers.
void PutBigEndian(std::vector<uint8_t>& out, uint32_t v);

// Appends a PNG chunk of that type and data, its length before and its CRC after, for files made
// byte by byte.
void PutPngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data);

// Folder of the shared corpus of real BMP files, or empty when it is not there.
std::string CorpusDir();

// FindSignedDistances into packed rows, top row first; empty where it refused.
inline std::vector<float> SignedDistances(const sdfgen::PictureView& source, float spread, int32_t width,
                                          int32_t height, unsigned threads = 0) {
    if (width <= 0 || height <= 0) return {};
    std::vector<float> d(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    return sdfgen::FindSignedDistances(source, spread, {d.data(), width, height, width}, threads) == Status::kOk
               ? d
               : std::vector<float>{};
}

// The encoders' files, empty where they refused.
template <typename Image>
std::vector<uint8_t> PngBytes(const Image& image, unsigned threads = 0,
                              sdfgen::PngLevels levels = sdfgen::PngLevels::kExact) {
    std::vector<uint8_t> bytes;
    return sdfgen::EncodePng(image, bytes, threads, levels) == Status::kOk ? bytes : std::vector<uint8_t>{};
}
inline std::vector<uint8_t> BmpBytes(const GreyImage& image) {
    std::vector<uint8_t> bytes;
    return sdfgen::EncodeBmp(image, bytes) == Status::kOk ? bytes : std::vector<uint8_t>{};
}

// True in a cross build whose programs run under qemu-user.
inline bool UnderEmulator() {
    // qemu-user ignores the address-space limit (RLIMIT_AS) a program sets, and cannot deliver
    // SIGRTMAX, which it keeps for itself.
#ifdef SDFGEN_EMULATOR
    return true;
#else
    return false;
#endif
}

// True in a build under AddressSanitizer, which reserves far more address space than it uses.
inline bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}
