#pragma once

// The whole public API of the sdfgen library.

#include "sdfgen/binarize.h"
#include "sdfgen/bmp_distance_field.h"
#include "sdfgen/bmp_image.h"
#include "sdfgen/coverage.h"
#include "sdfgen/decode_options.h"
#include "sdfgen/distance_field.h"
#include "sdfgen/image.h"
#include "sdfgen/image_file.h"
#include "sdfgen/pixel_buffer.h"
#include "sdfgen/png_file.h"
#include "sdfgen/samples.h"
#include "sdfgen/status.h"
#include "sdfgen/subpixel.h"
