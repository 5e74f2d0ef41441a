/*
 * Lightens or darkens GDK colours by moving each 16-bit channel a given fraction of its distance
 * to 65535 or to 0: 1000 at 0.5 becomes 33267.
 */
#include "common/zu_color.h"

#include <cassert>

namespace zu {

guint16 to_light(guint16 value, double factor) {
  assert(factor <= 1);
  assert(factor >= -1);
  double const room = factor > 0 ? 65535.0 - value : double(value);
  return guint16(value + room * factor);
}

GdkColor to_light(const GdkColor& color, double factor) {
  GdkColor result = color;
  result.red = to_light(color.red, factor);
  result.green = to_light(color.green, factor);
  result.blue = to_light(color.blue, factor);
  return result;
}

}  // namespace zu
