// The grey PNG encoder: one zlib stream cut into bands of rows that threads deflate apart, each
// band primed with the 32 KiB of rows before it and ended on a byte boundary (Z_SYNC_FLUSH), so
// that the bands join into one stream as pigz joins its blocks, written as one IDAT chunk. The adler32 of the whole comes
// from the bands' own with adler32_combine, each IDAT chunk's CRC likewise with crc32_combine.

#include "png_encode.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include <zlib.h>

#include "platform/file_bytes.h"
#include "platform/simd.h"
#if SDFGEN_SSE2
#include <emmintrin.h>
#endif
#include "platform/share_items.h"
#include "png_filter.h"
#include "run_length_deflate.h"

namespace sdfgen {

namespace {

// Bytes that are written before they are read: resize() leaves them untouched, so only the pages
// deflate reaches are ever faulted in.
using Bytes = UninitialisedBuffer<uint8_t>;

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kWindow = 32768;

void PutBigEndian(uint8_t* out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v >> 24);
    out[1] = static_cast<uint8_t>(v >> 16);
    out[2] = static_cast<uint8_t>(v >> 8);
    out[3] = static_cast<uint8_t>(v);
}

// The PNG's raw rows first ... end - 1 (filter byte, then the samples big-endian and filtered)
// into `out`. Each row's filter sees only its own samples and the row above, so a band's rows,
// its priming rows included, come out as they would in one stream.
struct RawRows {
    const void* samples;
    uint32_t width;
    int bytesPerSample;
    std::size_t rowBytes;
    PngFilter filter;

    // Row y's samples as PNG stores them: the input itself for 8 bits, else big-endian in `to`.
    const uint8_t* Unfiltered(uint32_t y, uint8_t* to) const {
        if (bytesPerSample == 1) return static_cast<const uint8_t*>(samples) + std::size_t{y} * width;
        const uint16_t* row = static_cast<const uint16_t*>(samples) + std::size_t{y} * width;
        for (uint32_t x = 0; x < width; ++x) {
            to[2 * std::size_t{x}] = static_cast<uint8_t>(row[x] >> 8);
            to[2 * std::size_t{x} + 1] = static_cast<uint8_t>(row[x]);
        }
        return to;
    }

    // `scratch` is resized to three rows of samples: two for 16-bit rows, one for kAdaptive.
    void Write(uint32_t first, uint32_t end, uint8_t* out, Bytes& scratch) const {
        const std::size_t size = rowBytes - 1;
        scratch.resize(3 * size);
        uint8_t* turn[2] = {scratch.data(), scratch.data() + size};
        const uint8_t* prior = first > 0 ? Unfiltered(first - 1, turn[(first - 1) & 1]) : nullptr;
        for (uint32_t y = first; y < end; ++y, out += rowBytes) {
            const uint8_t* row = Unfiltered(y, turn[y & 1]);
            FilterRow(filter, row, prior, size, bytesPerSample, out, scratch.data() + 2 * size);
            prior = row;
        }
    }
};

// One thread's deflate state and rows, made on its first band.
struct Worker {
    z_stream stream{};
    bool open = false;
    Bytes raw;
    Bytes scratch;

    Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    Worker(Worker&& other) noexcept : stream(other.stream), open(other.open), raw(std::move(other.raw)), scratch(std::move(other.scratch)) {
        other.open = false;
    }
    ~Worker() {
        if (open) deflateEnd(&stream);
    }
};

// A band's deflated bytes with the adler32 of its raw rows and the crc32 of the deflated bytes.
struct DeflatedBand {
    Bytes bytes;
    uLong adler = 1;
    uLong crc = 0;
    std::size_t rawSize = 0;
};

// Raw bytes a band's rows are made and deflated in at a time (at least a row): the band's
// megabyte of rows, made whole before, was a quarter of a one-thread run's page faults.
constexpr std::size_t kChunkBytes = std::size_t{64} << 10;

// Rows of first ... end − 1 a chunk holds: kChunkBytes of them, at least one.
uint32_t ChunkRows(const RawRows& rows, uint32_t first, uint32_t end) {
    return static_cast<uint32_t>(std::clamp<std::size_t>(kChunkBytes / rows.rowBytes, 1, end - first));
}

// Makes the raw rows first ... end − 1 into worker.raw a chunk at a time, hands each chunk to
// take(data, size, lastChunk) and sets the band's adler32 and raw size; false where take does.
template <typename Take>
bool EachChunk(Worker& worker, const RawRows& rows, uint32_t first, uint32_t end, DeflatedBand& band, Take take) {
    const uint32_t chunkRows = ChunkRows(rows, first, end);
    worker.raw.resize(std::size_t{chunkRows} * rows.rowBytes);
    uint32_t adler = 1;
    for (uint32_t y = first; y < end; y += chunkRows) {
        const uint32_t to = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{y} + chunkRows, end));
        const std::size_t bytes = std::size_t{to - y} * rows.rowBytes;
        rows.Write(y, to, worker.raw.data(), worker.scratch);
        adler = Adler32(adler, worker.raw.data(), bytes);
        if (!take(worker.raw.data(), bytes, to == end)) return false;
    }
    band.adler = adler;
    band.rawSize = std::size_t{end - first} * rows.rowBytes;
    return true;
}

// Deflates the raw rows first ... end − 1 by the run-length encoder, which needs only the last
// byte before the band.
bool RunLengthBand(Worker& worker, const RawRows& rows, uint32_t first, uint32_t end, bool last, DeflatedBand& band) {
    int previous = -1;
    if (first > 0) {
        worker.raw.resize(rows.rowBytes);
        rows.Write(first - 1, first, worker.raw.data(), worker.scratch);
        previous = worker.raw[rows.rowBytes - 1];
    }
    const uint32_t chunkRows = ChunkRows(rows, first, end);
    band.bytes.resize(RunLengthDeflateBound(std::size_t{end - first} * rows.rowBytes, (end - first + chunkRows - 1) / chunkRows));
    RunLengthDeflater deflater(band.bytes.data(), previous);
    EachChunk(worker, rows, first, end, band, [&](const uint8_t* data, std::size_t bytes, bool lastChunk) {
        deflater.Add(data, bytes, last && lastChunk);
        return true;
    });
    band.bytes.resize(deflater.Finish());
    band.crc = crc32(0, band.bytes.data(), static_cast<uInt>(band.bytes.size()));
    return true;
}

// Deflates the raw rows first ... end − 1 by zlib, after a dictionary of up to kWindow bytes of
// the rows before them, `primeRows` at most: zlib's output does not depend on how its input is
// handed over.
bool DeflateBand(Worker& worker, const PngEncoderSettings& settings, const RawRows& rows, uint32_t first, uint32_t end,
                 uint32_t primeRows, bool last, DeflatedBand& band) {
    if (settings.strategy == kRunLengthStrategy) return RunLengthBand(worker, rows, first, end, last, band);
    z_stream& s = worker.stream;
    if (!worker.open) {
        if (deflateInit2(&s, settings.level, Z_DEFLATED, -15, 8, settings.strategy) != Z_OK) return false;
        worker.open = true;
    } else if (deflateReset(&s) != Z_OK) {
        return false;
    }
    if (first > 0) {
        const uint32_t primeFirst = first > primeRows ? first - primeRows : 0;
        worker.raw.resize(std::size_t{first - primeFirst} * rows.rowBytes);
        rows.Write(primeFirst, first, worker.raw.data(), worker.scratch);
        const std::size_t primed = std::min(worker.raw.size(), kWindow);
        if (deflateSetDictionary(&s, worker.raw.data() + worker.raw.size() - primed, static_cast<uInt>(primed)) != Z_OK) {
            return false;
        }
    }
    // deflateBound covers a finished stream; a sync flush adds at most its 5-byte empty block,
    // and the loop grows the buffer should even that be short.
    band.bytes.resize(deflateBound(&s, static_cast<uLong>(std::size_t{end - first} * rows.rowBytes)) + 16);
    std::size_t done = 0;
    const bool deflated = EachChunk(worker, rows, first, end, band, [&](const uint8_t* data, std::size_t bytes, bool lastChunk) {
        const int flush = !lastChunk ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        s.next_in = const_cast<Bytef*>(data);
        s.avail_in = static_cast<uInt>(bytes);
        for (;;) {
            s.next_out = band.bytes.data() + done;
            s.avail_out = static_cast<uInt>(band.bytes.size() - done);
            const int result = deflate(&s, flush);
            done = band.bytes.size() - s.avail_out;
            if (result == Z_STREAM_END || (flush != Z_FINISH && s.avail_in == 0 && s.avail_out > 0)) return true;
            if (result != Z_OK && result != Z_BUF_ERROR) return false;
            if (s.avail_out == 0) band.bytes.resize(band.bytes.size() * 2);
        }
    });
    if (!deflated) return false;
    band.bytes.resize(done);
    band.crc = crc32(0, band.bytes.data(), static_cast<uInt>(band.bytes.size()));
    return true;
}

constexpr uint32_t kAdlerBase = 65521;

}  // namespace

// Per block of at most kBlock bytes (no 32-bit lane can overflow): s1 gains the bytes' sum, s2
// n × s1 and each byte times the bytes from it to the block's end. In SSE2, per 16 bytes, psadbw
// sums them, pmaddwd weighs them by 16 ... 1, and the sums before each chunk, counted 16 times,
// give the rest. zlib's unrolled loop took 3.7 instructions a byte, 3.7 M of a 1024² field's save.
uint32_t Adler32(uint32_t adler, const uint8_t* data, std::size_t size) {
    constexpr std::size_t kBlock = 5536;
    uint64_t s1 = adler & 0xffff, s2 = adler >> 16;
    while (size > 0) {
        const std::size_t n = std::min(size, kBlock);
        std::size_t k = 0;
#if SDFGEN_SSE2
        const std::size_t chunks = n / 16;
        if (chunks > 0) {
            const __m128i zero = _mm_setzero_si128();
            const __m128i high = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9), low = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
            __m128i sums = zero, before = zero, weighed = zero;
            for (std::size_t c = 0; c < chunks; ++c) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * c));
                before = _mm_add_epi32(before, sums);
                sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
                weighed = _mm_add_epi32(weighed, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), high),
                                                               _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), low)));
            }
            uint32_t lanes[3][4];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes[0]), sums);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes[1]), before);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes[2]), weighed);
            const uint64_t bytes = 16 * chunks;
            s2 += bytes * s1 + 16 * (uint64_t{lanes[1][0]} + lanes[1][2]) + lanes[2][0] + lanes[2][1] + lanes[2][2] + lanes[2][3];
            s1 += uint64_t{lanes[0][0]} + lanes[0][2];
            k = bytes;
        }
#endif
        for (; k < n; ++k) s1 += data[k], s2 += s1;
        s1 %= kAdlerBase, s2 %= kAdlerBase;
        data += n, size -= n;
    }
    return static_cast<uint32_t>(s2 << 16 | s1);
}

namespace {

// The zlib header zlib itself writes for a 32 KiB window at this level and strategy.
uint16_t ZlibHeader(const PngEncoderSettings& settings) {
    const int level = settings.level == Z_DEFAULT_COMPRESSION ? 6 : settings.level;
    const unsigned flags = settings.strategy >= Z_HUFFMAN_ONLY || level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (Z_DEFLATED + ((15 - 8) << 4)) << 8 | flags << 6;
    header += 31 - header % 31;
    return static_cast<uint16_t>(header);
}

// Appends a chunk of `type` whose data is `head`, bands first ... end - 1 and `tail`.
void AppendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& head,
                 const std::vector<DeflatedBand>& bands, std::size_t first, std::size_t end,
                 const std::vector<uint8_t>& tail) {
    std::size_t length = head.size() + tail.size();
    for (std::size_t k = first; k < end; ++k) length += bands[k].bytes.size();
    uint8_t prefix[8];
    PutBigEndian(prefix, static_cast<uint32_t>(length));
    std::memcpy(prefix + 4, type, 4);
    out.insert(out.end(), prefix, prefix + 8);
    out.insert(out.end(), head.begin(), head.end());
    // crc32 of a null buffer restarts at 0, so empty parts are skipped.
    uLong crc = crc32(0, prefix + 4, 4);
    if (!head.empty()) crc = crc32(crc, head.data(), static_cast<uInt>(head.size()));
    for (std::size_t k = first; k < end; ++k) {
        out.insert(out.end(), bands[k].bytes.begin(), bands[k].bytes.end());
        crc = crc32_combine(crc, bands[k].crc, static_cast<z_off_t>(bands[k].bytes.size()));
    }
    if (!tail.empty()) crc = crc32(crc, tail.data(), static_cast<uInt>(tail.size()));
    out.insert(out.end(), tail.begin(), tail.end());
    uint8_t check[4];
    PutBigEndian(check, static_cast<uint32_t>(crc));
    out.insert(out.end(), check, check + 4);
}

}  // namespace

// Measured by sdfgen_png_bench (every filter, strategy and level on both modes' fields of the
// anti-aliased glyph, 8 and 16 bits, 32² to 4096², against cv::imencode's defaults):
// - Exact levels: no filter at level 6 is smallest or within 3% at its time (the 4096² 8-bit
//   field 134 KiB in 17 to 20 ms on 15 cores); Up is 5 to 13% larger at 1024², run-length
//   deflate 1.9 to 5 times larger, every other filter larger.
// - Smooth levels: Up with Z_RLE (which ignores the level) gives 0.45× the size in 0.5× the time
//   of no filter at level 6 on the 4096² 8-bit field (189 against 422 KiB, OpenCV 243), 0.72× at
//   16 bits (OpenCV 0.77×), 0.62× and 0.85× at 1024² (OpenCV 0.78× and 0.89×). On pictures under
//   kSmallRows it is up to 3% larger than OpenCV's, where Up at level 4 is 0.67 to 1.01× the size
//   before (below OpenCV's) in 0.7 to 0.85× the time. Sub, Average, Paeth and the per-row choice
//   are larger than Up on the 1024² and 4096² fields, the per-row choice also 2 to 3× slower.
// - The same parse by RunLengthDeflater, blocks of 4096 tokens each with its own codes: 0.88× the
//   size of zlib's Z_RLE on the 1024² 8-bit glyph field (42,214 bytes against 48,213), 0.96× at
//   4096² and 16 bits; blocks of 16384 tokens, about zlib's, are 0.997×.
PngEncoderSettings DefaultPngEncoderSettings(PngLevels levels, uint32_t width, uint32_t height, int depth) {
    constexpr std::size_t kSmallRows = std::size_t{256} << 10;
    if (levels == PngLevels::kExact) return {6, Z_DEFAULT_STRATEGY, PngFilter::kNone};
    const std::size_t raw = (1 + std::size_t{width} * static_cast<std::size_t>(depth / 8)) * height;
    return raw < kSmallRows ? PngEncoderSettings{4, Z_DEFAULT_STRATEGY, PngFilter::kUp}
                            : PngEncoderSettings{1, kRunLengthStrategy, PngFilter::kUp};
}

std::vector<uint8_t> EncodeGreyPng(const void* samples, uint32_t width, uint32_t height, int depth,
                                   const PngEncoderSettings& settings, unsigned threads) {
    constexpr uint32_t kMaxSide = 0x7FFFFFFFu;
    // errno says why an empty result came back: EINVAL for what PNG cannot hold, else ENOMEM, as
    // with valid arguments only memory can fail zlib or a vector here.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || (depth != 8 && depth != 16)) {
        errno = EINVAL;
        return {};
    }
    const RawRows rows{samples, width, depth / 8, 1 + std::size_t{width} * static_cast<std::size_t>(depth / 8),
                       settings.filter};
    // zlib counts a band's bytes in 32-bit fields.
    if (rows.rowBytes > std::numeric_limits<uInt>::max() / 2) {
        errno = EINVAL;
        return {};
    }
    const uint32_t rowsPerBand = static_cast<uint32_t>(std::clamp<std::size_t>(kPngBandBytes / rows.rowBytes, 1, height));
    const uint32_t primeRows = static_cast<uint32_t>((kWindow + rows.rowBytes - 1) / rows.rowBytes);
    const std::size_t bandCount = (std::size_t{height} + rowsPerBand - 1) / rowsPerBand;
    // One thread's time, by the library's rule: 84 ms for the 16 MiB of rows of the 4096 x 4096
    // glyph's field at level 6, 5 ns a byte; zlib's run-length deflate with the Up filter takes 0.4
    // of that, RunLengthDeflater 0.2.
    const double nsPerByte = settings.strategy == kRunLengthStrategy ? 1.0 : settings.strategy == Z_RLE ? 2.0 : 5.0;
    const unsigned count = ThreadsFor(threads, bandCount, static_cast<double>(rows.rowBytes) * height * nsPerByte);
    try {
        std::vector<Worker> workers(count);
        std::vector<DeflatedBand> bands(bandCount);
        std::atomic<bool> failed{false};
        ShareItems(count, bandCount, [&](unsigned t, std::size_t k) {
            if (failed.load(std::memory_order_relaxed)) return;
            try {
                const uint32_t first = static_cast<uint32_t>(k) * rowsPerBand;
                const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{first} + rowsPerBand, height));
                if (!DeflateBand(workers[t], settings, rows, first, end, primeRows, k + 1 == bandCount, bands[k])) failed = true;
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        });
        if (failed) {
            errno = ENOMEM;
            return {};
        }
        workers.clear();

        std::vector<uint8_t> out(kSignature, kSignature + sizeof kSignature);
        std::vector<uint8_t> ihdr(13);
        PutBigEndian(ihdr.data(), width);
        PutBigEndian(ihdr.data() + 4, height);
        ihdr[8] = static_cast<uint8_t>(depth);  // then colour type 0 (grey), deflate, filter set 0, no interlace
        AppendChunk(out, "IHDR", ihdr, bands, 0, 0, {});
        uLong adler = 1;
        std::size_t total = out.size() + 12 + 6;
        for (const DeflatedBand& band : bands) {
            adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.rawSize));
            total += 12 + band.bytes.size();
        }
        const uint16_t header = ZlibHeader(settings);
        const std::vector<uint8_t> opening{static_cast<uint8_t>(header >> 8), static_cast<uint8_t>(header)};
        std::vector<uint8_t> trailer(4);
        PutBigEndian(trailer.data(), static_cast<uint32_t>(adler));
        out.reserve(total);
        // The stream in as few IDAT chunks as their 31-bit lengths allow: the first opens with
        // the zlib header, the last ends with the adler32.
        constexpr std::size_t kMaxChunk = 0x7FFFFFFF - 6;
        for (std::size_t first = 0; first < bandCount;) {
            std::size_t end = first + 1, length = bands[first].bytes.size();
            for (; end < bandCount && length + bands[end].bytes.size() <= kMaxChunk; ++end) length += bands[end].bytes.size();
            AppendChunk(out, "IDAT", first == 0 ? opening : std::vector<uint8_t>{}, bands, first, end,
                        end == bandCount ? trailer : std::vector<uint8_t>{});
            first = end;
        }
        AppendChunk(out, "IEND", {}, bands, 0, 0, {});
        return out;
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return {};
    }
}

}  // namespace sdfgen
