// The one place where a file's format is chosen, by its name.

#include "sdfgen/image_file.h"

#include <cctype>
#include <cstring>

#include "platform/file_bytes.h"
#include "image/coverage_levels.h"
#include "sdfgen/bmp_image.h"
#include "sdfgen/coverage.h"
#include "sdfgen/png_file.h"

namespace sdfgen {

// Compares the last four characters without regard to case: "a.PNG" is a PNG. Every other name,
// even one without an extension or shorter than four characters, counts as BMP, so an unknown type
// is no error here.
FileFormat FileFormatOf(const std::string& path) {
    static const std::string kSuffix = ".png";
    if (path.size() < kSuffix.size()) return FileFormat::kBmp;
    const std::size_t start = path.size() - kSuffix.size();
    for (std::size_t i = 0; i < kSuffix.size(); ++i) {
        // The cast matters: tolower is undefined for a negative char, which a non-ASCII byte in a
        // path can be.
        if (std::tolower(static_cast<unsigned char>(path[start + i])) != kSuffix[i]) return FileFormat::kBmp;
    }
    return FileFormat::kPng;
}

// The size is tested first, so a short buffer is not read past its end. Whatever lacks the full
// signature counts as BMP, and ReadBmpLayout then refuses it if it is not one.
FileFormat FileFormatOfContent(const uint8_t* data, std::size_t size) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0 ? FileFormat::kPng
                                                                                          : FileFormat::kBmp;
}

// A buffer has no name, so its content decides. LoadImageFile goes by the name instead: PNG bytes
// in a file called "a.bmp" decode here but give kNotBmp there.
Status DecodeImage(const uint8_t* data, std::size_t size, Picture& out, const DecodeOptions& options) {
    switch (FileFormatOfContent(data, size)) {
    case FileFormat::kPng: return DecodePng(data, size, out, options);
    case FileFormat::kBmp: break;
    }
    return DecodeBmp(data, size, out, options);
}

Status DecodeCoverage(const uint8_t* data, std::size_t size, CoverageSource source, CompactCoverage& out,
                      const DecodeOptions& options) {
    switch (FileFormatOfContent(data, size)) {
    case FileFormat::kPng: return DecodePngCoverage(data, size, source, out, options);
    case FileFormat::kBmp: break;
    }
    // A BMP has no direct way to coverage: it is decoded to a temporary picture, and out is not
    // touched unless that succeeds.
    Picture picture;
    const Status decoded = DecodeBmp(data, size, picture, options);
    return decoded != Status::kOk ? decoded : CoverageOf(picture.View(), source, out);
}

Status LoadImageFile(const std::string& path, Picture& out, const DecodeOptions& options) {
    switch (FileFormatOf(path)) {
    case FileFormat::kPng: return LoadPng(path, out, options);
    case FileFormat::kBmp: break;
    }
    return LoadBmp(path, out, options);
}

Status LoadCoverageFile(const std::string& path, CoverageSource source, CompactCoverage& out,
                        const DecodeOptions& options) {
    switch (FileFormatOf(path)) {
    case FileFormat::kPng: {
        // A PNG's coverage comes at the file's own depth, so 16-bit levels keep their 16 bits.
        FileBytes bytes;
        // The bytes must stay alive through the decoding, since PngInput points into them rather
        // than copying.
        const Status read = ReadFileBytes(path, bytes);
        return read != Status::kOk ? read : DecodePngCoverage(bytes.data(), bytes.size(), source, out, options);
    }
    case FileFormat::kBmp: break;
    }
    // The 24 and 32-bit BMP files accepted have 8-bit samples, so going through a Picture loses no
    // depth.
    Picture picture;
    const Status loaded = LoadBmp(path, picture, options);
    return loaded != Status::kOk ? loaded : CoverageOf(picture.View(), source, out);
}

Status DecodeCoverage(const uint8_t* data, std::size_t size, CoverageSource source, CoverageImage& out,
                      const DecodeOptions& options) {
    // The lambda's CompactCoverage argument selects the overload above, so this is no recursion.
    return AsValues(out, [&](CompactCoverage& coverage) { return DecodeCoverage(data, size, source, coverage, options); });
}

Status LoadCoverageFile(const std::string& path, CoverageSource source, CoverageImage& out,
                      const DecodeOptions& options) {
    return AsValues(out, [&](CompactCoverage& coverage) { return LoadCoverageFile(path, source, coverage, options); });
}

// The thread count reaches only the PNG writer; SaveBmp takes none.
Status SaveImageFile(const std::string& path, const GreyImage& image, unsigned threads) {
    switch (FileFormatOf(path)) {
    case FileFormat::kPng: return SavePng(path, image, threads);
    case FileFormat::kBmp: break;
    }
    return SaveBmp(path, image);
}

// 16-bit levels are saved only as PNG; any other name is refused before a file is opened.
Status SaveImageFile(const std::string& path, const GreyImage16& image, unsigned threads) {
    return FileFormatOf(path) == FileFormat::kPng ? SavePng(path, image, threads) : Status::kInvalidArgument;
}

}  // namespace sdfgen
