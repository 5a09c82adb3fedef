#include "png_file.h"

#include <gtest/gtest.h>
#include <spng.h>

#include "test_support.h"

namespace {

// Packs samples of `depth` bits into rows of `perRow` samples, as PNG stores them.
std::vector<uint8_t> Pack(const std::vector<int>& samples, int depth, std::size_t perRow) {
    std::vector<uint8_t> out;
    for (std::size_t start = 0; start < samples.size(); start += perRow) {
        if (depth == 16) {
            for (std::size_t i = start; i < start + perRow; ++i) {
                out.push_back(static_cast<uint8_t>(samples[i] >> 8));
                out.push_back(static_cast<uint8_t>(samples[i]));
            }
            continue;
        }
        int bits = 0, byte = 0;
        for (std::size_t i = start; i < start + perRow; ++i) {
            byte = (byte << depth) | samples[i];
            bits += depth;
            if (bits == 8) {
                out.push_back(static_cast<uint8_t>(byte));
                bits = byte = 0;
            }
        }
        if (bits > 0) out.push_back(static_cast<uint8_t>(byte << (8 - bits)));
    }
    return out;
}

// Expected packed colour of a pixel with 8-bit channels r, g, b and alpha a over black.
int32_t OverBlack(int r, int g, int b, int a) {
    auto mix = [a](int c) { return (c * a + 127) / 255; };
    return mix(r) << 16 | mix(g) << 8 | mix(b);
}

struct Decoded {
    std::vector<int32_t> colours;  // row 0 of the image (the bottom row) first
    std::vector<int> alphas;
    uint16_t bitCount = 0;
};

Decoded Decode(const std::vector<uint8_t>& png) {
    BmpImage image;
    EXPECT_TRUE(DecodePng(png.data(), png.size(), image));
    Decoded out;
    out.bitCount = image.GetInfoHeader().biBitCount;
    out.colours = Pixels(image);
    if (out.bitCount == 32) {
        for (int32_t y = 0; y < image.GetInfoHeader().biHeight; ++y) {
            for (int32_t x = 0; x < image.GetInfoHeader().biWidth; ++x) out.alphas.push_back(image.GetAlpha(x, y));
        }
    }
    return out;
}

// Bottom-up order of a top-down list of `width`-pixel rows.
template <typename T>
std::vector<T> BottomUp(const std::vector<T>& topDown, std::size_t width) {
    std::vector<T> out;
    for (std::size_t row = topDown.size() / width; row-- > 0;) {
        out.insert(out.end(), topDown.begin() + static_cast<std::ptrdiff_t>(row * width),
                   topDown.begin() + static_cast<std::ptrdiff_t>((row + 1) * width));
    }
    return out;
}

// 16-bit samples are written as v * 257, so any exact reduction to 8 bits gives v back.
int Sample(int eightBit, int depth) { return depth == 16 ? eightBit * 257 : eightBit; }

TEST(Png, EveryGreyDepthLoadsAsRgb) {
    for (int depth : {1, 2, 4, 8, 16}) {
        const int top = depth >= 8 ? 255 : (1 << depth) - 1;
        const uint32_t width = 5, height = 3;
        std::vector<int> samples, expected;
        for (uint32_t i = 0; i < width * height; ++i) {
            const int v = static_cast<int>((i * 7) % static_cast<uint32_t>(top + 1));
            const int eight = depth >= 8 ? v : v * (255 / top);
            samples.push_back(Sample(v, depth));
            expected.push_back(eight << 16 | eight << 8 | eight);
        }
        PngPicture fields{SPNG_COLOR_TYPE_GRAYSCALE, static_cast<uint8_t>(depth), width, height, Pack(samples, depth, width), {}};
        const Decoded decoded = Decode(WritePng(fields));
        EXPECT_EQ(decoded.bitCount, 24) << depth;
        EXPECT_EQ(decoded.colours, BottomUp(expected, width)) << "grey, depth " << depth;
    }
}

TEST(Png, PaletteDepthsLoadTheirColours) {
    const std::vector<spng_plte_entry> palette = {{10, 20, 30, 0}, {200, 0, 0, 0}, {0, 255, 7, 0}, {1, 2, 3, 0}};
    for (int depth : {2, 4, 8}) {
        const uint32_t width = 7, height = 2;
        std::vector<int> samples;
        std::vector<int32_t> expected;
        for (uint32_t i = 0; i < width * height; ++i) {
            const int index = static_cast<int>(i % 4);
            samples.push_back(index);
            expected.push_back(palette[static_cast<std::size_t>(index)].red << 16 |
                               palette[static_cast<std::size_t>(index)].green << 8 | palette[static_cast<std::size_t>(index)].blue);
        }
        PngPicture fields{SPNG_COLOR_TYPE_INDEXED, static_cast<uint8_t>(depth), width, height, Pack(samples, depth, width), palette};
        EXPECT_EQ(Decode(WritePng(fields)).colours, BottomUp(expected, width)) << "palette, depth " << depth;
    }
    // One bit per pixel: a two-colour palette.
    PngPicture fields{SPNG_COLOR_TYPE_INDEXED, 1, 9, 1, Pack({0, 1, 1, 0, 1, 0, 0, 0, 1}, 1, 9), {palette[0], palette[1]}};
    const int32_t a = 0x0A141E, b = 0xC80000;
    EXPECT_EQ(Decode(WritePng(fields)).colours, (std::vector<int32_t>{a, b, b, a, b, a, a, a, b}));
}

TEST(Png, ColourAndAlphaTypesCompositeOverBlack) {
    struct Pixel {
        int r, g, b, a;
    };
    const std::vector<Pixel> pixels = {{255, 255, 255, 255}, {255, 255, 255, 0}, {200, 100, 50, 128},
                                       {0, 0, 0, 255},       {17, 34, 51, 1},    {255, 128, 0, 254}};
    const uint32_t width = 3, height = 2;
    for (int depth : {8, 16}) {
        for (uint8_t type : {SPNG_COLOR_TYPE_TRUECOLOR, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA}) {
            std::vector<int> samples;
            std::vector<int32_t> colours;
            std::vector<int> alphas;
            for (const Pixel& p : pixels) {
                const bool grey = type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
                const bool alpha = type != SPNG_COLOR_TYPE_TRUECOLOR;
                const int a = alpha ? p.a : 255;
                if (grey) {
                    samples.push_back(Sample(p.g, depth));
                    colours.push_back(OverBlack(p.g, p.g, p.g, a));
                } else {
                    for (int c : {p.r, p.g, p.b}) samples.push_back(Sample(c, depth));
                    colours.push_back(OverBlack(p.r, p.g, p.b, a));
                }
                if (alpha) samples.push_back(Sample(p.a, depth));
                alphas.push_back(a);
            }
            PngPicture fields{type, static_cast<uint8_t>(depth), width, height, Pack(samples, depth, samples.size() / height), {}};
            const Decoded decoded = Decode(WritePng(fields));
            SCOPED_TRACE(testing::Message() << "type " << int{type} << ", depth " << depth);
            EXPECT_EQ(decoded.colours, BottomUp(colours, width));
            if (type == SPNG_COLOR_TYPE_TRUECOLOR) {
                EXPECT_EQ(decoded.bitCount, 24);
            } else {
                EXPECT_EQ(decoded.bitCount, 32);
                EXPECT_EQ(decoded.alphas, BottomUp(alphas, width));
            }
        }
    }
}

TEST(Png, TransparencyChunkGivesAlpha) {
    // RGB with one colour keyed transparent: a white glyph on a keyed background.
    PngPicture fields{SPNG_COLOR_TYPE_TRUECOLOR, 8, 3, 1, {255, 255, 255, 9, 9, 9, 255, 255, 255}, {}};
    fields.withTrns = true;
    fields.trns.red = 9;
    fields.trns.green = 9;
    fields.trns.blue = 9;
    const Decoded decoded = Decode(WritePng(fields));
    EXPECT_EQ(decoded.bitCount, 32);
    EXPECT_EQ(decoded.colours, (std::vector<int32_t>{0xFFFFFF, 0, 0xFFFFFF}));
    EXPECT_EQ(decoded.alphas, (std::vector<int>{255, 0, 255}));
}

TEST(Png, GreyOutputShowsTheSamePicture) {
    BmpImage grey;
    MakeImage(grey, 7, 5, 24, [](int32_t x, int32_t y) { const int v = (x * 30 + y * 7) & 0xFF; return v << 16 | v << 8 | v; });
    const std::vector<uint8_t> png = EncodeGreyPng(grey);
    ASSERT_FALSE(png.empty());
    const Decoded decoded = Decode(png);
    EXPECT_EQ(decoded.bitCount, 24);
    EXPECT_EQ(decoded.colours, Pixels(grey));

    TempDir dir;
    ASSERT_TRUE(SavePng(dir.Path("grey.png"), grey));
    EXPECT_EQ(ReadFile(dir.Path("grey.png")), png);
    BmpImage loaded;
    ASSERT_TRUE(LoadPng(dir.Path("grey.png"), loaded));
    EXPECT_EQ(Pixels(loaded), Pixels(grey));
}

TEST(Png, AsCompressedAsDeflateAllowsStillLoads) {
    // A uniform picture packs about 1000 to 1 (1032 to 1 is deflate's limit).
    BmpImage black;
    black.Setup(2048, 2048, 24);
    ASSERT_TRUE(black.Allocate());
    const std::vector<uint8_t> png = EncodeGreyPng(black);
    ASSERT_GT(2049.0 * 2048 / static_cast<double>(png.size()), 1000.0);
    BmpImage decoded;
    ASSERT_TRUE(DecodePng(png.data(), png.size(), decoded));
    EXPECT_EQ(decoded.GetInfoHeader().biWidth, 2048);
}

uint32_t Crc32(const uint8_t* data, std::size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Replaces the IHDR width and height of a PNG and mends the chunk's CRC.
std::vector<uint8_t> WithSize(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    auto put = [&png](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    put(29, Crc32(png.data() + 12, 17));
    return png;
}

TEST(Png, RefusesDamagedAndHostileFiles) {
    BmpImage picture;
    MakeImage(picture, 16, 16, 24, [](int32_t x, int32_t y) { return (x ^ y) & 1 ? 0xFFFFFF : 0; });
    const std::vector<uint8_t> good = EncodeGreyPng(picture);
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"a BMP", picture.Encode()},
        {"wider than 32-bit sizes allow", WithSize(good, 1u << 30, 1)},
        {"2^31 pixels in 60 bytes", WithSize(good, 65536, 32768)},
        {"width 0", WithSize(good, 0, 16)},
        {"width past 2^31", WithSize(good, 0x80000000u, 1)},
        {"a gigabyte claimed in 76 bytes", WithSize(good, 9, 33554437)},
    };
    for (std::size_t size : std::initializer_list<std::size_t>{8, 20, 33, good.size() / 2, good.size() - 13, good.size() - 12}) {
        cases.push_back({"cut to " + std::to_string(size) + " bytes", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size))});
    }
    std::vector<uint8_t> badSignature = good;
    badSignature[1] = 'Q';
    cases.push_back({"bad signature", badSignature});
    std::vector<uint8_t> badData = good;
    badData[good.size() - 20] ^= 0x40;
    cases.push_back({"image data damaged", badData});
    std::vector<uint8_t> badHeader = good;
    badHeader[24] = 3;  // bit depth 3
    cases.push_back({"impossible bit depth", badHeader});

    for (const Case& c : cases) {
        BmpImage image;
        EXPECT_FALSE(DecodePng(c.bytes.data(), c.bytes.size(), image)) << c.name;
        EXPECT_FALSE(image.HasPixels()) << c.name;
    }
}

}  // namespace
