#pragma once

// The image data of a plain PNG inflated in one call by libdeflate: 12 times faster than zlib's
// inflate called a row at a time, as libspng calls it, on the 1024² glyph's file (0.15 against
// 1.8 ms), 19 times on the 4096² one's.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "png_chunks.h"

namespace sdfgen {

// True where libdeflate is built in and DecodeWholePng can take files at all.
bool WholePngDecodingBuiltIn();

// The rows of a non-interlaced 8-bit PNG of `width` × `height` pixels of `channels` samples, each
// handed unfiltered to put(row, y) top-down, where the kept spans of the file hold just the
// signature, IHDR, IDAT chunks one after another and an empty IEND at the very end, every CRC
// right, and the zlib stream (with a 32 KiB window and a right adler32) fills the rows exactly,
// each with a filter byte of 0 ... 4. False, no row handed over, for anything else (and where
// libdeflate is not built in), which libspng then decodes and judges.
bool DecodeWholePng(const uint8_t* data, const std::vector<PngSpan>& spans, uint32_t width, uint32_t height,
                    int channels, const std::function<void(const uint8_t*, int32_t)>& put);

}  // namespace sdfgen
