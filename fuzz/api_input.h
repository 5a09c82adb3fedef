#pragma once

// The API fuzzer's input read as values, the buffers its views read, and its checks.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sdfgen/image.h"

namespace api_fuzz {

// Aborts, saying what failed, unless ok.
inline void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "api_fuzzer: %s\n", what);
        std::abort();
    }
}

// The input read as a stream of values; zeros once it runs out.
class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    template <typename T>
    T Next() {
        // Whole-size copies only: GCC 12 at -O3 kept a value read before in place of a copy of
        // no bytes at the input's end, so that its replays read other values than libFuzzer's.
        uint8_t bytes[sizeof(T)] = {};
        for (std::size_t k = 0; k < sizeof bytes && at_ < size_; ++k) bytes[k] = data_[at_++];
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    // A small side: mostly 1 ... 24, sometimes 0 or negative.
    int32_t Side() {
        const uint8_t b = Next<uint8_t>();
        return b >= 250 ? 250 - static_cast<int32_t>(b) : b % 24 + 1;
    }
    // A destination side: one time in eight any side, else one no larger than the source's.
    int32_t Within(int32_t side) {
        const uint8_t b = Next<uint8_t>();
        if (b % 8 == 0 || side <= 0) return Side();
        return 1 + (b >> 3) % side;
    }
    // A stride of at least a row of `row` elements, or, one time in eight, anything near it.
    std::ptrdiff_t Stride(int32_t row) {
        const uint8_t b = Next<uint8_t>();
        const std::ptrdiff_t extra = b & 7;
        if ((b >> 3) % 8 == 0) return static_cast<std::ptrdiff_t>(row) - 1 - extra;
        return ((b >> 6) & 1 ? -1 : 1) * (static_cast<std::ptrdiff_t>(row < 0 ? 0 : row) + extra);
    }
    // A float: the input's own bits one time in four, else a usual positive value.
    float Real() {
        const uint8_t how = Next<uint8_t>();
        const uint32_t bits = Next<uint32_t>();
        if (how % 4 == 0) {
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        return 0.25f + static_cast<float>(bits % 4000) / 100.0f;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A buffer holding every row a view of this height and stride reaches, with kRowSlack after the
// last where `slack` (the library's own pictures keep it; a caller's layouts end at the last
// pixel), and the pointer to its top row.
template <typename T>
struct Buffer {
    std::vector<T> items;
    T* top = nullptr;
    Buffer(int32_t height, std::ptrdiff_t stride, std::size_t rowItems, Reader& in, bool slack = true) {
        const std::size_t rows = height > 0 ? static_cast<std::size_t>(height) : 0;
        const std::size_t step = static_cast<std::size_t>(stride < 0 ? -stride : stride);
        const std::size_t span = rows == 0 ? 0 : (rows - 1) * step + rowItems;
        items.resize(std::max<std::size_t>(span + (slack ? sdfgen::kRowSlack : 0), 1));
        for (T& v : items) v = static_cast<T>(in.Next<uint8_t>());
        top = items.data() + (stride < 0 && rows > 0 ? (rows - 1) * step : 0);
    }
};

// A cell size or padding: mostly small, sometimes 0, negative or any int.
inline int32_t LayoutNumber(Reader& in) {
    const uint8_t b = in.Next<uint8_t>();
    if (b >= 248) return in.Next<int32_t>();
    return b >= 240 ? 240 - static_cast<int32_t>(b) : b % 8;
}

}  // namespace api_fuzz
