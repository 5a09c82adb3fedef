#include "run_length_deflate.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace sdfgen {

namespace {

constexpr int kLiteralCodes = 286;
constexpr int kLengthCodes = 19;
constexpr int kMaxBits = 15;
constexpr int kMaxLengthBits = 7;
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kMaxStored = 65535;
// Tokens a block holds at most.
constexpr std::size_t kBlockTokens = 4096;

// The extra bits of length codes 257 ... 285.
constexpr uint8_t kCodeExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// A match length's code (257 ... 285) and extra bits, for lengths 3 ... 258.
struct LengthCodes {
    uint16_t code[kMaxMatch + 1];
    uint8_t extra[kMaxMatch + 1];
    uint16_t value[kMaxMatch + 1];
};

constexpr LengthCodes MakeLengthCodes() {
    constexpr uint16_t kBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    LengthCodes t{};
    for (int c = 0; c < 29; ++c) {
        const int end = c == 28 ? 259 : kBase[c + 1];
        for (int length = kBase[c]; length < end; ++length) {
            t.code[length] = static_cast<uint16_t>(257 + c);
            t.extra[length] = kCodeExtra[c];
            t.value[length] = static_cast<uint16_t>(length - kBase[c]);
        }
    }
    return t;
}

constexpr LengthCodes kLength = MakeLengthCodes();

// Tokens: a literal byte below 256, else 256 + a match's length − 3.
constexpr int kTokens = 256 + kMaxMatch - 2;

// Each token's literal/length symbol and the bytes it stands for.
struct TokenTable {
    uint16_t symbol[kTokens];
    uint16_t bytes[kTokens];
};

constexpr TokenTable MakeTokenTable() {
    TokenTable t{};
    for (int k = 0; k < kTokens; ++k) {
        t.symbol[k] = k < 256 ? static_cast<uint16_t>(k) : kLength.code[k - 253];
        t.bytes[k] = k < 256 ? 1 : static_cast<uint16_t>(k - 253);
    }
    return t;
}

constexpr TokenTable kToken = MakeTokenTable();

// The order the code-length code's lengths are sent in.
constexpr uint8_t kLengthOrder[kLengthCodes] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

uint32_t Reversed(uint32_t code, unsigned bits) {
    uint32_t r = 0;
    for (unsigned b = 0; b < bits; ++b, code >>= 1) r = r << 1 | (code & 1);
    return r;
}

// The canonical codes of `lengths`, bit-reversed as deflate sends them first bit first.
void CanonicalCodes(const uint8_t* lengths, int n, uint32_t* codes) {
    uint32_t perLength[kMaxBits + 2] = {};
    for (int s = 0; s < n; ++s) ++perLength[lengths[s]];
    perLength[0] = 0;
    uint32_t next[kMaxBits + 2] = {};
    for (int bits = 1, code = 0; bits <= kMaxBits; ++bits) {
        code = (code + static_cast<int>(perLength[bits - 1])) << 1;
        next[bits] = static_cast<uint32_t>(code);
    }
    for (int s = 0; s < n; ++s) codes[s] = lengths[s] ? Reversed(next[lengths[s]]++, lengths[s]) : 0;
}

// The length of the run of bytes equal to `c` from p on, at most `most`: eight at a time
// where the words read little-endian.
std::size_t RunOf(const uint8_t* p, uint8_t c, std::size_t most) {
    std::size_t k = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const uint64_t spread = uint64_t{c} * 0x0101010101010101ull;
    for (; k + 8 <= most; k += 8) {
        uint64_t word;
        std::memcpy(&word, p + k, 8);
        const uint64_t differ = word ^ spread;
        if (differ != 0) return k + static_cast<std::size_t>(__builtin_ctzll(differ)) / 8;
    }
#endif
    while (k < most && p[k] == c) ++k;
    return k;
}

// A coded block's code-length sequence: symbols 0 ... 18 with their extra bits.
struct LengthSequence {
    uint8_t symbol[kLiteralCodes + 2];
    uint8_t extra[kLiteralCodes + 2];
    int size = 0;
};

// The lengths of the literal/length and distance codes, one after the other, as code-length
// symbols: 16 repeats the length before 3 ... 6 times, 17 and 18 give runs of 3 ... 10 and
// 11 ... 138 zeros.
void EncodeLengths(const uint8_t* lengths, int n, LengthSequence& out) {
    for (int i = 0; i < n;) {
        const uint8_t v = lengths[i];
        int run = 1;
        while (i + run < n && lengths[i + run] == v) ++run;
        if (v == 0 && run >= 3) {
            const int take = std::min(run, 138);
            out.symbol[out.size] = take >= 11 ? 18 : 17;
            out.extra[out.size++] = static_cast<uint8_t>(take >= 11 ? take - 11 : take - 3);
            i += take;
            continue;
        }
        out.symbol[out.size] = v;
        out.extra[out.size++] = 0;
        ++i;
        if (v == 0) continue;
        for (int repeat = run - 1; repeat >= 3;) {
            const int take = std::min(repeat, 6);
            out.symbol[out.size] = 16;
            out.extra[out.size++] = static_cast<uint8_t>(take - 3);
            i += take;
            repeat -= take;
        }
    }
}

constexpr uint8_t kLengthExtraBits[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

// The fixed literal/length code's lengths.
constexpr std::array<uint8_t, 288> MakeFixedLengths() {
    std::array<uint8_t, 288> l{};
    for (int s = 0; s < 288; ++s) l[static_cast<std::size_t>(s)] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    return l;
}

constexpr std::array<uint8_t, 288> kFixedLengths = MakeFixedLengths();

}  // namespace

void HuffmanLengths(const uint32_t* frequency, int n, int limit, uint8_t* lengths) {
    std::fill(lengths, lengths + n, uint8_t{0});
    std::array<uint32_t, kMaxSymbols> order{};
    int used = 0;
    for (int s = 0; s < n; ++s)
        if (frequency[s] > 0) order[static_cast<std::size_t>(used++)] = static_cast<uint32_t>(s);
    if (used == 0) return;
    if (used == 1) {
        lengths[order[0]] = 1;
        lengths[order[0] == 0 ? 1 : 0] = 1;
        return;
    }
    std::stable_sort(order.begin(), order.begin() + used, [&](uint32_t a, uint32_t b) { return frequency[a] < frequency[b]; });
    // Two queues: leaves in order of frequency, then the merged nodes as they are made, which
    // come out in order too. Nodes 0 ... used − 1 are the leaves, the rest internal.
    std::array<uint64_t, 2 * kMaxSymbols> weight{};
    std::array<int, 2 * kMaxSymbols> parent{};
    for (int k = 0; k < used; ++k) weight[static_cast<std::size_t>(k)] = frequency[order[static_cast<std::size_t>(k)]];
    int leaf = 0, merged = used, made = used;
    const auto take = [&] {
        if (leaf < used && (merged == made || weight[static_cast<std::size_t>(leaf)] <= weight[static_cast<std::size_t>(merged)])) return leaf++;
        return merged++;
    };
    while (made < 2 * used - 1) {
        const int a = take(), b = take();
        weight[static_cast<std::size_t>(made)] = weight[static_cast<std::size_t>(a)] + weight[static_cast<std::size_t>(b)];
        parent[static_cast<std::size_t>(a)] = parent[static_cast<std::size_t>(b)] = made;
        ++made;
    }
    std::array<int, 2 * kMaxSymbols> depth{};
    std::array<int, 2 * kMaxSymbols> count{};
    for (int k = made - 2; k >= 0; --k) {
        depth[static_cast<std::size_t>(k)] = depth[static_cast<std::size_t>(parent[static_cast<std::size_t>(k)])] + 1;
        if (k < used) ++count[static_cast<std::size_t>(std::min(depth[static_cast<std::size_t>(k)], limit))];
    }
    uint64_t total = 0;
    for (int i = limit; i > 0; --i) total += static_cast<uint64_t>(count[static_cast<std::size_t>(i)]) << (limit - i);
    while (total != (uint64_t{1} << limit)) {
        --count[static_cast<std::size_t>(limit)];
        for (int i = limit - 1; i > 0; --i) {
            if (count[static_cast<std::size_t>(i)] != 0) {
                --count[static_cast<std::size_t>(i)];
                count[static_cast<std::size_t>(i + 1)] += 2;
                break;
            }
        }
        --total;
    }
    int next = used;
    for (int i = 1; i <= limit; ++i)
        for (int c = count[static_cast<std::size_t>(i)]; c > 0; --c) lengths[order[static_cast<std::size_t>(--next)]] = static_cast<uint8_t>(i);
}

std::size_t RunLengthDeflateBound(std::size_t size, std::size_t pieces) {
    // No block costs more than its bytes stored: 5 bytes a stored block and one to align.
    return size + 6 * (size / kMaxStored + size / kBlockTokens + pieces + 1) + 16;
}

RunLengthDeflater::RunLengthDeflater(uint8_t* out, int previous) : begin_(out), out_(out), previous_(previous) {}

void RunLengthDeflater::Put(uint32_t bits, unsigned count) {
    bits_ |= uint64_t{bits} << count_;
    count_ += count;
    if (count_ >= 32) {
        for (int b = 0; b < 4; ++b) *out_++ = static_cast<uint8_t>(bits_ >> (8 * b));
        bits_ >>= 32;
        count_ -= 32;
    }
}

void RunLengthDeflater::Align() {
    for (; count_ > 0; count_ = count_ > 8 ? count_ - 8 : 0) {
        *out_++ = static_cast<uint8_t>(bits_);
        bits_ >>= 8;
    }
    bits_ = 0;
}

void RunLengthDeflater::Stored(const uint8_t* data, std::size_t size, bool final) {
    do {
        const std::size_t n = std::min(size, kMaxStored);
        Put(final && n == size ? 1 : 0, 3);
        Align();
        const uint8_t head[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n),
                                 static_cast<uint8_t>(~n >> 8)};
        std::memcpy(out_, head, 4);
        if (n > 0) std::memcpy(out_ + 4, data, n);
        out_ += 4 + n;
        data += n;
        size -= n;
    } while (size > 0);
}

void RunLengthDeflater::Add(const uint8_t* data, std::size_t size, bool final) {
    // The parse: zlib's deflate_rle, greedy.
    tokens_.resize(size);
    std::size_t tokens = 0;
    int prior = previous_;
    for (std::size_t i = 0; i < size;) {
        const uint8_t c = data[i];
        if (c == prior) {
            const std::size_t run = RunOf(data + i, c, std::min(size - i, kMaxMatch));
            if (run >= 3) {
                tokens_[tokens++] = static_cast<uint16_t>(256 + run - 3);
                i += run;
                continue;
            }
        }
        tokens_[tokens++] = c;
        prior = c;
        ++i;
    }
    previous_ = data[size - 1];
    for (std::size_t start = 0; start < tokens; start += kBlockTokens) {
        const std::size_t end = std::min(tokens, start + kBlockTokens);
        data += Block(data, start, end, final && end == tokens);
    }
}

std::size_t RunLengthDeflater::Block(const uint8_t* data, std::size_t first, std::size_t end, bool final) {
    uint32_t frequency[kLiteralCodes] = {};
    std::size_t size = 0;
    for (std::size_t k = first; k < end; ++k) {
        const uint16_t t = tokens_[k];
        ++frequency[kToken.symbol[t]];
        size += kToken.bytes[t];
    }
    uint64_t extraBits = 0, matches = 0;
    for (int c = 257; c < kLiteralCodes; ++c) {
        matches += frequency[c];
        extraBits += uint64_t{frequency[c]} * kCodeExtra[c - 257];
    }
    frequency[256] = 1;

    // The block's own codes: distance 1 is code 0; code 1 is sent beside it, as zlib sends two
    // distance codes at least, for decoders that want a complete code.
    uint8_t lengths[kLiteralCodes + 2];
    HuffmanLengths(frequency, kLiteralCodes, kMaxBits, lengths);
    int literalCount = kLiteralCodes;
    while (literalCount > 257 && lengths[literalCount - 1] == 0) --literalCount;
    lengths[literalCount] = 1;
    lengths[literalCount + 1] = 1;
    LengthSequence sequence;
    EncodeLengths(lengths, literalCount + 2, sequence);
    uint32_t lengthFrequency[kLengthCodes] = {};
    for (int k = 0; k < sequence.size; ++k) ++lengthFrequency[sequence.symbol[k]];
    uint8_t lengthLengths[kLengthCodes];
    HuffmanLengths(lengthFrequency, kLengthCodes, kMaxLengthBits, lengthLengths);
    int lengthCount = kLengthCodes;
    while (lengthCount > 4 && lengthLengths[kLengthOrder[lengthCount - 1]] == 0) --lengthCount;

    uint64_t dynamicBits = 3 + 14 + 3 * static_cast<uint64_t>(lengthCount) + extraBits + matches;
    uint64_t fixedBits = 3 + extraBits + 5 * matches;
    for (int k = 0; k < kLengthCodes; ++k) dynamicBits += uint64_t{lengthFrequency[k]} * (lengthLengths[k] + kLengthExtraBits[k]);
    for (int s = 0; s < kLiteralCodes; ++s) {
        dynamicBits += uint64_t{frequency[s]} * lengths[s];
        fixedBits += uint64_t{frequency[s]} * kFixedLengths[static_cast<std::size_t>(s)];
    }
    const uint64_t storedBits = 8 * (uint64_t{size} + 5 * ((size + kMaxStored - 1) / kMaxStored)) + 7;
    if (storedBits < std::min(dynamicBits, fixedBits)) {
        Stored(data, size, final);
        ended_ = final;
        return size;
    }

    const bool fixed = fixedBits <= dynamicBits;
    const uint8_t* literalLengths = fixed ? kFixedLengths.data() : lengths;
    uint32_t codes[288];
    CanonicalCodes(literalLengths, fixed ? 288 : literalCount, codes);
    const unsigned distanceBits = fixed ? 5 : 1;
    Put((final ? 1u : 0u) | (fixed ? 1u : 2u) << 1, 3);
    if (!fixed) {
        Put(static_cast<uint32_t>(literalCount - 257), 5);
        Put(1, 5);
        Put(static_cast<uint32_t>(lengthCount - 4), 4);
        for (int k = 0; k < lengthCount; ++k) Put(lengthLengths[kLengthOrder[k]], 3);
        uint32_t lengthCodes[kLengthCodes];
        CanonicalCodes(lengthLengths, kLengthCodes, lengthCodes);
        for (int k = 0; k < sequence.size; ++k) {
            const uint8_t s = sequence.symbol[k];
            Put(lengthCodes[s], lengthLengths[s]);
            if (kLengthExtraBits[s]) Put(sequence.extra[k], kLengthExtraBits[s]);
        }
    }
    // Every token's bits at once: a literal's code, or a length's code, extra bits and the
    // distance code (all zero bits, the first code of either distance code); the count of bits
    // above them from bit 27 on.
    uint32_t tokenBits[kTokens];
    for (int s = 0; s < 256; ++s) tokenBits[s] = codes[s] | uint32_t{literalLengths[s]} << 27;
    for (std::size_t length = 3; length <= kMaxMatch; ++length) {
        const uint16_t code = kLength.code[length];
        const uint32_t count = literalLengths[code] + kLength.extra[length] + distanceBits;
        tokenBits[256 + length - 3] = (codes[code] | uint32_t{kLength.value[length]} << literalLengths[code]) | count << 27;
    }
    // The writer's state in locals: stores through out_ could otherwise alias it.
    uint64_t bits = bits_;
    unsigned count = count_;
    uint8_t* out = out_;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight bytes stored after every token and the whole ones kept, without a branch: the
    // bound's slack holds the overhang.
    for (std::size_t k = first; k < end; ++k) {
        const uint32_t e = tokenBits[tokens_[k]];
        bits |= uint64_t{e & 0x7FFFFFFu} << count;
        count += e >> 27;
        std::memcpy(out, &bits, 8);
        out += count >> 3;
        bits >>= count & ~7u;
        count &= 7;
    }
#else
    for (std::size_t k = first; k < end; ++k) {
        const uint32_t e = tokenBits[tokens_[k]];
        bits |= uint64_t{e & 0x7FFFFFFu} << count;
        count += e >> 27;
        if (count >= 32) {
            for (int b = 0; b < 4; ++b) out[b] = static_cast<uint8_t>(bits >> (8 * b));
            out += 4;
            bits >>= 32;
            count -= 32;
        }
    }
#endif
    bits_ = bits, count_ = count, out_ = out;
    Put(codes[256], literalLengths[256]);
    ended_ = final;
    return size;
}

std::size_t RunLengthDeflater::Finish() {
    if (!ended_) Stored(nullptr, 0, false);
    Align();
    return static_cast<std::size_t>(out_ - begin_);
}

}  // namespace sdfgen
