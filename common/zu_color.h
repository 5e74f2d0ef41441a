#pragma once

#include <gdk/gdk.h>

namespace zu {

// One 16-bit colour channel moved towards white (factor above 0) or black (below 0) by
// that fraction of the way; the factor must lie in [-1, 1].
guint16 to_light(guint16 value, double factor);
// The colour with red, green and blue moved by to_light; the pixel value is kept.
GdkColor to_light(const GdkColor& color, double factor);

}  // namespace zu
