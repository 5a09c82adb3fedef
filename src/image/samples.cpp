// Callers' 8- and 16-bit samples read as a PNG of them would be.

#include "sdfgen/samples.h"

#include <cstring>
#include <limits>
#include <new>

#include "image/coverage_levels.h"
#include "image/sample_formulas.h"

namespace sdfgen {

namespace {

// One pixel's samples widened to 32 bits, red first, alpha 255 (or 65535) where there is none.
struct Rgba {
    uint32_t r, g, b, a;
};

// Copies only the channels the pixel has, so the last pixel of a row is not read past. One channel
// gives opaque grey, two give grey and alpha, and bgr matters only from three up. More than 4
// channels would overrun p, so CheckView must have passed first.
template <typename Sample>
Rgba PixelAt(const SampleView& view, const Sample* row, int32_t x) {
    Sample p[4] = {};
    std::memcpy(p, row + static_cast<std::ptrdiff_t>(x) * view.channels, sizeof(Sample) * view.channels);
    const uint32_t opaque = std::numeric_limits<Sample>::max();
    switch (view.channels) {
    case 1: return {p[0], p[0], p[0], opaque};
    case 2: return {p[0], p[0], p[0], p[1]};
    case 3: return view.bgr ? Rgba{p[2], p[1], p[0], opaque} : Rgba{p[0], p[1], p[2], opaque};
    default: return view.bgr ? Rgba{p[2], p[1], p[0], p[3]} : Rgba{p[0], p[1], p[2], p[3]};
    }
}

// The stride counts bytes, so the step is taken on a byte pointer before the cast to samples; a
// negative stride walks down in memory from row 0 at top.
template <typename Sample>
const Sample* RowOf(const SampleView& view, int32_t y) {
    return reinterpret_cast<const Sample*>(static_cast<const uint8_t*>(view.top) + static_cast<std::ptrdiff_t>(y) * view.stride);
}

bool HasAlpha(const SampleView& view) { return view.channels % 2 == 0; }

template <typename Sample>
void FillPicture(const SampleView& view, Picture& picture) {
    const bool alpha = HasAlpha(view);
    // PictureOf chooses 4 bytes a pixel by the same HasAlpha test, so the write to out[3] below
    // stays within the pixel.
    const int32_t bytes = picture.BytesPerPixel();
    for (int32_t y = 0; y < view.height; ++y) {
        const Sample* row = RowOf<Sample>(view, y);
        uint8_t* out = picture.Row(y);
        for (int32_t x = 0; x < view.width; ++x, out += bytes) {
            Rgba p = PixelAt(view, row, x);
            // libspng's 8-bit formats keep a 16-bit sample's high byte.
            if (sizeof(Sample) == 2) p = {p.r >> 8, p.g >> 8, p.b >> 8, p.a >> 8};
            if (alpha) {
                // Channel 200 at alpha 128 gives (25600 + 127) / 255 = 100.
                out[0] = OverBlack(p.b, p.a);
                out[1] = OverBlack(p.g, p.a);
                out[2] = OverBlack(p.r, p.a);
                out[3] = static_cast<uint8_t>(p.a);
            } else {
                out[0] = static_cast<uint8_t>(p.b);
                out[1] = static_cast<uint8_t>(p.g);
                out[2] = static_cast<uint8_t>(p.r);
            }
        }
    }
}

// Rows of 8-bit samples go in as levels while every pixel has one, 16-bit ones as values.
template <typename Sample>
void FillCoverage(const SampleView& view, CoverageSource source, CompactCoverage& coverage) {
    const bool wide = sizeof(Sample) == 2, alpha = source == CoverageSource::kAlpha;
    for (int32_t y = 0; y < view.height; ++y) {
        const Sample* row = RowOf<Sample>(view, y);
        const auto level = [&](int32_t x) {
            const Rgba p = PixelAt(view, row, x);
            return alpha ? static_cast<int32_t>(p.a) : LevelOf(Luma1000(p.r, p.g, p.b), p.a);
        };
        PutCoverageRow(coverage, y, level, [&](int32_t x) {
            const Rgba p = PixelAt(view, row, x);
            const int64_t luma = Luma1000(p.r, p.g, p.b);
            if (alpha) return wide ? AlphaCoverage16(p.a) : AlphaCoverage8(p.a);
            // Opaque 8-bit grey 128 has luma 128000 and alpha 255, so the quotient is 128 / 255,
            // about 0.502.
            return wide ? LumaCoverage16(luma, p.a) : LumaCoverage8(luma, p.a);
        });
    }
}

}  // namespace

Status CheckView(const SampleView& view) {
    if (!view.top || view.width <= 0 || view.height <= 0) return Status::kInvalidArgument;
    if (view.channels < 1 || view.channels > 4 || (view.bits != 8 && view.bits != 16)) return Status::kInvalidArgument;
    const int64_t rowBytes = int64_t{view.width} * view.channels * (view.bits / 8);
    // Widened before negation, since the lowest 32-bit stride has no positive 32-bit counterpart.
    const int64_t apart = view.stride < 0 ? -int64_t{view.stride} : int64_t{view.stride};
    const int64_t limit = std::numeric_limits<int32_t>::max();
    // Rows may not overlap, and pixels are capped at 536870911 so that 4 bytes for each still fit
    // a signed 32-bit count. Ten pixels of three 16-bit channels need a stride of at least 60 in
    // either direction.
    if (apart < rowBytes || rowBytes > limit || int64_t{view.width} * view.height > limit / 4) return Status::kInvalidArgument;
    // An even start and an even stride put every row on a 2-byte boundary.
    if (view.bits == 16 && (reinterpret_cast<std::uintptr_t>(view.top) % 2 != 0 || view.stride % 2 != 0)) {
        return Status::kInvalidArgument;
    }
    return Status::kOk;
}

Status PictureOf(const SampleView& samples, Picture& out) {
    if (CheckView(samples) != Status::kOk) return Status::kInvalidArgument;
    try {
        // Filled as a local and moved out only when complete, so a failed allocation here leaves
        // the caller's picture as it was.
        Picture picture(samples.width, samples.height, HasAlpha(samples) ? 4 : 3);
        if (samples.bits == 8) {
            FillPicture<uint8_t>(samples, picture);
        } else {
            FillPicture<uint16_t>(samples, picture);
        }
        out = std::move(picture);
        return Status::kOk;
    } catch (const std::bad_alloc&) {
        return Status::kOutOfMemory;
    }
}

Status CoverageOf(const SampleView& samples, CoverageSource source, CoverageImage& out) {
    return AsValues(out, [&](CompactCoverage& coverage) { return CoverageOf(samples, source, coverage); });
}

// Describes the caller's bytes in place when each wanted one is already a level: the alpha
// channel, or a lone grey channel, whose luma coverage is just grey / 255. Luma of grey with alpha
// is refused because it still needs the multiplication. On false, out is not written.
bool LevelViewOf(const SampleView& samples, CoverageSource source, CoverageView& out) {
    if (CheckView(samples) != Status::kOk || samples.bits != 8 || samples.stride <= 0) return false;
    const bool alpha = source == CoverageSource::kAlpha;
    if (alpha ? !HasAlpha(samples) : samples.channels != 1) return false;
    // Alpha is the last byte of a pixel: with 4 channels the levels start at byte 3, 4 bytes
    // apart, while lone grey starts at byte 0.
    const uint8_t* top = static_cast<const uint8_t*>(samples.top) + (alpha ? samples.channels - 1 : 0);
    out = {nullptr, samples.width, samples.height, samples.stride, top, samples.channels};
    return true;
}

Status CoverageOf(const SampleView& samples, CoverageSource source, CompactCoverage& out) {
    if (CheckView(samples) != Status::kOk) return Status::kInvalidArgument;
    if (source == CoverageSource::kAlpha && !HasAlpha(samples)) return Status::kNoAlpha;
    try {
        CompactCoverage coverage(samples.width, samples.height, samples.bits == 8);
        CoverageView direct;
        // Levels that need no arithmetic are packed straight from the caller's memory; negative
        // strides, colour luma and 16-bit samples are read pixel by pixel.
        if (LevelViewOf(samples, source, direct)) {
            PackLevels(direct, coverage);
        } else if (samples.bits == 8) {
            FillCoverage<uint8_t>(samples, source, coverage);
        } else {
            FillCoverage<uint16_t>(samples, source, coverage);
        }
        out = std::move(coverage);
        return Status::kOk;
    } catch (const std::bad_alloc&) {
        return Status::kOutOfMemory;
    }
}

}  // namespace sdfgen
