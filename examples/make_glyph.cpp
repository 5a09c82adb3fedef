// make_glyph [--antialiased] PATH [SIZE]: writes the sample glyph as a SIZE x SIZE picture
// (default 256), a 24-bit BMP or, for a name ending in .png, a greyscale PNG; black and white,
// or with each edge pixel's level the fraction of it inside the glyph.

#include <cstdlib>
#include <iostream>
#include <string>

#include "glyph.h"
#include "sdfgen/image_file.h"

int main(int argc, char** argv) {
    const bool antialiased = argc > 1 && std::string(argv[1]) == "--antialiased";
    argc -= antialiased;
    argv += antialiased;
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: make_glyph [--antialiased] PATH [SIZE]" << std::endl;
        return 2;
    }
    const int size = argc == 3 ? std::atoi(argv[2]) : 256;
    if (size < 1 || size > 16384) {
        std::cerr << "make_glyph: SIZE must be 1 to 16384" << std::endl;
        return 2;
    }
    const sdfgen::GreyImage glyph = antialiased ? MakeAntialiasedGlyph(size, size) : MakeGreyGlyph(size, size);
    if (sdfgen::SaveImageFile(argv[1], glyph) != sdfgen::Status::kOk) {
        std::cerr << "make_glyph: cannot write " << argv[1] << std::endl;
        return 1;
    }
    return 0;
}
