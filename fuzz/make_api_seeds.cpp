// make_api_seeds FOLDER: writes the API fuzzer's seeds, inputs of random bytes from a fixed seed,
// enough of them that every branch of the target starts covered, and as many again that render
// shapes, whose tips, corners, notches and stripes noise seldom makes.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_api_seeds FOLDER\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int k = 0; k < 1200; ++k) {
        const bool shapes = k >= 600;
        std::ofstream out(std::string(argv[1]) + (shapes ? "/shapes_" : "/seed_") + std::to_string(k), std::ios::binary);
        // First byte: the part of the API, in turn, or the renders' with a second byte that picks
        // them; then sizes, strides and values.
        out.put(static_cast<char>(shapes ? 4 : k % 6));
        if (shapes) out.put(static_cast<char>(1 + k % 3));
        for (int i = 0; i < 400; ++i) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            out.put(static_cast<char>(state >> 56));
        }
        if (!out) return 1;
    }
    return 0;
}
