// render_sdf FIELD OUT SCALE [nearest]: magnifies a distance field SCALE times with bilinear
// filtering and cuts it at 127.5, the outline, giving a black-and-white picture; "nearest"
// instead magnifies the field's pixels as blocks without cutting.

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

#include "sdfgen/image_file.h"

namespace {

// The level (blue byte) of the field's pixel nearest to (x, y), rows top-down.
float Level(const sdfgen::Picture& field, int32_t x, int32_t y) {
    x = x < 0 ? 0 : (x >= field.Width() ? field.Width() - 1 : x);
    y = y < 0 ? 0 : (y >= field.Height() ? field.Height() - 1 : y);
    return static_cast<float>(field.Row(y)[static_cast<std::size_t>(x) * static_cast<std::size_t>(field.BytesPerPixel())]);
}

// The field's level at a point between pixel centres.
float Bilinear(const sdfgen::Picture& field, float u, float v) {
    const int32_t x = static_cast<int32_t>(std::floor(u)), y = static_cast<int32_t>(std::floor(v));
    const float fx = u - static_cast<float>(x), fy = v - static_cast<float>(y);
    const float upper = Level(field, x, y) * (1 - fx) + Level(field, x + 1, y) * fx;
    const float lower = Level(field, x, y + 1) * (1 - fx) + Level(field, x + 1, y + 1) * fx;
    return upper * (1 - fy) + lower * fy;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5 || (argc == 5 && std::string(argv[4]) != "nearest")) {
        std::cerr << "usage: render_sdf FIELD OUT SCALE [nearest]" << std::endl;
        return 2;
    }
    const int scale = std::atoi(argv[3]);
    sdfgen::Picture field;
    if (scale < 1 || scale > 64 || sdfgen::LoadImageFile(argv[1], field) != sdfgen::Status::kOk) {
        std::cerr << "render_sdf: cannot read " << argv[1] << " or bad SCALE" << std::endl;
        return 1;
    }
    const bool nearest = argc == 5;
    sdfgen::GreyImage out(field.Width() * scale, field.Height() * scale);
    for (int32_t y = 0; y < out.Height(); ++y) {
        uint8_t* row = out.Row(y);
        for (int32_t x = 0; x < out.Width(); ++x) {
            if (nearest) {
                row[x] = static_cast<uint8_t>(Level(field, x / scale, y / scale));
            } else {
                const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(scale) - 0.5f;
                const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(scale) - 0.5f;
                row[x] = Bilinear(field, u, v) >= 127.5f ? 255 : 0;
            }
        }
    }
    if (sdfgen::SaveImageFile(argv[2], out) != sdfgen::Status::kOk) {
        std::cerr << "render_sdf: cannot write " << argv[2] << std::endl;
        return 1;
    }
    return 0;
}
