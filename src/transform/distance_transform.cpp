// GenerateDistanceField: the ring search's results for every destination pixel at once, from an
// exact Euclidean distance transform (a column pass, then a lower envelope of parabolas along
// each sampled row) instead of one search per pixel. When the cap on column distances (Plan)
// is small enough for 16-bit squares, a search of the columns within the cap replaces the
// envelope; its passes are SSE2, and without it the envelope gives the same levels. This file
// picks the path and shares its work among threads.

#include <algorithm>
#include <new>
#include <vector>

#include "image/field_cells.h"
#include "image/field_checks.h"
#include "image/native_view.h"
#include "platform/simd.h"
#include "sampling.h"
#include "sdfgen/distance_field.h"
#include "sdfgen/subpixel.h"
#include "transform_bands.h"
#include "transform_passes.h"
#include "transform_plan.h"
#include "transform_sse2.h"

namespace sdfgen {

namespace transform {

namespace {

// The source column and row each destination column and row samples, rows counted from the top.
struct Samples {
    std::vector<int32_t> xs;
    std::vector<int32_t> ys;

    Samples(const Plan& plan, int32_t dw, int32_t dh) : xs(static_cast<std::size_t>(dw)), ys(static_cast<std::size_t>(dh)) {
        for (int32_t j = 0; j < dw; ++j) xs[static_cast<std::size_t>(j)] = SampleCoordinate(j, plan.width, dw);
        for (int32_t i = 0; i < dh; ++i) ys[static_cast<std::size_t>(i)] = SampleRow(i, plan.height, dh);
    }
    int32_t Y(int32_t i) const { return ys[static_cast<std::size_t>(i)]; }
};

#if SDFGEN_SSE2
// True when the 16-bit path serves a destination of levels: its cap keeps squares in 16 bits,
// and its table of levels up to far costs no more than the destination's pixels.
bool UsesSixteenBitPath(const Plan& plan, int32_t dw, int32_t dh) {
    return plan.cap <= kSixteenBitCap && int64_t{dw} * dh >= static_cast<int64_t>(plan.far);
}
#endif

// Bands whose samples span at most 8 caps of source rows, each done by one thread from the
// column pass to the levels while its column distances are in the cache; the sweeps' extra 2
// cap rows per band cost at most a quarter more.
Bands BandsFor(const Plan& plan, const Samples& samples) {
    return MakeBands(samples.ys, std::max<int64_t>(8 * int64_t{plan.cap}, 32));
}

// No ring is searched: every pixel keeps the start value.
template <typename SinkForRow>
void StartValues(const PictureView& source, const Plan& plan, const Samples& samples, const SinkForRow& sinkForRow) {
    for (int32_t i = 0; i < static_cast<int32_t>(samples.ys.size()); ++i) {
        const int32_t y = samples.Y(i);
        const auto sink = sinkForRow(i);
        for (int32_t j = 0; j < static_cast<int32_t>(samples.xs.size()); ++j) {
            const int32_t x = samples.xs[static_cast<std::size_t>(j)];
            sink.Put(j, plan.far, x, y, ColourAt(source.Row(y), x, source.bytesPerPixel));
        }
    }
}

#if SDFGEN_SSE2
// The 16-bit path, band by band.
void SixteenBitInBands(const PictureView& source, const Plan& plan, const Samples& samples, const Bands& bands,
                       unsigned threads, const GreyView& destination) {
    const Layout16 layout(plan);
    std::vector<Buffer<uint16_t>> columns(threads);
    std::vector<std::vector<int32_t>> slotOfs(threads);
    std::vector<Scratch16> scratch;
    for (unsigned t = 0; t < threads; ++t) {
        columns[t].resize(bands.mostSlots * layout.stride);
        slotOfs[t].resize(bands.longest);
        scratch.emplace_back(plan, layout, bands.longest);
    }
    ShareItems(threads, bands.list.size(), [&](unsigned t, std::size_t b) {
        const Band& band = bands.list[b];
        const int32_t top = samples.Y(band.first), bottom = samples.Y(band.end - 1);
        std::vector<int32_t>& slotOf = slotOfs[t];
        AssignSlots(samples.ys, band, slotOf);
        uint16_t* column = columns[t].data();
        ColumnPass16(source, plan, layout, slotOf.data(), top, bottom, column, scratch[t]);
        for (int32_t i = band.first; i < band.end; ++i) {
            const std::size_t slot = static_cast<std::size_t>(slotOf[static_cast<std::size_t>(samples.Y(i) - top)]);
            RowPass16(source, plan, layout, column + slot * layout.stride + layout.pad, samples.xs, samples.Y(i),
                      scratch[t], destination.Row(i));
        }
    });
}
#endif

// Rows of column distances carry kReach capped cells beyond each end.
std::size_t ColumnStride(const Plan& plan) { return static_cast<std::size_t>(plan.width) + 2 * kReach; }

// The general path, band by band.
template <typename SinkForRow>
void GeneralInBands(const PictureView& source, const Plan& plan, const Samples& samples, const Bands& bands,
                    unsigned threads, const SinkForRow& sinkForRow) {
    const std::size_t stride = ColumnStride(plan);
    std::vector<Scratch> scratch(threads, Scratch(plan.width));
    std::vector<Buffer<uint32_t>> columns(threads);
    std::vector<std::vector<int32_t>> slotOfs(threads);
    for (unsigned t = 0; t < threads; ++t) {
        columns[t].resize(bands.mostSlots * stride);
        slotOfs[t].resize(bands.longest);
    }
    ShareItems(threads, bands.list.size(), [&](unsigned t, std::size_t b) {
        const Band& band = bands.list[b];
        const int32_t top = samples.Y(band.first), bottom = samples.Y(band.end - 1);
        std::vector<int32_t>& slotOf = slotOfs[t];
        AssignSlots(samples.ys, band, slotOf);
        uint32_t* column = columns[t].data();
        ColumnPass(source, plan, slotOf.data(), top, bottom, column, stride, 0, plan.width, scratch[t].run);
        for (int32_t i = band.first; i < band.end; ++i) {
            const std::size_t slot = static_cast<std::size_t>(slotOf[static_cast<std::size_t>(samples.Y(i) - top)]);
            RowPass(source, plan, column + slot * stride + kReach, samples.xs, samples.Y(i), scratch[t], sinkForRow(i));
        }
    });
}

// The general path with too few bands for the threads: the whole image at once, the column pass
// in strips, a few per thread so that uneven strips even out, then the rows.
template <typename SinkForRow>
void GeneralWhole(const PictureView& source, const Plan& plan, const Samples& samples, unsigned threads,
                  const SinkForRow& sinkForRow) {
    const int32_t sw = plan.width, sh = plan.height;
    const std::size_t stride = ColumnStride(plan);
    std::vector<Scratch> scratch(threads, Scratch(sw));
    std::vector<int32_t> slotOf(static_cast<std::size_t>(sh), -1);
    int32_t slots = 0;
    for (int32_t y : samples.ys) {
        int32_t& slot = slotOf[static_cast<std::size_t>(y)];
        if (slot < 0) slot = slots++;
    }
    Buffer<uint32_t> column(static_cast<std::size_t>(slots) * stride);
    const int32_t stripWidth =
        std::max<int32_t>(16, static_cast<int32_t>((int64_t{sw} + 4 * threads - 1) / (4 * threads)));
    const int32_t strips = static_cast<int32_t>((int64_t{sw} + stripWidth - 1) / stripWidth);
    ShareItems(threads, static_cast<std::size_t>(strips), [&](unsigned t, std::size_t k) {
        const int32_t x0 = static_cast<int32_t>(k) * stripWidth;
        ColumnPass(source, plan, slotOf.data(), 0, sh - 1, column.data(), stride, x0, std::min(sw, x0 + stripWidth),
                   scratch[t].run);
    });
    ShareItems(threads, samples.ys.size(), [&](unsigned t, std::size_t i) {
        const int32_t y = samples.ys[i];
        const uint32_t* row = column.data() + static_cast<std::size_t>(slotOf[static_cast<std::size_t>(y)]) * stride + kReach;
        RowPass(source, plan, row, samples.xs, y, scratch[t], sinkForRow(static_cast<int32_t>(i)));
    });
}

// Hands each destination row i to sinkForRow(i).Put(j, capped squared distance, x, y, colour)
// for every destination column j, sampling source pixel (x, y); given the destination those
// sinks write levels into, the 16-bit path may write them itself.
template <typename SinkForRow>
void Transform(const PictureView& source, const Plan& plan, int32_t dw, int32_t dh, unsigned threads,
               const SinkForRow& sinkForRow, [[maybe_unused]] const GreyView* destination = nullptr) {
    const Samples samples(plan, dw, dh);
    if (plan.lastRing == 0) return StartValues(source, plan, samples, sinkForRow);
    threads = ThreadCount(threads, int64_t{plan.width} * plan.height + int64_t{dw} * dh, dh);
    const Bands bands = BandsFor(plan, samples);
#if SDFGEN_SSE2
    if (destination && UsesSixteenBitPath(plan, dw, dh)) {
        // The 16-bit path on fewer threads, two bands each, beats the column strips on all of them:
        // 1.1 ms against 2.4 ms for the 1024 x 1024 glyph on 15 cores.
        const unsigned fewer = std::max<unsigned>(1, std::min<std::size_t>(threads, bands.list.size() / 2));
        return SixteenBitInBands(source, plan, samples, bands, fewer, *destination);
    }
#endif
    if (threads == 1 || bands.list.size() >= 2 * threads) {
        return GeneralInBands(source, plan, samples, bands, threads, sinkForRow);
    }
    GeneralWhole(source, plan, samples, threads, sinkForRow);
}

}  // namespace

}  // namespace transform

namespace {

// The 8-bit field of one cell, the whole destination.
Status LevelsOfCell(const PictureView& given, float coefficient, const GreyView& destination, float cutoff,
                    unsigned threads) {
    if (const Status checked = CheckFieldRequest(given, destination); checked != Status::kOk) return checked;
    Picture copy;
    PictureView source;
    if (const Status native = NativeView(given, copy, source, threads); native != Status::kOk) return native;
    const int32_t dw = destination.width, dh = destination.height;
    const float spread = ComputeSpread(source.width, source.height, coefficient, dw, dh);
    if (!SpreadGivesFiniteLevels(spread)) return Status::kInvalidArgument;
    const transform::Plan plan =
        transform::MakePlan(source.width, source.height, spread, int64_t{dw} * dh, OutlineLevel(cutoff));
    transform::Transform(
        source, plan, dw, dh, threads,
        [&](int32_t i) { return transform::LevelSink(plan, source, destination.Row(i)); }, &destination);
    return Status::kOk;
}

// The 16-bit field of one cell: Level16 of the exact distances the 8-bit levels are truncated
// from, through a float a destination pixel.
Status Levels16OfCell(const PictureView& source, float coefficient, const GreyView16& destination, float cutoff,
                      unsigned threads) {
    const int32_t dw = destination.width, dh = destination.height;
    if (CheckView(destination) != Status::kOk) return Status::kInvalidArgument;
    const float spread = ComputeSpread(source.width, source.height, coefficient, dw, dh);
    std::vector<float> distances(static_cast<std::size_t>(dw) * static_cast<std::size_t>(dh));
    const Status found = FindSignedDistances(source, spread, DistanceView{distances.data(), dw, dh, dw}, threads);
    if (found != Status::kOk) return found;
    for (int32_t i = 0; i < dh; ++i) {
        const float* row = distances.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(dw);
        uint16_t* levels = destination.Row(i);
        for (int32_t j = 0; j < dw; ++j) levels[j] = Level16(row[j], spread, cutoff);
    }
    return Status::kOk;
}

}  // namespace

Status GenerateDistanceField(const PictureView& source, float coefficient, const GreyView& destination,
                             const FieldOptions& options) {
    return FieldInCells(source, destination, options, [&](const PictureView& cell, const GreyView& to, unsigned threads) {
        return LevelsOfCell(cell, coefficient, to, options.cutoff, threads);
    });
}

Status GenerateDistanceField(const PictureView& source, float coefficient, const GreyView16& destination,
                             const FieldOptions& options) {
    return FieldInCells(source, destination, options, [&](const PictureView& cell, const GreyView16& to, unsigned threads) {
        return Levels16OfCell(cell, coefficient, to, options.cutoff, threads);
    });
}

Status GenerateDistanceField(const PictureView& source, float coefficient, const GreyView& destination,
                             unsigned threads) {
    return GenerateDistanceField(source, coefficient, destination, FieldOptions{threads});
}

Status GenerateDistanceField(const PictureView& source, float coefficient, GreyImage& destination, unsigned threads) {
    return GenerateDistanceField(source, coefficient, destination.View(), threads);
}

Status FindSignedDistances(const PictureView& given, float spread, const DistanceView& out, unsigned threads) try {
    if (const Status checked = CheckFieldRequest(given, out); checked != Status::kOk) return checked;
    if (!SpreadGivesFiniteLevels(spread)) return Status::kInvalidArgument;
    Picture copy;
    PictureView source;
    if (const Status native = NativeView(given, copy, source, threads); native != Status::kOk) return native;
    const transform::Plan plan = transform::MakePlan(source.width, source.height, spread, 0);
    transform::Transform(source, plan, out.width, out.height, threads, [&](int32_t i) {
        return transform::DistanceSink{&plan, &source, out.Row(i)};
    });
    return Status::kOk;
} catch (const std::bad_alloc&) {
    return Status::kOutOfMemory;
}

}  // namespace sdfgen
