#pragma once

// The checks every transform makes of its arguments before it reads or writes a pixel.

#include "sdfgen/image.h"

namespace sdfgen {

// kOk when the source can be read, the destination written, and the destination is no larger than
// the source in either direction; else kInvalidArgument.
template <typename Source, typename Sample>
Status CheckFieldRequest(const Source& source, const BasicGreyView<Sample>& destination) {
    if (CheckView(source) != Status::kOk || CheckView(destination) != Status::kOk) return Status::kInvalidArgument;
    return destination.width <= source.width && destination.height <= source.height ? Status::kOk
                                                                                     : Status::kInvalidArgument;
}

}  // namespace sdfgen
