#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <spng.h>

#include "bmp_image.h"

// Builds an allocated image whose pixel (x, y) has packed colour `colour(x, y)`.
void MakeImage(BmpImage& image, int32_t width, int32_t height, uint16_t bitCount,
               const std::function<int32_t(int32_t, int32_t)>& colour);

// The packed colours of every pixel, row 0 first.
std::vector<int32_t> Pixels(const BmpImage& image);

// The grey levels (blue bytes) of every pixel, row 0 first.
std::vector<int> Levels(const BmpImage& image);

// Fields of a BMP file written by test code, defaulting to a well-formed 24-bit 2 x 2 file.
struct CraftedBmp {
    char magic[2] = {'B', 'M'};
    uint32_t bfOffBits = 54;
    uint32_t biSize = 40;
    int32_t biWidth = 2;
    int32_t biHeight = 2;
    uint16_t biBitCount = 24;
    uint32_t biCompression = 0;
    std::vector<uint8_t> pixels;  // bytes placed at bfOffBits; default: a full array of 0x7F
    bool defaultPixels = true;
};

// The bytes of the crafted file: headers, zero filler up to bfOffBits, then the pixels.
std::vector<uint8_t> CraftBmp(const CraftedBmp& fields);

// Writes bytes to a file; aborts the test binary on failure.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Reads a whole file; empty when it does not exist.
std::vector<uint8_t> ReadFile(const std::string& path);

bool FileExists(const std::string& path);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string Path(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// What a run of a program printed on standard output and its exit status.
struct RunResult {
    std::string out;
    int status = -1;
};

// Runs `program` with `args`, standard input from /dev/null, and collects its standard output.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// A PNG for libspng to write from samples in the format's own layout.
struct PngPicture {
    uint8_t colourType;
    uint8_t depth;
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> rows;  // packed as in the file: rows top-down, 16-bit samples big-endian
    std::vector<spng_plte_entry> palette;
    bool withTrns = false;
    spng_trns trns{};
};

// The PNG file libspng writes for the fields.
std::vector<uint8_t> WritePng(const PngPicture& fields);

// Folder of the shared corpus of real BMP files, or empty when it is not there.
std::string CorpusDir();
