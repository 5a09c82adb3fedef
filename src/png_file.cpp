/*
 * Moves greyscale images to PNG files and PNG files to pictures. Saving encodes the whole image in
 * memory first and only then writes the bytes, so a failed encoding leaves the destination
 * untouched; loading reads the whole file before it decodes.
 */
#include "sdfgen/png_file.h"

#include "atomic_file.h"
#include "file_bytes.h"
#include "png_encode.h"

namespace sdfgen {

namespace {

bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    // An empty encoding has left errno saying why.
    if (bytes.empty()) return false;
    return WriteFileAtomically(path, {{bytes.data(), bytes.size()}});
}

}  // namespace

// Depth 8 must match the sample size of GreyImage, as the encoder sees only an untyped pointer;
// the 16-bit overload passes 16 for the same reason.
std::vector<uint8_t> EncodePng(const GreyImage& image, unsigned threads) {
    return EncodeGreyPng(image.Samples().data(), static_cast<uint32_t>(image.Width()),
                         static_cast<uint32_t>(image.Height()), 8, DefaultPngEncoderSettings(), threads);
}

std::vector<uint8_t> EncodePng(const GreyImage16& image, unsigned threads) {
    return EncodeGreyPng(image.Samples().data(), static_cast<uint32_t>(image.Width()),
                         static_cast<uint32_t>(image.Height()), 16, DefaultPngEncoderSettings(), threads);
}

LoadError LoadPng(const std::string& path, Picture& out, const DecodeOptions& options) {
    FileBytes bytes;
    const LoadError reason = ReadFileBytes(path, bytes);
    // A read error is returned as it is, without trying to decode.
    return reason != LoadError::kNone ? reason : DecodePng(bytes.data(), bytes.size(), out, options);
}

bool SavePng(const std::string& path, const GreyImage& image, unsigned threads) {
    return Save(path, EncodePng(image, threads));
}

bool SavePng(const std::string& path, const GreyImage16& image, unsigned threads) {
    return Save(path, EncodePng(image, threads));
}

}  // namespace sdfgen
