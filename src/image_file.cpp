/*
 * Routes loading and saving to the PNG or BMP code by the path's suffix alone, not the file's
 * content, so any name without .png is treated as BMP.
 */
#include "sdfgen/image_file.h"

#include <cctype>

#include "sdfgen/bmp_image.h"
#include "sdfgen/png_file.h"

namespace sdfgen {

bool IsPngPath(const std::string& path) {
    static const std::string kSuffix = ".png";
    if (path.size() < kSuffix.size()) return false;
    const std::size_t start = path.size() - kSuffix.size();
    for (std::size_t i = 0; i < kSuffix.size(); ++i) {
        // tolower is undefined for negative values other than EOF, which a plain char can hold.
        if (std::tolower(static_cast<unsigned char>(path[start + i])) != kSuffix[i]) return false;
    }
    return true;
}

Status LoadImageFile(const std::string& path, Picture& out, const DecodeOptions& options) {
    return IsPngPath(path) ? LoadPng(path, out, options) : LoadBmp(path, out, options);
}

Status SaveImageFile(const std::string& path, const GreyImage& image, unsigned threads) {
    return IsPngPath(path) ? SavePng(path, image, threads) : SaveBmp(path, image);
}

Status SaveImageFile(const std::string& path, const GreyImage16& image, unsigned threads) {
    // 16-bit images are saved only as PNG; other names are refused before anything is written.
    return IsPngPath(path) ? SavePng(path, image, threads) : Status::kInvalidArgument;
}

}  // namespace sdfgen
