// Changing a material's colour: the refusals, the unchanged colour, and the
// contexts that record the change (the root always, every context showing the
// material as appearance).
#include <expected>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "ChangeRecords.h"
#include "Refusals.h"
#include "SharedEdgeMesh.h"
#include "StateAccess.h"
#include "fixtures/ModelFixtures.h"
#include "model/ChangeFlags.h"
#include "model/Model.h"

namespace {

using change_records::CommitFlags;
using change_records::ContextFlags;
using model::ChangeFlags;
using model::Color;
using model::ModelError;
using shared_mesh::CountOf;
using shared_mesh::Counts;
using shared_mesh::ValidationError;

// This is the starting colour of "Shade". The tests compare against it after refusals and after an
// undo, and setting it again is the case that must record no change.
constexpr Color kGrey{0.5F, 0.5F, 0.5F, 1};

// Root: one edge painted "Ink", a group of an empty definition painted "Ink",
// and an instance of "Part" (context 2), whose square face's front is "Shade".
// "Unused" paints nothing.
struct Scene {
    model::Model model;
    model::Material shade;
    model::Material ink;
    model::Material unused;
    model::ComponentDefinition part;
    model::Face part_face;
};

Scene MakeScene() {
    model::ModelBuilder builder;
    const model::Material shade = builder.AddMaterial("Shade", kGrey);
    const model::Material ink = builder.AddMaterial("Ink", {0, 0, 0, 1});
    const model::Material unused = builder.AddMaterial("Unused", {0, 1, 0, 1});
    const model::Entities root = builder.GetEntities();
    const model::Vertex a = builder.AddVertex(root, {0, 0, 0});
    const model::Vertex b = builder.AddVertex(root, {1, 0, 0});
    builder.AddEdge(root, a, b, ink);
    // The order of the two definitions matters: the root is context 0, this definition becomes
    // context 1 and "Part" becomes context 2, the number that the expected change flags name.
    const model::ComponentDefinition empty = builder.AddComponentDefinition("Group#1");
    builder.AddGroup(root, "", empty, cgmath::Affine3<double>::Identity(), ink);
    const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
    const model::Face face =
        fixtures::AddPolygonFace(builder, part.GetEntities(), {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, shade)
            .face;
    builder.AddComponentInstance(root, "", part, cgmath::Affine3<double>::Translation({3, 0, 0}));
    auto model = builder.Finish();
    EXPECT_TRUE(model.has_value());
    return Scene{std::move(*model), shade, ink, unused, part, face};
}

// value() throws when the operation is refused, so a test stops here instead of going on without
// one. The model is taken by value, and the operation begun on that copy acts on the state the
// scene's own handle sees.
model::ModelOperation Begin(model::Model model) { return model.BeginOperation("Edit material color").value(); }

// A colour change must leave the geometry alone. The root still has its two vertices and one edge,
// and "Part" the four corners, four sides and one face of its square.
void ExpectSceneIntact(const Scene& scene) {
    EXPECT_EQ(CountOf(scene.model.GetEntities()), (Counts{2, 1, 0, 0}));
    EXPECT_EQ(CountOf(scene.part.GetEntities()), (Counts{4, 4, 1, 1}));
    EXPECT_EQ(ValidationError(scene.model), "");
}

TEST(MaterialSetColor, RefusalsLeaveTheColour) {
    Scene scene = MakeScene();
    model::ModelOperation stale = Begin(scene.model);
    // The commit ends this operation before its handle is used, so the first case passes a handle
    // that belongs to the right model but is no longer open.
    ASSERT_TRUE(stale.Commit().has_value());
    model::ModelOperation operation = Begin(scene.model);
    const fixtures::UnitSquare other = fixtures::MakeUnitSquare();
    model::ModelOperation foreign = Begin(other.model);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The handle names a live slot of the right model, but the slot holds a face. The refusal
    // therefore has to come from checking the kind of entity, not just that the id exists.
    const model::Material on_face(scene.model.GetState(), scene.part_face.GetId());

    // Each case breaks one thing only. 1.0000001F rounds to 1 + 2^-23, the next float above one,
    // so even the smallest excess is refused. NaN is neither below zero nor above one, so a plain
    // range comparison would miss it.
    const refusals::Refusal cases[] = {
        {"a committed operation", [&] { return scene.shade.SetColor(stale, {1, 0, 0, 1}); },
         ModelError{4, "invalid material operation"}},
        {"another model's operation", [&] { return scene.shade.SetColor(foreign, {1, 0, 0, 1}); },
         ModelError{4, "invalid material operation"}},
        {"a face's slot", [&] { return on_face.SetColor(operation, {1, 0, 0, 1}); }, ModelError{0, "invalid material"}},
        {"red just above one", [&] { return scene.shade.SetColor(operation, {1.0000001F, 0, 0, 1}); },
         ModelError{4, "material color must be finite and normalized"}},
        {"negative blue", [&] { return scene.shade.SetColor(operation, {0, 0, -0.5F, 1}); },
         ModelError{4, "material color must be finite and normalized"}},
        {"NaN green", [&] { return scene.shade.SetColor(operation, {0, nan, 0, 1}); },
         ModelError{4, "material color must be finite and normalized"}},
        {"infinite alpha", [&] { return scene.shade.SetColor(operation, {0, 0, 0, inf}); },
         ModelError{4, "material color must be finite and normalized"}},
    };
    refusals::ExpectRefusals(cases, operation);
    EXPECT_EQ(scene.shade.GetColor(), kGrey);
    ExpectSceneIntact(scene);
}

TEST(MaterialSetColor, AnErasedMaterialIsRefused) {
    Scene scene = MakeScene();
    // "Unused" paints nothing, so erasing its slot leaves no reference behind it and the scene can
    // still be validated at the end.
    model_test::EraseSlot(scene.model, scene.unused);
    model::ModelOperation operation = Begin(scene.model);
    EXPECT_EQ(scene.unused.SetColor(operation, {1, 0, 0, 1}).error(), (ModelError{0, "invalid material"}));
    EXPECT_FALSE(operation.HasChanges());
    ExpectSceneIntact(scene);
}

TEST(MaterialSetColor, RecordsOnTheRootAndWhereTheMaterialShows) {
    struct Case {
        const char* label;
        // The material is picked by a function because every case builds its own scene, and a
        // handle from one scene does not belong to the next.
        std::function<model::Material(const Scene&)> material;
        Color color;
        ContextFlags flags;
    };
    // "Shade" marks context 2 for appearance but not the root, although the root holds an instance
    // of "Part". "Ink" shows twice in the root, and its flags merge into one entry. -0.0F is not
    // less than zero, so it passes the range check that -0.5F fails.
    const Case cases[] = {
        {"the current colour", [](const Scene& s) { return s.shade; }, kGrey, {}},
        {"a face inside a definition only", [](const Scene& s) { return s.shade; }, Color{1, 0, 0, 1},
         {{0, ChangeFlags::Properties}, {2, ChangeFlags::Appearance}}},
        {"an edge and a group of the root", [](const Scene& s) { return s.ink; }, Color{0, 0, 0.25F, 1},
         {{0, ChangeFlags::Properties | ChangeFlags::Appearance}}},
        {"a material nothing uses, with a negative zero", [](const Scene& s) { return s.unused; },
         Color{-0.0F, 0, 1, 1}, {{0, ChangeFlags::Properties}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene scene = MakeScene();
        const model::Material material = c.material(scene);
        model::ModelOperation operation = Begin(scene.model);
        ASSERT_TRUE(material.SetColor(operation, c.color).has_value());
        EXPECT_EQ(material.GetColor(), c.color);
        // Setting the current colour succeeds yet leaves the operation without changes, which is
        // why success and HasChanges are checked separately.
        EXPECT_EQ(operation.HasChanges(), !c.flags.empty());
        EXPECT_EQ(CommitFlags(operation), c.flags);
        ExpectSceneIntact(scene);
    }
}

TEST(MaterialSetColor, UndoRestoresTheColour) {
    Scene scene = MakeScene();
    model::ModelOperation operation = Begin(scene.model);
    ASSERT_TRUE(scene.shade.SetColor(operation, {0, 0, 1, 0.5F}).has_value());
    ASSERT_TRUE(operation.Commit().has_value());
    ASSERT_TRUE(scene.model.Undo().has_value());
    EXPECT_EQ(scene.shade.GetColor(), kGrey);
    // The face was given "Shade" as its front, so its colour follows the material and has to
    // return with it.
    EXPECT_EQ(scene.part_face.GetColor(), kGrey);
    ExpectSceneIntact(scene);
}

}  // namespace
