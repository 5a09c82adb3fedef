// The filters are plain loops over bytes with no dependence between outputs, which GCC and clang
// vectorize at -O2; the pixel to the left is read from the unfiltered row.

#include "png_filter.h"

#include <cstdlib>
#include <cstring>

namespace sdfgen {

namespace {

uint8_t Paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// One of the five filters; `prior` is never null here.
void Filter(PngFilter filter, const uint8_t* row, const uint8_t* prior, std::size_t size, std::size_t bpp,
            uint8_t* out) {
    const std::size_t lead = bpp < size ? bpp : size;
    switch (filter) {
        case PngFilter::kSub:
            std::memcpy(out, row, lead);
            for (std::size_t x = bpp; x < size; ++x) out[x] = static_cast<uint8_t>(row[x] - row[x - bpp]);
            return;
        case PngFilter::kUp:
            for (std::size_t x = 0; x < size; ++x) out[x] = static_cast<uint8_t>(row[x] - prior[x]);
            return;
        case PngFilter::kAverage:
            for (std::size_t x = 0; x < lead; ++x) out[x] = static_cast<uint8_t>(row[x] - (prior[x] >> 1));
            for (std::size_t x = bpp; x < size; ++x) {
                out[x] = static_cast<uint8_t>(row[x] - ((row[x - bpp] + prior[x]) >> 1));
            }
            return;
        case PngFilter::kPaeth:
            for (std::size_t x = 0; x < lead; ++x) out[x] = static_cast<uint8_t>(row[x] - prior[x]);
            for (std::size_t x = bpp; x < size; ++x) {
                out[x] = static_cast<uint8_t>(row[x] - Paeth(row[x - bpp], prior[x], prior[x - bpp]));
            }
            return;
        default:
            std::memcpy(out, row, size);
            return;
    }
}

// The sum of the bytes' magnitudes read as signed, in blocks whose 32-bit sums cannot overflow.
uint64_t SignedMagnitudes(const uint8_t* bytes, std::size_t size) {
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    uint64_t total = 0;
    for (std::size_t start = 0; start < size; start += kBlock) {
        const std::size_t end = size - start < kBlock ? size : start + kBlock;
        uint32_t sum = 0;
        for (std::size_t x = start; x < end; ++x) sum += bytes[x] < 128 ? bytes[x] : 256u - bytes[x];
        total += sum;
    }
    return total;
}

// The bytes of one of the five filters, without the filter byte. Above the top row PNG reads
// zeros: Up is then None, Paeth is Sub and Average halves the left.
void FilterInto(PngFilter filter, const uint8_t* row, const uint8_t* prior, std::size_t size, std::size_t bpp,
                uint8_t* out) {
    if (prior != nullptr || filter == PngFilter::kNone || filter == PngFilter::kSub) {
        Filter(filter, row, prior, size, bpp, out);
    } else if (filter == PngFilter::kUp) {
        std::memcpy(out, row, size);
    } else if (filter == PngFilter::kPaeth) {
        Filter(PngFilter::kSub, row, nullptr, size, bpp, out);
    } else {
        const std::size_t lead = bpp < size ? bpp : size;
        std::memcpy(out, row, lead);
        for (std::size_t x = bpp; x < size; ++x) out[x] = static_cast<uint8_t>(row[x] - (row[x - bpp] >> 1));
    }
}

}  // namespace

void FilterRow(PngFilter filter, const uint8_t* row, const uint8_t* prior, std::size_t size, int bpp,
               uint8_t* out, uint8_t* scratch) {
    const std::size_t step = static_cast<std::size_t>(bpp);
    if (filter != PngFilter::kAdaptive) {
        out[0] = static_cast<uint8_t>(filter);
        FilterInto(filter, row, prior, size, step, out + 1);
        return;
    }
    // Each candidate goes to the buffer that does not hold the best so far; ties keep the lower
    // filter type, so the top row, where Up and Paeth repeat None and Sub, skips them.
    uint8_t* buffers[2] = {out + 1, scratch};
    int best = -1;
    uint64_t bestSum = 0;
    PngFilter bestFilter = PngFilter::kNone;
    for (int type = 0; type < 5; ++type) {
        const PngFilter candidate = static_cast<PngFilter>(type);
        if (prior == nullptr && (candidate == PngFilter::kUp || candidate == PngFilter::kPaeth)) continue;
        const int slot = best == 0 ? 1 : 0;
        FilterInto(candidate, row, prior, size, step, buffers[slot]);
        const uint64_t sum = SignedMagnitudes(buffers[slot], size);
        if (best < 0 || sum < bestSum) {
            best = slot;
            bestSum = sum;
            bestFilter = candidate;
        }
    }
    if (best != 0) std::memcpy(out + 1, buffers[best], size);
    out[0] = static_cast<uint8_t>(bestFilter);
}

// Above the top row every byte reads as zero: Up then adds nothing, Average half the left and
// Paeth predicts the left (its predictor of a, 0, 0 is a).
void UnfilterRow(uint8_t type, uint8_t* row, const uint8_t* prior, std::size_t size, int bpp) {
    const std::size_t step = static_cast<std::size_t>(bpp), lead = step < size ? step : size;
    switch (type) {
    case 1:
        for (std::size_t x = step; x < size; ++x) row[x] = static_cast<uint8_t>(row[x] + row[x - step]);
        return;
    case 2:
        if (prior) {
            for (std::size_t x = 0; x < size; ++x) row[x] = static_cast<uint8_t>(row[x] + prior[x]);
        }
        return;
    case 3:
        for (std::size_t x = 0; x < lead; ++x) row[x] = static_cast<uint8_t>(row[x] + (prior ? prior[x] >> 1 : 0));
        for (std::size_t x = step; x < size; ++x) {
            row[x] = static_cast<uint8_t>(row[x] + ((row[x - step] + (prior ? prior[x] : 0)) >> 1));
        }
        return;
    case 4:
        if (!prior) {
            UnfilterRow(1, row, nullptr, size, bpp);
            return;
        }
        for (std::size_t x = 0; x < lead; ++x) row[x] = static_cast<uint8_t>(row[x] + prior[x]);
        for (std::size_t x = step; x < size; ++x) {
            row[x] = static_cast<uint8_t>(row[x] + Paeth(row[x - step], prior[x], prior[x - step]));
        }
        return;
    default: return;
    }
}

}  // namespace sdfgen
