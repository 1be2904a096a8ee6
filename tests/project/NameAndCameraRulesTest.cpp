// The UTF-8 rule for stored names and the camera rule shared by the encoder
// and the decoder.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "drawing/Camera.h"
#include "project/ProjectValidation.h"

namespace {

TEST(ProjectNames, WellFormedUtf8) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"empty", "", true},
        {"ASCII with a zero byte", std::string("a\0b", 3), true},
        {"two-byte e acute", "caf\xC3\xA9", true},
        {"euro sign", "\xE2\x82\xAC", true},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
        {"overlong NUL C0 80", "\xC0\x80", false},
        {"overlong three-byte E0 80 80", "\xE0\x80\x80", false},
        {"overlong four-byte F0 8F BF BF", "\xF0\x8F\xBF\xBF", false},
        {"surrogate ED A0 80", "\xED\xA0\x80", false},
        {"last surrogate ED BF BF", "\xED\xBF\xBF", false},
        {"above U+10FFFF: F4 90 80 80", "\xF4\x90\x80\x80", false},
        {"lead F5", "\xF5\x80\x80\x80", false},
        {"cut off E2 82", "\xE2\x82", false},
        {"cut off at the end of a longer name", "ok\xF0\x9F\x98", false},
        {"bare continuation 80", "\x80", false},
        {"lead followed by ASCII", "\xC3" "a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(project::IsWellFormedUtf8(c.bytes), c.valid);
    }
}

TEST(ProjectCamera, Validity) {
    using P = cgmath::Point3<double>;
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
        EXPECT_EQ(project::IsValidProjectCamera(c.camera), c.valid);
    }
}

}  // namespace
