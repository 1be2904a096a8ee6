// A ray through a pixel of the view, in world coordinates: where picking and
// inference look along.
#pragma once

#include "cgmath/Point.h"

namespace viewport {

struct PickRay {
    cgmath::Point3<double> origin;
    cgmath::Point3<double> direction;  // unit length
    bool flag = false;                 // false in every ray the view makes
};

}  // namespace viewport
