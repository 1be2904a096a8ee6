// Construction guides: guide points and lines added to a drawing context.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Canvas.h"
#include "model/ChangeFlags.h"
#include "model/Geometry.h"
#include "model/Model.h"

namespace {

using canvas::Canvas;
using canvas::Point;
using model::ModelError;

// Adds one guide per case on a fresh canvas. Values are compared exactly, so a direction such as
// (1,1,1) must come back with its length of about 1.73 and not scaled to 1. A zero direction is
// accepted and makes a point.
TEST(Guide, StoresPositionAndDirectionAsGiven) {
    struct Case {
        const char* name;
        Point direction;
        bool point;
    };
    const Case cases[] = {
        {"zero direction: a guide point", {0, 0, 0}, true},
        {"unnormalised direction", {1, 1, 1}, false},
        {"shortest direction, 1e-12", {1e-12, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        const auto guide = canvas.Root().AddGuide(canvas.Operation(), {1, 2, 3}, c.direction);
        ASSERT_TRUE(guide.has_value()) << guide.error().message;
        EXPECT_EQ(guide->GetKind(), model::EntityKind::Guide);
        EXPECT_EQ(guide->GetPosition(), (Point{1, 2, 3}));
        EXPECT_EQ(guide->GetDirection(), c.direction);
        EXPECT_EQ(guide->IsPoint(), c.point);
        // The new guide appears in the guide list but not among the context's elements, so code
        // that walks the elements will not meet it.
        EXPECT_EQ(canvas.Root().GetGuides(), std::vector<model::Guide>{*guide});
        EXPECT_TRUE(canvas.Root().GetElements().empty());
        EXPECT_EQ(canvas.ValidationError(), "");
        // Equality, not a bit test: adding a guide reports Geometry alone, without Placement or
        // Bounds.
        EXPECT_EQ(canvas.CommitRootFlags(), model::ChangeFlags::Geometry);
    }
}

TEST(Guide, RefusesBadInputWithCodeFour) {
    const ModelError invalid{4, "guide requires finite position and valid direction"};
    struct Case {
        const char* name;
        std::uint64_t context;
        Point position;
        Point direction;
    };
    // 5e-13 lies below the 1e-12 limit but is not zero, so it is neither a line nor a point.
    // Squaring 1e200 gives 1e400, beyond the range of a double, so the length check meets infinity
    // although the input is finite. Context 1 does not exist on a fresh canvas.
    const Case cases[] = {
        {"direction shorter than 1e-12", 0, {0, 0, 0}, {5e-13, 0, 0}},
        {"squared direction overflows", 0, {0, 0, 0}, {1e200, 0, 0}},
        {"non-finite position", 0, {0, std::numeric_limits<double>::infinity(), 0}, {1, 0, 0}},
        {"NaN direction", 0, {0, 0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0, 0}},
        {"invalid context", 1, {0, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        const model::Entities context(canvas.Model().GetState(), c.context);
        const auto guide = context.AddGuide(canvas.Operation(), c.position, c.direction);
        ASSERT_FALSE(guide.has_value());
        EXPECT_EQ(guide.error(), invalid);
        EXPECT_FALSE(canvas.Operation().HasChanges());
        EXPECT_TRUE(canvas.Root().GetGuides().empty());
    }

    Canvas canvas;
    // Committing closes the canvas's operation. The next call has good input and fails because of
    // the operation, with the same code 4 but another message.
    ASSERT_TRUE(canvas.Operation().Commit().has_value());
    const auto guide = canvas.Root().AddGuide(canvas.Operation(), {0, 0, 0}, {1, 0, 0});
    ASSERT_FALSE(guide.has_value());
    EXPECT_EQ(guide.error(), (ModelError{4, "guide creation requires the active operation for this model"}));
}

}  // namespace
