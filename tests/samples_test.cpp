// A caller's 8- and 16-bit samples read as a PNG of them is decoded: PictureOf against DecodePng
// and CoverageOf against DecodePngCoverage on random samples of every colour type, in every row
// layout and channel order.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spng.h>

#include "random.h"
#include "sdfgen/coverage.h"
#include "sdfgen/png_file.h"
#include "sdfgen/samples.h"
#include "test_support.h"

namespace {

using namespace sdfgen;

// Random samples travel two ways, through a written and decoded PNG and through a view laid
// straight over memory, and both must give the same bytes. RandomRows makes the packed rows, Lay
// rearranges them and describes the result in a SampleView, and SamePicture compares what comes
// back. The second test instead spoils a valid view in one respect after another and expects
// refusal with the outputs' widths unchanged.
constexpr int32_t kWidth = 23, kHeight = 9;

// Indexed by channel count, so entry 0 only fills the place before one channel.
const uint8_t kColourTypes[] = {0, SPNG_COLOR_TYPE_GRAYSCALE, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, SPNG_COLOR_TYPE_TRUECOLOR,
                                SPNG_COLOR_TYPE_TRUECOLOR_ALPHA};

// Random samples, packed rows; 16-bit ones in the machine's order. Samples 0 and the top level
// come often, so that transparent and opaque pixels are among them.
std::vector<uint8_t> RandomRows(int channels, int bits, uint64_t seed) {
    Random random(seed);
    const int32_t top = bits == 16 ? 65535 : 255;
    std::vector<uint8_t> rows;
    for (int32_t i = 0; i < kWidth * kHeight * channels; ++i) {
        const int32_t pick = random.Below(4);
        const int32_t v = pick == 0 ? 0 : pick == 1 ? top : random.Between(0, top);
        if (bits == 8) {
            rows.push_back(static_cast<uint8_t>(v));
        } else {
            const uint16_t wide = static_cast<uint16_t>(v);
            uint8_t bytes[2];
            std::memcpy(bytes, &wide, 2);
            rows.insert(rows.end(), bytes, bytes + 2);
        }
    }
    return rows;
}

// The same samples in another row layout: `gap` bytes after each row, rows bottom-up where
// `flipped`, blue and red swapped where `bgr`. `top` is then the view's top row.
struct Laid {
    // The view points into these bytes, so they must outlive its use. Moving a Laid keeps the
    // buffer and the pointer valid, while a copy's view would still point into the original.
    std::vector<uint8_t> bytes;
    SampleView view;
};

Laid Lay(const std::vector<uint8_t>& rows, int channels, int bits, std::ptrdiff_t gap, bool flipped, bool bgr) {
    const std::ptrdiff_t rowBytes = std::ptrdiff_t{kWidth} * channels * (bits / 8);
    const std::ptrdiff_t stride = rowBytes + gap;
    Laid laid;
    // The gaps keep this filler, so a reader that took the rows for packed would pick it up as
    // samples and the comparison could show it.
    laid.bytes.assign(static_cast<std::size_t>(stride * kHeight), 0xA5);
    for (int32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = laid.bytes.data() + (flipped ? kHeight - 1 - y : y) * stride;
        std::memcpy(row, rows.data() + y * rowBytes, static_cast<std::size_t>(rowBytes));
        if (!bgr) continue;
        const int sample = bits / 8;
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = row + x * channels * sample;
            // Swapping byte by byte exchanges whole samples and keeps the byte order within each:
            // at 16 bits, bytes 0 and 1 trade with 4 and 5. It needs at least three channels, as
            // with fewer it would reach into the next pixel.
            for (int b = 0; b < sample; ++b) std::swap(p[b], p[2 * sample + b]);
        }
    }
    // Flipped, the top row lies last in memory and the negative stride walks back to the start.
    // Three 8-bit channels with a gap of 6 give a stride of 75, so top is at byte 600 and row 8 at
    // byte 0.
    laid.view.top = laid.bytes.data() + (flipped ? (kHeight - 1) * stride : 0);
    laid.view.width = kWidth;
    laid.view.height = kHeight;
    laid.view.channels = channels;
    laid.view.bits = bits;
    laid.view.bgr = bgr;
    laid.view.stride = flipped ? -stride : stride;
    return laid;
}

bool SamePicture(const Picture& a, const Picture& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BytesPerPixel() != b.BytesPerPixel()) return false;
    for (int32_t y = 0; y < a.Height(); ++y) {
        // A whole stride of a is compared, so b's rows must be as long and any padding would count
        // too.
        if (std::memcmp(a.Row(y), b.Row(y), static_cast<std::size_t>(a.Stride())) != 0) return false;
    }
    return true;
}

TEST(Samples, ReadAsAPngOfThemIsDecoded) {
    for (int channels = 1; channels <= 4; ++channels) {
        for (int bits : {8, 16}) {
            // Each combination gets its own seed, from 108 for one 8-bit channel to 416 for four
            // 16-bit ones.
            const std::vector<uint8_t> rows = RandomRows(channels, bits, 100 * channels + bits);
            const std::vector<uint8_t> png =
                WritePng({kColourTypes[channels], static_cast<uint8_t>(bits), kWidth, kHeight, rows, {}});
            Picture decoded;
            ASSERT_EQ(DecodePng(png.data(), png.size(), decoded), Status::kOk);
            for (int layout = 0; layout < 4; ++layout) {
                // Layout 0 is packed, 1 has gaps, 2 is also bottom-up and 3 has gaps with blue and
                // red swapped. With one or two channels, layout 3 repeats layout 1. The gap of 6
                // is even, as 16-bit rows need an even stride.
                const bool bgr = layout == 3 && channels >= 3;
                const Laid laid = Lay(rows, channels, bits, layout >= 1 ? 6 : 0, layout == 2, bgr);
                SCOPED_TRACE(std::to_string(channels) + " channels of " + std::to_string(bits) + " bits, layout " +
                             std::to_string(layout));
                Picture picture;
                ASSERT_EQ(PictureOf(laid.view, picture), Status::kOk);
                EXPECT_TRUE(SamePicture(picture, decoded));
                for (CoverageSource source : {CoverageSource::kLuma, CoverageSource::kAlpha}) {
                    CoverageImage expected, coverage;
                    const Status want = DecodePngCoverage(png.data(), png.size(), source, expected);
                    // Where the decoder refuses a source, CoverageOf must return the same status,
                    // and no coverage is left to compare.
                    ASSERT_EQ(CoverageOf(laid.view, source, coverage), want);
                    if (want != Status::kOk) continue;
                    // Floats are compared bit for bit, without tolerance.
                    EXPECT_EQ(0, std::memcmp(coverage.Samples().data(), expected.Samples().data(),
                                             expected.Samples().size() * sizeof(float)));
                }
            }
        }
    }
}

TEST(Samples, ViewsTheLibraryCannotReadAreRefusedUntouched) {
    const std::vector<uint16_t> samples(64 * 4, 0);
    // Eight pixels of four 16-bit channels fill 64 bytes, exactly the stride, and eight such rows
    // fill the 512 bytes of samples.
    const SampleView good{samples.data(), 8, 8, 4, 16, false, 64};
    struct Case {
        const char* name;
        SampleView view;
    };
    // Every case starts from a fresh copy of the good view, so no change carries over to the next.
    auto with = [&](auto change) {
        SampleView v = good;
        change(v);
        return v;
    };
    // A stride of 63 is one byte short of a row, and 65 is long enough but puts every second row
    // at an odd address. The oversized views claim far more than the buffer holds, so they must be
    // refused before a sample is read.
    const Case cases[] = {
        {"no samples", with([](SampleView& v) { v.top = nullptr; })},
        {"no width", with([](SampleView& v) { v.width = 0; })},
        {"negative height", with([](SampleView& v) { v.height = -1; })},
        {"no channels", with([](SampleView& v) { v.channels = 0; })},
        {"five channels", with([](SampleView& v) { v.channels = 5; })},
        {"12 bits", with([](SampleView& v) { v.bits = 12; })},
        {"rows overlapping", with([](SampleView& v) { v.stride = 63; })},
        {"rows overlapping bottom-up", with([](SampleView& v) { v.stride = -63; })},
        {"16-bit rows at odd strides", with([](SampleView& v) { v.stride = 65; })},
        {"16-bit samples at an odd address", with([&](SampleView& v) {
             v.top = reinterpret_cast<const uint8_t*>(samples.data()) + 1;
         })},
        {"past 32-bit sizes", with([](SampleView& v) { v.width = 1 << 20, v.height = 1 << 12, v.stride = 1 << 23; })},
        {"sizes whose bytes pass 64 bits", with([](SampleView& v) {
             // One 8-bit channel makes the row exactly as long as the stride, so the rows do not
             // overlap and the size alone is at fault.
             v.width = INT32_MAX, v.height = INT32_MAX, v.channels = 1, v.bits = 8, v.stride = INT32_MAX;
         })},
    };
    // Unless the unchanged view passes, the refusals below could come from something all cases
    // share.
    EXPECT_EQ(CheckView(good), Status::kOk);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckView(c.view), Status::kInvalidArgument);
        // Both outputs start 2 wide, a width no case has, so a result resized to the view before
        // the refusal would show.
        Picture picture(2, 2, 3);
        CoverageImage coverage(2, 2);
        EXPECT_EQ(PictureOf(c.view, picture), Status::kInvalidArgument);
        EXPECT_EQ(CoverageOf(c.view, CoverageSource::kLuma, coverage), Status::kInvalidArgument);
        EXPECT_EQ(picture.Width(), 2);
        EXPECT_EQ(coverage.Width(), 2);
    }
}

}  // namespace
