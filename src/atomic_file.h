#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One run of bytes to write.
struct ByteSpan {
    const uint8_t* data;
    std::size_t size;
};

// Writes the spans, in order, to a temporary file beside `path` and renames it over `path` once
// every byte is written and the file closed; on any failure removes the temporary file, leaves
// `path` as it was and returns false.
bool WriteFileAtomically(const std::string& path, std::initializer_list<ByteSpan> spans);
