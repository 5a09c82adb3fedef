/*
 * Turns NumPy arrays into the views the library reads and writes, copying only where the array's
 * own bytes cannot serve. Integer sources pass through SamplesOf, which checks type, shape and
 * strides; ReadPicture and ReadCoverage then either point `view` at the array or fill `copy` and
 * point `view` there. The array and the struct holding `copy` must therefore both outlive any use
 * of the view. The GIL is released only around the library's conversions, which touch no Python
 * object.
 */
#include "arrays.h"

#include <cstdint>
#include <string>

#include "errors.h"
#include "sdfgen/binarize.h"

namespace py = pybind11;

namespace sdfgen_python {

namespace {

// Refuses empty sides and those the cast would wrap: 3,000,000,000 would become -1,294,967,296.
int32_t Side(py::ssize_t n) {
    if (n <= 0 || n > INT32_MAX) RaiseValue("an array side of " + std::to_string(n) + " pixels");
    return static_cast<int32_t>(n);
}

// Kind 'u' keeps out bool and signed integers, whose items can have the same size.
bool IsUnsigned(const py::array& a, py::ssize_t bytes) { return a.dtype().kind() == 'u' && a.itemsize() == bytes; }

}  // namespace

sdfgen::SampleView SamplesOf(const py::array& image, bool bgr) {
    if (!IsUnsigned(image, 1) && !IsUnsigned(image, 2)) RaiseValue("a picture array of uint8 or uint16 expected");
    if (image.ndim() != 2 && image.ndim() != 3) RaiseValue("a picture array of 2 or 3 dimensions expected");
    sdfgen::SampleView view;
    view.top = image.data();
    view.height = Side(image.shape(0));
    view.width = Side(image.shape(1));
    view.channels = image.ndim() == 3 ? static_cast<int32_t>(image.shape(2)) : 1;
    view.bits = static_cast<int32_t>(image.itemsize() * 8);
    view.bgr = bgr;
    view.stride = image.strides(0);
    const py::ssize_t item = image.itemsize();
    // A 480 x 640 x 3 uint8 array has strides 1920, 3 and 1 and passes; taking every second column
    // makes the middle one 6 and fails. The distance between rows is left free here, since
    // `stride` carries it.
    const bool packed = image.strides(1) == item * view.channels && (image.ndim() == 2 || image.strides(2) == item);
    if (view.channels < 1 || view.channels > 4) RaiseValue("a picture of 1 to 4 channels expected");
    if (!packed) RaiseValue("the pixels of a row must lie side by side");
    if (sdfgen::CheckView(view) != sdfgen::Status::kOk) RaiseValue("an array the library cannot read");
    return view;
}

void ReadPicture(const py::array& image, const Reading& reading, SourcePicture& out) {
    const sdfgen::SampleView samples = SamplesOf(image, reading.bgr);
    const bool alpha = samples.channels % 2 == 0;
    // One channel is the only thing to threshold, whichever is asked for.
    const bool byAlpha = reading.alpha && samples.channels > 1;
    // Three channels have no alpha to threshold. A single channel never gets here with `byAlpha`
    // set and is thresholded by luminance instead.
    if (reading.threshold >= 0 && byAlpha && !alpha) Raise(sdfgen::Status::kNoAlpha, "threshold of alpha");
    if (samples.bits == 8 && !alpha && reading.threshold < 0) {
        // Grey and colour bytes are read where they are.
        const auto layout = samples.channels == 1 ? sdfgen::PixelLayout::kGrey
                            : reading.bgr        ? sdfgen::PixelLayout::kBgr
                                                 : sdfgen::PixelLayout::kRgb;
        Raise(sdfgen::MakePictureView(samples.top, samples.width, samples.height, layout, samples.stride, out.view),
              "the picture");
        return;
    }
    // What is left has alpha to composite, 16 bits to reduce or a threshold to apply, and each of
    // these needs pixels of its own rather than the caller's.
    sdfgen::Status status;
    {
        py::gil_scoped_release unlocked;
        status = sdfgen::PictureOf(samples, out.copy);
        if (status == sdfgen::Status::kOk && reading.threshold >= 0) {
            if (byAlpha) {
                sdfgen::BinarizeByAlpha(out.copy, reading.threshold);
            } else {
                sdfgen::BinarizeByLuminance(out.copy, reading.threshold);
            }
        }
    }
    // Outside the unlocked block, because raising builds a Python exception; the view is taken
    // only after the copy is known to be filled.
    Raise(status, "the picture");
    out.view = out.copy.View();
}

void ReadCoverage(const py::array& image, const Reading& reading, SourceCoverage& out) {
    if (reading.threshold >= 0) RaiseValue("threshold binarizes for mode='exact'; the sub-pixel mode reads levels as they are");
    if (image.dtype().kind() == 'f') {
        if (image.itemsize() != 4 || image.ndim() != 2) RaiseValue("float coverage as a 2-D array of float32 expected");
        const py::ssize_t item = image.itemsize();
        // The view counts its stride in floats, not bytes, so rows 400 bytes apart become a stride
        // of 100. A vertically flipped array has a negative stride and is refused, while flipped
        // integer samples can still be converted below.
        if (image.strides(1) != item || image.strides(0) <= 0 || image.strides(0) % item != 0) {
            RaiseValue("float coverage with rows top-down and values side by side expected");
        }
        out.view = {static_cast<const float*>(image.data()), Side(image.shape(1)), Side(image.shape(0)),
                    image.strides(0) / item};
        Raise(sdfgen::CheckView(out.view), "the coverage");
        return;
    }
    const sdfgen::SampleView samples = SamplesOf(image, reading.bgr);
    const auto source = reading.alpha && samples.channels > 1 ? sdfgen::CoverageSource::kAlpha : sdfgen::CoverageSource::kLuma;
    // 8-bit alpha or single-channel grey stored top-down ends here, read straight from the array.
    // Other samples, such as 16-bit ones or the luma of colours, go on to be converted into
    // `copy`.
    if (sdfgen::LevelViewOf(samples, source, out.view)) return;
    sdfgen::Status status;
    {
        py::gil_scoped_release unlocked;
        status = sdfgen::CoverageOf(samples, source, out.copy);
    }
    Raise(status, "the coverage");
    out.view = sdfgen::ViewOf(out.copy);
}

template <typename Sample>
sdfgen::BasicGreyView<Sample> DestinationOf(py::array& out) {
    const py::ssize_t item = sizeof(Sample);
    if (out.ndim() != 2 || out.itemsize() != item || !out.writeable()) RaiseValue("a writable 2-D destination expected");
    if (out.strides(1) != item || out.strides(0) % item != 0) RaiseValue("destination rows must be packed");
    sdfgen::BasicGreyView<Sample> view{static_cast<Sample*>(out.mutable_data()), Side(out.shape(1)), Side(out.shape(0)),
                                       out.strides(0) / item};
    if (sdfgen::CheckView(view) != sdfgen::Status::kOk) RaiseValue("a destination whose rows overlap");
    return view;
}

// The template's body is visible only here, so each sample type used by another source file needs
// its own line; without it the program fails to link.
template sdfgen::GreyView DestinationOf<uint8_t>(py::array&);
template sdfgen::GreyView16 DestinationOf<uint16_t>(py::array&);
template sdfgen::DistanceView DestinationOf<float>(py::array&);

}  // namespace sdfgen_python
