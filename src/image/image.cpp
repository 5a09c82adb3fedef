#include "sdfgen/image.h"

namespace sdfgen {

Picture::Picture(int32_t width, int32_t height, int32_t bytesPerPixel)
    : width_(width > 0 && height > 0 ? width : 0),
      height_(width > 0 && height > 0 ? height : 0),
      bytesPerPixel_(bytesPerPixel),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) *
                  static_cast<std::size_t>(bytesPerPixel) +
              kRowSlack) {}

}  // namespace sdfgen
