#pragma once

// The parts of a PNG file its decoder needs to see: everything but the ancillary chunks that do
// not change the pixels.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sdfgen {

// Length, type and CRC around each chunk's data.
constexpr std::size_t kPngChunkOverhead = 12;

// The big-endian 32-bit number at p, as PNG stores lengths and CRCs.
inline uint32_t PngBigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// A run of bytes of the file, by offset.
struct PngSpan {
    std::size_t offset;
    std::size_t size;
};

// The file without its text, ICC profiles, metadata and unknown ancillary chunks: the signature,
// the critical chunks and tRNS, as spans in file order (neighbours merged). Skipped chunks are
// never inflated or stored, however many or large they are. From the first chunk whose length
// runs past the file or past 2^31 - 1, and from IEND on, the rest is kept as it stands, so that
// the decoder sees any damage there.
std::vector<PngSpan> PngKeptSpans(const uint8_t* data, std::size_t size);

}  // namespace sdfgen
