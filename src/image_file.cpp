#include "image_file.h"

#include <cctype>

#include "png_file.h"

bool IsPngPath(const std::string& path) {
    static const std::string kSuffix = ".png";
    if (path.size() < kSuffix.size()) return false;
    const std::size_t start = path.size() - kSuffix.size();
    for (std::size_t i = 0; i < kSuffix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(path[start + i])) != kSuffix[i]) return false;
    }
    return true;
}

bool LoadImageFile(const std::string& path, BmpImage& image) {
    return IsPngPath(path) ? LoadPng(path, image) : image.Load(path);
}

bool SaveImageFile(const std::string& path, BmpImage& image) {
    return IsPngPath(path) ? SavePng(path, image) : image.Save(path);
}
