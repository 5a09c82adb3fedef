/*
 * Turns grey images into PNG bytes or files and reads PNG files back into pictures. Saving encodes
 * the whole picture in memory and then writes it, while loading reads the whole file and then
 * decodes it. Failures in encoding or writing come back through errno, which is turned into a
 * Status at once, before another call can overwrite it.
 */
#include "sdfgen/png_file.h"

#include <cerrno>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/file_bytes.h"
#include "png_encode.h"
#include "platform/system_status.h"

namespace sdfgen {

namespace {

// `depth` must match the image's sample type, since the samples go on as an untyped pointer: at
// 16, each row is read as 2 × width bytes.
template <typename Image>
Status Encode(const Image& image, int depth, std::vector<uint8_t>& out, unsigned threads, PngLevels levels) {
    const auto width = static_cast<uint32_t>(image.Width()), height = static_cast<uint32_t>(image.Height());
    std::vector<uint8_t> bytes = EncodeGreyPng(image.Samples().data(), width, height, depth,
                                               DefaultPngEncoderSettings(levels, width, height, depth), threads);
    // A finished PNG holds at least its signature, so empty means failure; `out` then keeps its
    // old contents.
    if (bytes.empty()) return WriteStatusOf(errno);
    out = std::move(bytes);
    return Status::kOk;
}

template <typename Image>
Status Save(const std::string& path, const Image& image, int depth, unsigned threads, PngLevels levels) {
    std::vector<uint8_t> bytes;
    const Status encoded = Encode(image, depth, bytes, threads, levels);
    if (encoded != Status::kOk) return encoded;
    // Reached only with a complete encoding, so a failed one leaves `path` untouched.
    return WriteFileAtomically(path, {{bytes.data(), bytes.size()}}) ? Status::kOk : WriteStatusOf(errno);
}

}  // namespace

Status EncodePng(const GreyImage& image, std::vector<uint8_t>& out, unsigned threads) {
    return Encode(image, 8, out, threads, PngLevels::kExact);
}

Status EncodePng(const GreyImage16& image, std::vector<uint8_t>& out, unsigned threads) {
    return Encode(image, 16, out, threads, PngLevels::kExact);
}

// With levels other than kExact, size picks the settings: 256 × 256 at 8 bits is 257 × 256 =
// 65,792 raw bytes, under 262,144, so level 4 with Up.
Status EncodePng(const GreyImage& image, std::vector<uint8_t>& out, unsigned threads, PngLevels levels) {
    return Encode(image, 8, out, threads, levels);
}

Status EncodePng(const GreyImage16& image, std::vector<uint8_t>& out, unsigned threads, PngLevels levels) {
    return Encode(image, 16, out, threads, levels);
}

Status LoadPng(const std::string& path, Picture& out, const DecodeOptions& options) {
    FileBytes bytes;
    const Status reason = ReadFileBytes(path, bytes);
    return reason != Status::kOk ? reason : DecodePng(bytes.data(), bytes.size(), out, options);
}

Status SavePng(const std::string& path, const GreyImage& image, unsigned threads) {
    return Save(path, image, 8, threads, PngLevels::kExact);
}

Status SavePng(const std::string& path, const GreyImage16& image, unsigned threads) {
    return Save(path, image, 16, threads, PngLevels::kExact);
}

Status SavePng(const std::string& path, const GreyImage& image, unsigned threads, PngLevels levels) {
    return Save(path, image, 8, threads, levels);
}

Status SavePng(const std::string& path, const GreyImage16& image, unsigned threads, PngLevels levels) {
    return Save(path, image, 16, threads, levels);
}

}  // namespace sdfgen
