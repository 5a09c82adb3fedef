/*
 * Checks BMP reading and writing through two interfaces that must agree: the BmpImage class and
 * the plain functions on Picture and GreyImage. Files are crafted field by field or come from
 * encoding an image, pass through decoding in memory or loading from a temporary folder, and are
 * compared as pixel lists or raw bytes. BmpImage counts rows from the bottom while a decoded
 * Picture is top-down, so comparisons between the two go through PictureOf. Refused input has to
 * give its exact Status and leave a picture already held as it was. No state passes between tests,
 * and random contents come from fixed seeds.
 */
#include "sdfgen/bmp_image.h"

#include <algorithm>
#include <climits>
#include <iostream>
#include <random>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/file_bytes.h"
#include "sdfgen/image_file.h"
#include "test_support.h"

namespace {

// Reads a little-endian field of an encoded file.
uint32_t Field(const std::vector<uint8_t>& bytes, std::size_t offset, int size) {
    // Goes from the highest byte down, so that the first byte in the file ends up lowest: 4E 00 00
    // 00 gives 78. The caller must keep offset + size within the bytes, since nothing is checked
    // here.
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[offset + static_cast<std::size_t>(i)];
    return value;
}

bool Decodes(BmpImage& image, const std::vector<uint8_t>& bytes) { return image.Decode(bytes.data(), bytes.size()); }

// A row's bytes are rounded up to a multiple of 4: 5 pixels of 3 bytes take 15 and become 16,
// while 32-bit rows need no fill, 7 pixels being 28.
TEST(BmpImage, StrideRoundsRowsUpToFourBytes) {
    struct Case {
        uint16_t bits;
        int32_t width;
        int32_t stride;
    };
    for (const Case& c : {Case{24, 1, 4}, Case{24, 3, 12}, Case{24, 4, 12}, Case{24, 5, 16}, Case{32, 3, 12}, Case{32, 7, 28}}) {
        BmpImage image;
        image.Setup(c.width, 2, c.bits);
        ASSERT_TRUE(image.Allocate());
        EXPECT_EQ(image.GetStride(), c.stride) << c.bits << " bits, width " << c.width;
        EXPECT_EQ(image.GetInfoHeader().biSizeImage, static_cast<uint32_t>(2 * c.stride));
    }
}

// The 78 bytes are a 14-byte file header, a 40-byte info header and two rows of 12, each holding 3
// × 3 = 9 pixel bytes and 3 of fill.
TEST(BmpImage, EncodesACreatedImageIn78Bytes) {
    BmpImage image;
    image.Setup(3, 2, 24);
    ASSERT_TRUE(image.Allocate());
    image.SetPixel(2, 1, 0x11, 0x22, 0x33);
    const std::vector<uint8_t> bytes = image.Encode();
    ASSERT_EQ(bytes.size(), 78u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(Field(bytes, 2, 4), 78u);   // bfSize
    EXPECT_EQ(Field(bytes, 6, 4), 0u);    // reserved
    EXPECT_EQ(Field(bytes, 10, 4), 54u);  // bfOffBits
    EXPECT_EQ(Field(bytes, 14, 4), 40u);  // biSize
    EXPECT_EQ(Field(bytes, 18, 4), 3u);
    EXPECT_EQ(Field(bytes, 22, 4), 2u);
    EXPECT_EQ(Field(bytes, 26, 2), 1u);   // biPlanes
    EXPECT_EQ(Field(bytes, 28, 2), 24u);  // biBitCount
    EXPECT_EQ(Field(bytes, 30, 4), 0u);   // biCompression
    EXPECT_EQ(Field(bytes, 34, 4), 24u);  // biSizeImage
    // The last four header fields, resolution and colour counts, stay zero.
    for (std::size_t offset : {38u, 42u, 46u, 50u}) EXPECT_EQ(Field(bytes, offset, 4), 0u);
    // Pixel (2, 1) is in the second row, after 6 bytes of the first pixels: blue, green, red.
    EXPECT_EQ(bytes[54 + 12 + 6], 0x33);
    EXPECT_EQ(bytes[54 + 12 + 7], 0x22);
    EXPECT_EQ(bytes[54 + 12 + 8], 0x11);

    TempDir dir;
    ASSERT_TRUE(image.Save(dir.Path("out.bmp")));
    EXPECT_EQ(ReadFile(dir.Path("out.bmp")), bytes);
}

// Allocate succeeds with nothing to allocate, and the headers keep the height given. Decode would
// refuse such a file for its width of 0, so this is no round trip.
TEST(BmpImage, DegenerateSizeHasNoPixelsAndEncodesHeadersOnly) {
    BmpImage image;
    image.Setup(0, 5, 24);
    ASSERT_TRUE(image.Allocate());
    EXPECT_FALSE(image.HasPixels());
    const std::vector<uint8_t> bytes = image.Encode();
    ASSERT_EQ(bytes.size(), 54u);
    EXPECT_EQ(Field(bytes, 22, 4), 5u);
}

TEST(BmpImage, RoundTripsThroughMemoryAndFiles) {
    for (uint16_t bits : {24, 32}) {
        BmpImage original;
        // The three terms reach at most 160, 140 and 6, so none spills into the next byte, and no
        // two pixels are equal, which would hide swapped rows or columns.
        MakeImage(original, 5, 3, bits, [](int32_t x, int32_t y) { return (x * 40) << 16 | (y * 70) << 8 | (x + y); });
        const std::vector<uint8_t> bytes = original.Encode();
        BmpImage decoded;
        ASSERT_TRUE(Decodes(decoded, bytes));
        EXPECT_EQ(decoded.GetInfoHeader().biBitCount, bits);
        EXPECT_EQ(Pixels(decoded), Pixels(original));

        TempDir dir;
        ASSERT_TRUE(original.Save(dir.Path("a.bmp")));
        BmpImage loaded;
        ASSERT_TRUE(loaded.Load(dir.Path("a.bmp")));
        EXPECT_EQ(Pixels(loaded), Pixels(original));
    }
}

TEST(BmpImage, ThirtyTwoBitPixelsIgnoreTheFourthByte) {
    CraftedBmp fields;
    fields.biBitCount = 32;
    fields.defaultPixels = false;
    // Each pixel is blue, green, red and a fourth byte, so 1, 2, 3 reads as 0x030201. The fourth
    // stays out of the pixel value and is given by GetAlpha instead.
    fields.pixels = {1, 2, 3, 0xFF, 4, 5, 6, 0x00, 7, 8, 9, 0x80, 10, 11, 12, 0x01};
    BmpImage image;
    ASSERT_TRUE(Decodes(image, CraftBmp(fields)));
    EXPECT_EQ(Pixels(image), (std::vector<int32_t>{0x030201, 0x060504, 0x090807, 0x0C0B0A}));
    EXPECT_EQ(image.GetAlpha(0, 0), 0xFF);
    EXPECT_EQ(image.GetAlpha(1, 1), 0x01);
}

TEST(BmpImage, PixelsAreReadFromBfOffBits) {
    // A 124-byte header, then a colour table: the pixels start well after byte 54.
    for (uint32_t biSize : {40u, 108u, 124u}) {
        for (uint32_t palette : {0u, 1024u}) {
            CraftedBmp fields;
            fields.biSize = biSize;
            // The pixel offset is the sum of what precedes it, up to 14 + 124 + 1024 = 1162, so a
            // reader that assumed byte 54 would pass only the first combination.
            fields.bfOffBits = 14 + biSize + palette;
            fields.defaultPixels = false;
            fields.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
            BmpImage image;
            ASSERT_TRUE(Decodes(image, CraftBmp(fields))) << biSize << " " << palette;
            EXPECT_EQ(Pixels(image), (std::vector<int32_t>{0x030201, 0x060504, 0x090807, 0x0C0B0A}));
        }
    }
}

TEST(BmpImage, TopDownFilesLoadBottomUp) {
    CraftedBmp fields;
    // A negative height marks rows stored from the top. Decoding turns them over and makes the
    // height positive, so the second stored row, starting 7, 8, 9, comes first in the result.
    fields.biHeight = -2;
    fields.defaultPixels = false;
    fields.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    BmpImage image;
    ASSERT_TRUE(Decodes(image, CraftBmp(fields)));
    EXPECT_EQ(image.GetInfoHeader().biHeight, 2);
    EXPECT_EQ(Pixels(image), (std::vector<int32_t>{0x090807, 0x0C0B0A, 0x030201, 0x060504}));
}

TEST(BmpImage, SetPixelOutsideTheImagePrintsAndChangesNothing) {
    BmpImage image;
    image.Setup(5, 2, 24);
    ASSERT_TRUE(image.Allocate());
    const std::vector<uint8_t> before = image.Encode();
    std::ostringstream captured;
    // Standard output goes to a buffer for the three calls; the old one is put back before
    // captured is destroyed, or std::cout would be left pointing at a dead buffer.
    std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
    // Valid positions are 0 to 4 by 0 to 1, so these lie just past the right edge, before the left
    // and past the last row.
    image.SetPixel(5, 0, 1, 2, 3);
    image.SetPixel(-1, 1, 1, 2, 3);
    image.SetPixel(0, 2, 1, 2, 3);
    std::cout.rdbuf(saved);
    EXPECT_EQ(captured.str(), "範囲外アクセスです 5 0 \n範囲外アクセスです -1 1 \n範囲外アクセスです 0 2 \n");
    EXPECT_EQ(image.Encode(), before);
}

// Starts from a file that decodes, so that the change made is the reason to refuse it.
std::vector<uint8_t> Crafted(const std::function<void(CraftedBmp&)>& change) {
    CraftedBmp fields;
    change(fields);
    return CraftBmp(fields);
}

// Takes the bytes by value, so the caller's copy stays whole; size must not exceed theirs, since
// resize would then append zeros.
std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// One malformed file per reason to refuse it, each with the reason given.
TEST(BmpImage, RefusesFilesItCannotReadAndSaysWhy) {
    const std::vector<uint8_t> good = Crafted([](CraftedBmp&) {});  // 2 x 2, stride 8, 16 pixel bytes
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        Status reason;
    };
    // Where several reasons apply, the expected one shows the order of the checks. A width of
    // 0x2AAAAAAB makes 2147483649 bytes a row and 3000000 × 2000000 is far over the pixel limit
    // too, yet both are kTooLarge: byte sizes past 2^31 come first. 20000 × 20000 × 3 is 1.2e9
    // bytes, which fits, so the pixel limit answers, and it does so before the missing pixels are
    // noticed. 16384 × 16384 meets the limit exactly and fails only for its length.
    std::vector<Case> cases = {
        {"magic BA", Crafted([](CraftedBmp& s) { s.magic[1] = 'A'; }), Status::kNotBmp},
        {"magic MB", Crafted([](CraftedBmp& s) { s.magic[0] = 'M'; s.magic[1] = 'B'; }), Status::kNotBmp},
        {"8 bits", Crafted([](CraftedBmp& s) { s.biBitCount = 8; }), Status::kUnsupportedBitCount},
        {"16 bits", Crafted([](CraftedBmp& s) { s.biBitCount = 16; }), Status::kUnsupportedBitCount},
        {"0 bits", Crafted([](CraftedBmp& s) { s.biBitCount = 0; }), Status::kUnsupportedBitCount},
        {"RLE8", Crafted([](CraftedBmp& s) { s.biCompression = 1; }), Status::kCompressed},
        {"RLE4", Crafted([](CraftedBmp& s) { s.biCompression = 2; }), Status::kCompressed},
        {"bit fields", Crafted([](CraftedBmp& s) { s.biCompression = 3; }), Status::kCompressed},
        {"32-bit bit fields, as editors write them", Crafted([](CraftedBmp& s) { s.biBitCount = 32; s.biCompression = 3; s.biSize = 108; s.bfOffBits = 122; }), Status::kCompressed},
        {"biSize 12", Crafted([](CraftedBmp& s) { s.biSize = 12; }), Status::kHeaderSizeOutOfRange},
        {"biSize 39", Crafted([](CraftedBmp& s) { s.biSize = 39; }), Status::kHeaderSizeOutOfRange},
        {"width 0", Crafted([](CraftedBmp& s) { s.biWidth = 0; }), Status::kBadDimensions},
        {"width -2", Crafted([](CraftedBmp& s) { s.biWidth = -2; s.defaultPixels = false; }), Status::kBadDimensions},
        {"height 0", Crafted([](CraftedBmp& s) { s.biHeight = 0; }), Status::kBadDimensions},
        {"height INT32_MIN", Crafted([](CraftedBmp& s) { s.biHeight = INT32_MIN; s.defaultPixels = false; }), Status::kBadDimensions},
        {"24-bit stride past 2^31", Crafted([](CraftedBmp& s) { s.biWidth = 0x2AAAAAAB; s.biHeight = 1; s.defaultPixels = false; }), Status::kTooLarge},
        {"32-bit stride past 2^31", Crafted([](CraftedBmp& s) { s.biBitCount = 32; s.biWidth = 0x20000000; s.biHeight = 1; s.defaultPixels = false; }), Status::kTooLarge},
        {"array size past 2^31", Crafted([](CraftedBmp& s) { s.biWidth = 3000000; s.biHeight = 2000000; s.defaultPixels = false; }), Status::kTooLarge},
        {"top-down array size past 2^31", Crafted([](CraftedBmp& s) { s.biWidth = 1000; s.biHeight = -1000000; s.defaultPixels = false; }), Status::kTooLarge},
        {"bfOffBits inside the file header", Crafted([](CraftedBmp& s) { s.bfOffBits = 0; }), Status::kPixelDataMisplaced},
        {"bfOffBits inside the info header", Crafted([](CraftedBmp& s) { s.bfOffBits = 53; }), Status::kPixelDataMisplaced},
        {"bfOffBits inside a long header", Crafted([](CraftedBmp& s) { s.biSize = 124; s.bfOffBits = 54; }), Status::kPixelDataMisplaced},
        {"pixel array one byte short of the last row", Truncated(good, 54 + 8 + 5), Status::kPixelDataShort},
        {"pixel array without its last row", Truncated(good, 54 + 8), Status::kPixelDataShort},
        {"no pixels at all", Truncated(good, 54), Status::kPixelDataShort},
        {"1.2 gigabytes claimed in 60 bytes", Truncated(Crafted([](CraftedBmp& s) { s.biWidth = 20000; s.biHeight = 20000; s.defaultPixels = false; }), 60), Status::kOverPixelLimit},
        {"one pixel over the limit in 54 bytes", Crafted([](CraftedBmp& s) { s.biWidth = 16385; s.biHeight = -16384; s.defaultPixels = false; }), Status::kOverPixelLimit},
        // Within the limit, the same header is only short of pixels.
        {"16384 x 16384 in 54 bytes", Crafted([](CraftedBmp& s) { s.biWidth = 16384; s.biHeight = 16384; s.defaultPixels = false; }), Status::kPixelDataShort},
    };
    // Byte 10 is the low byte of bfOffBits. The file has 54 + 16 = 70 bytes, so 71 still fits in
    // that byte and points past the end.
    std::vector<uint8_t> pastEnd = good;
    pastEnd[10] = static_cast<uint8_t>(good.size() + 1);
    cases.push_back({"bfOffBits past the end", pastEnd, Status::kPixelDataMisplaced});
    // Any length short of both headers is kNotBmp, from the empty file, whose data() may be null,
    // to 53 bytes.
    for (std::size_t size = 0; size < 54; ++size) {
        cases.push_back({"cut to " + std::to_string(size) + " bytes, inside the headers", Truncated(good, size), Status::kNotBmp});
    }

    // A picture to be kept through the failed calls: a write to it before the refusal would show
    // in its encoded bytes.
    BmpImage held;
    MakeImage(held, 3, 2, 32, [](int32_t x, int32_t y) { return x << 16 | y << 8 | 0x40; });
    const std::vector<uint8_t> heldBytes = held.Encode();
    const Picture heldPicture = PictureOf(held);
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + ", " + std::to_string(c.bytes.size()) + " bytes");
        BmpImage image;
        // Set to success first, so that a Decode that failed without giving a reason is caught.
        Status reason = Status::kOk;
        EXPECT_FALSE(image.Decode(c.bytes.data(), c.bytes.size(), reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_FALSE(image.HasPixels());
        // An image that already holds a picture keeps it.
        EXPECT_FALSE(Decodes(held, c.bytes));
        EXPECT_EQ(held.Encode(), heldBytes);
        // The plain decoder and both file loaders give the same reason and keep their picture too.
        Picture picture = heldPicture;
        EXPECT_EQ(sdfgen::DecodeBmp(c.bytes.data(), c.bytes.size(), picture), c.reason);
        WriteFile(dir.Path("bad.bmp"), c.bytes);
        EXPECT_EQ(sdfgen::LoadBmp(dir.Path("bad.bmp"), picture), c.reason);
        EXPECT_EQ(Pixels(picture), Pixels(heldPicture));
        EXPECT_FALSE(held.Load(dir.Path("bad.bmp"), reason));
        EXPECT_EQ(reason, c.reason);
    }
}

TEST(BmpImage, ThePixelLimitCountsWidthTimesHeight) {
    const std::vector<uint8_t> bytes = Crafted([](CraftedBmp& s) { s.biWidth = 3; s.biHeight = -2; });
    struct Case {
        uint64_t maxPixels;
        Status reason;
    };
    // The file is 3 wide and -2 high, which counts as 6 pixels: a limit of 5 refuses it, 6 just
    // admits it, and 0 admits nothing rather than meaning no limit.
    for (const Case& c : {Case{5, Status::kOverPixelLimit}, Case{6, Status::kOk}, Case{0, Status::kOverPixelLimit}}) {
        Picture picture;
        DecodeOptions options;
        options.maxPixels = c.maxPixels;
        EXPECT_EQ(sdfgen::DecodeBmp(bytes.data(), bytes.size(), picture, options), c.reason) << c.maxPixels;
        BmpImage image;
        Status reason;
        EXPECT_EQ(image.Decode(bytes.data(), bytes.size(), reason, options), c.reason == Status::kOk) << c.maxPixels;
        EXPECT_EQ(reason, c.reason) << c.maxPixels;
    }
}

TEST(BmpImage, FilesThatAreNotRegularAreRefusedUnread) {
    TempDir dir;
    const std::string fifo = dir.Path("pipe.bmp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The link is followed, so what counts is the device behind it, which would otherwise supply
    // zeros without end.
    ASSERT_EQ(symlink("/dev/zero", dir.Path("zero.bmp").c_str()), 0);
    for (const std::string& path : {fifo, dir.Path("zero.bmp"), dir.path()}) {
        // A FIFO without a writer would block an ordinary open and read; this returns at once.
        Picture picture;
        EXPECT_EQ(sdfgen::LoadBmp(path, picture), Status::kNotRegularFile) << path;
        BmpImage image;
        Status reason;
        EXPECT_FALSE(image.Load(path, reason));
        EXPECT_EQ(reason, Status::kNotRegularFile) << path;
    }
    Picture picture;
    // A path that leads nowhere has its own reason, distinct from a file of the wrong kind.
    EXPECT_EQ(sdfgen::LoadBmp(dir.Path("missing.bmp"), picture), Status::kCannotOpen);
    BmpImage image;
    EXPECT_FALSE(image.Load("/nonexistent/folder/missing.bmp"));
}

// Decoded pictures are the file's pixels top-down, in either row order and at either bit count.
TEST(BmpImage, DecodesIntoATopDownPictureOfTheFilesBytes) {
    std::mt19937 random(7);
    for (uint16_t bits : {24, 32}) {
        for (int32_t width : {1, 2, 3, 5, 17}) {
            BmpImage image;
            MakeImage(image, width, 4, bits, [&](int32_t, int32_t) { return static_cast<int32_t>(random() & 0xFFFFFF); });
            if (bits == 32) {
                // Alphas are set in row 1 of 4, off centre, so that turning the rows over moves
                // them.
                for (int32_t x = 0; x < width; ++x) image.SetAlpha(x, 1, static_cast<uint8_t>(random()));
            }
            std::vector<uint8_t> bottomUp = image.Encode();
            for (bool topDown : {false, true}) {
                std::vector<uint8_t> bytes = bottomUp;
                if (topDown) {
                    // The same picture stored top-down: rows in the other order, negative height.
                    const std::size_t stride = static_cast<std::size_t>(image.GetStride());
                    for (int32_t row = 0; row < 4; ++row) {
                        // Stored row 0 becomes the last, 3, and so on; fill bytes move along with
                        // their row.
                        std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>(54 + (3 - row) * stride), stride,
                                    bytes.begin() + static_cast<std::ptrdiff_t>(54 + row * stride));
                    }
                    // Bytes 22 to 25 are biHeight; FC FF FF FF is -4 in little-endian two's
                    // complement.
                    bytes[22] = 0xFC;
                    bytes[23] = bytes[24] = bytes[25] = 0xFF;
                }
                Picture picture;
                ASSERT_EQ(sdfgen::DecodeBmp(bytes.data(), bytes.size(), picture), Status::kOk);
                EXPECT_EQ(picture.BytesPerPixel(), bits / 8);
                const Picture expected = PictureOf(image);
                EXPECT_EQ(Pixels(picture), Pixels(expected)) << bits << " bits, width " << width << ", top-down " << topDown;
                if (bits == 32) {
                    EXPECT_EQ(Alphas(picture), Alphas(expected));
                }
            }
        }
    }
}

// LoadBmp reads the rows straight from the file into their places, thousands of pieces (rows and
// fills) at a call: the same picture as DecodeBmp of the same bytes.
TEST(BmpImage, LoadingAFileGivesThePictureOfDecodingItsBytes) {
    std::mt19937 random(5);
    TempDir dir;
    struct Size {
        int32_t width, height;
        uint16_t bits;
    };
    for (const Size& size : {Size{1001, 301, 24}, Size{700, 97, 32}, Size{90001, 3, 24}, Size{1, 5000, 24}}) {
        for (int32_t sign : {1, -1}) {
            CraftedBmp fields;
            fields.biWidth = size.width;
            fields.biHeight = sign * size.height;
            fields.biBitCount = size.bits;
            fields.defaultPixels = false;
            // Rounds up to a multiple of 4 by adding 3 and clearing the low two bits: 1001 pixels
            // of 3 bytes give 3003, then 3004.
            const int64_t stride = ((int64_t{size.bits} * size.width) / 8 + 3) & ~int64_t{3};
            fields.pixels.resize(static_cast<std::size_t>(stride * size.height));
            for (uint8_t& b : fields.pixels) b = static_cast<uint8_t>(random());
            std::vector<uint8_t> bytes = CraftBmp(fields);
            // Without the fill of the last row, when it has one.
            bytes.resize(bytes.size() - static_cast<std::size_t>(stride - int64_t{size.width} * (size.bits / 8)));
            Picture decoded, loaded;
            ASSERT_EQ(sdfgen::DecodeBmp(bytes.data(), bytes.size(), decoded), Status::kOk);
            WriteFile(dir.Path("big.bmp"), bytes);
            ASSERT_EQ(sdfgen::LoadBmp(dir.Path("big.bmp"), loaded), Status::kOk);
            ASSERT_EQ(loaded.Width(), size.width);
            ASSERT_EQ(loaded.Height(), size.height);
            // Compares both pictures as one run of bytes from their first row, which relies on the
            // rows following one another in memory.
            EXPECT_TRUE(std::equal(decoded.Row(0), decoded.Row(0) + decoded.Stride() * size.height, loaded.Row(0)))
                << size.width << " x " << sign * size.height;
            // The fill is already gone, so the byte dropped here belongs to the last pixel and the
            // load has to fail.
            bytes.pop_back();
            WriteFile(dir.Path("big.bmp"), bytes);
            EXPECT_EQ(sdfgen::LoadBmp(dir.Path("big.bmp"), loaded), Status::kPixelDataShort);
        }
    }
}

TEST(BmpImage, GreyFilesAreTheBytesOfAGreyTwentyFourBitImage) {
    std::mt19937 random(11);
    // Widths below, at and past the 16 levels the expansion takes at once.
    for (int32_t width : {1, 2, 3, 4, 5, 13, 16, 17, 35, 48}) {
        BmpImage image;
        MakeImage(image, width, 3, 24, [&](int32_t, int32_t) { const int v = static_cast<int>(random() & 0xFF); return v << 16 | v << 8 | v; });
        const GreyImage grey = GreyOf(image);
        const std::vector<uint8_t> bytes = BmpBytes(grey);
        EXPECT_EQ(bytes, image.Encode()) << width;
        Picture back;
        ASSERT_EQ(sdfgen::DecodeBmp(bytes.data(), bytes.size(), back), Status::kOk);
        EXPECT_EQ(Pixels(back), Pixels(PictureOf(image)));

        TempDir dir;
        ASSERT_EQ(sdfgen::SaveBmp(dir.Path("grey.bmp"), grey), Status::kOk);
        EXPECT_EQ(ReadFile(dir.Path("grey.bmp")), bytes);
        Picture loaded;
        ASSERT_EQ(sdfgen::LoadBmp(dir.Path("grey.bmp"), loaded), Status::kOk);
        EXPECT_EQ(Pixels(loaded), Pixels(back));
    }
    TempDir dir;
    EXPECT_EQ(sdfgen::SaveBmp(dir.Path("no/such/folder/grey.bmp"), GreyImage(2, 2)), Status::kNoSuchFolder);
    // SaveBmp writes its rows a few at a time: files of several such pieces, their last one
    // short, and of rows longer than a piece, on a new file and one rewritten in place.
    for (const auto& size : {std::pair<int32_t, int32_t>{1001, 1000}, {350001, 3}, {5, 70001}}) {
        GreyImage grey(size.first, size.second);
        for (int32_t y = 0; y < grey.Height(); ++y) {
            for (int32_t x = 0; x < grey.Width(); ++x) grey.Row(y)[x] = static_cast<uint8_t>(random() >> 24);
        }
        const std::vector<uint8_t> bytes = BmpBytes(grey);
        const std::string path = dir.Path("large.bmp"), other = dir.Path("other.bmp");
        ASSERT_EQ(sdfgen::SaveBmp(path, grey), Status::kOk);
        EXPECT_EQ(ReadFile(path), bytes) << size.first << " x " << size.second;
        // A hard link is a second name for the same file. If SaveBmp put a new file in the old
        // one's place, other would keep the earlier bytes; finding the new ones there shows that
        // the rewrite was in place.
        ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
        grey.Row(0)[0] ^= 1;
        ASSERT_EQ(sdfgen::SaveBmp(path, grey), Status::kOk);
        EXPECT_EQ(ReadFile(other), BmpBytes(grey)) << size.first << " x " << size.second;
        // link refuses a name that exists, so the next size needs this one gone.
        unlink(other.c_str());
    }
    // A BMP without pixels is one no reader takes, the library's own included: refused unwritten.
    std::vector<uint8_t> untouched{1, 2, 3};
    // The output vector must be left as it was on failure, not cleared.
    EXPECT_EQ(sdfgen::EncodeBmp(GreyImage(), untouched), Status::kInvalidArgument);
    EXPECT_EQ(untouched, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(sdfgen::SaveBmp(dir.Path("empty.bmp"), GreyImage()), Status::kInvalidArgument);
    EXPECT_EQ(sdfgen::SaveImageFile(dir.Path("empty.bmp"), GreyImage()), Status::kInvalidArgument);
    EXPECT_FALSE(FileExists(dir.Path("empty.bmp")));
}

// The scattered read behind LoadBmp: pieces of every length, empty ones and more than one call
// takes, filled in order from the offset; a file that ends first is a failure.
TEST(BmpImage, ScatteredReadsFillEveryPieceInOrder) {
    std::vector<uint8_t> bytes(40000);
    // i × 13 alone repeats every 256 bytes; adding i / 256 makes the blocks differ, so data from
    // an offset wrong by whole blocks shows.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + i / 256);
    TempDir dir;
    WriteFile(dir.Path("bytes"), bytes);
    sdfgen::FileDescriptor file;
    uint64_t size = 0;
    ASSERT_EQ(sdfgen::OpenRegularFile(dir.Path("bytes"), file, size), Status::kOk);
    std::vector<uint8_t> out(bytes.size());
    std::vector<iovec> pieces;
    std::size_t at = 0;
    // Lengths run through 0 to 6, 21 bytes in 7 pieces, so 39900 bytes take 13300 pieces, more
    // than IOV_MAX, the most one system call accepts. The 100 bytes held back match the read
    // offset, so the last piece ends exactly at the end of the file.
    for (std::size_t k = 0; at < out.size() - 100; ++k) {
        const std::size_t length = std::min<std::size_t>(k % 7, out.size() - 100 - at);
        pieces.push_back({out.data() + at, length});
        at += length;
    }
    ASSERT_GT(pieces.size(), std::size_t{IOV_MAX});
    ASSERT_TRUE(sdfgen::ReadScatteredAt(file.get(), pieces, 100));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + 100));
    // Asks for 110 bytes where 100 are left: the first piece fits and the second is 10 short,
    // which has to be a failure and not a short read.
    std::vector<iovec> past{{out.data(), 50}, {out.data() + 50, 60}};
    EXPECT_FALSE(sdfgen::ReadScatteredAt(file.get(), past, bytes.size() - 100));
}

TEST(BmpImage, LoadsAFileThatOnlyLacksTheFillOfItsLastRow) {
    std::vector<uint8_t> bytes = Crafted([](CraftedBmp&) {});
    // One whole row of 8 and the 6 pixel bytes of the last, without its 2 of fill, make 68 bytes.
    bytes.resize(54 + 8 + 6);
    BmpImage image;
    ASSERT_TRUE(Decodes(image, bytes));
    EXPECT_EQ(Pixels(image), (std::vector<int32_t>(4, 0x7F7F7F)));
    // The same bytes at the end of a file on disk.
    TempDir dir;
    WriteFile(dir.Path("short.bmp"), bytes);
    BmpImage loaded;
    ASSERT_TRUE(loaded.Load(dir.Path("short.bmp")));
    EXPECT_EQ(Pixels(loaded), Pixels(image));
    // One byte less cuts into the last pixel.
    WriteFile(dir.Path("shorter.bmp"), Truncated(bytes, bytes.size() - 1));
    EXPECT_FALSE(loaded.Load(dir.Path("shorter.bmp")));
}

}  // namespace
