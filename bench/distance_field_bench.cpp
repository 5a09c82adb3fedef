// sdfgen_bench: times GenerateDistanceField (a picture view into a grey image) against the per-pixel reference and against
// OpenCV's exact Euclidean transform, and prints one table.
//
// Peak memory is what the transform holds through operator new at its highest, beyond what was
// held before the call: this binary replaces the global operator new and delete to count it.
// The source and destination pixel arrays exist before the call and are not part of it; thread
// stacks are mapped by the system, not counted. OpenCV allocates through malloc and is not counted.

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "glyph.h"
#include "sdfgen/distance_field.h"

namespace {

// Zero by constant initialisation, so allocations made while other static objects are being built
// are already counted correctly. The unit is malloc_usable_size, which can exceed the size asked
// for.
std::atomic<std::size_t> gHeld{0};
std::atomic<std::size_t> gPeak{0};

// Turns a null result into bad_alloc, so the callers need no check of their own. fetch_add returns
// the total before the addition, hence the size is added again to get the total this call brought
// about.
void* Count(void* p) {
    if (!p) throw std::bad_alloc();
    const std::size_t now = gHeld.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = gPeak.load();
    // A failed exchange reloads peak with the current value, so the loop ends either when this
    // total is stored or when another thread has stored one at least as large. The peak therefore
    // cannot go down here.
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

// The size has to be read before free, since the block may not be queried afterwards. It is the
// same measure that Count added, so the two cancel out.
void Uncount(void* p) {
    if (!p) return;
    gHeld.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

// aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up: 100
// bytes at alignment 64 become (100 + 63) / 64 * 64 = 128, and 0 bytes become 64.
void* Aligned(std::size_t size, std::align_val_t align) {
    const std::size_t a = static_cast<std::size_t>(align);
    return Count(std::aligned_alloc(a, (std::max<std::size_t>(size, 1) + a - 1) / a * a));
}

}  // namespace

// malloc(0) may return null, which Count would report as out of memory, so at least one byte is
// requested.
void* operator new(std::size_t size) { return Count(std::malloc(std::max<std::size_t>(size, 1))); }
void* operator new[](std::size_t size) { return Count(std::malloc(std::max<std::size_t>(size, 1))); }
void* operator new(std::size_t size, std::align_val_t align) { return Aligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return Aligned(size, align); }
// Goes through the throwing form, so the block is counted once and a failure comes back as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
// Every form of delete ends in Uncount, which asks the allocator for the size and ignores the one
// passed in. free also accepts blocks from aligned_alloc, so aligned forms need no separate path.
void operator delete(void* p) noexcept { Uncount(p); }
void operator delete[](void* p) noexcept { Uncount(p); }
void operator delete(void* p, std::size_t) noexcept { Uncount(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncount(p); }
void operator delete(void* p, std::align_val_t) noexcept { Uncount(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Uncount(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Uncount(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Uncount(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Uncount(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Uncount(p); }

namespace {

using namespace sdfgen;

// The steady clock is unaffected by changes to the system time during a run.
double Seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Fastest of several runs, at least `runs` and at least half a second in all.
double Best(const std::function<void()>& run, int runs = 3) {
    double best = 1e300, total = 0;
    // The half second is given up after 50 runs: a call of 1 ms stops there with about 0.05 s in
    // all, while one of 1 s runs just `runs` times.
    for (int k = 0; k < runs || (total < 0.5 && k < 50); ++k) {
        const double t = Seconds(run);
        best = std::min(best, t);
        total += t;
    }
    return best;
}

// Switches unit at one second: 0.25 becomes "250.0 ms" and 2.5 becomes "2.5 s".
std::string Time(double seconds) {
    char text[32];
    if (seconds >= 1) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    } else {
        std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
    }
    return text;
}

// Scrambles the bits of a pixel index. The result depends on the argument alone, so the noise
// pictures are identical in each run and do not depend on the order in which pixels are filled.
uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The callback returns a colour packed in 24 bits, handed on from the high byte down: 0xFF8040
// gives 255, 128, 64.
void Fill(BmpImage& image, int32_t w, int32_t h, const std::function<int32_t(int32_t, int32_t)>& colour) {
    image.Setup(w, h, 24);
    image.Allocate();
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t c = colour(x, y);
            image.SetPixel(x, y, static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c));
        }
    }
}

// One table row. The source size is not kept here but read back from the picture that make fills;
// dw and dh are the destination size.
struct Case {
    std::string name;
    std::function<void(BmpImage&)> make;
    float coefficient;
    int32_t dw, dh;
};

// Seconds of reference time past which it runs on evenly spaced rows only, scaled up.
constexpr double kReferenceLimit = 3.0;

}  // namespace

int main() {
    // hardware_concurrency may return 0 when the count is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int32_t big = 4096;
    const int32_t six[] = {0, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
    // The lambdas hold big and six by reference, so both must outlive this list. The largest
    // index, 4095 * 4096 + 4095 = 16777215, fits in 32 bits.
    const std::vector<Case> cases = {
        {"glyph", [&](BmpImage& i) { MakeGlyph(i, big, big); }, 16.0f, big, big},
        {"glyph, down", [&](BmpImage& i) { MakeGlyph(i, big, big); }, 4.0f, 256, 256},
        {"glyph", [](BmpImage& i) { MakeGlyph(i, 1024, 1024); }, 16.0f, 1024, 1024},
        {"noise, 2 colours",
         [&](BmpImage& i) { Fill(i, big, big, [&](int32_t x, int32_t y) { return Mix(y * big + x) & 1 ? 0xFFFFFF : 0; }); },
         16.0f, big, big},
        {"noise, 6 colours",
         [&](BmpImage& i) { Fill(i, big, big, [&](int32_t x, int32_t y) { return six[Mix(y * big + x) % 6]; }); }, 16.0f,
         big, big},
        {"uniform", [&](BmpImage& i) { Fill(i, big, big, [](int32_t, int32_t) { return 0xFFFFFF; }); }, 16.0f, big, big},
        {"one odd pixel",
         [&](BmpImage& i) { Fill(i, big, big, [&](int32_t x, int32_t y) { return x == 1500 && y == 2100 ? 0xFFFFFF : 0; }); },
         16.0f, big, big},
    };

    std::printf("sdfgen_bench: %u cores; times are the fastest of several runs, the reference's of one.\n\n", cores);
    std::printf("%-17s %-10s %-10s %4s  %-26s %9s %9s %9s %8s %8s  %-19s %10s %10s  %s\n", "case", "source", "dest", "coef",
                "reference", "ours 1t", "ours all", "speed-up", "Mpx/s 1t", "Mpx/s all", "extra peak memory",
                "OpenCV 1t", "OpenCV all", "bytes");
    for (const Case& c : cases) {
        BmpImage source;
        c.make(source);
        const int32_t sw = source.GetInfoHeader().biWidth, sh = source.GetInfoHeader().biHeight;
        const PictureView view = source.View();
        GreyImage ours(c.dw, c.dh), reference(c.dw, c.dh);

        // The last argument is the thread count; 0 stands for all cores.
        const double one = Best([&] { GenerateDistanceField(view, c.coefficient, ours, 1); });
        const double all = Best([&] { GenerateDistanceField(view, c.coefficient, ours, 0); });
        // Lowers the peak to what is held now, so the timed runs above and the pictures already
        // allocated do not count. Nothing may allocate between this and the measured call, or it
        // would be charged to the transform.
        gPeak.store(gHeld.load());
        const std::size_t before = gHeld.load();
        GenerateDistanceField(view, c.coefficient, ours, 0);
        const double extra = static_cast<double>(gPeak.load() - before);

        // Every 64th row first; the whole reference only when that says it takes a few seconds at most.
        int32_t step = std::max(1, c.dh / 64);
        // Rounds up because row 0 is among those taken. Heights of 4096 and 256 give steps of 64
        // and 4, both 64 rows.
        int32_t rows = (c.dh + step - 1) / step;
        // Scales the sample to the full height: 0.1 s for 64 of 4096 rows becomes 6.4 s. The
        // product is formed in double first, so no integer division cuts the ratio.
        double estimate =
            Seconds([&] { GenerateDistanceFieldReference(view, c.coefficient, reference, 0, step); }) * c.dh / rows;
        // Below the limit the measured time replaces the estimate. Setting step and rows as well
        // makes the comparison cover the whole picture and drops the row note from the table.
        if (estimate < kReferenceLimit && step > 1) {
            step = 1;
            rows = c.dh;
            estimate = Seconds([&] { GenerateDistanceFieldReference(view, c.coefficient, reference); });
        }
        // Visits just the rows the reference was asked for, so step must still be the value of its
        // last run; the other rows hold no result to compare with.
        bool same = true;
        for (int32_t i = 0; i < c.dh; i += step) {
            for (int32_t j = 0; j < c.dw; ++j) same = same && ours.Row(i)[j] == reference.Row(i)[j];
        }
        std::string refText = Time(estimate);
        if (rows < c.dh) refText += " (" + std::to_string(rows) + " of " + std::to_string(c.dh) + " rows)";

        // distanceTransform gives each non-zero pixel its distance to the nearest zero one, so a
        // single mask covers one side of the edge and the inverse is needed for the other.
        cv::Mat mask(sh, sw, CV_8U);
        for (int32_t y = 0; y < sh; ++y) {
            for (int32_t x = 0; x < sw; ++x) mask.at<uint8_t>(y, x) = source.GetPixel(x, y) != 0 ? 255 : 0;
        }
        const cv::Mat inverse = 255 - mask;
        cv::Mat inside, outside;
        // inside and outside live outside the lambda, so later runs reuse their buffers instead of
        // allocating again.
        auto opencv = [&] {
            cv::distanceTransform(mask, inside, cv::DIST_L2, cv::DIST_MASK_PRECISE);
            cv::distanceTransform(inverse, outside, cv::DIST_L2, cv::DIST_MASK_PRECISE);
        };
        // The setting is global to OpenCV and outlasts the case, so it must be set anew before
        // each of the two timings.
        cv::setNumThreads(1);
        const double cvOne = Best(opencv);
        cv::setNumThreads(static_cast<int>(cores));
        const double cvAll = Best(opencv);

        const double mpx = static_cast<double>(sw) * sh / 1e6;
        char memory[64];
        // The bytes per pixel are relative to the source, not the destination, which matters for
        // the reduced glyph.
        std::snprintf(memory, sizeof memory, "%.1f MiB, %.2f B/px", extra / (1 << 20), extra / (double(sw) * sh));
        const std::string src = std::to_string(sw) + "x" + std::to_string(sh);
        const std::string dst = std::to_string(c.dw) + "x" + std::to_string(c.dh);
        char speedUp[32];
        std::snprintf(speedUp, sizeof speedUp, "%.0fx", estimate / all);
        std::printf("%-17s %-10s %-10s %4g  %-26s %9s %9s %9s %8.0f %8.0f  %-19s %10s %10s  %s\n", c.name.c_str(),
                    src.c_str(), dst.c_str(), c.coefficient, refText.c_str(), Time(one).c_str(), Time(all).c_str(),
                    speedUp, mpx / one, mpx / all, memory, Time(cvOne).c_str(), Time(cvAll).c_str(),
                    same ? "same" : "DIFFERENT");
        // Shows each row as soon as its case is done, since a case can take many seconds.
        std::fflush(stdout);
    }
    std::printf(
        "\nreference: the per-pixel ring search on 1 thread; \"(n of m rows)\": timed on n evenly spaced destination rows "
        "and scaled up to all m.\nspeed-up: reference / ours on all cores. Mpx/s: source megapixels per second. "
        "OpenCV: cv::distanceTransform, DIST_L2, DIST_MASK_PRECISE,\ninside and outside of the black/non-black mask (two "
        "transforms). bytes: ours against the reference on the rows the reference ran.\n");
    return 0;
}
