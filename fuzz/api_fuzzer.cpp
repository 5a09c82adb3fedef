// libFuzzer target for the library's public functions, driven with views and parameters read from
// the input: sizes, strides (short, negative, huge), null pointers, destinations larger than their
// sources, coefficients and spreads of any bits, thresholds and coordinates of any int, cells and
// padding of any size, coverage as floats and as 8-bit levels (api_levels.cpp), renders of shapes
// (api_shapes.cpp). Every call must either answer kInvalidArgument and write nothing, or succeed
// with the plain searches' field. Buffers always hold what a view claims, so only the library can
// read or write out of bounds.
// Built without libFuzzer it replays the files it is given (replay_main.cpp).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <vector>

#include "sdfgen/binarize.h"
#include "sdfgen/distance_field.h"
#include "sdfgen/image.h"
#include "sdfgen/subpixel.h"
#include "subpixel_reference.h"

#include "api_input.h"
#include "api_levels.h"
#include "api_shapes.h"

namespace {

using sdfgen::Status;

using api_fuzz::Buffer;
using api_fuzz::Check;
using api_fuzz::LayoutNumber;
using api_fuzz::Reader;

constexpr uint8_t kMarker = 0xA5;

void DefaultMode(Reader& in) {
    const int32_t w = in.Side(), h = in.Side();
    // Half the time the library's own layouts (3 or 4 bytes, sometimes a wrong count), else a
    // caller's, read to the last byte.
    const uint8_t choice = in.Next<uint8_t>();
    const auto layout = choice % 2 ? static_cast<sdfgen::PixelLayout>(1 + (choice >> 1) % 6) : sdfgen::PixelLayout::kNative;
    const bool native = layout == sdfgen::PixelLayout::kNative;
    const int32_t bytes = native ? ((choice >> 1) % 8 < 6 ? 3 + (choice >> 1) % 2 : (choice >> 1) % 6)
                                 : sdfgen::LayoutBytes(layout);
    const std::ptrdiff_t stride = in.Stride(w * bytes);
    Buffer<uint8_t> pixels(h, stride, static_cast<std::size_t>(w > 0 ? w : 0) * bytes, in, native);
    // Two colours, so that the field has edges.
    for (uint8_t& v : pixels.items) v = v & 1 ? 255 : 0;
    sdfgen::PictureView source{in.Next<uint8_t>() % 16 == 0 ? nullptr : pixels.top, w, h, bytes, stride, layout};
    const int32_t dw = in.Within(w), dh = in.Within(h);
    const std::ptrdiff_t dstride = in.Stride(dw);
    Buffer<uint8_t> levels(dh, dstride, static_cast<std::size_t>(dw > 0 ? dw : 0), in);
    std::fill(levels.items.begin(), levels.items.end(), kMarker);
    const std::vector<uint8_t> before = levels.items;
    const sdfgen::GreyView destination{levels.top, dw, dh, dstride};
    const float coefficient = in.Real();
    const unsigned threads = in.Next<uint8_t>() % 4;
    const Status made = sdfgen::GenerateDistanceField(source, coefficient, destination, threads);
    Check(made == Status::kOk || made == Status::kInvalidArgument, "a transform answers another status");
    const bool valid = sdfgen::CheckView(source) == Status::kOk && sdfgen::CheckView(destination) == Status::kOk &&
                       dw <= w && dh <= h &&
                       sdfgen::SpreadGivesFiniteLevels(sdfgen::ComputeSpread(w, h, coefficient, dw, dh));
    Check((made == Status::kOk) == valid, "a transform refuses a valid call or takes an invalid one");
    if (made != Status::kOk) {
        Check(levels.items == before, "a refused transform wrote");
        return;
    }
    // The same levels as the plain search, in the view's rows only.
    sdfgen::GreyImage expected(dw, dh);
    Check(sdfgen::GenerateDistanceFieldReference(source, coefficient, expected) == Status::kOk, "the reference refuses");
    for (int32_t y = 0; y < dh; ++y) {
        Check(std::memcmp(destination.Row(y), expected.Row(y), static_cast<std::size_t>(dw)) == 0, "levels differ");
    }
    const int32_t x = in.Next<int32_t>(), y = in.Next<int32_t>();
    const float d = sdfgen::FindSignedDistance(source, x, y, 4.0f);
    Check(std::isnan(d) == (x < 0 || y < 0 || x >= w || y >= h), "a signed distance outside the picture");
}

void SubpixelMode(Reader& in) {
    const int32_t w = in.Side(), h = in.Side();
    const std::ptrdiff_t stride = in.Stride(w);
    Buffer<float> values(h, stride < 0 ? -stride : stride, static_cast<std::size_t>(w > 0 ? w : 0), in);
    for (float& v : values.items) v = v / 128.0f - 0.5f;
    const sdfgen::CoverageView coverage{in.Next<uint8_t>() % 16 == 0 ? nullptr : values.top, w, h,
                                        stride < 0 ? -stride : stride};
    const int32_t dw = in.Within(w), dh = in.Within(h);
    const std::ptrdiff_t dstride = in.Stride(dw);
    Buffer<float> out(dh, dstride, static_cast<std::size_t>(dw > 0 ? dw : 0), in);
    std::fill(out.items.begin(), out.items.end(), 42.0f);
    const std::vector<float> before = out.items;
    const sdfgen::DistanceView view{out.top, dw, dh, dstride};
    const float spread = in.Real();
    const unsigned threads = in.Next<uint8_t>() % 4;
    // Read last, so that inputs saved before the fits could be chosen still ask for the full one.
    const uint8_t fitByte = in.Next<uint8_t>();
    const bool knownFit = fitByte % 4 < 3;
    const auto fit = knownFit ? static_cast<sdfgen::SubpixelFit>(fitByte % 4) : sdfgen::SubpixelFit::kFull;
    const Status found = knownFit ? sdfgen::FindSubpixelDistances(coverage, spread, view, threads, fit)
                                  : sdfgen::FindSubpixelDistances(coverage, spread, view, threads,
                                                                  static_cast<sdfgen::SubpixelFit>(fitByte));
    Check(found == Status::kOk || found == Status::kInvalidArgument, "the sub-pixel mode answers another status");
    const bool valid = sdfgen::CheckView(coverage) == Status::kOk && sdfgen::CheckView(view) == Status::kOk &&
                       dw <= w && dh <= h && std::isfinite(spread) && spread > 0.0f && knownFit;
    Check((found == Status::kOk) == valid, "the sub-pixel mode refuses a valid call or takes an invalid one");
    if (found != Status::kOk) {
        Check(std::memcmp(out.items.data(), before.data(), before.size() * sizeof(float)) == 0, "a refused call wrote");
        return;
    }
    const std::vector<float> expected = sdfgen::FindSubpixelDistancesReference(coverage, dw, dh, spread, fit);
    // Each model's pieces (edges, stripes, corners, wedges) in their owners' squares, covering what
    // each pixel covers.
    Check(sdfgen::CheckSubpixelOutline(coverage, fit).empty(), "the sub-pixel outline breaks its rules");
    for (int32_t y = 0; y < dh; ++y) {
        for (int32_t x = 0; x < dw; ++x) {
            const float a = view.Row(y)[x], b = expected[static_cast<std::size_t>(y) * dw + x];
            Check(std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::fabs(b)), "sub-pixel distances differ");
        }
    }
}

// Fields with cells and padding, in both modes and depths, into destinations of any size: each
// call answers kOk exactly where FieldSize gives the destination's size, and a refused one writes
// nothing.
template <typename Sample>
void LaidOut(Reader& in) {
    const int32_t w = in.Side(), h = in.Side();
    Buffer<uint8_t> pixels(h, static_cast<std::ptrdiff_t>(w > 0 ? w : 0) * 3, static_cast<std::size_t>(w > 0 ? w : 0) * 3, in);
    for (uint8_t& v : pixels.items) v = v & 1 ? 255 : 0;
    std::vector<float> values(pixels.items.size());
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(pixels.items[i] & 0x7F) / 127.0f;
    sdfgen::FieldOptions options;
    options.threads = in.Next<uint8_t>() % 4;
    options.cutoff = in.Next<uint8_t>() % 8 == 0 ? in.Real() : 0.5f;
    options.padding = LayoutNumber(in);
    options.cellWidth = LayoutNumber(in);
    options.cellHeight = LayoutNumber(in);
    const int32_t dw = in.Within(w + 8), dh = in.Within(h + 8);
    Buffer<Sample> levels(dh, dw, static_cast<std::size_t>(dw > 0 ? dw : 0), in);
    std::fill(levels.items.begin(), levels.items.end(), static_cast<Sample>(kMarker));
    const std::vector<Sample> before = levels.items;
    const sdfgen::BasicGreyView<Sample> destination{levels.top, dw, dh, dw};
    const float coefficient = in.Real();
    const bool subpixel = in.Next<uint8_t>() % 2;
    Status made;
    if (subpixel) {
        const sdfgen::CoverageView coverage{values.data(), w, h, static_cast<std::ptrdiff_t>(w > 0 ? w : 0) * 3};
        made = sdfgen::GenerateSubpixelField(coverage, coefficient, destination, options);
    } else {
        const sdfgen::PictureView source{pixels.top, w, h, 3, static_cast<std::ptrdiff_t>(w > 0 ? w : 0) * 3};
        made = sdfgen::GenerateDistanceField(source, coefficient, destination, options);
    }
    Check(made == Status::kOk || made == Status::kInvalidArgument, "a laid-out field answers another status");
    if (made != Status::kOk) {
        Check(levels.items == before, "a refused laid-out field wrote");
        return;
    }
    // The grid of destination cells the view's size stands for, as FieldSize sizes it.
    const int32_t across = w / (options.cellWidth ? options.cellWidth : w), down = h / (options.cellHeight ? options.cellHeight : h);
    const int64_t width = dw - int64_t{2} * options.padding * across, height = dh - int64_t{2} * options.padding * down;
    int32_t ow = 0, oh = 0;
    Check(width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX &&
              sdfgen::FieldSize(w, h, static_cast<int32_t>(width), static_cast<int32_t>(height), options, ow, oh) == Status::kOk &&
              ow == dw && oh == dh,
          "a laid-out field took a size FieldSize refuses");
}

void Binarizing(Reader& in) {
    const int32_t bytes = in.Next<uint8_t>() % 2 ? 4 : 3;
    sdfgen::Picture picture(in.Side() > 0 ? 5 : 0, 3, bytes);
    const int threshold = in.Next<int32_t>();
    sdfgen::BinarizeByLuminance(picture, threshold);
    sdfgen::BinarizeByAlpha(picture, threshold);
    for (int32_t y = 0; y < picture.Height(); ++y) {
        for (int32_t x = 0; x < picture.Width(); ++x) {
            const uint8_t v = picture.Row(y)[x * bytes];
            Check(v == 0 || v == 255, "binarizing leaves a level between");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Reader in(data, size);
    switch (in.Next<uint8_t>() % 6) {
    case 0: DefaultMode(in); break;
    case 1: SubpixelMode(in); break;
    case 2: LaidOut<uint8_t>(in); break;
    case 3: LaidOut<uint16_t>(in); break;
    case 4:
        // Renders of shapes three times in four, binarizing else.
        if (in.Next<uint8_t>() % 4) {
            api_fuzz::Shapes(in);
        } else {
            Binarizing(in);
        }
        break;
    default: api_fuzz::LevelViews(in); break;
    }
    return 0;
}
