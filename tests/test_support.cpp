/*
 * Builds small pictures, converts them between the BMP, Picture and grey forms, writes BMP and PNG
 * bytes field by field, and runs programs with their output captured. The converters turn the rows
 * over, since row y of a Picture or GreyImage matches row height - 1 - y of a BmpImage. The byte
 * writers append to a vector that can then go to disk through WriteFile, for instance in a TempDir
 * that is removed with its object. Setup that fails, such as a file write, a pipe or a libspng
 * call checked by CheckSpng, aborts the process rather than returning an error.
 */
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

// The colour callback returns 0xRRGGBB, so 0x102030 sets red 0x10, green 0x20 and blue 0x30. It is
// called with the image's own row numbers, not a Picture's.
void MakeImage(BmpImage& image, int32_t width, int32_t height, uint16_t bitCount,
               const std::function<int32_t(int32_t, int32_t)>& colour) {
    image.Setup(width, height, bitCount);
    image.Allocate();
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t c = colour(x, y);
            image.SetPixel(x, y, static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c));
        }
    }
}

std::vector<int32_t> Pixels(const BmpImage& image) {
    std::vector<int32_t> out;
    for (int32_t y = 0; y < image.GetInfoHeader().biHeight; ++y) {
        for (int32_t x = 0; x < image.GetInfoHeader().biWidth; ++x) out.push_back(image.GetPixel(x, y));
    }
    return out;
}

// Keeps just the low byte of each pixel, the blue one: enough for greys, whose channels are equal,
// while 0x102030 would give 0x30.
std::vector<int> Levels(const BmpImage& image) {
    std::vector<int> out;
    for (int32_t c : Pixels(image)) out.push_back(c & 0xFF);
    return out;
}

std::vector<int32_t> Pixels(const Picture& picture) {
    std::vector<int32_t> out;
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint8_t* p = picture.Row(y);
        // Bytes lie blue, green, red in memory, so p[2] is the high byte of the result; a fourth
        // byte is stepped over and does not show in the comparison.
        for (int32_t x = 0; x < picture.Width(); ++x, p += picture.BytesPerPixel()) out.push_back(p[2] << 16 | p[1] << 8 | p[0]);
    }
    return out;
}

// Needs a picture of 4 bytes per pixel, as the alpha is read at byte 4x + 3.
std::vector<int> Alphas(const Picture& picture) {
    std::vector<int> out;
    for (int32_t y = 0; y < picture.Height(); ++y) {
        for (int32_t x = 0; x < picture.Width(); ++x) out.push_back(picture.Row(y)[4 * static_cast<std::size_t>(x) + 3]);
    }
    return out;
}

Picture PictureOf(const BmpImage& image) {
    const BITMAPINFOHEADER& info = image.GetInfoHeader();
    Picture picture(info.biWidth, info.biHeight, info.biBitCount / 8);
    for (int32_t y = 0; y < info.biHeight; ++y) {
        // Whole rows of Stride() bytes are copied, so the image's rows must be at least that long.
        std::copy(image.RowData(info.biHeight - 1 - y), image.RowData(info.biHeight - 1 - y) + picture.Stride(), picture.Row(y));
    }
    return picture;
}

GreyImage GreyOf(const BmpImage& image) {
    const BITMAPINFOHEADER& info = image.GetInfoHeader();
    GreyImage grey(info.biWidth, info.biHeight);
    for (int32_t y = 0; y < info.biHeight; ++y) {
        for (int32_t x = 0; x < info.biWidth; ++x) grey.Row(y)[x] = static_cast<uint8_t>(image.GetPixel(x, info.biHeight - 1 - y));
    }
    return grey;
}

// The inverse of PictureOf: the same row flip, with the bit count taken from the bytes per pixel,
// 3 giving 24.
void MakeImageOf(BmpImage& image, const Picture& picture) {
    image.Setup(picture.Width(), picture.Height(), static_cast<uint16_t>(picture.BytesPerPixel() * 8));
    image.Allocate();
    for (int32_t y = 0; y < picture.Height(); ++y) {
        std::copy(picture.Row(y), picture.Row(y) + picture.Stride(), image.RowData(picture.Height() - 1 - y));
    }
}

namespace {

// Lowest byte first, as BMP fields are stored: 0x1234 in 2 bytes becomes 34 12.
void Put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// Writes the header fields as given, without checking that they agree, so that malformed files can
// be made. The two headers take 14 + 40 = 54 bytes whatever biSize says; a bfOffBits below 54 adds
// no filler and the pixels follow at 54.
std::vector<uint8_t> CraftBmp(const CraftedBmp& fields) {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(fields.magic[0]));
    out.push_back(static_cast<uint8_t>(fields.magic[1]));
    Put(out, 0, 4);
    Put(out, 0, 4);
    Put(out, fields.bfOffBits, 4);
    Put(out, fields.biSize, 4);
    Put(out, static_cast<uint32_t>(fields.biWidth), 4);
    // A negative height keeps its two's complement bits through the cast, so -2 is stored as FE FF
    // FF FF.
    Put(out, static_cast<uint32_t>(fields.biHeight), 4);
    Put(out, 1, 2);
    Put(out, fields.biBitCount, 2);
    Put(out, fields.biCompression, 4);
    for (int field = 0; field < 5; ++field) Put(out, 0, 4);
    // Bytes past the 40-byte header (a longer header, a colour table) are filled with 0xEE so
    // that reading pixels from the wrong place shows.
    while (out.size() < fields.bfOffBits) out.push_back(0xEE);
    std::vector<uint8_t> pixels = fields.pixels;
    if (fields.defaultPixels) {
        // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, and (15 +
        // 3) & ~3 gives 16. The 64-bit arithmetic also lets the lowest int32_t height be negated
        // below without overflow.
        const int64_t stride = ((int64_t{fields.biBitCount} * fields.biWidth) / 8 + 3) & ~int64_t{3};
        pixels.assign(static_cast<std::size_t>(stride * (fields.biHeight < 0 ? -int64_t{fields.biHeight} : fields.biHeight)), 0x7F);
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state too, so this one test covers both it and
    // the write.
    if (!file) {
        std::perror(path.c_str());
        std::abort();
    }
}

// A short last read sets the stream's fail bit but still counts its bytes, hence the test of
// gcount: 70000 bytes arrive as 65536 and then 4464. A file that cannot be opened gives an empty
// vector.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes;
    char buffer[1 << 16];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) bytes.insert(bytes.end(), buffer, buffer + file.gcount());
    return bytes;
}

// True for directories as well, which CorpusDir relies on.
bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/sdfgen-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy of the
    // pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = name.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload taking an error code is used so that a failed removal does not throw out of the
    // destructor.
    std::filesystem::remove_all(path_, ignored);
}

// Returns only if execv fails; on success the calling process is replaced. The program must be
// given as a path, since execv does not search PATH.
void ExecProgram(const std::string& program, const std::vector<std::string>& args) {
    // qemu-user hands an emulated execve to the host kernel, which cannot run the target's programs.
    std::vector<std::string> command;
#ifdef SDFGEN_EMULATOR
    command.push_back(SDFGEN_EMULATOR);
#endif
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once command is complete, because adding a string could move the
    // earlier ones.
    for (std::string& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // The child drops the original pipe ends after duplicating them; a write end left open
        // would keep the parent from seeing end of file.
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        ExecProgram(program, args);
        // Reached only when the program could not be started. _exit skips the exit handlers and
        // stdio buffers inherited from the parent, which would otherwise run or be flushed twice.
        _exit(127);
    }
    // The parent's own write ends must go before reading, or read would never return 0 and the
    // loop below would not end.
    close(out[1]);
    close(err[1]);
    RunResult result;
    // Both pipes are drained together, so that a child filling one never waits on the other.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&result.out, &result.err};
    int pending = 2;
    while (pending > 0) {
        // A poll interrupted by a signal is simply tried again.
        if (poll(fds, 2, -1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                // poll ignores negative descriptors, so the finished pipe drops out while the
                // other is still read.
                fds[i].fd = -1;
                --pending;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and is reported as -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

namespace {

void CheckSpng(int result) {
    if (result != 0) {
        std::fprintf(stderr, "libspng: %s\n", spng_strerror(result));
        std::abort();
    }
}

}  // namespace

// Encodes into memory in libspng's order: header first, then palette and transparency, then the
// pixels. The palette may hold at most 256 entries, the size of plte.entries.
std::vector<uint8_t> WritePng(const PngPicture& fields) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), &spng_ctx_free);
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = fields.width;
    ihdr.height = fields.height;
    ihdr.bit_depth = fields.depth;
    ihdr.color_type = fields.colourType;
    ihdr.interlace_method = fields.interlaced ? 1 : 0;
    CheckSpng(spng_set_ihdr(ctx.get(), &ihdr));
    if (!fields.palette.empty()) {
        spng_plte plte{};
        plte.n_entries = static_cast<uint32_t>(fields.palette.size());
        for (std::size_t i = 0; i < fields.palette.size(); ++i) plte.entries[i] = fields.palette[i];
        CheckSpng(spng_set_plte(ctx.get(), &plte));
    }
    if (fields.withTrns) {
        spng_trns trns = fields.trns;
        CheckSpng(spng_set_trns(ctx.get(), &trns));
    }
    std::vector<uint8_t> rows = fields.rows;
    // SPNG_FMT_PNG means the rows are already in the header's depth and colour type; finalizing
    // also writes the closing chunk.
    CheckSpng(spng_encode_image(ctx.get(), rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE));
    std::size_t length = 0;
    int error = 0;
    // The buffer passes to the caller and comes from malloc, so it is released with free, apart
    // from the context.
    std::unique_ptr<void, decltype(&std::free)> png(spng_get_png_buffer(ctx.get(), &length, &error), &std::free);
    const uint8_t* bytes = static_cast<const uint8_t*>(png.get());
    return std::vector<uint8_t>(bytes, bytes + length);
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts the data alone, while the checksum covers type and data, so start is taken
// after the length is written. The type must have at least four characters.
void PutPngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    PutBigEndian(png, static_cast<uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBigEndian(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// An empty string tells the caller that the corpus is not there.
std::string CorpusDir() {
    const std::string dir = SDFGEN_CORPUS_DIR;
    return FileExists(dir + "/bmpsuite") ? dir : std::string();
}
