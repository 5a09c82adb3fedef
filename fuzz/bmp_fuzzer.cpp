// libFuzzer target: the BMP readers (DecodeBmp, LoadBmp, BmpImage) in memory and from a file, the
// reason of every refusal, the encoders on what they read, and a small distance field of every
// picture that loads. Any disagreement aborts, so that libFuzzer keeps the input. Built without
// libFuzzer it replays the files it is given (replay_main.cpp).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "sdfgen/bmp_distance_field.h"
#include "sdfgen/bmp_image.h"
#include "sdfgen/coverage.h"
#include "subpixel_reference.h"
#include "transform/sampling.h"

// Checks that need not count towards coverage; clang only.
#if defined(__clang__)
#define SDFGEN_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define SDFGEN_NO_COVERAGE
#endif

namespace {

using namespace sdfgen;

// A pixel limit far below the default, so that inputs reach the limit's refusal too.
constexpr uint64_t kSmallPixelLimit = 1000;

// Largest source, in pixels, that gets a distance field; bigger pictures only go through the reader.
constexpr int64_t kMaxFieldPixels = int64_t{1} << 20;
// Largest source, in pixels, whose distance field is also checked against a search of every pixel.
constexpr int64_t kMaxReferencePixels = int64_t{1} << 12;
// Longest destination side.
constexpr int32_t kMaxFieldSide = 16;

// Reports the failed check and aborts, which makes libFuzzer save the input.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "bmp_fuzzer: %s\n", what);
    std::abort();
}

// Fails with `what` unless `condition` holds.
void Check(bool condition, const char* what) {
    if (!condition) Fail(what);
}

// Little-endian fields of the input.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The header fields of the input, read here independently of the reader, and the layout they imply.
struct Fields {
    bool headersPresent = false;
    bool magic = false;
    uint32_t offBits = 0;
    uint32_t biSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bits = 0;
    uint32_t compression = 0;
    int64_t rows = 0;    // |height|
    int64_t stride = 0;  // bytes per row, fill included
};

Fields ReadFields(const uint8_t* data, std::size_t size) {
    Fields f;
    if (size < 54) return f;
    f.headersPresent = true;
    f.magic = data[0] == 'B' && data[1] == 'M';
    f.offBits = U32(data + 10);
    f.biSize = U32(data + 14);
    f.width = static_cast<int32_t>(U32(data + 18));
    f.height = static_cast<int32_t>(U32(data + 22));
    f.bits = U16(data + 28);
    f.compression = U32(data + 30);
    f.rows = f.height < 0 ? -int64_t{f.height} : int64_t{f.height};
    f.stride = ((int64_t{f.bits} * f.width) / 8 + 3) & ~int64_t{3};
    return f;
}

// Everything but the file's length that an accepted file must satisfy.
bool HeadersAcceptable(const Fields& f) {
    return f.headersPresent && f.magic && (f.bits == 24 || f.bits == 32) && f.compression == 0 && f.biSize >= 40 &&
           f.width > 0 && f.height != 0 && f.height != std::numeric_limits<int32_t>::min() &&
           uint64_t{f.offBits} >= 14 + uint64_t{f.biSize} && f.stride <= std::numeric_limits<int32_t>::max() &&
           f.stride * f.rows <= std::numeric_limits<int32_t>::max();
}

// A file the reader has no reason to refuse: acceptable headers and every byte of the pixel rows.
bool Complete(const Fields& f, std::size_t size) {
    return HeadersAcceptable(f) && uint64_t{f.offBits} + static_cast<uint64_t>(f.stride * f.rows) <= size;
}

// The reason the readers must give for the input, worked out from the fields alone: the first
// rule broken, in the order the reasons are listed.
Status ExpectedReason(const Fields& f, std::size_t size, uint64_t maxPixels) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (!f.headersPresent || !f.magic) return Status::kNotBmp;
    if (f.bits != 24 && f.bits != 32) return Status::kUnsupportedBitCount;
    if (f.compression != 0) return Status::kCompressed;
    if (f.biSize < 40) return Status::kHeaderSizeOutOfRange;
    if (f.width <= 0 || f.height == 0 || f.height == std::numeric_limits<int32_t>::min()) return Status::kBadDimensions;
    if (uint64_t{f.offBits} < 14 + uint64_t{f.biSize} || f.offBits > size) return Status::kPixelDataMisplaced;
    if (f.stride > kMax || f.stride * f.rows > kMax) return Status::kTooLarge;
    if (static_cast<uint64_t>(f.width) * static_cast<uint64_t>(f.rows) > maxPixels) return Status::kOverPixelLimit;
    const uint64_t lastRowEnd = static_cast<uint64_t>((f.rows - 1) * f.stride + int64_t{f.width} * (f.bits / 8));
    if (uint64_t{f.offBits} + lastRowEnd > size) return Status::kPixelDataShort;
    return Status::kOk;
}

// A 3 x 2 32-bit picture decoded into the image before the input, to show whether a refused input
// leaves the image as it was and an accepted one replaces all of it.
const std::vector<uint8_t>& PriorFile() {
    static const std::vector<uint8_t> bytes = [] {
        BmpImage prior;
        prior.Setup(3, 2, 32);
        if (!prior.Allocate()) Fail("allocating the prior picture");
        for (int32_t y = 0; y < 2; ++y) {
            for (int32_t x = 0; x < 3; ++x) prior.SetPixel(x, y, static_cast<uint8_t>(10 + x), 20, static_cast<uint8_t>(30 + y));
        }
        return prior.Encode();
    }();
    return bytes;
}

// Path of an unlinked temporary file, reached through this process's descriptor, so that Load
// sees each input and no file outlives a run.
std::string g_filePath;
int g_fileFd = -1;

// Replaces the temporary file's contents with the input.
bool WriteInputFile(const uint8_t* data, std::size_t size) {
    if (ftruncate(g_fileFd, 0) != 0) return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(g_fileFd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Same size, bit count and pixels, fourth bytes included.
SDFGEN_NO_COVERAGE bool SamePixels(const BmpImage& a, const BmpImage& b) {
    const BITMAPINFOHEADER& ha = a.GetInfoHeader();
    const BITMAPINFOHEADER& hb = b.GetInfoHeader();
    if (ha.biWidth != hb.biWidth || ha.biHeight != hb.biHeight || ha.biBitCount != hb.biBitCount) return false;
    if (a.HasPixels() != b.HasPixels()) return false;
    if (!a.HasPixels()) return true;
    for (int32_t y = 0; y < ha.biHeight; ++y) {
        for (int32_t x = 0; x < ha.biWidth; ++x) {
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
            if (ha.biBitCount == 32 && a.GetAlpha(x, y) != b.GetAlpha(x, y)) return false;
        }
    }
    return true;
}

// Every pixel of the decoded image against the bytes of the input it must come from.
SDFGEN_NO_COVERAGE void CheckPixelsAgainstInput(const BmpImage& image, const Fields& f, const uint8_t* data, std::size_t size) {
    const int64_t bytesPerPixel = f.bits / 8;
    for (int64_t y = 0; y < f.rows; ++y) {
        const int64_t fileRow = f.height < 0 ? f.rows - 1 - y : y;
        for (int64_t x = 0; x < f.width; ++x) {
            const uint64_t at = uint64_t{f.offBits} + static_cast<uint64_t>(fileRow * f.stride + x * bytesPerPixel);
            Check(at + static_cast<uint64_t>(bytesPerPixel) <= size, "accepted a file without all its pixel bytes");
            const uint8_t* p = data + at;
            const int32_t expected = (p[2] << 16) | (p[1] << 8) | p[0];
            Check(image.GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y)) == expected, "pixel differs from the file");
            if (f.bits == 32) {
                Check(image.GetAlpha(static_cast<int32_t>(x), static_cast<int32_t>(y)) == p[3], "fourth byte differs from the file");
            }
        }
    }
}

// Coefficient chosen by two bytes the reader ignores: 0 gives 4, values below 0x8000 give
// multiples of 1/64, the rest pick a value at an edge of the level formulas.
float Coefficient(uint16_t v) {
    static const float kEdges[] = {0.0f,
                                   -0.0f,
                                   -1.0f,
                                   -0.5f,
                                   1e-30f,
                                   5e-25f,
                                   std::numeric_limits<float>::denorm_min(),
                                   std::numeric_limits<float>::min(),
                                   1e19f,
                                   1.9e19f,
                                   1e30f,
                                   std::numeric_limits<float>::max(),
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::quiet_NaN(),
                                   0.5f,
                                   1.0f,
                                   1.5f,
                                   100.0f,
                                   65536.0f};
    if (v == 0) return 4.0f;
    if (v < 0x8000) return static_cast<float>(v) / 64.0f;
    return kEdges[v % (sizeof kEdges / sizeof kEdges[0])];
}

// The signed distance of FindSignedDistance at (x, y) of a w x h picture whose packed colours
// are `colours`, row 0 first, by looking at every pixel of the square of rings closer than the
// spread. Without coverage and on a copy of the colours: instrumented and through GetPixel it
// took 80% of the fuzzer's time.
SDFGEN_NO_COVERAGE float ReferenceDistance(const std::vector<int32_t>& colours, int32_t w,
                                                                 int32_t h, int32_t x, int32_t y, float spread) {
    const int32_t c = colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
    float best = static_cast<float>(static_cast<double>(spread * spread) + 1.0 / static_cast<double>(spread));
    int32_t reach = 0;
    while (reach < std::max(w, h) && static_cast<float>(reach + 1) < spread) ++reach;
    for (int32_t q = std::max(0, y - reach); q <= std::min(h - 1, y + reach); ++q) {
        for (int32_t p = std::max(0, x - reach); p <= std::min(w - 1, x + reach); ++p) {
            if (colours[static_cast<std::size_t>(q) * static_cast<std::size_t>(w) + static_cast<std::size_t>(p)] == c) {
                continue;
            }
            const int64_t dx = p - x;
            const int64_t dy = q - y;
            const int64_t ring = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
            if (!(static_cast<float>(ring) < spread)) continue;
            const float e = static_cast<float>(dx * dx + dy * dy);
            if (e < best) best = e;
        }
    }
    const float m = static_cast<float>(std::sqrt(static_cast<double>(best)));
    return c == 0 ? -m : m;
}

// Packed colours of every pixel, row 0 first.
SDFGEN_NO_COVERAGE std::vector<int32_t> Colours(const BmpImage& image) {
    const BITMAPINFOHEADER& h = image.GetInfoHeader();
    std::vector<int32_t> out;
    out.reserve(static_cast<std::size_t>(int64_t{h.biWidth} * h.biHeight));
    for (int32_t y = 0; y < h.biHeight; ++y) {
        for (int32_t x = 0; x < h.biWidth; ++x) out.push_back(image.GetPixel(x, y));
    }
    return out;
}

// The sub-pixel distances of the picture's luma, read as coverage, against the search of every
// segment.
void CheckSubpixelField(const BmpImage& source, int32_t dw, int32_t dh, float spread) {
    CoverageImage coverage;
    Check(CoverageOf(source.View(), CoverageSource::kLuma, coverage) == Status::kOk, "no luma coverage");
    std::vector<float> fast(static_cast<std::size_t>(dw) * static_cast<std::size_t>(dh));
    FindSubpixelDistances(ViewOf(coverage), dw, dh, spread, fast.data(), 2);
    const std::vector<float> slow = FindSubpixelDistancesReference(ViewOf(coverage), dw, dh, spread);
    for (std::size_t i = 0; i < fast.size(); ++i) {
        Check(std::fabs(fast[i] - slow[i]) <= 1e-4f, "sub-pixel distance differs from the search of every segment");
    }
}

// A distance field of the loaded picture, its size and coefficient taken from the file header's
// reserved bytes 6 to 9, which the reader ignores.
void CheckDistanceField(const BmpImage& source, const uint8_t* data) {
    const int32_t w = source.GetInfoHeader().biWidth;
    const int32_t h = source.GetInfoHeader().biHeight;
    if (int64_t{w} * h > kMaxFieldPixels) return;
    const int32_t maxWidth = std::min(w, kMaxFieldSide);
    const int32_t maxHeight = std::min(h, kMaxFieldSide);
    const int32_t dw = maxWidth - data[6] % maxWidth;
    const int32_t dh = maxHeight - data[7] % maxHeight;
    const float coefficient = Coefficient(U16(data + 8));
    const float spread = ComputeSpread(w, h, coefficient, dw, dh);
    if (!SpreadGivesFiniteLevels(spread)) return;

    BmpImage field;
    field.Setup(dw, dh, 24);
    Check(field.Allocate(), "allocating the distance field");
    // A colour no grey level has, so that a pixel the generator skips shows.
    for (int32_t y = 0; y < dh; ++y) {
        for (int32_t x = 0; x < dw; ++x) field.SetPixel(x, y, 1, 2, 3);
    }
    GenerateDistanceField(source, coefficient, field);
    // The sub-pixel check took 72 % of the time at the reference's own limit (40 runs a second on
    // each of 4 workers); a quarter of that size keeps most of its value.
    if (int64_t{w} * h <= kMaxReferencePixels / 4) CheckSubpixelField(source, dw, dh, spread);

    const bool reference = int64_t{w} * h <= kMaxReferencePixels;
    const std::vector<int32_t> colours = reference ? Colours(source) : std::vector<int32_t>();
    for (int32_t i = 0; i < dh; ++i) {
        for (int32_t j = 0; j < dw; ++j) {
            const int32_t c = field.GetPixel(j, i);
            const int32_t level = c & 0xFF;
            Check(c == (level << 16 | level << 8 | level), "distance field pixel is not grey");
            if (!reference) continue;
            const int32_t sx = SampleCoordinate(j, w, dw);
            const int32_t sy = SampleCoordinate(i, h, dh);
            Check(sx >= 0 && sx < w && sy >= 0 && sy < h, "sample outside the source");
            Check(level == DistanceToLevel(ReferenceDistance(colours, w, h, sx, sy, spread), spread),
                  "distance field level differs from the full search");
        }
    }
}

// Every pixel of a top-down picture against the bytes of the input it must come from.
SDFGEN_NO_COVERAGE void CheckPictureAgainstInput(const Picture& picture, const Fields& f, const uint8_t* data) {
    Check(picture.Width() == f.width && picture.Height() == f.rows && picture.BytesPerPixel() == f.bits / 8,
          "decoded picture has the wrong size");
    const std::size_t rowBytes = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.bits / 8);
    for (int64_t y = 0; y < f.rows; ++y) {
        const int64_t fileRow = f.height < 0 ? y : f.rows - 1 - y;
        const uint8_t* expected = data + f.offBits + fileRow * f.stride;
        Check(std::equal(expected, expected + rowBytes, picture.Row(static_cast<int32_t>(y))), "picture row differs from the file");
    }
}

// The blue bytes of a picture as a grey image, and a grey BMP of them read back.
SDFGEN_NO_COVERAGE void CheckGreyRoundTrip(const Picture& picture) {
    sdfgen::GreyImage grey(picture.Width(), picture.Height());
    for (int32_t y = 0; y < picture.Height(); ++y) {
        for (int32_t x = 0; x < picture.Width(); ++x) {
            grey.Row(y)[x] = picture.Row(y)[static_cast<std::size_t>(x) * static_cast<std::size_t>(picture.BytesPerPixel())];
        }
    }
    std::vector<uint8_t> encoded;
    Check(sdfgen::EncodeBmp(grey, encoded) == Status::kOk, "a loaded picture does not encode");
    Check(encoded.size() == kBmpHeadersSize + static_cast<std::size_t>(((3 * int64_t{grey.Width()} + 3) & ~int64_t{3}) * grey.Height()),
          "grey file has the wrong size");
    Picture back;
    Check(sdfgen::DecodeBmp(encoded.data(), encoded.size(), back) == Status::kOk, "a grey file does not decode");
    Check(back.BytesPerPixel() == 3 && back.Width() == grey.Width() && back.Height() == grey.Height(), "grey file has the wrong size");
    for (int32_t y = 0; y < grey.Height(); ++y) {
        for (int32_t x = 0; x < grey.Width(); ++x) {
            const uint8_t* p = back.Row(y) + 3 * static_cast<std::size_t>(x);
            Check(p[0] == grey.Row(y)[x] && p[1] == p[0] && p[2] == p[0], "grey levels change through EncodeBmp and DecodeBmp");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/bmp_fuzzer-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    g_fileFd = mkstemp(name.data());
    if (g_fileFd < 0) Fail("cannot create the temporary file");
    unlink(name.data());
    g_filePath = "/proc/self/fd/" + std::to_string(g_fileFd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const Fields fields = ReadFields(data, size);
    const std::vector<uint8_t>& prior = PriorFile();
    const Status expected = ExpectedReason(fields, size, sdfgen::kDefaultMaxPixels);

    BmpImage image;
    Check(image.Decode(prior.data(), prior.size()), "the prior picture does not decode");
    Status reason = Status::kOutOfMemory;
    const bool decoded = image.Decode(data, size, reason);
    Check(decoded == (reason == Status::kOk), "Decode's result and reason disagree");
    Check(reason == expected, "Decode gives the wrong reason");

    Picture priorPicture;
    Check(sdfgen::DecodeBmp(prior.data(), prior.size(), priorPicture) == Status::kOk, "the prior picture does not decode");
    Picture picture = priorPicture;
    Check(sdfgen::DecodeBmp(data, size, picture) == expected, "DecodeBmp gives the wrong reason");
    Picture limited = priorPicture;
    DecodeOptions small;
    small.maxPixels = kSmallPixelLimit;
    Check(sdfgen::DecodeBmp(data, size, limited, small) == ExpectedReason(fields, size, kSmallPixelLimit),
          "DecodeBmp gives the wrong reason under a small pixel limit");

    BmpImage loaded;
    Check(WriteInputFile(data, size), "cannot write the temporary file");
    Check(!loaded.Load(g_filePath, reason) == !decoded && reason == expected, "Load and Decode disagree");
    Picture loadedPicture = priorPicture;
    Check(sdfgen::LoadBmp(g_filePath, loadedPicture) == expected, "LoadBmp gives the wrong reason");

    if (!decoded) {
        Check(!Complete(fields, size), "refused a complete file");
        Check(image.Encode() == prior, "a refused file changed the image");
        Check(!loaded.HasPixels(), "a refused file left pixels");
        for (const Picture* kept : {&picture, &limited, &loadedPicture}) {
            Check(kept->Width() == priorPicture.Width() && kept->Height() == priorPicture.Height() &&
                      std::equal(priorPicture.Row(0), priorPicture.Row(0) + priorPicture.Stride() * priorPicture.Height(), kept->Row(0)),
                  "a refused file changed the picture");
        }
        return 0;
    }

    Check(HeadersAcceptable(fields), "accepted headers it should refuse");
    const BITMAPINFOHEADER& h = image.GetInfoHeader();
    Check(h.biWidth == fields.width && h.biHeight == fields.rows && h.biBitCount == fields.bits && h.biCompression == 0,
          "decoded size differs from the file");
    Check(image.GetStride() == fields.stride && h.biSizeImage == fields.stride * fields.rows && image.HasPixels(),
          "decoded pixel array has the wrong size");
    CheckPixelsAgainstInput(image, fields, data, size);
    Check(SamePixels(image, loaded), "Load and Decode read different pixels");
    CheckPictureAgainstInput(picture, fields, data);
    CheckPictureAgainstInput(loadedPicture, fields, data);

    const std::vector<uint8_t> encoded = image.Encode();
    Check(encoded.size() == kBmpHeadersSize + static_cast<std::size_t>(fields.stride * fields.rows),
          "encoded file has the wrong size");
    Check(loaded.Encode() == encoded, "Load and Decode encode differently");
    BmpImage again;
    Check(again.Decode(encoded.data(), encoded.size()), "an encoded file does not decode");
    Check(SamePixels(image, again), "pixels change through Encode and Decode");
    Check(again.Encode() == encoded, "a second Encode differs from the first");
    CheckGreyRoundTrip(picture);

    CheckDistanceField(image, data);
    return 0;
}
