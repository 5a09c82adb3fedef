// Writes the seed files of the BMP fuzzer into a folder: make_seeds FOLDER.
// Well-formed pictures come from BmpImage; the other kinds are its output with header bytes changed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "sdfgen/bmp_image.h"

using sdfgen::BmpImage;
using sdfgen::kBmpHeadersSize;

namespace {

using Bytes = std::vector<uint8_t>;

// Chooses which test in Picture recolours a pixel. kWhite has no test of its own: a pixel starts
// white and stays so unless another drawing changes it.
enum class Drawing { kWhite, kDisc, kStripes, kGradient };

// Stores the low byte first, as BMP fields are, whatever the byte order of the host. The caller
// keeps at + 1 inside the vector. 0x4142 at 0 gives 0x42, 0x41, the letters "BA".
void Put16(Bytes& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(Bytes& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const Bytes& b, std::size_t at) {
    // Each byte is widened to uint32_t before its shift; a byte of 0x80 or more shifted by 24 as a
    // plain int would reach the sign bit.
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// An encoded picture: a white disc on black, black and white columns, or a colour gradient.
Bytes Picture(int32_t width, int32_t height, uint16_t bits, Drawing drawing) {
    BmpImage image;
    // Setup only records the size, so Allocate has to succeed before the first SetPixel, which
    // otherwise prints a message and writes nothing.
    image.Setup(width, height, bits);
    if (!image.Allocate()) {
        std::fprintf(stderr, "make_seeds: cannot allocate %d x %d\n", width, height);
        // Ends the whole program, so the callers use the returned bytes without a check.
        std::exit(1);
    }
    const int64_t cx = width / 2;
    const int64_t cy = height / 2;
    // The + 1 keeps the disc visible in the narrowest pictures: 1 x 40 gives r = 1 around (0, 20),
    // so rows 19 to 21 are white. A 7 x 5 picture gives r = 2 around (3, 2).
    const int64_t r = std::min(width, height) / 3 + 1;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t red = 255, green = 255, blue = 255;
            // Compares squared distances in 64-bit integers, without a root. A pixel exactly r
            // away stays white: with r = 2 and centre (3, 2), (1, 2) gives 4 and is white, (0, 2)
            // gives 9 and is black.
            if (drawing == Drawing::kDisc && (x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) red = green = blue = 0;
            // Columns come in pairs: 0 and 1 black, 2 and 3 white, 4 and 5 black again.
            if (drawing == Drawing::kStripes && (x / 2) % 2 == 0) red = green = blue = 0;
            if (drawing == Drawing::kGradient) {
                // The casts keep the low 8 bits, so a wider gradient wraps: x = 7 gives 259,
                // stored as 3. The three channels differ in slope, which makes swapped channels or
                // rows visible.
                red = static_cast<uint8_t>(x * 37);
                green = static_cast<uint8_t>(y * 53);
                blue = static_cast<uint8_t>(x + y);
            }
            image.SetPixel(x, y, red, green, blue);
        }
    }
    return image.Encode();
}

// The signed width at byte 18 of an info header. A core header packs two 16-bit sizes into these
// four bytes, so this does not fit the output of CoreHeaderFile.
int32_t Width(const Bytes& b) { return static_cast<int32_t>(Get32(b, 18)); }
int32_t Height(const Bytes& b) { return static_cast<int32_t>(Get32(b, 22)); }
std::size_t Stride(const Bytes& b) {
    // Bytes per row from the bit count at byte 28, rounded up to a multiple of 4. Width 7 at 24
    // bits has 21 bytes, and (21 + 3) & ~3 is 24; width 5 at 32 bits has 20 and stays 20.
    return static_cast<std::size_t>(((int64_t{b[28] | (b[29] << 8)} * Width(b)) / 8 + 3) & ~int64_t{3});
}

// The same picture stored top-down: negative height, rows in the opposite order.
Bytes TopDown(Bytes b) {
    const std::size_t stride = Stride(b);
    // Needs a positive height and pixels right after the 54 header bytes, so a long header has to
    // be added after the flip, not before it.
    const int32_t rows = Height(b);
    Bytes flipped(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(kBmpHeadersSize));
    for (int32_t row = rows - 1; row >= 0; --row) {
        const auto start = b.begin() + static_cast<std::ptrdiff_t>(kBmpHeadersSize + static_cast<std::size_t>(row) * stride);
        flipped.insert(flipped.end(), start, start + static_cast<std::ptrdiff_t>(stride));
    }
    // Written as two's complement: 3 rows become 0xFFFFFFFD. Only the order of the rows changes,
    // so the file size and pixel offset copied with the headers still hold.
    Put32(flipped, 22, static_cast<uint32_t>(-rows));
    return flipped;
}

// The picture behind a longer info header and `gap` more bytes (a colour table) before the pixels.
Bytes LongHeader(const Bytes& b, uint32_t biSize, uint32_t gap) {
    Bytes out(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(kBmpHeadersSize));
    // Needs a biSize of at least 40, or the resize could cut into the copied headers. With biSize
    // 124 and gap 1024 the pixels start at byte 1162.
    out.resize(14 + biSize + gap, 0xA5);
    // Clears the header fields past the first 40 bytes and leaves 0xA5 in the gap alone, so pixels
    // read from too early an offset show up as wrong colours. For biSize 40 the loop does nothing.
    for (std::size_t i = 54; i < 14 + std::size_t{biSize}; ++i) out[i] = 0;
    out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(kBmpHeadersSize), b.end());
    // File size, pixel offset and header size all have to follow the inserted bytes; the width,
    // height and bit count stay valid as copied.
    Put32(out, 2, static_cast<uint32_t>(out.size()));
    Put32(out, 10, 14 + biSize + gap);
    Put32(out, 14, biSize);
    return out;
}

// Keeps the first `size` bytes and leaves the header fields claiming the full picture. A 2 x 2
// 24-bit file cut to 54 + 8 + 5 lacks just the last byte of its last pixel, as a row is 6 pixel
// bytes and 2 of fill.
Bytes Cut(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

// Takes its bytes by value, so a picture shared by many seeds is not altered.
Bytes With16(Bytes b, std::size_t at, uint16_t v) {
    Put16(b, at, v);
    return b;
}

// Works on a copy too, which lets calls nest to change several fields, such as width and then
// height. No other field is adjusted to match.
Bytes With32(Bytes b, std::size_t at, uint32_t v) {
    Put32(b, at, v);
    return b;
}

// Coefficient choice of the fuzzer that picks entry `index` of its 20 edge values.
uint16_t EdgeCoefficient(unsigned index) { return static_cast<uint16_t>(0x8000 + (index + 20 - 0x8000 % 20) % 20); }

// Sets the reserved bytes: destination width and height choices, then the coefficient choice.
Bytes WithField(Bytes b, uint8_t widthChoice, uint8_t heightChoice, uint16_t coefficientChoice) {
    // Bytes 6 to 9 lie between the file size and the pixel offset, so the picture itself stays as
    // it was.
    b[6] = widthChoice;
    b[7] = heightChoice;
    Put16(b, 8, coefficientChoice);
    return b;
}

// A 12-byte core header, as older writers make it: 16-bit sizes, then a 24-bit pixel row.
Bytes CoreHeaderFile() {
    // 14 bytes of file header and 12 of core header, then one row of 2 pixels: 6 bytes padded to
    // 8.
    Bytes b(26 + 8, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, 26);
    Put32(b, 14, 12);
    // Width, height, planes and bit count, 16 bits each. Read as a 32-bit width, bytes 18 to 21
    // would give 0x00010002, or 65538.
    Put16(b, 18, 2);
    Put16(b, 20, 1);
    Put16(b, 22, 1);
    Put16(b, 24, 24);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    // A folder that already exists is no error, so the program can run again on the same one.
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "make_seeds: %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }

    const Bytes one24 = Picture(1, 1, 24, Drawing::kWhite);
    const Bytes disc24 = Picture(7, 5, 24, Drawing::kDisc);
    const Bytes disc32 = Picture(17, 9, 32, Drawing::kDisc);
    const Bytes small = Picture(2, 2, 24, Drawing::kGradient);  // stride 8, 16 pixel bytes
    // The one height whose negation does not fit in int32_t; its bits are 0x80000000.
    const int32_t int32Min = std::numeric_limits<int32_t>::min();

    // Built whole before any file is written. The names become file names and must differ, or a
    // later seed replaces an earlier one. Sizes in the refused files sit near arithmetic edges: a
    // width of 0x2AAAAAAB at 3 bytes a pixel gives 0x80000001 bytes a row, just past int32_t, and
    // 1000 x 1000000 gives 3000000000 bytes in all.
    const std::vector<std::pair<std::string, Bytes>> seeds = {
        // Files that load.
        {"good_1x1_24", one24},
        {"good_1x1_32", Picture(1, 1, 32, Drawing::kWhite)},
        {"good_2x2_24_gradient", small},
        {"good_3x3_24_disc", Picture(3, 3, 24, Drawing::kDisc)},
        {"good_5x3_24_gradient", Picture(5, 3, 24, Drawing::kGradient)},
        {"good_7x5_24_disc", disc24},
        {"good_16x16_24_disc", Picture(16, 16, 24, Drawing::kDisc)},
        {"good_17x9_32_disc", disc32},
        {"good_31x31_24_disc", Picture(31, 31, 24, Drawing::kDisc)},
        {"good_33x20_32_stripes", Picture(33, 20, 32, Drawing::kStripes)},
        {"good_1x40_24_disc", Picture(1, 40, 24, Drawing::kDisc)},
        {"good_40x1_24_stripes", Picture(40, 1, 24, Drawing::kStripes)},
        {"good_64x64_24_disc", Picture(64, 64, 24, Drawing::kDisc)},
        {"topdown_3x3_24", TopDown(Picture(3, 3, 24, Drawing::kGradient))},
        {"topdown_5x4_32", TopDown(Picture(5, 4, 32, Drawing::kGradient))},
        {"topdown_16x16_24_disc", TopDown(Picture(16, 16, 24, Drawing::kDisc))},
        {"header108_7x5_24", LongHeader(disc24, 108, 0)},
        {"header124_17x9_32", LongHeader(disc32, 124, 0)},
        {"header124_palette_7x5_24", LongHeader(disc24, 124, 1024)},
        {"header40_gap_2x2_24", LongHeader(small, 40, 16)},
        {"header124_topdown_5x4_32", LongHeader(TopDown(Picture(5, 4, 32, Drawing::kDisc)), 124, 12)},
        {"short_last_row_fill_7x5_24", Cut(disc24, disc24.size() - 3)},
        // Distance fields with other sizes and coefficients.
        {"field_1x1_16x16", WithField(Picture(16, 16, 24, Drawing::kDisc), 15, 15, 0)},
        {"field_1xN_17x9", WithField(disc32, 16, 0, 64)},
        {"field_tiny_coefficient", WithField(disc24, 0, 0, 1)},
        {"field_large_coefficient", WithField(disc24, 0, 0, 0x7FFF)},
        {"field_nan_coefficient", WithField(disc24, 0, 0, EdgeCoefficient(14))},
        {"field_edge_coefficient", WithField(disc32, 3, 2, EdgeCoefficient(9))},
        // Files that are cut short.
        {"cut_last_pixel_byte_2x2_24", Cut(small, 54 + 8 + 5)},
        {"cut_last_row_2x2_24", Cut(small, 54 + 8)},
        {"cut_pixels_7x5_24", Cut(disc24, 54)},
        {"cut_info_header", Cut(disc24, 40)},
        {"cut_file_header", Cut(disc24, 10)},
        {"cut_magic_only", Cut(disc24, 2)},
        {"cut_long_header", Cut(LongHeader(disc24, 124, 0), 100)},
        // Files with fields the reader refuses.
        {"bad_magic_BA", With16(one24, 0, 'B' | ('A' << 8))},
        {"bad_bits_1", With16(small, 28, 1)},
        {"bad_bits_8", With16(small, 28, 8)},
        {"bad_bits_16", With16(small, 28, 16)},
        {"bad_bits_0", With16(small, 28, 0)},
        {"bad_bits_30000", With16(small, 28, 30000)},
        {"bad_compression_rle8", With32(small, 30, 1)},
        {"bad_compression_bitfields", With32(Picture(2, 2, 32, Drawing::kGradient), 30, 3)},
        {"bad_compression_png", With32(small, 30, 5)},
        {"bad_core_header_12", CoreHeaderFile()},
        {"bad_bisize_39", With32(small, 14, 39)},
        {"bad_width_0", With32(small, 18, 0)},
        {"bad_width_negative", With32(small, 18, static_cast<uint32_t>(-2))},
        {"bad_height_0", With32(small, 22, 0)},
        {"bad_height_int32_min", With32(small, 22, static_cast<uint32_t>(int32Min))},
        {"bad_huge_in_small_file", With32(With32(small, 18, 20000), 22, 30000)},
        {"bad_over_pixel_limit", With32(With32(small, 18, 16385), 22, static_cast<uint32_t>(-16384))},
        {"bad_at_pixel_limit_short", With32(With32(small, 18, 16384), 22, 16384)},
        {"bad_bitfields_header108_32", With32(LongHeader(Picture(3, 2, 32, Drawing::kGradient), 108, 0), 30, 3)},
        {"bad_stride_past_2g", With32(With32(small, 18, 0x2AAAAAAB), 22, 1)},
        {"bad_array_past_2g_topdown", With32(With32(small, 18, 1000), 22, static_cast<uint32_t>(-1000000))},
        {"bad_offbits_0", With32(small, 10, 0)},
        {"bad_offbits_in_header", With32(small, 10, 53)},
        {"bad_offbits_past_end", With32(small, 10, static_cast<uint32_t>(small.size() + 1))},
        {"bad_offbits_in_long_header", With32(LongHeader(small, 124, 0), 10, 54)},
    };

    for (const auto& [name, bytes] : seeds) {
        const std::filesystem::path path = folder / (name + ".bmp");
        // Binary mode keeps bytes of value 10 from being translated on Windows; trunc replaces a
        // seed of the same name, while other files in the folder stay.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A failed open is caught here as well, since it sets the stream's fail state and the
        // write then does nothing. Seeds written before the failure remain.
        if (!file) {
            std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("make_seeds: %zu files in %s\n", seeds.size(), argv[1]);
    return 0;
}
