// The API fuzzer over coverage held as 8-bit levels. A random picture of levels, given as floats
// (level / 255) and as levels in a layout the input picks (a view of any step and stride, a
// picture or a caller's samples of any channel count, rows top-down or bottom-up, read in place
// by LevelViewOf or packed by CoverageOf), must give the same distances and the same 8- and
// 16-bit field bytes, with threads, cutoffs, cells and padding. Views no call can read (no data,
// both kinds, steps and strides that overrun, sizes past 32 bits) must be refused with
// kInvalidArgument and nothing written. Buffers hold what every accepted view claims.

#include "api_levels.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sdfgen/coverage.h"
#include "sdfgen/samples.h"
#include "sdfgen/subpixel.h"

namespace api_fuzz {

namespace {

using sdfgen::CoverageSource;
using sdfgen::CoverageView;
using sdfgen::PixelLayout;
using sdfgen::Status;

constexpr int32_t kMaxSide = 24;
// Laid-out destinations above this many samples, or whose padding borders each cell's coverage
// with more than this many source pixels, are made smaller, and so refused: a 12 × 20 picture
// padded by 52 into 3 × 8 took 11 s a field under the fuzzer's instrumentation.
constexpr int64_t kMaxLaidOut = int64_t{1} << 16;
constexpr int64_t kMaxBorder = 32;
// Bytes (or floats) behind each misused view.
constexpr std::size_t kMisusedBytes = 512;

// A picture of levels, packed: mostly 0 and 255, so that it has edges, else any level or the
// level left of or above it, so that flat patches of partial coverage (which the mode settles)
// come up.
struct Levels {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> at;
    uint8_t operator()(int32_t x, int32_t y) const { return at[static_cast<std::size_t>(y) * width + x]; }
};

Levels MakeLevels(Reader& in) {
    Levels levels;
    levels.width = 1 + in.Next<uint8_t>() % kMaxSide;
    levels.height = 1 + in.Next<uint8_t>() % kMaxSide;
    levels.at.resize(static_cast<std::size_t>(levels.width) * levels.height);
    for (std::size_t i = 0; i < levels.at.size(); ++i) {
        const uint8_t b = in.Next<uint8_t>();
        const std::size_t w = static_cast<std::size_t>(levels.width);
        if (b >= 240 && i >= w) {
            levels.at[i] = levels.at[i - w];
        } else if (b >= 224 && i % w != 0) {
            levels.at[i] = levels.at[i - 1];
        } else {
            levels.at[i] = b < 96 ? 0 : b < 192 ? 255 : in.Next<uint8_t>();
        }
    }
    return levels;
}

// The parameters of one round of calls, read once and made over each view.
struct Calls {
    int32_t dw = 0, dh = 0;  // the distances' and whole fields' size
    float spread = 1.0f;
    float coefficient = 1.0f;
    unsigned threads = 1;
    sdfgen::FieldOptions options;
    int32_t ow = 0, oh = 0;  // the laid-out fields' size
};

Calls ReadCalls(Reader& in, int32_t w, int32_t h) {
    Calls c;
    c.dw = in.Within(w);
    c.dh = in.Within(h);
    c.spread = in.Real();
    c.coefficient = in.Real();
    c.threads = in.Next<uint8_t>() % 4;
    c.options.threads = in.Next<uint8_t>() % 4;
    const uint8_t cutoff = in.Next<uint8_t>();
    c.options.cutoff = cutoff % 4 == 0 ? static_cast<float>(in.Next<uint8_t>()) / 255.0f : 0.5f;
    c.options.padding = LayoutNumber(in);
    c.options.cellWidth = LayoutNumber(in);
    c.options.cellHeight = LayoutNumber(in);
    const int32_t tw = in.Within(w), th = in.Within(h);
    // The border is padding × source / destination width of a cell, the whole's ratio.
    const bool sized = sdfgen::FieldSize(w, h, tw, th, c.options, c.ow, c.oh) == Status::kOk;
    if (!sized || int64_t{c.ow} * c.oh > kMaxLaidOut || int64_t{c.options.padding} * w > kMaxBorder * tw ||
        int64_t{c.options.padding} * h > kMaxBorder * th) {
        c.ow = tw, c.oh = th;
    }
    return c;
}

// Every call's status, and the bytes of every destination after it.
struct Outputs {
    std::vector<Status> statuses;
    std::vector<uint8_t> bytes;
    bool operator==(const Outputs& o) const { return statuses == o.statuses && bytes == o.bytes; }
    bool Refused() const {
        for (const Status s : statuses) {
            if (s != Status::kInvalidArgument) return false;
        }
        return true;
    }
};

// make(view) into a destination of w × h packed samples filled with a marker, recorded in `out`;
// a refused call must leave the marker.
template <typename Sample, typename Make>
void Record(int32_t w, int32_t h, const Make& make, Outputs& out) {
    const std::size_t n = w > 0 && h > 0 ? static_cast<std::size_t>(w) * static_cast<std::size_t>(h) : 0;
    std::vector<Sample> samples(std::max<std::size_t>(n, 1), static_cast<Sample>(0xA5));
    const std::vector<Sample> before = samples;
    const Status made = make(sdfgen::BasicGreyView<Sample>{samples.data(), w, h, w});
    Check(made == Status::kOk || made == Status::kInvalidArgument, "a call over levels answers another status");
    Check(made == Status::kOk || std::memcmp(samples.data(), before.data(), samples.size() * sizeof(Sample)) == 0,
          "a refused call over levels wrote");
    out.statuses.push_back(made);
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    out.bytes.insert(out.bytes.end(), bytes, bytes + samples.size() * sizeof(Sample));
}

// The 8- or 16-bit whole field into a grey image of the calls' size, copied to `out`.
template <typename Sample>
Status IntoImage(const CoverageView& view, const Calls& c, const sdfgen::BasicGreyView<Sample>& out) {
    sdfgen::BasicGreyImage<Sample> image(c.dw, c.dh);
    const Status made = sdfgen::GenerateSubpixelField(view, c.coefficient, image, c.threads);
    if (made == Status::kOk) std::memcpy(out.top, image.Samples().data(), image.Samples().size() * sizeof(*out.top));
    return made;
}

// Every sub-pixel call over the view.
Outputs Run(const CoverageView& view, const Calls& c) {
    using sdfgen::GenerateSubpixelField;
    Outputs out;
    Record<float>(c.dw, c.dh, [&](const sdfgen::DistanceView& d) { return sdfgen::FindSubpixelDistances(view, c.spread, d, c.threads); }, out);
    Record<float>(c.dw, c.dh, [&](const sdfgen::DistanceView& d) { return sdfgen::FindSubpixelDistances(view, c.dw, c.dh, c.spread, d.top, c.threads); }, out);
    Record<uint8_t>(c.dw, c.dh, [&](const sdfgen::GreyView& d) { return GenerateSubpixelField(view, c.coefficient, d, c.threads); }, out);
    Record<uint16_t>(c.dw, c.dh, [&](const sdfgen::GreyView16& d) { return GenerateSubpixelField(view, c.coefficient, d, c.threads); }, out);
    Record<uint8_t>(c.ow, c.oh, [&](const sdfgen::GreyView& d) { return GenerateSubpixelField(view, c.coefficient, d, c.options); }, out);
    Record<uint16_t>(c.ow, c.oh, [&](const sdfgen::GreyView16& d) { return GenerateSubpixelField(view, c.coefficient, d, c.options); }, out);
    if (c.dw > 0 && c.dh > 0) {
        Record<uint8_t>(c.dw, c.dh, [&](const sdfgen::GreyView& d) { return IntoImage(view, c, d); }, out);
        Record<uint16_t>(c.dw, c.dh, [&](const sdfgen::GreyView16& d) { return IntoImage(view, c, d); }, out);
    }
    return out;
}

// The levels as floats, float(level / 255.0), rows a few floats apart, the floats between -3.
CoverageView Floats(const Levels& l, Reader& in, std::vector<float>& values) {
    const std::ptrdiff_t stride = l.width + in.Next<uint8_t>() % 4;
    values.assign(static_cast<std::size_t>(l.height - 1) * stride + l.width, -3.0f);
    for (int32_t y = 0; y < l.height; ++y) {
        for (int32_t x = 0; x < l.width; ++x) values[y * stride + x] = static_cast<float>(l(x, y) / 255.0);
    }
    return {values.data(), l.width, l.height, stride};
}

// A view's coverage, each row's values, bitwise.
bool SameValues(const sdfgen::CoverageImage& image, const CoverageView& floats) {
    if (image.Width() != floats.width || image.Height() != floats.height) return false;
    for (int32_t y = 0; y < floats.height; ++y) {
        if (std::memcmp(image.Row(y), floats.data + y * floats.stride, sizeof(float) * floats.width) != 0) return false;
    }
    return true;
}

// The checks a picture's and a caller's samples take alike: CoverageOf gives the floats' values,
// and levels (where `levels`) with the floats' outputs; LevelViewOf answers `viewed`, with a view
// of the same outputs.
template <typename View>
void CheckSources(const View& view, CoverageSource source, bool levels, bool viewed, const CoverageView& floats,
                  const Calls& calls, const Outputs& expected) {
    sdfgen::CompactCoverage compact;
    Check(sdfgen::CoverageOf(view, source, compact) == Status::kOk, "CoverageOf refuses a picture of levels");
    Check(compact.HasLevels() == levels, "CoverageOf holds levels as values, or values as levels");
    Check(Run(compact.View(), calls) == expected, "levels packed by CoverageOf give another field");
    sdfgen::CoverageImage values;
    Check(sdfgen::CoverageOf(view, source, values) == Status::kOk, "CoverageOf refuses a picture of levels as values");
    Check(SameValues(values, floats), "CoverageOf's values are not level / 255");
    Check(SameValues(compact.TakeValues(), floats), "CompactCoverage's values are not level / 255");
    CoverageView direct;
    Check(sdfgen::LevelViewOf(view, source, direct) == viewed, "LevelViewOf answers other than the layout says");
    if (viewed) {
        Check(sdfgen::CheckView(direct) == Status::kOk, "LevelViewOf made a view CheckView refuses");
        Check(Run(direct, calls) == expected, "levels read in place give another field");
    }
}

// The levels in a view of their own: each `step` bytes apart, rows `stride` apart, the bytes
// between random.
void InView(const Levels& l, Reader& in, const Calls& calls, const Outputs& expected) {
    const int32_t step = 1 + in.Next<uint8_t>() % 5;
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(l.width - 1) * step + 1;
    const std::ptrdiff_t stride = row + in.Next<uint8_t>() % 8;
    Buffer<uint8_t> bytes(l.height, stride, static_cast<std::size_t>(row), in, false);
    for (int32_t y = 0; y < l.height; ++y) {
        for (int32_t x = 0; x < l.width; ++x) bytes.items[y * stride + x * step] = l(x, y);
    }
    const CoverageView view{nullptr, l.width, l.height, stride, bytes.top, step};
    Check(sdfgen::CheckView(view) == Status::kOk, "CheckView refuses a level view");
    Check(Run(view, calls) == expected, "levels in a view give another field");
}

// The levels as a picture's alpha (colours random) or grey (opaque) in any layout, rows either way.
void InPicture(const Levels& l, Reader& in, const CoverageView& floats, const Calls& calls, const Outputs& expected) {
    const uint8_t choice = in.Next<uint8_t>();
    const auto layout = static_cast<PixelLayout>(choice % 7);
    const bool native = layout == PixelLayout::kNative;
    const int32_t bytes = native ? 3 + (choice >> 3) % 2 : sdfgen::LayoutBytes(layout);
    const bool hasAlpha = sdfgen::HasAlpha(sdfgen::PictureView{nullptr, 1, 1, bytes, 0, layout});
    const bool alpha = hasAlpha && (choice >> 4) % 2;
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(l.width) * bytes;
    const std::ptrdiff_t stride = ((choice >> 5) % 2 ? -1 : 1) * (row + in.Next<uint8_t>() % 8);
    Buffer<uint8_t> pixels(l.height, stride, static_cast<std::size_t>(row), in, native);
    const int32_t alphaAt = bytes == 2 ? 1 : 3;
    for (int32_t y = 0; y < l.height; ++y) {
        for (int32_t x = 0; x < l.width; ++x) {
            uint8_t* p = pixels.top + y * stride + x * bytes;
            if (!alpha) std::memset(p, l(x, y), static_cast<std::size_t>(bytes));
            if (hasAlpha) p[alphaAt] = alpha ? l(x, y) : 255;
        }
    }
    const sdfgen::PictureView picture{pixels.top, l.width, l.height, bytes, stride, layout};
    const CoverageSource source = alpha ? CoverageSource::kAlpha : CoverageSource::kLuma;
    CheckSources(picture, source, true, stride > 0 && (alpha || layout == PixelLayout::kGrey), floats, calls, expected);
}

// The levels as a caller's samples of 1 to 4 channels, 8 bits or the same levels in 16, in either
// channel order, rows either way: alpha (colours random) or grey (opaque).
void InSamples(const Levels& l, Reader& in, const CoverageView& floats, const Calls& calls, const Outputs& expected) {
    const uint8_t choice = in.Next<uint8_t>();
    const int32_t channels = 1 + choice % 4, bytes = (choice >> 2) % 4 == 0 ? 2 : 1;
    const bool alpha = channels % 2 == 0 && (choice >> 4) % 2;
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(l.width) * channels * bytes;
    const std::ptrdiff_t apart = row + in.Next<uint8_t>() % 8 * bytes;
    const std::ptrdiff_t stride = (choice >> 5) % 2 ? -apart : apart;
    Buffer<uint8_t> samples(l.height, stride, static_cast<std::size_t>(row), in, false);
    for (int32_t y = 0; y < l.height; ++y) {
        for (int32_t x = 0; x < l.width; ++x) {
            uint8_t* p = samples.top + y * stride + static_cast<std::ptrdiff_t>(x) * channels * bytes;
            const auto put = [&](int32_t c, uint8_t v) {
                const uint16_t wide = static_cast<uint16_t>(v * 257);
                if (bytes == 2) std::memcpy(p + 2 * c, &wide, 2);
                else p[c] = v;
            };
            for (int32_t c = 0; c < (channels < 3 ? 1 : 3) && !alpha; ++c) put(c, l(x, y));
            if (channels % 2 == 0) put(channels - 1, alpha ? l(x, y) : 255);
        }
    }
    const sdfgen::SampleView view{samples.top, l.width, l.height, channels, 8 * bytes, (choice >> 6) % 2 == 1, stride};
    const CoverageSource source = alpha ? CoverageSource::kAlpha : CoverageSource::kLuma;
    CheckSources(view, source, bytes == 1, bytes == 1 && stride > 0 && (alpha || channels == 1), floats, calls, expected);
}

void SameField(Reader& in) {
    const Levels levels = MakeLevels(in);
    std::vector<float> values;
    const CoverageView floats = Floats(levels, in, values);
    const Calls calls = ReadCalls(in, levels.width, levels.height);
    const Outputs expected = Run(floats, calls);
    switch (in.Next<uint8_t>() % 3) {
    case 0: InView(levels, in, calls, expected); break;
    case 1: InPicture(levels, in, floats, calls, expected); break;
    default: InSamples(levels, in, floats, calls, expected); break;
    }
}

// A side for a misused view: mostly small, else past 16 or 31 bits, or any int.
int32_t AnySide(Reader& in) {
    const uint8_t b = in.Next<uint8_t>();
    switch (b % 8) {
    case 4: return INT32_MAX;
    case 5: return INT32_MIN;
    case 6: return (1 << 16) + b / 8;
    case 7: return in.Next<int32_t>();
    default: return in.Side();
    }
}

// A step, channel count or bytes per pixel: mostly 1 to 5, else 0, negative, huge or any int.
int32_t AnyCount(Reader& in) {
    const uint8_t b = in.Next<uint8_t>();
    switch (b % 8) {
    case 0: return 0;
    case 1: return -1 - b / 8 % 8;
    case 4: return INT32_MAX;
    case 5: return (1 << 16) + b / 8;
    case 6: return in.Next<int32_t>();
    default: return 1 + b / 8 % 5;
    }
}

// A stride near the one `need` asks: one short, the need wrapped to 32 bits, negated, 0, the
// largest, any, or enough.
std::ptrdiff_t AnyStride(Reader& in, int64_t need) {
    const uint8_t b = in.Next<uint8_t>();
    switch (b % 8) {
    case 0: return need - 1;
    case 1: return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(need)));
    case 2: return -need;
    case 3: return 0;
    case 4: return PTRDIFF_MAX;
    case 5: return in.Next<int64_t>();
    default: return need + b / 8 % 8;
    }
}

// |stride| without overflow.
uint64_t Apart(std::ptrdiff_t stride) {
    return stride < 0 ? 0 - static_cast<uint64_t>(stride) : static_cast<uint64_t>(stride);
}

// True where `height` rows (one at least) of `row` bytes, `apart` bytes apart, fit in `bytes`.
bool Fits(int32_t height, uint64_t apart, int64_t row, std::size_t bytes) {
    return height >= 1 && height <= static_cast<int32_t>(bytes) && apart <= bytes && row >= 0 &&
           (static_cast<uint64_t>(height) - 1) * apart + static_cast<uint64_t>(row) <= bytes;
}

// A coverage view of any fields: refused exactly where CheckView's sizes say, and then by every call.
void MisusedView(Reader& in) {
    std::vector<float> floats(kMisusedBytes, 0.5f);
    std::vector<uint8_t> bytes(kMisusedBytes, 128);
    const uint8_t which = in.Next<uint8_t>();
    CoverageView view;
    view.data = which % 2 ? floats.data() : nullptr;
    view.levels = (which >> 1) % 2 ? bytes.data() : nullptr;
    view.width = AnySide(in);
    view.height = AnySide(in);
    view.step = AnyCount(in);
    const int64_t need = view.data ? int64_t{view.width} : (int64_t{view.width} - 1) * view.step + 1;
    view.stride = AnyStride(in, need);
    const bool valid = !view.data != !view.levels && view.width > 0 && view.height > 0 &&
                       (view.data ? view.stride >= view.width : view.step >= 1 && view.stride >= need);
    Check((sdfgen::CheckView(view) == Status::kOk) == valid, "CheckView of a coverage view answers other than its sizes say");
    if (valid && !Fits(view.height, Apart(view.stride), need, kMisusedBytes)) return;
    const Outputs out = Run(view, ReadCalls(in, view.width, view.height));
    Check(valid || out.Refused(), "a call takes a coverage view CheckView refuses");
}

// A caller's samples or picture of any fields, as levels: where CheckView refuses them,
// LevelViewOf answers false and CoverageOf kInvalidArgument, leaving their results; else
// LevelViewOf's view is one CheckView takes, and the coverage loads.
template <typename View>
void MisusedSource(const View& view, bool refuse, bool fits) {
    const Status checked = sdfgen::CheckView(view);
    Check(!refuse || checked == Status::kInvalidArgument, "CheckView takes a source whose sizes overrun");
    if (checked == Status::kOk && !fits) return;
    for (const CoverageSource source : {CoverageSource::kLuma, CoverageSource::kAlpha}) {
        CoverageView direct{nullptr, 7, 7, 7, nullptr, 7};
        const bool viewed = sdfgen::LevelViewOf(view, source, direct);
        Check(checked == Status::kOk || (!viewed && direct.width == 7), "LevelViewOf reads a source CheckView refuses");
        Check(!viewed || sdfgen::CheckView(direct) == Status::kOk, "LevelViewOf made a view CheckView refuses");
        sdfgen::CompactCoverage compact(2, 1);
        const Status made = sdfgen::CoverageOf(view, source, compact);
        Check(checked == Status::kOk ? made == Status::kOk || made == Status::kNoAlpha
                                     : made == Status::kInvalidArgument && compact.Width() == 2,
              "CoverageOf into levels answers other than CheckView");
        sdfgen::CoverageImage values(2, 1);
        const Status valued = sdfgen::CoverageOf(view, source, values);
        Check(valued == made && (made == Status::kOk || values.Width() == 2), "CoverageOf into values answers otherwise");
    }
}

void MisusedSamples(Reader& in) {
    std::vector<uint8_t> bytes(kMisusedBytes, 0x80);
    const uint8_t which = in.Next<uint8_t>();
    sdfgen::SampleView view;
    view.top = which % 8 == 0 ? nullptr : bytes.data() + (which >> 3) % 2;
    view.width = AnySide(in);
    view.height = AnySide(in);
    view.channels = AnyCount(in);
    const int32_t bits[] = {8, 16, 8, 16, 0, 1, 24, in.Next<int32_t>()};
    view.bits = bits[(which >> 4) % 8];
    view.bgr = which >> 7;
    const bool known = view.channels >= 1 && view.channels <= 4 && (view.bits == 8 || view.bits == 16);
    const int64_t need = known ? int64_t{view.width} * view.channels * (view.bits / 8) : int64_t{view.width};
    view.stride = AnyStride(in, need);
    const bool misaligned = view.bits == 16 && ((which >> 3) % 2 == 1 || view.stride % 2 != 0);
    const bool refuse = !view.top || view.width <= 0 || view.height <= 0 || !known || Apart(view.stride) < static_cast<uint64_t>(need) ||
                        need > INT32_MAX || misaligned;
    const bool fits = Fits(view.height, Apart(view.stride), need, kMisusedBytes - 1);
    if (view.top && view.stride < 0 && fits) view.top = static_cast<const uint8_t*>(view.top) + (view.height - 1) * Apart(view.stride);
    MisusedSource(view, refuse, fits);
}

void MisusedPicture(Reader& in) {
    std::vector<uint8_t> bytes(kMisusedBytes, 0x80);
    const uint8_t which = in.Next<uint8_t>();
    sdfgen::PictureView view;
    view.top = which % 8 == 0 ? nullptr : bytes.data();
    view.width = AnySide(in);
    view.height = AnySide(in);
    view.layout = static_cast<PixelLayout>((which >> 3) % 8);
    const bool native = view.layout == PixelLayout::kNative;
    view.bytesPerPixel = (which >> 6) % 2 ? AnyCount(in) : native ? 3 + (which >> 7) : sdfgen::LayoutBytes(view.layout);
    const int64_t need = int64_t{view.width} * view.bytesPerPixel;
    view.stride = AnyStride(in, need);
    const bool known = native ? view.bytesPerPixel == 3 || view.bytesPerPixel == 4
                              : sdfgen::LayoutBytes(view.layout) != 0 && view.bytesPerPixel == sdfgen::LayoutBytes(view.layout);
    const bool refuse = !view.top || view.width <= 0 || view.height <= 0 || !known || Apart(view.stride) < static_cast<uint64_t>(need) ||
                        need > INT32_MAX;
    const std::size_t room = kMisusedBytes - (native ? sdfgen::kRowSlack : 0);
    const bool fits = Fits(view.height, Apart(view.stride), need, room);
    if (view.top && view.stride < 0 && fits) view.top += (view.height - 1) * Apart(view.stride);
    MisusedSource(view, refuse, fits);
}

}  // namespace

void LevelViews(Reader& in) {
    switch (in.Next<uint8_t>() % 6) {
    case 0: MisusedView(in); break;
    case 1: MisusedSamples(in); break;
    case 2: MisusedPicture(in); break;
    default: SameField(in); break;
    }
}

}  // namespace api_fuzz
