#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bmp_image.h"

// Reads a PNG of any colour type and bit depth from memory into a bottom-up image with 8-bit
// channels, colours composited over black; a PNG with alpha (an alpha channel or a tRNS chunk)
// becomes a 32-bit image keeping the alpha in each pixel's fourth byte, any other a 24-bit one.
// False, with the image unchanged, for a damaged PNG or one too large for the image type.
bool DecodePng(const uint8_t* data, std::size_t size, BmpImage& image);

// The image as an 8-bit greyscale PNG (the blue byte of each pixel), top row first; empty when
// the image has no pixels or the encoder fails.
std::vector<uint8_t> EncodeGreyPng(const BmpImage& image);

// Reads a PNG file with the rules of DecodePng.
bool LoadPng(const std::string& path, BmpImage& image);

// Writes the image as a greyscale PNG file, atomically; false if any part of the write failed.
bool SavePng(const std::string& path, const BmpImage& image);
