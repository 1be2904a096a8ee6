// The camera rule shared by the encoder and the decoder.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "drawing/Camera.h"
#include "project/ProjectValidation.h"

namespace {

// Each refused case alters one part of a camera that passes. The field of view must lie strictly
// between 0 and 180: both ends are refused and 179.9 passes.
TEST(ProjectCamera, Validity) {
    using P = cgmath::Point3<double>;
    // The view runs along (0, 10, 0). An up vector of (0, 3, 0) or (0, -1, 0) lies on that same
    // line, so it cannot tell which way the picture is turned.
    const P eye{0, -10, 0}, target{0, 0, 0}, up{0, 0, 1};
    struct Case {
        const char* name;
        drawing::Camera camera;
        bool valid;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {"looking along +Y, up +Z", {eye, target, up, true, 45}, true},
        {"orthographic", {eye, target, up, false, 45}, true},
        {"eye equal to target", {target, target, up, true, 45}, false},
        {"zero up", {eye, target, {0, 0, 0}, true, 45}, false},
        {"up parallel to the view", {eye, target, {0, 3, 0}, true, 45}, false},
        {"up against the view", {eye, target, {0, -1, 0}, true, 45}, false},
        {"non-finite eye", {{inf, 0, 0}, target, up, true, 45}, false},
        {"field of view 0", {eye, target, up, true, 0}, false},
        {"field of view 180", {eye, target, up, true, 180}, false},
        {"field of view 179.9", {eye, target, up, true, 179.9}, true},
        {"field of view NaN", {eye, target, up, true, std::numeric_limits<double>::quiet_NaN()}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name in the trace identifies the failing case, as the result itself is only true or
        // false.
        EXPECT_EQ(project::IsValidProjectCamera(c.camera), c.valid);
    }
}

}  // namespace
