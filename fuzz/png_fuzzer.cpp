// libFuzzer target for the PNG reader: every input is refused, with a reason and the picture
// left as it was, or loads a picture within the limits that matches libspng's whole-image RGBA
// decoding (the adler32 unchecked, as the reader leaves it) composited over black, and whose grey levels survive 8- and 16-bit writes and reads;
// its coverage matches the full-depth formula, also when held as levels, and a small one gives a
// sub-pixel field.
// Built without libFuzzer it replays the files it is given (replay_main.cpp).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <spng.h>
#include <zlib.h>

#include "sdfgen/coverage.h"
#include "sdfgen/png_file.h"
#include "sdfgen/subpixel.h"

namespace {

using sdfgen::Status;
using sdfgen::Picture;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "png_fuzzer: %s\n", what);
        std::abort();
    }
}

uint32_t Crc32(const uint8_t* data, std::size_t size) {
    return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size)));
}

// The input with the CRC of every complete chunk made right: mutations would otherwise almost
// always break a CRC, and the decoder would refuse them before reaching anything else.
std::vector<uint8_t> WithGoodCrcs(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    std::size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const uint32_t length = uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
        if (length > bytes.size() - at - 12) break;
        const uint32_t crc = Crc32(bytes.data() + at + 4, length + 4);
        for (int i = 0; i < 4; ++i) bytes[at + 8 + length + static_cast<std::size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
    return bytes;
}

// Pictures above this many pixels are only checked for their size, to keep each input fast.
constexpr int64_t kRoundTripPixels = int64_t{1} << 20;

// Coverage of libspng's whole RGBA16 image, the formula at full depth, for each source; false when
// libspng refuses it.
bool ReferenceCoverage(const std::vector<uint8_t>& png, int32_t width, int32_t height, std::vector<float> out[2]) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32), &spng_ctx_free);
    if (!ctx || spng_set_png_buffer(ctx.get(), png.data(), png.size()) != 0) return false;
    std::vector<uint16_t> rgba(std::size_t{4} * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (spng_decode_image(ctx.get(), rgba.data(), rgba.size() * 2, SPNG_FMT_RGBA16, SPNG_DECODE_TRNS) != 0) return false;
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
        const uint16_t* p = rgba.data() + 4 * i;
        const int64_t luma = 299 * int64_t{p[0]} + 587 * int64_t{p[1]} + 114 * int64_t{p[2]};
        out[0].push_back(static_cast<float>(static_cast<double>(luma * p[3]) / (1000.0 * 65535.0 * 65535.0)));
        out[1].push_back(static_cast<float>(p[3] / 65535.0));
    }
    return true;
}

// The coverage as levels where it is one: the same answer as the values', and the same values.
void CheckLevels(const std::vector<uint8_t>& input, sdfgen::CoverageSource source, Status reason,
                 const sdfgen::CoverageImage& coverage) {
    sdfgen::CompactCoverage compact(2, 1);
    const Status compacted = sdfgen::DecodePngCoverage(input.data(), input.size(), source, compact);
    Check(compacted == reason, "coverage as levels answers other than as values");
    if (compacted != Status::kOk) {
        Check(compact.Width() == 2 && compact.Height() == 1, "refused coverage as levels changed its result");
        return;
    }
    const sdfgen::CoverageImage values = compact.TakeValues();
    Check(values.Width() == coverage.Width() && values.Height() == coverage.Height() &&
              std::equal(values.Samples().begin(), values.Samples().end(), coverage.Samples().begin()),
          "coverage as levels differs from coverage as values");
}

// The coverage of both sources: refused exactly when the picture is (alpha aside), equal to the
// full-depth formula, and small ones give a sub-pixel field.
void CheckCoverage(const std::vector<uint8_t>& input, Status pictureReason, const Picture& picture) {
    std::vector<float> expected[2];
    for (int which = 0; which < 2; ++which) {
        const auto source = which == 0 ? sdfgen::CoverageSource::kLuma : sdfgen::CoverageSource::kAlpha;
        sdfgen::CoverageImage coverage;
        const Status reason = sdfgen::DecodePngCoverage(input.data(), input.size(), source, coverage);
        CheckLevels(input, source, reason, coverage);
        if (pictureReason != Status::kOk) {
            Check(reason != Status::kOk || pictureReason == Status::kTooLarge, "coverage of a refused file loads");
            continue;
        }
        if (reason == Status::kNoAlpha) {
            Check(which == 1 && picture.BytesPerPixel() == 3, "coverage finds no alpha in a picture with alpha");
            continue;
        }
        if (int64_t{picture.Width()} * picture.Height() > kRoundTripPixels) continue;
        Check(reason == Status::kOk, "the coverage of a loaded picture is refused");
        Check(coverage.Width() == picture.Width() && coverage.Height() == picture.Height(), "coverage of another size");
        if (expected[0].empty()) Check(ReferenceCoverage(input, picture.Width(), picture.Height(), expected), "no RGBA16 image");
        Check(std::equal(coverage.Samples().begin(), coverage.Samples().end(), expected[which].begin()),
              "coverage differs from the full-depth formula");
        if (int64_t{coverage.Width()} * coverage.Height() <= 4096) {
            sdfgen::GreyImage field(coverage.Width(), coverage.Height());
            sdfgen::GenerateSubpixelField(sdfgen::ViewOf(coverage), 3.0f, field, 1);
        }
    }
}

// libspng's whole RGBA8 image with tRNS applied, composited over black as DecodePng does; false
// when libspng refuses it.
bool Reference(const std::vector<uint8_t>& png, const Picture& shape, std::vector<uint8_t>& out) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32), &spng_ctx_free);
    if (!ctx || spng_set_png_buffer(ctx.get(), png.data(), png.size()) != 0) return false;
    std::vector<uint8_t> rgba(std::size_t{4} * static_cast<std::size_t>(shape.Width()) * static_cast<std::size_t>(shape.Height()));
    if (spng_decode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) return false;
    const std::size_t bytes = static_cast<std::size_t>(shape.BytesPerPixel());
    out.assign(rgba.size() / 4 * bytes, 0);
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
        const uint8_t* p = rgba.data() + 4 * i;
        for (std::size_t c = 0; c < 3; ++c) out[i * bytes + c] = static_cast<uint8_t>((p[2 - c] * p[3] + 127) / 255);
        if (bytes == 4) out[i * bytes + 3] = p[3];
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Picture prior(2, 1, 3);
    prior.Row(0)[3] = 7;
    Picture picture = prior;

    const std::vector<uint8_t> input = WithGoodCrcs(data, size);
    const Status reason = sdfgen::DecodePng(input.data(), input.size(), picture);
    CheckCoverage(input, reason, picture);
    if (reason != Status::kOk) {
        Check(picture.Width() == 2 && picture.Height() == 1 && std::equal(prior.Row(0), prior.Row(0) + 6, picture.Row(0)),
              "a refused file changed the picture");
        return 0;
    }
    const int64_t pixels = int64_t{picture.Width()} * picture.Height();
    Check(picture.Width() > 0 && picture.Height() > 0, "a loaded picture has no pixels");
    Check(static_cast<uint64_t>(pixels) <= sdfgen::kDefaultMaxPixels, "a loaded picture is over the pixel limit");
    Check(picture.BytesPerPixel() == 3 || picture.BytesPerPixel() == 4, "a loaded picture has an unusable pixel size");
    if (pixels > kRoundTripPixels) return 0;

    std::vector<uint8_t> expected;
    Check(Reference(input, picture, expected), "libspng refuses the whole image of an accepted file");
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const std::size_t row = static_cast<std::size_t>(picture.Stride());
        Check(std::equal(picture.Row(y), picture.Row(y) + row, expected.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y))),
              "a row differs from the whole-image decoding");
    }

    sdfgen::GreyImage grey(picture.Width(), picture.Height());
    sdfgen::GreyImage16 deep(picture.Width(), picture.Height());
    for (int32_t y = 0; y < grey.Height(); ++y) {
        for (int32_t x = 0; x < grey.Width(); ++x) {
            const uint8_t level = picture.Row(y)[static_cast<std::size_t>(x) * static_cast<std::size_t>(picture.BytesPerPixel())];
            grey.Row(y)[x] = level;
            deep.Row(y)[x] = static_cast<uint16_t>(level << 8 | (x & 0xFF));
        }
    }
    std::vector<uint8_t> eight, sixteen;
    Check(sdfgen::EncodePng(grey, eight) == Status::kOk && sdfgen::EncodePng(deep, sixteen) == Status::kOk,
          "a loaded picture does not encode");
    for (const std::vector<uint8_t>& png : {eight, sixteen}) {
        Picture back;
        Check(sdfgen::DecodePng(png.data(), png.size(), back) == Status::kOk, "an encoded picture does not decode");
        Check(back.Width() == grey.Width() && back.Height() == grey.Height() && back.BytesPerPixel() == 3,
              "the size changes through a write and a read");
        for (int32_t y = 0; y < grey.Height(); ++y) {
            for (int32_t x = 0; x < grey.Width(); ++x) {
                const uint8_t* p = back.Row(y) + 3 * static_cast<std::size_t>(x);
                Check(p[0] == grey.Row(y)[x] && p[1] == p[0] && p[2] == p[0], "grey levels change through a write and a read");
            }
        }
    }
    return 0;
}
