// Weak entity handles: soft generic queries, equality across model lifetime,
// conversions by stored kind and the fatal check of the typed accessors.
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "fixtures/ModelFixtures.h"
#include "model/Model.h"
#include "StateAccess.h"

namespace {

using model::DrawingElement;
using model::Entity;
using model::EntityId;
using model::EntityKind;

// One row pairs a way of making a handle with the five answers expected of it. In the table below
// `from_entity` and `has_bounds` agree with `valid` in each row, while `as_face` parts from it on
// the kind mismatch.
struct HandleCase {
    std::string name;
    // Makes the handle from a fresh unit square; may erase or drop the model.
    std::function<Entity(std::optional<fixtures::UnitSquare>&)> make;
    bool valid;
    // Not the opposite of `valid`: a default handle, an id without a slot and a handle whose model
    // is gone are neither valid nor deleted. Deleted is expected for an erased slot in a model
    // that is still alive.
    bool deleted;
    bool from_entity;
    bool as_face;
    bool has_bounds;
};

const HandleCase kHandleCases[] = {
    {"live face", [](auto& f) -> Entity { return f->face; }, true, false, true, true, true},
    {"default handle", [](auto&) { return Entity{}; }, false, false, false, false, false},
    {"invalid id",
     [](auto& f) { return Entity(f->model.GetState(), EntityId::Invalid(), EntityKind::Face); }, false, false, false,
     false, false},
    {"id beyond the table",
     [](auto& f) { return Entity(f->model.GetState(), EntityId{1000}, EntityKind::Face); }, false, false, false,
     false, false},
    {"erased face",
     [](auto& f) -> Entity {
         // The handle keeps its id through the erase and so names a slot that did exist, which
         // sets this row apart from id 1000.
         model_test::EraseSlot(f->model, f->face);
         return f->face;
     },
     false, true, false, false, false},
    {"model destroyed",
     [](auto& f) -> Entity {
         // Copied first, because `f->face` lives inside the optional and is gone after the reset.
         Entity face = f->face;
         f.reset();
         return face;
     },
     false, false, false, false, false},
    // The stored kind is trusted by the conversions: an edge claim on a face slot.
    {"kind mismatch",
     [](auto& f) { return Entity(f->model.GetState(), f->face.GetId(), EntityKind::Edge); }, true, false, true, false,
     true},
};

class EntityHandleTable : public testing::TestWithParam<HandleCase> {};

TEST_P(EntityHandleTable, GenericQueriesAnswerSoftly) {
    const HandleCase& c = GetParam();
    // Has to outlive the queries below: the handle does not keep the model alive, so dropping the
    // square early would turn the live rows into the "model destroyed" one.
    std::optional<fixtures::UnitSquare> square = fixtures::MakeUnitSquare();
    const Entity handle = c.make(square);

    EXPECT_EQ(handle.IsValid(), c.valid);
    EXPECT_EQ(handle.IsDeleted(), c.deleted);
    const std::optional<DrawingElement> element = DrawingElement::FromEntity(handle);
    EXPECT_EQ(element.has_value(), c.from_entity);
    if (element) {
        // In the mismatch row both sides are Edge although the slot holds a face, since the
        // claimed kind is carried over as it stands.
        EXPECT_EQ(element->GetKind(), handle.GetKind());
    }
    EXPECT_EQ(handle.AsFace().has_value(), c.as_face);
    // Built from the raw parts so that bounds can also be asked of handles that `FromEntity`
    // turned down; those must give an empty optional and not abort.
    const DrawingElement as_element(handle.GetModelState(), handle.GetId(), handle.GetKind());
    EXPECT_EQ(as_element.GetBounds().has_value(), c.has_bounds);
}

// GoogleTest accepts letters, digits and underscores in parameter names, so "live face" becomes
// "live_face". Spaces are all that is replaced: a row name with a hyphen would be rejected, and so
// would two equal names.
std::string CaseName(const testing::TestParamInfo<HandleCase>& param_info) {
    std::string name = param_info.param.name;
    for (char& ch : name) {
        if (ch == ' ') ch = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Handles, EntityHandleTable, testing::ValuesIn(kHandleCases), CaseName);

TEST(EntityHandle, EqualityComparesModelOwnershipAndIdButNotKind) {
    std::optional<fixtures::UnitSquare> square = fixtures::MakeUnitSquare();
    const fixtures::UnitSquare other = fixtures::MakeUnitSquare();
    const Entity face = square->face;
    const Entity same_as_edge(square->model.GetState(), face.GetId(), EntityKind::Edge);
    const Entity other_model_face = other.face;

    EXPECT_EQ(face, same_as_edge);
    EXPECT_NE(face, other_model_face);
    EXPECT_NE(face, Entity(square->model.GetState(), EntityId{0}, EntityKind::Face));

    square.reset();
    // The answers match those from before the reset, so equality cannot rest on the model still
    // being alive: two expired handles stay equal, and an expired one still differs from a live
    // one.
    EXPECT_EQ(face, same_as_edge);
    EXPECT_NE(face, other_model_face);
    EXPECT_EQ(Entity{}, Entity{});
}

TEST(EntityHandle, ConversionsFollowTheStoredKind) {
    const fixtures::GroupWithInstance nested = fixtures::MakeGroupWithInstance();
    const Entity group = nested.group;
    EXPECT_TRUE(group.AsGroup().has_value());
    EXPECT_FALSE(group.AsComponentInstance().has_value());
    EXPECT_TRUE(Entity(nested.instance).AsComponentInstance().has_value());
    EXPECT_TRUE(Entity(nested.part_definition).AsComponentDefinition().has_value());
    EXPECT_TRUE(Entity(nested.part_face).AsFace().has_value());
    EXPECT_FALSE(Entity(nested.part_face).AsEdge().has_value());
}

TEST(EntityHandle, DefinitionIsNeverHiddenAndContainersReportTheirFlag) {
    model::ModelBuilder builder;
    const model::ComponentDefinition definition = builder.AddComponentDefinition("D");
    const model::Group hidden =
        builder.AddGroup(builder.GetEntities(), "", definition, cgmath::Affine3<double>::Identity(), std::nullopt, true);
    const model::Model model = builder.Finish().value();
    EXPECT_FALSE(definition.IsHidden());
    EXPECT_TRUE(definition.IsVisible());
    EXPECT_TRUE(hidden.IsHidden());
    EXPECT_FALSE(hidden.IsVisible());
}

// The typed accessors treat a stale handle as a broken precondition: the
// process logs one critical line and aborts.
void ReadAreaWithStderrLog(const model::Face& face) {
    // Death tests match stderr, while spdlog logs to stdout by default. Registering "check" twice
    // in one process would throw; it works here because `EXPECT_DEATH` runs the call in a child
    // process.
    spdlog::set_default_logger(spdlog::stderr_color_mt("check"));
    face.GetArea(cgmath::Affine3<double>::Identity());
}

TEST(EntityHandleDeathTest, ReadingAnErasedFaceAbortsWithTheCheckLine) {
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    model_test::EraseSlot(square.model, square.face);
    // The pattern is a regular expression, hence the escaped brackets around the part that may
    // vary; the id is spliced in from the erased handle.
    const std::string expected = "CHECK FAILED: valid  \\[.*\\] entity " + std::to_string(square.face.GetId().value) +
                                 " does not resolve as its requested type";
    EXPECT_DEATH(ReadAreaWithStderrLog(square.face), expected);
}

TEST(EntityHandleDeathTest, TheInvalidIdPrintsAsAllBitsSet) {
    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    const model::Face invalid(square.model.GetState(), EntityId::Invalid());
    EXPECT_DEATH(ReadAreaWithStderrLog(invalid),
                 "CHECK FAILED: valid  \\[.*\\] entity 18446744073709551615 does not resolve as its requested type");
}

TEST(EntityHandleDeathTest, AKindMismatchIsFatalForTypedAccessors) {
    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    // The slot is live but holds a vertex. The typed handle is built without complaint and the
    // mismatch comes out on the first typed read, with the same message as for an erased slot.
    const model::Face not_a_face(square.model.GetState(), square.vertices[0].GetId());
    EXPECT_DEATH(ReadAreaWithStderrLog(not_a_face), "does not resolve as its requested type");
}

}  // namespace
