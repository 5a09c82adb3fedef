/*
 * Moves pictures, coverage and fields between files and NumPy arrays. Loading decodes into a
 * library image first, then copies it into a new array; saving copies the array into a packed grey
 * image, then encodes that. The GIL is given up for file work and held wherever arrays are
 * created, checked or exceptions raised.
 */
#include "files.h"

#include <cstring>

#include "errors.h"
#include "sdfgen/coverage.h"
#include "sdfgen/image_file.h"

namespace py = pybind11;

namespace sdfgen_python {

namespace {

// A packed copy of the array's rows in a grey image, the form the encoders take.
template <typename Sample>
void CopyRows(const py::array& field, sdfgen::BasicGreyImage<Sample>& image) {
    // Indexing through the array's strides lets slices and transposed arrays be saved too. There
    // is no bounds check, and the array must have two dimensions, which Save has checked.
    const auto rows = field.unchecked<Sample, 2>();
    image = sdfgen::BasicGreyImage<Sample>(static_cast<int32_t>(field.shape(1)), static_cast<int32_t>(field.shape(0)));
    for (py::ssize_t y = 0; y < field.shape(0); ++y) {
        Sample* out = image.Row(static_cast<int32_t>(y));
        for (py::ssize_t x = 0; x < field.shape(1); ++x) out[x] = rows(y, x);
    }
}

}  // namespace

py::array Load(const std::string& path) {
    sdfgen::Picture picture;
    sdfgen::Status status;
    {
        py::gil_scoped_release unlocked;
        status = sdfgen::LoadImageFile(path, picture);
    }
    Raise(status, "cannot load", path);
    const py::ssize_t bytes = picture.BytesPerPixel();
    py::array_t<uint8_t> out({py::ssize_t{picture.Height()}, py::ssize_t{picture.Width()}, bytes});
    // Fetched while the GIL is held, so that the loop below works on plain memory only.
    uint8_t* target = out.mutable_data();
    {
        py::gil_scoped_release unlocked;
        for (int32_t y = 0; y < picture.Height(); ++y) {
            const uint8_t* p = picture.Row(y);
            // The new array is packed, so `target` simply runs on, while `p` starts afresh from
            // Row for each row. The picture stores blue first and the array red first, hence the
            // swap of bytes 0 and 2.
            for (int32_t x = 0; x < picture.Width(); ++x, p += bytes, target += bytes) {
                target[0] = p[2];
                target[1] = p[1];
                target[2] = p[0];
                if (bytes == 4) target[3] = p[3];
            }
        }
    }
    return std::move(out);
}

py::array LoadCoverage(const std::string& path, bool alpha) {
    sdfgen::CoverageImage coverage;
    sdfgen::Status status;
    {
        py::gil_scoped_release unlocked;
        status = sdfgen::LoadCoverageFile(path, alpha ? sdfgen::CoverageSource::kAlpha : sdfgen::CoverageSource::kLuma,
                                          coverage);
    }
    Raise(status, "cannot load", path);
    py::array_t<float> out({py::ssize_t{coverage.Height()}, py::ssize_t{coverage.Width()}});
    // One block copy, which relies on the samples lying row after row with no gap, as they do in
    // the new array.
    std::memcpy(out.mutable_data(), coverage.Samples().data(), coverage.Samples().size() * sizeof(float));
    return std::move(out);
}

void Save(const std::string& path, const py::array& field, unsigned threads) {
    if (field.ndim() != 2 || field.dtype().kind() != 'u' || (field.itemsize() != 1 && field.itemsize() != 2)) {
        RaiseValue("a field to save is a 2-D array of uint8 or uint16");
    }
    // Checked before CopyRows narrows both sides to 32 bits.
    if (field.shape(0) <= 0 || field.shape(1) <= 0 || field.shape(0) > INT32_MAX || field.shape(1) > INT32_MAX) {
        RaiseValue("a field to save has at least one pixel and 32-bit sides");
    }
    sdfgen::Status status;
    if (field.itemsize() == 1) {
        sdfgen::GreyImage image;
        CopyRows(field, image);
        // The array is no longer needed once copied, so other Python threads may run, and even
        // change it, during the save. The lock is taken back at the end of the branch, before
        // Raise.
        py::gil_scoped_release unlocked;
        status = sdfgen::SaveImageFile(path, image, threads);
    } else {
        // Tested before the copy, so a wrong name costs nothing.
        if (sdfgen::FileFormatOf(path) != sdfgen::FileFormat::kPng) RaiseValue("a 16-bit field is saved as PNG only (.png)");
        sdfgen::GreyImage16 image;
        CopyRows(field, image);
        py::gil_scoped_release unlocked;
        status = sdfgen::SaveImageFile(path, image, threads);
    }
    Raise(status, "cannot save", path);
}

}  // namespace sdfgen_python
