#pragma once

// NumPy arrays as the library's views: read in place where the library can read them, else
// through the library's own conversions.

#include <pybind11/numpy.h>

#include "sdfgen/coverage.h"
#include "sdfgen/image.h"
#include "sdfgen/samples.h"

namespace sdfgen_python {

// How a source array is read.
struct Reading {
    bool bgr = false;       // 3 or 4 channels in blue, green, red order
    bool alpha = false;     // coverage or threshold from alpha rather than luma
    int threshold = -1;     // 0 ... 255: binarize first (the default mode); -1: as it is
};

// The picture the default mode reads from a 2-D or 3-D array of uint8 or uint16, and what holds
// its pixels when they are not the array's own.
struct SourcePicture {
    sdfgen::Picture copy;
    sdfgen::PictureView view;
};

// The coverage the sub-pixel mode reads, from uint8, uint16 or float32 arrays: 8-bit alpha and
// grey read in place as levels, other 8-bit samples copied as levels where they are ones.
struct SourceCoverage {
    sdfgen::CompactCoverage copy;
    sdfgen::CoverageView view;
};

// The samples of a uint8 or uint16 array, 2-D or 3-D of 1 to 4 channels, pixels packed; ValueError
// for anything else.
sdfgen::SampleView SamplesOf(const pybind11::array& image, bool bgr);

// The array as the default mode's source; the caller holds the GIL, and the result refers to the
// array's memory.
void ReadPicture(const pybind11::array& image, const Reading& reading, SourcePicture& out);

// The array as the sub-pixel mode's coverage, with the same rules.
void ReadCoverage(const pybind11::array& image, const Reading& reading, SourceCoverage& out);

// A writable view of a 2-D array of Sample with packed rows; ValueError for anything else.
template <typename Sample>
sdfgen::BasicGreyView<Sample> DestinationOf(pybind11::array& out);

}  // namespace sdfgen_python
