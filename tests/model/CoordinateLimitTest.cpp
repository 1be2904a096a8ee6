// Coordinates beyond ±1e15 m: one finite coordinate of 1e39 m (from a file, an edit
// or a script) overflowed single precision and blanked the whole viewport. Every
// way into the model refuses such a point with one message and changes nothing.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SharedEdgeMesh.h"
#include "cgmath/CoordinateLimit.h"
#include "fixtures/ModelFixtures.h"
#include "model/Component.h"
#include "model/EdgeInsertion.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"

namespace {

using Point = cgmath::Point3<double>;
using Transform = cgmath::Affine3<double>;
using shared_mesh::CountOf;
using shared_mesh::Counts;
using shared_mesh::ValidationError;

// Two tables try the coordinate limit from both sides: edits inside an operation on a finished
// model, and builds whose refusal shows when Finish is called. Each case runs its own lambda on a
// fresh model, so no case sees what another did. ErrorOf reduces the differing result types to a
// message, empty on success, which lets accepted and refused edits share one comparison. The
// constant lies 1e9 m past the limit, far more than the 0.125 m between neighbouring doubles
// there, so rounding cannot pull it back.
constexpr double kJustBeyond = 1.000001e15;

// A result without a value gets its own overload, which is preferred over the template below when
// both fit. The error is read only on failure, since it does not exist on success.
std::string ErrorOf(const std::expected<void, model::ModelError>& result) {
    return result ? "" : result.error().message;
}
template <typename T>
std::string ErrorOf(const std::expected<T, model::ModelError>& result) {
    return result ? "" : result.error().message;
}

TEST(CoordinateLimit, EditsBeyondTheLimitAreRefusedAndChangeNothing) {
    // The wording is spelled out once here; the other checks compare against the constant and
    // would follow a changed text unnoticed.
    EXPECT_STREQ(cgmath::kCoordinateLimitMessage, "Coordinates must be within ±1e15 m");
    struct Case {
        const char* name;
        std::function<std::string(fixtures::GroupWithInstance&, model::ModelOperation&)> edit;
        // Empty means that the edit is expected to succeed.
        std::string message;
    };
    const std::string refused = cgmath::kCoordinateLimitMessage;
    const auto root = [](fixtures::GroupWithInstance& m) { return m.model.GetEntities(); };
    // The limit itself is allowed: 1e15 passes while 1.000001e15 is refused. That case uses a
    // negative coordinate, so the size is judged and not the sign.
    const std::vector<Case> cases = {
        {"an edge to 1e300 (the script's add_edges)",
         [&](auto& m, auto& op) { return ErrorOf(root(m).InsertEdge(op, {0, 0, 0}, {1e300, 0, 0}, {})); }, refused},
        {"an edge just beyond the limit",
         [&](auto& m, auto& op) { return ErrorOf(root(m).InsertEdge(op, {0, 0, 0}, {0, -kJustBeyond, 0}, {})); },
         refused},
        {"an edge to exactly the limit",
         [&](auto& m, auto& op) { return ErrorOf(root(m).InsertEdge(op, {0, 0, 0}, {0, 0, 1e15}, {})); }, ""},
        {"a guide beyond the limit",
         [&](auto& m, auto& op) { return ErrorOf(root(m).AddGuide(op, {2e15, 0, 0}, {1, 0, 0})); }, refused},
        {"moving the square's face beyond the limit",
         [&](auto& m, auto& op) {
             const std::vector<model::DrawingElement> face{m.part_face};
             return ErrorOf(m.part_definition.GetEntities().TransformEntities(op, face,
                                                                                Transform::Translation({1e16, 0, 0})));
         },
         refused},
        {"moving a group's placement beyond the limit",
         [&](auto& m, auto& op) {
             const std::vector<model::DrawingElement> group{m.group};
             return ErrorOf(root(m).TransformEntities(op, group, Transform::Translation({0, 0, 1e16})));
         },
         refused},
        {"placing an instance beyond the limit",
         [&](auto& m, auto& op) { return ErrorOf(m.instance.SetTransformation(op, Transform::Translation({0, 3e15, 0}))); },
         refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::GroupWithInstance m = fixtures::MakeGroupWithInstance();
        const Counts root_before = CountOf(m.model.GetEntities());
        const Counts part_before = CountOf(m.part_definition.GetEntities());
        const Transform placement = m.instance.GetTransformation();
        model::ModelOperation operation = m.model.BeginOperation("Edit").value();
        EXPECT_EQ(c.edit(m, operation), c.message);
        // The edge to exactly the limit does change the model, so the comparison with the earlier
        // state applies to refused edits alone.
        if (!c.message.empty()) {
            EXPECT_EQ(CountOf(m.model.GetEntities()), root_before);
            EXPECT_EQ(CountOf(m.part_definition.GetEntities()), part_before);
            EXPECT_EQ(m.instance.GetTransformation(), placement);
            EXPECT_TRUE(m.model.GetEntities().GetGuides().empty());
        }
        // Checked for accepted and refused edits alike, while the operation is still open.
        EXPECT_EQ(ValidationError(m.model), "");
    }
}

TEST(CoordinateLimit, ABuiltModelBeyondTheLimitIsRefused) {
    struct Case {
        const char* name;
        std::function<void(model::ModelBuilder&)> build;
    };
    // The builder calls themselves report nothing, so the lambdas just add the bad point and leave
    // the verdict to Finish. In the last case the definition is empty, so the placement alone
    // causes the refusal.
    const Case cases[] = {
        {"a vertex", [](model::ModelBuilder& b) { b.AddVertex(b.GetEntities(), {0, 0, -kJustBeyond}); }},
        {"a guide", [](model::ModelBuilder& b) { b.AddGuide(b.GetEntities(), {1e20, 0, 0}, {0, 0, 0}); }},
        {"a placement's origin",
         [](model::ModelBuilder& b) {
             b.AddComponentInstance(b.GetEntities(), "", b.AddComponentDefinition("D"),
                                    Transform::Translation({1e39, 0, 0}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::ModelBuilder builder;
        c.build(builder);
        const auto built = builder.Finish();
        ASSERT_FALSE(built.has_value());
        EXPECT_EQ(built.error().message, cgmath::kCoordinateLimitMessage);
    }
}

}  // namespace
