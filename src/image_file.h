#pragma once

#include <string>

#include "bmp_image.h"

// True when the path names a PNG file: its name ends in ".png", in any case.
bool IsPngPath(const std::string& path);

// Loads a PNG or BMP source, chosen by the name.
bool LoadImageFile(const std::string& path, BmpImage& image);

// Saves a PNG or BMP destination, chosen by the name; false if the write failed.
bool SaveImageFile(const std::string& path, BmpImage& image);
