#pragma once

// Picture files through the library's codecs and its atomic save.

#include <string>

#include <pybind11/numpy.h>

namespace sdfgen_python {

// The picture of a PNG or BMP file as an array of rows × columns × 3 (red, green, blue) or 4
// (and alpha) bytes, colours composited over black where the file has alpha.
pybind11::array Load(const std::string& path);

// The coverage of a PNG (at its own depth) or BMP file as float32 rows × columns.
pybind11::array LoadCoverage(const std::string& path, bool alpha);

// Saves a 2-D uint8 field as a PNG or BMP by the name, a uint16 field as a 16-bit PNG.
void Save(const std::string& path, const pybind11::array& field, unsigned threads);

}  // namespace sdfgen_python
