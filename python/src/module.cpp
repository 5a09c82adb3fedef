// sdfgen._sdfgen: the library's fields, distances and files over NumPy arrays, the GIL released
// while the library works. The sdfgen package gives them their Python signatures.

#include <cstdint>
#include <string>
#include <utility>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "arrays.h"
#include "errors.h"
#include "files.h"
#include "sdfgen/distance_field.h"
#include "sdfgen/status.h"
#include "sdfgen/subpixel.h"

namespace py = pybind11;

namespace sdfgen_python {

namespace {

// What both kinds of call are given besides the arrays.
struct Request {
    // Must be above 0; SpreadOf checks it against the sizes at hand.
    float coefficient = 0.0f;
    // Decides which half of Source is filled and which library call reads it.
    bool subpixel = false;
    Reading reading;
    // 0 for all cores.
    unsigned threads = 0;
    sdfgen::SubpixelFit fit = sdfgen::SubpixelFit::kFull;
};

// The source of either mode, read from the array.
struct Source {
    // Only the member for the request's mode is filled. Its view may point into the `copy` beside
    // it, so a Source is passed by reference and must live until the library call returns.
    SourcePicture picture;
    SourceCoverage coverage;
    // The size of whichever view was filled, so that later checks need not ask for the mode.
    int32_t width = 0;
    int32_t height = 0;
};

// Comes first in both Field and Distances, since the spread and the size checks need the source's
// width and height.
void ReadSource(const py::array& image, const Request& request, Source& source) {
    if (request.subpixel) {
        ReadCoverage(image, request.reading, source.coverage);
        source.width = source.coverage.view.width, source.height = source.coverage.view.height;
    } else {
        ReadPicture(image, request.reading, source.picture);
        source.width = source.picture.view.width, source.height = source.picture.view.height;
    }
}

// The spread of the field of `width` × `height` (padding left out); ValueError where it gives no
// finite levels.
float SpreadOf(const Source& source, float coefficient, int32_t width, int32_t height) {
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
    if (!(coefficient > 0.0f)) RaiseValue("the coefficient must be a positive number");
    const float spread = sdfgen::ComputeSpread(source.width, source.height, coefficient, width, height);
    if (!sdfgen::SpreadGivesFiniteLevels(spread)) {
        RaiseValue("the coefficient is too small or too large to give finite levels");
    }
    return spread;
}

// Runs the library without the GIL. The views are plain pointers and sizes made by the caller
// beforehand, so nothing here touches a Python object; the lock is back by the time the status
// reaches Raise.
template <typename Sample>
sdfgen::Status MakeField(const Source& source, const Request& request, const sdfgen::BasicGreyView<Sample>& out,
                         const sdfgen::FieldOptions& options) {
    py::gil_scoped_release unlocked;
    if (request.subpixel) {
        return sdfgen::GenerateSubpixelField(source.coverage.view, request.coefficient, out, options);
    }
    return sdfgen::GenerateDistanceField(source.picture.view, request.coefficient, out, options);
}

// Checks run from the source outward: read it, test coefficient and cutoff, work out the padded
// size, then compare the destination with it. Nothing is written to `out` until all of them pass,
// so a ValueError from these checks leaves it as it was.
void Field(const py::array& image, py::array& out, const Request& request, int32_t width, int32_t height,
           float cutoff, const sdfgen::FieldOptions& layout) {
    Source source;
    ReadSource(image, request, source);
    // Called for its checks alone: the library takes the coefficient and computes the spread
    // itself. The size is the one without padding.
    SpreadOf(source, request.coefficient, width, height);
    if (!sdfgen::UsableCutoff(cutoff)) RaiseValue("the cutoff must lie strictly between 0 and 1");
    // LayoutOf gave only cells and padding; the rest is filled in here on a copy.
    sdfgen::FieldOptions options = layout;
    options.threads = request.threads;
    options.cutoff = cutoff;
    options.fit = request.fit;
    int32_t paddedWidth = 0, paddedHeight = 0;
    if (sdfgen::FieldSize(source.width, source.height, width, height, options, paddedWidth, paddedHeight) !=
        sdfgen::Status::kOk) {
        RaiseValue("no field of " + std::to_string(width) + " x " + std::to_string(height) + " pixels from a source of " +
                   std::to_string(source.width) + " x " + std::to_string(source.height) +
                   " in cells of " + std::to_string(options.cellWidth) + " x " + std::to_string(options.cellHeight) +
                   ": the cells must divide the source, the size divide into as many cells, each no larger than its"
                   " source cell");
    }
    // NumPy shapes put rows first: a padded field 128 wide and 64 high needs an array of shape
    // (64, 128).
    if (out.ndim() != 2 || out.shape(0) != paddedHeight || out.shape(1) != paddedWidth) {
        RaiseValue("the destination must be " + std::to_string(paddedHeight) + " x " + std::to_string(paddedWidth));
    }
    sdfgen::Status status;
    // The item size picks the depth of the field. DestinationOf runs as an argument, before
    // MakeField releases the GIL, and turns away items of neither 1 nor 2 bytes.
    if (out.itemsize() == 1) {
        status = MakeField(source, request, DestinationOf<uint8_t>(out), options);
    } else {
        status = MakeField(source, request, DestinationOf<uint16_t>(out), options);
    }
    Raise(status, "no field");
}

// Unlike Field, takes the output size from the destination itself, so there is no padding, cell
// layout or cutoff to agree on.
void Distances(const py::array& image, py::array& out, const Request& request) {
    Source source;
    ReadSource(image, request, source);
    const sdfgen::DistanceView view = DestinationOf<float>(out);
    if (view.width > source.width || view.height > source.height) RaiseValue("a destination larger than the source");
    // Used this time, not just checked: the distance functions take the spread itself, in source
    // pixels, and the sub-pixel one caps magnitudes at it.
    const float spread = SpreadOf(source, request.coefficient, view.width, view.height);
    sdfgen::Status status;
    {
        py::gil_scoped_release unlocked;
        status = request.subpixel
                     ? sdfgen::FindSubpixelDistances(source.coverage.view, spread, view, request.threads, request.fit)
                     : sdfgen::FindSignedDistances(source.picture.view, spread, view, request.threads);
    }
    Raise(status, "no distances");
}

// The options' cells and padding.
sdfgen::FieldOptions LayoutOf(int32_t padding, int32_t cellWidth, int32_t cellHeight) {
    // Threads, cutoff and fit keep their defaults; Field sets them, and the field_size binding
    // passes the options on without them.
    sdfgen::FieldOptions options;
    options.padding = padding;
    options.cellWidth = cellWidth;
    options.cellHeight = cellHeight;
    return options;
}

// Gathers the loose arguments of the bindings, without checking them; that is left to the
// functions that use each value.
Request RequestOf(float coefficient, bool subpixel, bool bgr, bool alpha, int threshold, unsigned threads, int fit) {
    Request request;
    request.coefficient = coefficient;
    request.subpixel = subpixel;
    request.reading.bgr = bgr;
    request.reading.alpha = alpha;
    request.reading.threshold = threshold;
    request.threads = threads;
    // Any int converts; in the sub-pixel mode the library answers a value outside the enumeration
    // with kInvalidArgument, which becomes a ValueError.
    request.fit = static_cast<sdfgen::SubpixelFit>(fit);
    return request;
}

}  // namespace

}  // namespace sdfgen_python

// The name given here must match the extension module's file name, or Python cannot import it.
// None of the bindings has default values, so callers pass every argument. The py::arg names
// attach by position and must stay in the order of the function's parameters.
PYBIND11_MODULE(_sdfgen, m) {
    using namespace sdfgen_python;
    m.doc() = "The sdfgen library over NumPy arrays; use the sdfgen package's functions.";
    // `out` is a new handle to the caller's array, not a copy of its data, so the field lands in
    // the caller's memory and nothing is returned.
    m.def(
        "field",
        [](const py::array& image, float coefficient, py::array out, int32_t width, int32_t height, bool subpixel,
           bool bgr, bool alpha, int threshold, float cutoff, int32_t padding, int32_t cellWidth, int32_t cellHeight,
           unsigned threads, int fit) {
            Field(image, out, RequestOf(coefficient, subpixel, bgr, alpha, threshold, threads, fit), width, height,
                  cutoff, LayoutOf(padding, cellWidth, cellHeight));
        },
        "Fills out, uint8 or uint16 of the padded size, with the field of image at width x height.", py::arg("image"),
        py::arg("coefficient"), py::arg("out"), py::arg("width"), py::arg("height"), py::arg("subpixel"),
        py::arg("bgr"), py::arg("alpha"), py::arg("threshold"), py::arg("cutoff"), py::arg("padding"),
        py::arg("cell_width"), py::arg("cell_height"), py::arg("threads"), py::arg("fit"));
    m.def(
        "distances",
        [](const py::array& image, float coefficient, py::array out, bool subpixel, bool bgr, bool alpha,
           int threshold, unsigned threads, int fit) {
            Distances(image, out, RequestOf(coefficient, subpixel, bgr, alpha, threshold, threads, fit));
        },
        "Fills out, float32, with the signed distances in source pixels.", py::arg("image"), py::arg("coefficient"),
        py::arg("out"), py::arg("subpixel"), py::arg("bgr"), py::arg("alpha"), py::arg("threshold"),
        py::arg("threads"), py::arg("fit"));
    // Lets a caller learn the size to allocate before calling field. It answers width first, the
    // reverse of the shape a NumPy destination needs.
    m.def(
        "field_size",
        [](int32_t sourceWidth, int32_t sourceHeight, int32_t width, int32_t height, int32_t padding, int32_t cellWidth,
           int32_t cellHeight) -> py::object {
            const sdfgen::FieldOptions options = LayoutOf(padding, cellWidth, cellHeight);
            int32_t w = 0, h = 0;
            if (sdfgen::FieldSize(sourceWidth, sourceHeight, width, height, options, w, h) != sdfgen::Status::kOk) {
                // Refused sizes are an answer here, not an exception; field raises ValueError for
                // them.
                return py::none();
            }
            return py::make_tuple(w, h);
        },
        "(width, height) of the padded field, or None where the library refuses the sizes.", py::arg("source_width"),
        py::arg("source_height"), py::arg("width"), py::arg("height"), py::arg("padding"), py::arg("cell_width"),
        py::arg("cell_height"));
    m.def("load", &Load, "The picture of a PNG or BMP file, rows x columns x 3 or 4 (RGB or RGBA) uint8.",
          py::arg("path"));
    m.def("load_coverage", &LoadCoverage, "The coverage of a PNG or BMP file, float32.", py::arg("path"),
          py::arg("alpha"));
    // The threads argument goes to the encoder; the type of the array and the name's ending decide
    // what can be written.
    m.def("save", &Save, "Saves a uint8 or uint16 field, atomically.", py::arg("path"), py::arg("field"),
          py::arg("threads"));
}
