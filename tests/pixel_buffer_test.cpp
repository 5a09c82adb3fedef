#include "sdfgen/pixel_buffer.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include <gtest/gtest.h>

#include "sdfgen/image.h"

namespace {

// Blocks on either side of the size from which they are mapped apart come zeroed, again after a
// block of the same size was filled and given back (its mapping kept for it, up to 8 MiB), and
// hold what is written to their ends.
TEST(PixelBuffer, EverySizeComesZeroedAndHoldsItsBytes) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, kMiB - 1, kMiB + 5, 4 * kMiB - 1, 4 * kMiB, 4 * kMiB + 1, 9 * kMiB + 3}) {
        for (int round = 0; round < 2; ++round) {
            sdfgen::PixelBuffer<uint8_t> bytes(size);
            ASSERT_EQ(bytes.size(), size);
            EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; })) << size;
            std::fill(bytes.begin(), bytes.end(), uint8_t{0xA5});
            sdfgen::PixelBuffer<uint16_t> wide(size / 2 + 1);
            EXPECT_TRUE(std::all_of(wide.begin(), wide.end(), [](uint16_t v) { return v == 0; })) << size;
            wide.back() = 0xBEEF;
            const sdfgen::PixelBuffer<uint16_t> copy = wide;
            EXPECT_EQ(copy.back(), 0xBEEF);
            EXPECT_EQ(std::count(bytes.begin(), bytes.end(), uint8_t{0xA5}), static_cast<std::ptrdiff_t>(size));
        }
    }
    // Pictures too large to map refuse with bad_alloc, as the library's callers expect.
    EXPECT_THROW(sdfgen::detail::AllocateZeroed(std::size_t{1} << 60), std::bad_alloc);
    EXPECT_THROW(sdfgen::Picture(1 << 30, 1 << 30, 4), std::bad_alloc);
    const sdfgen::GreyImage grey(3000, 2000);
    EXPECT_TRUE(std::all_of(grey.Samples().begin(), grey.Samples().end(), [](uint8_t v) { return v == 0; }));
}

}  // namespace
