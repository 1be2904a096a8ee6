/*
 * Tells clicks from drags; travel equal to the limit still clicks.
 */
#include "tools/PointerGesture.h"

namespace tools {

bool IsClick(cgmath::Point2<float> press, cgmath::Point2<float> release) {
    return Length(release - press) <= kClickDistance;
}

}  // namespace tools
