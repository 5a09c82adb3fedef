// render_sdf FIELD OUT SCALE [nearest]: magnifies a distance field SCALE times with bilinear
// filtering and cuts it at 127.5, the outline, giving a black-and-white picture; "nearest"
// instead magnifies the field's pixels as blocks without cutting.

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

#include "bmp_image.h"
#include "image_file.h"

namespace {

float Level(const BmpImage& field, int32_t x, int32_t y) {
    const BITMAPINFOHEADER& info = field.GetInfoHeader();
    x = x < 0 ? 0 : (x >= info.biWidth ? info.biWidth - 1 : x);
    y = y < 0 ? 0 : (y >= info.biHeight ? info.biHeight - 1 : y);
    return static_cast<float>(field.GetPixel(x, y) & 0xFF);
}

// The field's level at a point between pixel centres.
float Bilinear(const BmpImage& field, float u, float v) {
    const int32_t x = static_cast<int32_t>(std::floor(u)), y = static_cast<int32_t>(std::floor(v));
    const float fx = u - static_cast<float>(x), fy = v - static_cast<float>(y);
    const float bottom = Level(field, x, y) * (1 - fx) + Level(field, x + 1, y) * fx;
    const float top = Level(field, x, y + 1) * (1 - fx) + Level(field, x + 1, y + 1) * fx;
    return bottom * (1 - fy) + top * fy;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5 || (argc == 5 && std::string(argv[4]) != "nearest")) {
        std::cerr << "usage: render_sdf FIELD OUT SCALE [nearest]" << std::endl;
        return 2;
    }
    const int scale = std::atoi(argv[3]);
    BmpImage field;
    if (scale < 1 || scale > 64 || !LoadImageFile(argv[1], field)) {
        std::cerr << "render_sdf: cannot read " << argv[1] << " or bad SCALE" << std::endl;
        return 1;
    }
    const bool nearest = argc == 5;
    const int32_t width = field.GetInfoHeader().biWidth * scale, height = field.GetInfoHeader().biHeight * scale;
    BmpImage out;
    out.Setup(width, height, 24);
    out.Allocate();
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t level;
            if (nearest) {
                level = static_cast<uint8_t>(Level(field, x / scale, y / scale));
            } else {
                const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(scale) - 0.5f;
                const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(scale) - 0.5f;
                level = Bilinear(field, u, v) >= 127.5f ? 255 : 0;
            }
            out.SetPixel(x, y, level, level, level);
        }
    }
    if (!SaveImageFile(argv[2], out)) {
        std::cerr << "render_sdf: cannot write " << argv[2] << std::endl;
        return 1;
    }
    return 0;
}
