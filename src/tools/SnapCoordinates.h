// Removes floating-point noise from points that tools compute: a coordinate
// within 1e-12 of a whole number of nanometres (a multiple of 1e-9 metres)
// becomes exactly that multiple; every other coordinate, NaN and infinities
// included, is returned bit for bit.
#pragma once

#include "cgmath/Point.h"

namespace tools {

cgmath::Point3<double> SnapCoordinates(const cgmath::Point3<double>& point);

}  // namespace tools
