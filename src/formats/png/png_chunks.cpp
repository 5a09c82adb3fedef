/*
 * Walks a PNG chunk by chunk using the length fields and returns the spans to keep, without
 * looking into chunk data or checking CRCs.
 */
#include "png_chunks.h"

#include <cstring>

namespace sdfgen {

namespace {

constexpr std::size_t kSignatureSize = 8;
constexpr std::size_t kChunkOverhead = kPngChunkOverhead;
constexpr uint32_t kLongestChunk = 0x7FFFFFFFu;

// Ancillary chunks have bit 5 set in their first letter; tRNS is the one of them that gives alpha.
bool Skippable(const uint8_t* type) { return (type[0] & 0x20) != 0 && std::memcmp(type, "tRNS", 4) != 0; }

// Touching spans merge, so a file with nothing skipped ends as one span from offset 0, which
// PngInput::Attach hands over as a plain buffer.
void Keep(std::vector<PngSpan>& spans, std::size_t offset, std::size_t size) {
    if (size == 0) return;
    if (!spans.empty() && spans.back().offset + spans.back().size == offset) {
        spans.back().size += size;
    } else {
        spans.push_back({offset, size});
    }
}

}  // namespace

std::vector<PngSpan> PngKeptSpans(const uint8_t* data, std::size_t size) {
    std::vector<PngSpan> spans;
    std::size_t at = size < kSignatureSize ? size : kSignatureSize;
    Keep(spans, 0, at);
    while (size - at >= kChunkOverhead) {
        const uint32_t length = PngBigEndian32(data + at);
        const uint8_t* type = data + at + 4;
        // The length is compared with what remains after the overhead, so no sum can wrap and at
        // never passes size.
        if (length > kLongestChunk || length > size - at - kChunkOverhead || std::memcmp(type, "IEND", 4) == 0) break;
        const std::size_t whole = kChunkOverhead + length;
        if (!Skippable(type)) Keep(spans, at, whole);
        at += whole;
    }
    Keep(spans, at, size - at);
    return spans;
}

}  // namespace sdfgen
