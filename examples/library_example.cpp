// library_example SOURCE DEST: the 64 x 64 distance field of a picture, through the library.
#include <sdfgen/sdfgen.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    sdfgen::Picture source;
    if (sdfgen::LoadImageFile(argv[1], source) != sdfgen::Status::kOk) return 1;
    sdfgen::GreyImage field(64, 64);
    if (sdfgen::GenerateDistanceField(source.View(), 4.0f, field) != sdfgen::Status::kOk) return 1;
    return sdfgen::SaveImageFile(argv[2], field) == sdfgen::Status::kOk ? 0 : 1;
}
