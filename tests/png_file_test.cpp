/*
 * Checks the PNG reader and writer against results worked out separately. In one direction, known
 * samples are packed into PNG rows, written out by the test helpers and decoded by the library,
 * and the packed colours and alphas are compared with values computed here. In the other, pictures
 * the library encodes are read back through libspng directly, so that a mistake shared by its own
 * encoder and decoder cannot hide. Further tests edit the bytes of a good file, mending chunk
 * checksums where the edit should get past them, and look at the exact status returned. Random
 * input comes from fixed seeds, so a failure repeats.
 */
#include "sdfgen/png_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zlib.h>
#include <spng.h>

#include "formats/png/png_encode.h"
#include "sdfgen/bmp_image.h"
#include "sdfgen/coverage.h"
#include "sdfgen/image_file.h"
#include "test_support.h"

namespace {

// Packs samples of `depth` bits into rows of `perRow` samples, as PNG stores them.
std::vector<uint8_t> Pack(const std::vector<int>& samples, int depth, std::size_t perRow) {
    // The number of samples must be a multiple of perRow, since the inner loops read a whole row
    // without looking at the end of the vector. Each sample must also fit in `depth` bits: it is
    // OR-ed in unmasked, and a larger one would spill into its neighbour.
    std::vector<uint8_t> out;
    for (std::size_t start = 0; start < samples.size(); start += perRow) {
        if (depth == 16) {
            for (std::size_t i = start; i < start + perRow; ++i) {
                // PNG stores 16-bit samples high byte first: 0x0102 becomes 01, 02.
                out.push_back(static_cast<uint8_t>(samples[i] >> 8));
                out.push_back(static_cast<uint8_t>(samples[i]));
            }
            continue;
        }
        // Bits gather from the left, so the first sample of a row ends in the highest bits.
        // Starting afresh here keeps a row from sharing a byte with the one before it.
        int bits = 0, byte = 0;
        for (std::size_t i = start; i < start + perRow; ++i) {
            byte = (byte << depth) | samples[i];
            bits += depth;
            if (bits == 8) {
                out.push_back(static_cast<uint8_t>(byte));
                bits = byte = 0;
            }
        }
        // A row that ends within a byte is padded with zero bits on the right. Nine 1-bit samples
        // 0 1 1 0 1 0 0 0 1 give 0x68 for the first eight, then the single 1 is shifted by seven
        // to 0x80.
        if (bits > 0) out.push_back(static_cast<uint8_t>(byte << (8 - bits)));
    }
    return out;
}

// Expected packed colour of a pixel with 8-bit channels r, g, b and alpha a over black.
int32_t OverBlack(int r, int g, int b, int a) {
    // Adding 127 before the division rounds to the nearest level: 200 at alpha 128 is (25600 +
    // 127) / 255 = 100. Alpha 255 returns c itself and alpha 0 gives 0, so opaque pixels pass
    // unchanged.
    auto mix = [a](int c) { return (c * a + 127) / 255; };
    return mix(r) << 16 | mix(g) << 8 | mix(b);
}

// What a test compares after decoding. `alphas` stays empty unless the picture has four bytes per
// pixel, so check bytesPerPixel before reading anything into an empty list.
struct Decoded {
    std::vector<int32_t> colours;  // top row first
    std::vector<int> alphas;
    int32_t bytesPerPixel = 0;
};

// Decodes through the library and flattens the picture into lists. The status is checked with
// EXPECT because ASSERT needs a function returning void; after a failed decode the caller still
// gets a result, and its own comparisons run on whatever the picture holds.
Decoded Decode(const std::vector<uint8_t>& png) {
    Picture picture;
    EXPECT_EQ(sdfgen::DecodePng(png.data(), png.size(), picture), Status::kOk);
    Decoded out;
    out.bytesPerPixel = picture.BytesPerPixel();
    out.colours = Pixels(picture);
    if (out.bytesPerPixel == 4) out.alphas = Alphas(picture);
    return out;
}

// 16-bit samples are written as v * 257, so any exact reduction to 8 bits gives v back.
int Sample(int eightBit, int depth) { return depth == 16 ? eightBit * 257 : eightBit; }

// Five samples per row leave a partly filled last byte at depths 1, 2 and 4, so the three rows
// also show that the decoder starts each row on a new byte.
TEST(Png, EveryGreyDepthLoadsAsRgb) {
    for (int depth : {1, 2, 4, 8, 16}) {
        // The largest sample used: 1, 3 and 15 for the shallow depths. Depth 16 stops at 255
        // because its samples are made from 8-bit levels by Sample.
        const int top = depth >= 8 ? 255 : (1 << depth) - 1;
        const uint32_t width = 5, height = 3;
        std::vector<int> samples, expected;
        for (uint32_t i = 0; i < width * height; ++i) {
            // 7 shares no factor with a power of two, so the samples walk through the levels in
            // mixed order: at depth 2 they run 0, 3, 2, 1 and repeat.
            const int v = static_cast<int>((i * 7) % static_cast<uint32_t>(top + 1));
            // 255 divides exactly by 1, 3 and 15, so the shallow levels spread over 0 to 255
            // without rounding: at depth 2 a sample of 2 becomes 2 * 85 = 170.
            const int eight = depth >= 8 ? v : v * (255 / top);
            samples.push_back(Sample(v, depth));
            expected.push_back(eight << 16 | eight << 8 | eight);
        }
        PngPicture fields{SPNG_COLOR_TYPE_GRAYSCALE, static_cast<uint8_t>(depth), width, height, Pack(samples, depth, width), {}};
        const Decoded decoded = Decode(WritePng(fields));
        EXPECT_EQ(decoded.bytesPerPixel, 3) << depth;
        EXPECT_EQ(decoded.colours, expected) << "grey, depth " << depth;
    }
}

// Depth 1 is kept out of the loop because the indices run up to 3, which needs two bits. Seven
// pixels per row make depths 2 and 4 end within a byte.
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
        EXPECT_EQ(Decode(WritePng(fields)).colours, expected) << "palette, depth " << depth;
    }
    // One bit per pixel: a two-colour palette.
    PngPicture fields{SPNG_COLOR_TYPE_INDEXED, 1, 9, 1, Pack({0, 1, 1, 0, 1, 0, 0, 0, 1}, 1, 9), {palette[0], palette[1]}};
    // The two palette entries as packed colours: 10, 20, 30 is 0x0A141E and 200, 0, 0 is 0xC80000.
    // The ninth pixel sits alone in a second byte, so it checks the padding too.
    const int32_t a = 0x0A141E, b = 0xC80000;
    EXPECT_EQ(Decode(WritePng(fields)).colours, (std::vector<int32_t>{a, b, b, a, b, a, a, a, b}));
}

// The expected colours are already multiplied by alpha, while the alphas are expected as stored.
TEST(Png, ColourAndAlphaTypesCompositeOverBlack) {
    struct Pixel {
        int r, g, b, a;
    };
    // The alphas cover both ends and their neighbours. At alpha 1 the colour 17, 34, 51 rounds
    // away to black, since (51 + 127) / 255 is 0, yet its alpha must still come back as 1; at
    // alpha 254 a full 255 must drop to 254.
    const std::vector<Pixel> pixels = {{255, 255, 255, 255}, {255, 255, 255, 0}, {200, 100, 50, 128},
                                       {0, 0, 0, 255},       {17, 34, 51, 1},    {255, 128, 0, 254}};
    const uint32_t width = 3, height = 2;
    for (int depth : {8, 16}) {
        for (uint8_t type : {SPNG_COLOR_TYPE_TRUECOLOR, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA}) {
            std::vector<int> samples;
            std::vector<int32_t> colours;
            std::vector<int> alphas;
            for (const Pixel& p : pixels) {
                // Grey pixels take their level from the green value alone, so red and blue play no
                // part in that pass.
                const bool grey = type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
                const bool alpha = type != SPNG_COLOR_TYPE_TRUECOLOR;
                // Truecolour has no alpha channel, so its colours are expected at full strength
                // even for pixels whose table entry has a lower alpha.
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
            // Pack counts samples rather than pixels, so the row length is the total divided by
            // the height: 3 pixels of RGBA make 12 samples per row.
            PngPicture fields{type, static_cast<uint8_t>(depth), width, height, Pack(samples, depth, samples.size() / height), {}};
            const Decoded decoded = Decode(WritePng(fields));
            SCOPED_TRACE(testing::Message() << "type " << int{type} << ", depth " << depth);
            EXPECT_EQ(decoded.colours, colours);
            if (type == SPNG_COLOR_TYPE_TRUECOLOR) {
                EXPECT_EQ(decoded.bytesPerPixel, 3);
            } else {
                EXPECT_EQ(decoded.bytesPerPixel, 4);
                EXPECT_EQ(decoded.alphas, alphas);
            }
        }
    }
}

// A tRNS chunk turns an RGB file into a picture with four bytes per pixel: the pixel equal to the
// key gets alpha 0, and composited over black its colour 9, 9, 9 becomes 0. The others keep alpha
// 255.
TEST(Png, TransparencyChunkGivesAlpha) {
    // RGB with one colour keyed transparent: a white glyph on a keyed background.
    PngPicture fields{SPNG_COLOR_TYPE_TRUECOLOR, 8, 3, 1, {255, 255, 255, 9, 9, 9, 255, 255, 255}, {}};
    fields.withTrns = true;
    fields.trns.red = 9;
    fields.trns.green = 9;
    fields.trns.blue = 9;
    const Decoded decoded = Decode(WritePng(fields));
    EXPECT_EQ(decoded.bytesPerPixel, 4);
    EXPECT_EQ(decoded.colours, (std::vector<int32_t>{0xFFFFFF, 0, 0xFFFFFF}));
    EXPECT_EQ(decoded.alphas, (std::vector<int>{255, 0, 255}));
}

// Encodes an 8-bit grey picture, then follows it through memory and through a file. The saved file
// must equal the encoded bytes, so what holds for one route holds for the other.
TEST(Png, GreyOutputShowsTheSamePicture) {
    GreyImage grey(7, 5);
    for (int32_t y = 0; y < 5; ++y) {
        // Columns step by 30 and rows by 7, so swapping the axes or shifting a row would change
        // the picture.
        for (int32_t x = 0; x < 7; ++x) grey.Row(y)[x] = static_cast<uint8_t>((x * 30 + y * 7) & 0xFF);
    }
    std::vector<int32_t> expected;
    for (uint8_t v : grey.Samples()) expected.push_back(v << 16 | v << 8 | v);
    const std::vector<uint8_t> png = PngBytes(grey);
    ASSERT_FALSE(png.empty());
    const Decoded decoded = Decode(png);
    EXPECT_EQ(decoded.bytesPerPixel, 3);
    EXPECT_EQ(decoded.colours, expected);

    TempDir dir;
    ASSERT_EQ(sdfgen::SavePng(dir.Path("grey.png"), grey), Status::kOk);
    EXPECT_EQ(ReadFile(dir.Path("grey.png")), png);
    Picture loaded;
    ASSERT_EQ(sdfgen::LoadPng(dir.Path("grey.png"), loaded), Status::kOk);
    EXPECT_EQ(Pixels(loaded), expected);
    // A refused encode must leave the caller's vector as it was, so it starts with recognisable
    // contents.
    std::vector<uint8_t> untouched{1, 2, 3};
    EXPECT_EQ(sdfgen::EncodePng(GreyImage(), untouched), Status::kInvalidArgument);
    EXPECT_EQ(untouched, (std::vector<uint8_t>{1, 2, 3}));
    // An empty picture has to be refused before the file is created, which is why its absence is
    // checked next.
    EXPECT_EQ(sdfgen::SavePng(dir.Path("empty.png"), GreyImage()), Status::kInvalidArgument);
    EXPECT_FALSE(FileExists(dir.Path("empty.png")));
    EXPECT_EQ(sdfgen::SavePng(dir.Path("no/such/folder/grey.png"), grey), Status::kNoSuchFolder);
    EXPECT_EQ(sdfgen::SaveImageFile(dir.Path("deep.bmp"), GreyImage16(2, 2)), Status::kInvalidArgument);
}

// The samples of a PNG as libspng reads them in the file's own layout, 16-bit ones big-endian.
std::vector<uint8_t> RawSamples(const std::vector<uint8_t>& png, spng_ihdr& ihdr) {
    // The pointer frees the libspng context on every way out. The context reads from `png` without
    // owning it, so the decoding finishes before this function returns.
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
    spng_set_png_buffer(ctx.get(), png.data(), png.size());
    EXPECT_EQ(spng_get_ihdr(ctx.get(), &ihdr), 0);
    std::size_t size = 0;
    // libspng works out the byte count from the header for the raw layout; the buffer must have
    // that size before decoding into it.
    EXPECT_EQ(spng_decoded_image_size(ctx.get(), SPNG_FMT_RAW, &size), 0);
    std::vector<uint8_t> samples(size);
    EXPECT_EQ(spng_decode_image(ctx.get(), samples.data(), samples.size(), SPNG_FMT_RAW, 0), 0);
    return samples;
}

// Reads the encoder's output with libspng in its raw layout, because the library's own decoder
// reduces samples to 8 bits and would not notice a lost low byte.
TEST(Png, SixteenBitGreyKeepsEverySampleBigEndian) {
    std::mt19937 random(3);
    for (int32_t width : {1, 3, 8, 31}) {
        GreyImage16 grey(width, 6);
        for (int32_t y = 0; y < 6; ++y) {
            for (int32_t x = 0; x < width; ++x) grey.Row(y)[x] = static_cast<uint16_t>(random());
        }
        // A sample with two different known bytes shows the order directly: 01 must come before 02
        // in the file.
        grey.Row(0)[0] = 0x0102;
        const std::vector<uint8_t> png = PngBytes(grey);
        spng_ihdr ihdr{};
        const std::vector<uint8_t> samples = RawSamples(png, ihdr);
        EXPECT_EQ(ihdr.bit_depth, 16);
        EXPECT_EQ(ihdr.color_type, SPNG_COLOR_TYPE_GRAYSCALE);
        // Fatal on purpose: the loop below reads two raw bytes for each sample and would run past
        // the end of a shorter buffer.
        ASSERT_EQ(samples.size(), grey.Samples().size() * 2);
        EXPECT_EQ(samples[0], 0x01);
        EXPECT_EQ(samples[1], 0x02);
        for (std::size_t i = 0; i < grey.Samples().size(); ++i) {
            ASSERT_EQ(samples[2 * i] << 8 | samples[2 * i + 1], grey.Samples()[i]) << "width " << width << ", sample " << i;
        }
        // Read back as a picture, each level is the sample's high byte.
        std::vector<int32_t> expected;
        // Multiplying by 0x010101 copies the high byte into the three channels, so the sample
        // 0x0102 is expected as 0x010101.
        for (uint16_t v : grey.Samples()) expected.push_back((v >> 8) * 0x010101);
        EXPECT_EQ(Decode(png).colours, expected);

        TempDir dir;
        ASSERT_EQ(sdfgen::SavePng(dir.Path("deep.png"), grey), Status::kOk);
        EXPECT_EQ(ReadFile(dir.Path("deep.png")), png);
    }
    EXPECT_TRUE(PngBytes(GreyImage16()).empty());
}

// Rows hold 0 to 4, 50 to 54 and 100 to 104. No value occurs twice, so a misplaced sample cannot
// pass for the right one.
TEST(Png, EightBitGreyKeepsEverySampleInRowOrder) {
    GreyImage grey(5, 3);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) grey.Row(y)[x] = static_cast<uint8_t>(y * 50 + x);
    }
    spng_ihdr ihdr{};
    const std::vector<uint8_t> samples = RawSamples(PngBytes(grey), ihdr);
    EXPECT_EQ(ihdr.bit_depth, 8);
    EXPECT_EQ(samples, std::vector<uint8_t>(grey.Samples().begin(), grey.Samples().end()));
}

// Pictures of several deflate bands, some rows repeating across band boundaries and some noise:
// every thread count gives the same file, and libspng reads every sample back, those on both
// sides of each boundary included.
TEST(Png, BandedEncoderIsOneStreamWhateverTheThreads) {
    struct Case {
        int depth;
        uint32_t width;
        uint32_t height;
    };
    // Bands of 1047, 748 and 1 rows (a row longer than a band), the last one short each time.
    const Case cases[] = {{8, 1000, 3500}, {16, 700, 2300}, {8, 1200000, 3}};
    std::mt19937 random(11);
    for (const Case& c : cases) {
        // A PNG row is one filter byte followed by its samples, so 1000 pixels take 1001 bytes at
        // 8 bits and 700 pixels take 1401 at 16 bits.
        const std::size_t rowBytes = 1 + std::size_t{c.width} * static_cast<std::size_t>(c.depth / 8);
        // The maximum with 1 covers a row longer than a band, where the division gives 0: such a
        // row forms a band by itself.
        const std::size_t rowsPerBand = std::max<std::size_t>(1, sdfgen::kPngBandBytes / rowBytes);
        // At least three bands are needed, so that one of them has a neighbour on both sides. If
        // the band size is changed, this stops the test from quietly covering fewer boundaries;
        // the heights above then need adjusting.
        ASSERT_GE(c.height, 2 * rowsPerBand + 1);
        std::vector<uint16_t> samples(std::size_t{c.width} * c.height);
        for (uint32_t y = 0; y < c.height; ++y) {
            uint16_t* row = samples.data() + std::size_t{y} * c.width;
            // Each fifth row repeats the one above it. The first is row 4, so there is always a
            // row above to copy from.
            if (y % 5 == 4) {
                std::copy(row - c.width, row, row);
                continue;
            }
            const uint32_t mask = c.depth == 8 ? 0xFF : 0xFFFF;
            // About one sample in 31 is noise; the rest change only once in 64 columns, which
            // gives deflate long matches as well as literals.
            for (uint32_t x = 0; x < c.width; ++x) row[x] = static_cast<uint16_t>(random() % 31 == 0 ? random() & mask : (x / 64 + y) & mask);
        }
        // Samples for depth 8 were masked to 0xFF above, so narrowing them loses nothing. The
        // encoder takes one byte per sample at depth 8 and two, in the machine's own order, at
        // depth 16.
        std::vector<uint8_t> narrow(samples.begin(), samples.end());
        const void* data = c.depth == 8 ? static_cast<const void*>(narrow.data()) : static_cast<const void*>(samples.data());
        SCOPED_TRACE(testing::Message() << c.depth << "-bit, " << c.width << " x " << c.height);
        // The file made with thread count 1 is the yardstick; the other counts must reproduce it
        // byte for byte, and only this one is then decoded.
        const std::vector<uint8_t> png = sdfgen::EncodeGreyPng(data, c.width, c.height, c.depth, sdfgen::DefaultPngEncoderSettings(sdfgen::PngLevels::kExact, c.width, c.height, c.depth), 1);
        ASSERT_FALSE(png.empty());
        for (unsigned threads : {3u, 0u}) {
            EXPECT_EQ(sdfgen::EncodeGreyPng(data, c.width, c.height, c.depth, sdfgen::DefaultPngEncoderSettings(sdfgen::PngLevels::kExact, c.width, c.height, c.depth), threads), png)
                << threads << " threads";
        }
        spng_ihdr ihdr{};
        const std::vector<uint8_t> raw = RawSamples(png, ihdr);
        EXPECT_EQ(ihdr.width, c.width);
        EXPECT_EQ(ihdr.height, c.height);
        EXPECT_EQ(ihdr.bit_depth, c.depth);
        ASSERT_EQ(raw.size(), samples.size() * static_cast<std::size_t>(c.depth / 8));
        std::vector<uint16_t> got(samples.size());
        for (std::size_t i = 0; i < got.size(); ++i) got[i] = static_cast<uint16_t>(c.depth == 8 ? raw[i] : raw[2 * i] << 8 | raw[2 * i + 1]);
        // Finds the first differing sample instead of comparing whole vectors, whose printout
        // would run to millions of values. When nothing differs the position equals the size,
        // which is what the next line expects.
        const std::size_t wrong = static_cast<std::size_t>(std::mismatch(got.begin(), got.end(), samples.begin()).first - got.begin());
        EXPECT_EQ(wrong, got.size()) << "first wrong sample at row " << wrong / c.width << ", column " << wrong % c.width;
    }
}

// The plain way to read a PNG: libspng's whole RGBA8 image (tRNS applied), composited over black.
Picture ReferenceDecode(const std::vector<uint8_t>& png) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
    spng_set_png_buffer(ctx.get(), png.data(), png.size());
    spng_ihdr ihdr{};
    spng_get_ihdr(ctx.get(), &ihdr);
    spng_trns trns{};
    // Bit 2 of the PNG colour type marks a stored alpha channel. The tRNS chunk is looked up only
    // when that bit is clear, and either one makes the picture four bytes per pixel.
    const bool alpha = (ihdr.color_type & 4) != 0 || spng_get_trns(ctx.get(), &trns) == 0;
    std::vector<uint8_t> rgba(std::size_t{4} * ihdr.width * ihdr.height);
    EXPECT_EQ(spng_decode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS), 0);
    Picture picture(static_cast<int32_t>(ihdr.width), static_cast<int32_t>(ihdr.height), alpha ? 4 : 3);
    for (int32_t y = 0; y < picture.Height(); ++y) {
        for (int32_t x = 0; x < picture.Width(); ++x) {
            const uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * ihdr.width + static_cast<std::size_t>(x)) * 4;
            uint8_t* q = picture.Row(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(picture.BytesPerPixel());
            // Picture rows hold blue, green, red while libspng gives red, green, blue, hence the
            // index 2 - c. The rounding is the same as in OverBlack.
            for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>((p[2 - c] * p[3] + 127) / 255);
            if (alpha) q[3] = p[3];
        }
    }
    return picture;
}

// Random samples of every colour type and depth, plain and interlaced, with and without tRNS,
// decoded row by row against the reference.
TEST(Png, RowByRowDecodingMatchesTheWholeImageReference) {
    // One valid pairing of PNG colour type and bit depth. `channels` is the number of samples per
    // pixel: one for grey and palette, two for grey with alpha, three for RGB, four for RGBA.
    struct Kind {
        uint8_t type;
        uint8_t depth;
        int channels;
    };
    const Kind kinds[] = {{0, 1, 1}, {0, 2, 1}, {0, 4, 1}, {0, 8, 1}, {0, 16, 1}, {2, 8, 3}, {2, 16, 3}, {3, 1, 1},
                          {3, 2, 1}, {3, 4, 1}, {3, 8, 1}, {4, 8, 2}, {4, 16, 2}, {6, 8, 4}, {6, 16, 4}};
    std::mt19937 random(2024);
    for (const Kind& kind : kinds) {
        for (int variant = 0; variant < 8; ++variant) {
            // Bit 0 of the variant chooses interlacing and bit 1 tRNS; bit 2 changes neither, so
            // each combination runs twice on different random sizes. PNG forbids tRNS in types
            // that already store alpha, so types 4 and 6 go without it.
            const bool interlaced = variant & 1, withTrns = (variant & 2) && !(kind.type & 4);
            // Sizes start at 1, so some interlaced pictures are too small to have pixels in all
            // seven passes: the second pass starts at column 4 and is empty for widths below 5.
            const uint32_t width = 1 + random() % 19, height = 1 + random() % 13;
            PngPicture fields{kind.type, kind.depth, width, height, {}, {}};
            fields.interlaced = interlaced;
            // Rounded up to whole bytes: 3 pixels of 2 bits are 6 bits and take (6 + 7) / 8 = 1
            // byte.
            const std::size_t rowBytes = (std::size_t{width} * static_cast<std::size_t>(kind.channels) * kind.depth + 7) / 8;
            // Few distinct values, so that tRNS keys match some pixels.
            for (std::size_t i = 0; i < rowBytes * height; ++i) fields.rows.push_back(static_cast<uint8_t>((random() % 4) * 0x55));
            // The palette has an entry for each value the depth can express, because the sample
            // bytes are random and an index without an entry would make the file invalid.
            if (kind.type == SPNG_COLOR_TYPE_INDEXED) {
                for (int i = 0; i < (1 << std::min<int>(kind.depth, 8)); ++i) {
                    fields.palette.push_back({static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), 0});
                }
            }
            if (withTrns) {
                fields.withTrns = true;
                // The key is cut from the same 0x55 pattern as the samples, so matches are likely:
                // 5 at depth 4, 1 at depths 1 and 2, 0x5555 at depth 16, where two such bytes must
                // meet.
                const uint16_t key = kind.depth == 16 ? 0x5555 : static_cast<uint16_t>(0x55 & ((1 << kind.depth) - 1));
                fields.trns.gray = fields.trns.red = fields.trns.green = fields.trns.blue = key;
                // For a palette, tRNS lists alphas by index: entry 0 becomes transparent and entry
                // 1 gets 77, while entries beyond the list stay opaque. Other types use only the
                // colour key.
                fields.trns.n_type3_entries = kind.type == SPNG_COLOR_TYPE_INDEXED ? 2 : 0;
                fields.trns.type3_alpha[0] = 0;
                fields.trns.type3_alpha[1] = 77;
            }
            const std::vector<uint8_t> png = WritePng(fields);
            SCOPED_TRACE(testing::Message() << "type " << int{kind.type} << ", depth " << int{kind.depth} << ", " << width
                                            << " x " << height << (interlaced ? ", interlaced" : "") << (withTrns ? ", tRNS" : ""));
            Picture picture;
            ASSERT_EQ(sdfgen::DecodePng(png.data(), png.size(), picture), Status::kOk);
            const Picture expected = ReferenceDecode(png);
            // A difference in layout ends the variant here, since the alpha comparison below is
            // meaningful only if both pictures have the same bytes per pixel.
            ASSERT_EQ(picture.BytesPerPixel(), expected.BytesPerPixel());
            EXPECT_EQ(Pixels(picture), Pixels(expected));
            if (expected.BytesPerPixel() == 4) {
                EXPECT_EQ(Alphas(picture), Alphas(expected));
            }
        }
    }
}

TEST(Png, AsCompressedAsDeflateAllowsStillLoads) {
    // A uniform picture packs about 1000 to 1 (1032 to 1 is deflate's limit) in one deflate
    // stream of one thread, as libspng writes it.
    const std::vector<uint8_t> png = WritePng({SPNG_COLOR_TYPE_GRAYSCALE, 8, 2048, 2048, std::vector<uint8_t>(2048 * 2048), {}});
    // 2049 is a row's 2048 samples and its filter byte, which is what deflate really packs. The
    // check makes sure the file is as dense as intended, so that a decoder refusing implausible
    // ratios is tried close to the limit.
    ASSERT_GT(2049.0 * 2048 / static_cast<double>(png.size()), 1000.0);
    Picture decoded;
    ASSERT_EQ(sdfgen::DecodePng(png.data(), png.size(), decoded), Status::kOk);
    EXPECT_EQ(decoded.Width(), 2048);
    // Our encoder's bands, each closing its deflate blocks, cost it little of that.
    const std::vector<uint8_t> ours = PngBytes(GreyImage(2048, 2048));
    EXPECT_GT(2049.0 * 2048 / static_cast<double>(ours.size()), 950.0);
    ASSERT_EQ(sdfgen::DecodePng(ours.data(), ours.size(), decoded), Status::kOk);
    EXPECT_EQ(Pixels(decoded), std::vector<int32_t>(2048 * 2048, 0));
}

// The checksum PNG uses for its chunks, from zlib. The size is narrowed to uInt, so the data must
// stay below 4 GiB.
uint32_t Crc32(const uint8_t* data, std::size_t size) {
    return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size)));
}

// Replaces the IHDR width and height of a PNG and mends the chunk's CRC.
std::vector<uint8_t> WithSize(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    // Writes four bytes, highest first, as PNG stores its integers.
    auto put = [&png](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    // The signature takes 8 bytes and the chunk's length and type 8 more, so the width is at 16,
    // the height at 20 and the CRC at 29, after 13 bytes of data. The CRC covers type and data, 17
    // bytes from offset 12, and so must be computed after both sizes are in place.
    put(16, width);
    put(20, height);
    put(29, Crc32(png.data() + 12, 17));
    return png;
}

// Each entry pairs a file with the status it must give. The claimed sizes carry a correct header
// CRC, so a refusal is due to the size itself; several entries sit right at a limit, such as 16385
// x 16384, one column more than the 16384 x 16384 that passes the pixel limit and fails later.
TEST(Png, RefusesDamagedAndHostileFilesAndSaysWhy) {
    GreyImage picture(16, 16);
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) picture.Row(y)[x] = (x ^ y) & 1 ? 255 : 0;
    }
    const std::vector<uint8_t> good = PngBytes(picture);
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        Status reason;
    };
    // A grey PNG claiming 23170 x 23170 (1.6 GB as a picture, within 32-bit sizes) in 522 KB,
    // enough for deflate to hold its rows: only the pixel limit refuses it from the header.
    std::vector<uint8_t> huge = WithSize(good, 23170, 23170);
    huge.resize(522 * 1024, 0);
    std::vector<Case> cases = {
        {"empty", {}, Status::kDamagedPng},
        {"a BMP", BmpBytes(picture), Status::kDamagedPng},
        {"wider than 32-bit sizes allow", WithSize(good, 1u << 30, 1), Status::kTooLarge},
        {"2^31 pixels in 60 bytes", WithSize(good, 65536, 32768), Status::kTooLarge},
        {"width 0", WithSize(good, 0, 16), Status::kBadDimensions},
        {"height 0", WithSize(good, 16, 0), Status::kBadDimensions},
        {"width past 2^31", WithSize(good, 0x80000000u, 1), Status::kBadDimensions},
        {"a gigabyte claimed in 76 bytes", WithSize(good, 9, 33554437), Status::kOverPixelLimit},
        {"23170 x 23170 in 522 KB", huge, Status::kOverPixelLimit},
        {"one pixel over the limit", WithSize(good, 16385, 16384), Status::kOverPixelLimit},
        {"within the limit, more rows than deflate can pack", WithSize(good, 16384, 16384), Status::kDamagedPng},
    };
    // The cuts fall at chosen places: 8 keeps only the signature, 20 stops within the header chunk
    // and 33 just after it. The last 12 bytes are the IEND chunk, so one cut removes exactly that
    // and another also the final CRC byte before it.
    for (std::size_t size : std::initializer_list<std::size_t>{8, 20, 33, good.size() / 2, good.size() - 13, good.size() - 12}) {
        cases.push_back({"cut to " + std::to_string(size) + " bytes", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)), Status::kDamagedPng});
    }
    std::vector<uint8_t> badSignature = good;
    badSignature[1] = 'Q';
    cases.push_back({"bad signature", badSignature, Status::kDamagedPng});
    std::vector<uint8_t> badData = good;
    // Behind this byte lie IEND with its 12 bytes and the 4-byte CRC of the chunk before it, so
    // the flipped bit falls near the end of the image data, where earlier rows have already been
    // decoded.
    badData[good.size() - 20] ^= 0x40;
    cases.push_back({"image data damaged", badData, Status::kDamagedPng});
    std::vector<uint8_t> badHeader = good;
    badHeader[24] = 3;  // bit depth 3
    cases.push_back({"impossible bit depth", badHeader, Status::kDamagedPng});

    // A picture with known contents, one byte of it not zero. Each case decodes into a fresh copy,
    // which must be unchanged after the refusal: a decoder that filled the caller's picture row by
    // row would fail here.
    Picture held(2, 1, 3);
    held.Row(0)[4] = 9;
    TempDir dir;
    for (const Case& c : cases) {
        Picture image = held;
        EXPECT_EQ(sdfgen::DecodePng(c.bytes.data(), c.bytes.size(), image), c.reason) << c.name;
        EXPECT_EQ(Pixels(image), Pixels(held)) << c.name;
        WriteFile(dir.Path("bad.png"), c.bytes);
        // Loading the same bytes from a file must give the same reason as decoding them from
        // memory.
        EXPECT_EQ(sdfgen::LoadPng(dir.Path("bad.png"), image), c.reason) << c.name;
    }
}

// A chunk of the given type and data, with its length and CRC.
std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data) {
    // Layout is length, type, data, CRC. `type` must have at least four characters, since exactly
    // four are copied and its NUL is left out.
    std::vector<uint8_t> chunk;
    auto put = [&chunk](uint32_t v) {
        for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
    };
    put(static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length, so it starts at offset 4 and has to
    // be added last.
    put(Crc32(chunk.data() + 4, chunk.size() - 4));
    return chunk;
}

// A keyword, its NUL, compression method 0 and `size` zero bytes deflated: what iCCP and zTXt hold.
std::vector<uint8_t> Deflated(const std::string& keyword, std::size_t size) {
    std::vector<uint8_t> data(keyword.begin(), keyword.end());
    data.push_back(0);
    data.push_back(0);
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    // One block of zeros is fed to deflate again and again, so a stream that inflates to 160 MiB
    // is built without holding that much.
    const std::vector<uint8_t> zeros(1 << 20);
    std::vector<uint8_t> out(1 << 16);
    // No loop condition: the end comes from deflate's own status. The last block is passed with
    // Z_FINISH, and a size of 0 still makes one pass and yields a valid empty stream.
    for (std::size_t left = size; ;) {
        const std::size_t n = std::min(left, zeros.size());
        left -= n;
        z.next_in = const_cast<uint8_t*>(zeros.data());
        z.avail_in = static_cast<uInt>(n);
        int status = Z_OK;
        // A full output buffer means deflate may have more to give, so it is called again with the
        // buffer emptied. Room left over means it has taken in the whole block, and the next one
        // can be set.
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            status = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            data.insert(data.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0);
        if (status == Z_STREAM_END) break;
    }
    deflateEnd(&z);
    return data;
}

// The PNG with `chunks` after its header, or before its end.
std::vector<uint8_t> WithChunks(std::vector<uint8_t> png, const std::vector<uint8_t>& chunks, bool beforeEnd = false) {
    // IEND is 12 bytes long, so inserting before it puts the chunks after the image data.
    // Otherwise they go in at 33, behind the 8-byte signature and the 25-byte header chunk.
    png.insert(beforeEnd ? png.end() - 12 : png.begin() + 33, chunks.begin(), chunks.end());
    return png;
}

// The same picture is wrapped in files swollen by many or large extra chunks, and both the picture
// and the coverage decoder must accept them. The pixels are compared with those of the plain file.
TEST(Png, AncillaryChunksThatDoNotChangeThePixelsAreSkipped) {
    GreyImage picture(16, 16);
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) picture.Row(y)[x] = static_cast<uint8_t>(x * 16 + y);
    }
    const std::vector<uint8_t> good = PngBytes(picture);
    const std::vector<int32_t> expected = Decode(good).colours;
    std::vector<uint8_t> texts, unknown;
    for (int i = 0; i < 2000; ++i) {
        // The NUL between keyword and text is added as a string of its own, because a NUL inside a
        // literal would end it there.
        const std::string line = "Comment" + std::string(1, '\0') + "line " + std::to_string(i);
        const std::vector<uint8_t> c = Chunk("tEXt", std::vector<uint8_t>(line.begin(), line.end()));
        texts.insert(texts.end(), c.begin(), c.end());
        // The case of a chunk's first letter tells a decoder whether it may skip the chunk:
        // lowercase, as in prVt, means ancillary, and uppercase, as in CrIT further down, means
        // critical.
        const std::vector<uint8_t> u = Chunk("prVt", std::vector<uint8_t>(100, static_cast<uint8_t>(i)));
        unknown.insert(unknown.end(), u.begin(), u.end());
    }
    std::vector<uint8_t> damagedText = Chunk("tEXt", {'A', 0, 'b'});
    // The last byte belongs to the CRC, so the text is intact and only its checksum is wrong. In a
    // chunk that does not affect the pixels this must not refuse the file.
    damagedText.back() ^= 1;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"2000 tEXt chunks", WithChunks(good, texts)},
        {"an ICC profile inflating to 64 MiB", WithChunks(good, Chunk("iCCP", Deflated("profile", std::size_t{64} << 20)))},
        {"a zTXt chunk inflating to 160 MiB", WithChunks(good, Chunk("zTXt", Deflated("Comment", std::size_t{160} << 20)))},
        {"2000 private chunks after the image data", WithChunks(good, unknown, true)},
        {"a 17 MiB private chunk", WithChunks(good, Chunk("prVt", std::vector<uint8_t>(std::size_t{17} << 20)))},
        {"a text chunk whose CRC is wrong", WithChunks(good, damagedText)},
    };
    TempDir dir;
    for (const auto& c : cases) {
        Picture decoded;
        EXPECT_EQ(sdfgen::DecodePng(c.bytes.data(), c.bytes.size(), decoded), Status::kOk) << c.name;
        EXPECT_EQ(Pixels(decoded), expected) << c.name;
        sdfgen::CoverageImage coverage;
        EXPECT_EQ(sdfgen::DecodePngCoverage(c.bytes.data(), c.bytes.size(), sdfgen::CoverageSource::kLuma, coverage), Status::kOk)
            << c.name;
        EXPECT_EQ(coverage.Width(), 16) << c.name;
        WriteFile(dir.Path("chunks.png"), c.bytes);
        EXPECT_EQ(sdfgen::LoadPng(dir.Path("chunks.png"), decoded), Status::kOk) << c.name;
    }
    // Chunks the pixels depend on are still read: tRNS gives alpha, and a critical chunk the
    // decoder does not know refuses the file.
    const std::vector<uint8_t> transparent = WithChunks(good, Chunk("tRNS", {0, 0}));
    // The tRNS data is a two-byte grey key of 0. Only the top left pixel, 0 * 16 + 0, has that
    // level, but one key is enough to give the whole picture an alpha channel.
    Picture decoded;
    ASSERT_EQ(sdfgen::DecodePng(transparent.data(), transparent.size(), decoded), Status::kOk);
    EXPECT_EQ(decoded.BytesPerPixel(), 4);
    const std::vector<uint8_t> critical = WithChunks(good, Chunk("CrIT", {1, 2, 3}));
    EXPECT_EQ(sdfgen::DecodePng(critical.data(), critical.size(), decoded), Status::kDamagedPng);
}

// Asking for alpha from a grey picture gives kNoAlpha only if the file is sound. The header alone
// would already show that there is no alpha, so an early answer from it would report a damaged or
// cut file as merely lacking alpha.
TEST(Png, AlphaCoverageOfADamagedPictureWithoutAlphaIsRefusedAsDamaged) {
    GreyImage picture(64, 64);
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) picture.Row(y)[x] = static_cast<uint8_t>(x * y);
    }
    const std::vector<uint8_t> good = PngBytes(picture);
    std::vector<uint8_t> damaged = good;
    damaged[good.size() - 20] ^= 0x40;
    sdfgen::CoverageImage coverage;
    EXPECT_EQ(sdfgen::DecodePngCoverage(good.data(), good.size(), sdfgen::CoverageSource::kAlpha, coverage), Status::kNoAlpha);
    EXPECT_EQ(sdfgen::DecodePngCoverage(damaged.data(), damaged.size(), sdfgen::CoverageSource::kAlpha, coverage),
              Status::kDamagedPng);
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    EXPECT_EQ(sdfgen::DecodePngCoverage(cut.data(), cut.size(), sdfgen::CoverageSource::kAlpha, coverage), Status::kDamagedPng);
}

TEST(Png, ASaveThatRunsOutOfMemorySaysSoAndWritesNothing) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
    if (UnderEmulator()) GTEST_SKIP() << "qemu-user ignores the address-space limit the test sets";
    // 32 MiB of noise deflates to about as much, and the file is put together once more: in a
    // child allowed 40 MiB of address space beyond what it holds, the encoding cannot be made.
    // The child is the test binary started afresh: a forked one inherits the heaps earlier tests'
    // threads left, whose reserved space holds the encoding without growing past the limit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GreyImage16 noise(4096, 4096);
    std::mt19937 rng(5);
    for (int32_t y = 0; y < 4096; ++y) {
        for (int32_t x = 0; x < 4096; ++x) noise.Row(y)[x] = static_cast<uint16_t>(rng());
    }
    TempDir dir;
    const std::string path = dir.Path("noise.png");
    // Runs only in the child process. It sets the limit, saves, reports on stderr and leaves
    // through _exit, so its status tells the parent what happened.
    const auto save = [&] {
        long pages = 0;
        // The first number in statm is the process's total address space in pages. If it cannot be
        // read, `pages` stays 0 and the child gives up below rather than set a limit without
        // knowing what it already uses.
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t bytes = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{40} << 20);
        const rlimit limit{bytes, bytes};
        // Exit code 3 marks a child that could not set up the limit, apart from the 1 of a wrong
        // result; either fails the test.
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        const Status saved = sdfgen::SavePng(path, noise, 1);
        const bool written = FileExists(path);
        // The parent matches this text as well as the exit code. If a file had been left, the line
        // would still contain "out of memory", but the code would be 1, so both are needed.
        std::fprintf(stderr, "%s%s\n", saved == Status::kOutOfMemory ? "out of memory" : saved == Status::kOk ? "saved" : "another status",
                     written ? ", a file written" : "");
        // The child leaves no folder behind: its TempDir is not destroyed on _exit.
        std::remove(path.c_str());
        rmdir(dir.path().c_str());
        _exit(saved == Status::kOutOfMemory && !written ? 0 : 1);
    };
    // In the threadsafe style the child runs this test again from its start up to here, so it
    // makes its own noise and its own temporary folder, the one removed above.
    EXPECT_EXIT(save(), testing::ExitedWithCode(0), "out of memory");
}

// The type of file must be checked before reading. Opening a pipe without a writer normally blocks
// and /dev/zero has no end, so a loader that just read them would hang or fill memory instead of
// failing.
TEST(Png, FilesThatAreNotRegularAreRefusedUnread) {
    TempDir dir;
    const std::string fifo = dir.Path("pipe.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The link has an ordinary name and leads to a device, so it is the target's type that must
    // count. The missing file below gets a different status, which keeps the two reasons apart.
    ASSERT_EQ(symlink("/dev/zero", dir.Path("zero.png").c_str()), 0);
    Picture picture;
    EXPECT_EQ(sdfgen::LoadPng(fifo, picture), Status::kNotRegularFile);
    EXPECT_EQ(sdfgen::LoadPng(dir.Path("zero.png"), picture), Status::kNotRegularFile);
    EXPECT_EQ(sdfgen::LoadPng(dir.Path("missing.png"), picture), Status::kCannotOpen);
}

}  // namespace
