#pragma once

// A deflate encoder of our own for bytes whose repeats are runs (PNG rows of a smooth field
// after the Up filter): each run of 3 to 258 bytes equal to the byte before it is a match at
// distance 1, every other byte a literal, as zlib's Z_RLE strategy parses them; blocks of at most
// 4096 tokens, each coded by its own Huffman codes, by the fixed ones or stored, whichever is least.

#include <cstddef>
#include <cstdint>

#include "image/uninitialised.h"

namespace sdfgen {

// Symbols a code of HuffmanLengths holds at most: deflate's literal/length alphabet.
constexpr int kMaxSymbols = 288;

// Writes lengths[0 ... n − 1] (n ≤ kMaxSymbols), the lengths of a complete Huffman code of at most
// `limit` bits (2^limit ≥ n) for the frequencies; unused symbols get 0, and where one symbol alone
// is used, another gets a length too. The folding of longer codes back to the limit is miniz's.
void HuffmanLengths(const uint32_t* frequency, int n, int limit, uint8_t* lengths);

// Most bytes `size` raw bytes handed in as `pieces` pieces deflate to, ends included.
std::size_t RunLengthDeflateBound(std::size_t size, std::size_t pieces);

// One piece of a raw deflate stream after another, written from `out` on: a stream's start, or
// a band that joins one after the bytes before it (its first run may continue them).
class RunLengthDeflater {
public:
    // Writes at `out`, which holds RunLengthDeflateBound bytes; `previous` is the byte just
    // before the first, or -1 at the stream's start.
    RunLengthDeflater(uint8_t* out, int previous);

    // Deflates `size` bytes (at least one) as one or more blocks, the stream's last if `final`.
    void Add(const uint8_t* data, std::size_t size, bool final);

    // Ends on a byte boundary, with an empty stored block unless the final block was written,
    // and answers the bytes written.
    std::size_t Finish();

private:
    void Put(uint32_t bits, unsigned count);
    void Align();
    void Stored(const uint8_t* data, std::size_t size, bool final);
    // Codes tokens first ... end − 1, which stand for the bytes from `data` on, as a block; answers
    // how many bytes they stand for.
    std::size_t Block(const uint8_t* data, std::size_t first, std::size_t end, bool final);

    uint8_t* begin_;
    uint8_t* out_;
    uint64_t bits_ = 0;
    unsigned count_ = 0;
    int previous_;
    bool ended_ = false;
    // A block's tokens: a literal byte below 256, else 256 + a match's length − 3.
    UninitialisedBuffer<uint16_t> tokens_;
};

}  // namespace sdfgen
