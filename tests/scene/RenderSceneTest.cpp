// Render scenes: one mesh per drawing context, one instance per drawn
// occurrence, statistics and bounds, and the reuse of unchanged meshes (as the
// same objects) across incremental rebuilds.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SceneTestModels.h"
#include "fixtures/ModelFixtures.h"
#include "scene/BuildRenderScene.h"

namespace {

using scene_test::AddSquare;
using scene_test::Finish;
using scene_test::Point;
using Affine = cgmath::Affine3<double>;

// Leaving both pointers null asks for a build from nothing; passing a scene and a change set asks
// for an incremental one. A failed build throws with its message instead of returning, so a test
// never goes on to read a scene that does not exist.
drawing::RenderScene Build(const model::Model& model, const drawing::RenderScene* previous = nullptr,
                           const model::ModelChangeSet* changes = nullptr) {
    auto scene = scene::BuildRenderScene(model, previous, changes);
    if (!scene) throw std::runtime_error(scene.error().message);
    return std::move(*scene);
}

// Root: a square at the origin and instances of definitions "A" and "B", each
// holding one square.
struct TwoParts {
    // The handles are taken from the builder before the model is finished and stay usable with the
    // finished model, so tests can edit A's face or instance without looking them up. Field order
    // matters, because MakeTwoParts fills the struct by position.
    model::Model model;
    model::ComponentDefinition a;
    model::ComponentDefinition b;
    model::Face a_face;
    model::ComponentInstance a_instance;
    model::Material red;
};

// The order of creation fixes the mesh order the tests index by: mesh 0 is the root, 1 is A and 2
// is B. The placements at x = 5 and x = 10 keep the three unit squares apart, so the model's
// bounds reach x = 11.
TwoParts MakeTwoParts() {
    model::ModelBuilder builder;
    // Nothing uses this material yet. It is added up front so that a later edit can paint with it
    // without having to add a material as well.
    const model::Material red = builder.AddMaterial("red", {1, 0, 0, 1});
    const model::ComponentDefinition a = builder.AddComponentDefinition("A");
    const model::ComponentDefinition b = builder.AddComponentDefinition("B");
    AddSquare(builder, builder.GetEntities(), {0, 0, 0});
    const model::Face a_face = AddSquare(builder, a.GetEntities(), {0, 0, 0});
    AddSquare(builder, b.GetEntities(), {0, 0, 0});
    const model::ComponentInstance a_instance =
        builder.AddComponentInstance(builder.GetEntities(), "a", a, Affine::Translation({5, 0, 0}));
    builder.AddComponentInstance(builder.GetEntities(), "b", b, Affine::Translation({10, 0, 0}));
    return {Finish(builder), a, b, a_face, a_instance, red};
}

// Compares addresses, not contents: a rebuilt mesh may hold the same data but must be another
// object. The size check comes first because the loop indexes both lists; when it fails it leaves
// this helper only, not the calling test.
void ExpectNoMeshShared(const drawing::RenderScene& next, const drawing::RenderScene& previous) {
    ASSERT_EQ(next.meshes.size(), previous.meshes.size());
    for (std::size_t i = 0; i < next.meshes.size(); ++i) {
        EXPECT_NE(next.meshes[i].get(), previous.meshes[i].get()) << "mesh " << i;
    }
}

// Tries single bits and combinations. Bits 0x02, 0x08 and 0x20 keep the mesh, alone or together
// (0x2A is all three), while 0x01, 0x04 and 0x10 replace it. One replacing bit outweighs a keeping
// one: 0x09 is 0x08 with 0x01, and 0x12 is 0x10 with 0x02, and both give a new mesh.
TEST(RenderSceneReuse, ContextFlagsDecideWhetherTheMeshIsTheSameObjectTable) {
    struct Row {
        std::uint8_t flags;
        bool same;
    };
    const Row rows[] = {
        {0x02, true}, {0x08, true}, {0x20, true}, {0x0A, true}, {0x2A, true},
        {0x01, false}, {0x04, false}, {0x10, false}, {0x09, false}, {0x12, false},
    };
    for (const Row& row : rows) {
        // The conversion to int matters: streamed as it is, an eight-bit value would print as a
        // character instead of a hex number.
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << int{row.flags});
        TwoParts parts = MakeTwoParts();
        // Must be built before the edit, so that the change set starts at the revision this scene
        // was built from. Otherwise the meshes would be replaced whatever the flags say.
        const drawing::RenderScene first = Build(parts.model);
        const std::uint64_t a_context = parts.a.GetEntities().GetIndex();
        // No entity changes here, so the recorded flags alone decide the outcome, and a rebuilt
        // mesh has the same content as the old one.
        const model::ModelChangeSet changes = scene_test::RecordFlags(parts.model, a_context, row.flags);
        const drawing::RenderScene next = Build(parts.model, &first, &changes);
        ASSERT_EQ(next.meshes.size(), 3u);
        EXPECT_EQ(next.meshes[0].get(), first.meshes[0].get());
        // Comparing addresses is sound because the first scene is still alive and holds its
        // meshes, so a new mesh cannot take over an old one's address. The neighbours at 0 and 2
        // were not flagged and must be kept in every row.
        EXPECT_EQ(next.meshes[1].get() == first.meshes[1].get(), row.same);
        EXPECT_EQ(next.meshes[2].get(), first.meshes[2].get());
        EXPECT_EQ(next.mesh_keys, first.mesh_keys);
        // The new scene takes the model's current revision even when it reuses its meshes; the
        // next change set has to start from that revision.
        EXPECT_EQ(next.model_revision, parts.model.GetRevision());
        // Three unit squares of two triangles give 6 before and after, whether A's mesh was kept
        // or rebuilt.
        EXPECT_EQ(next.statistics.drawn_triangles, first.statistics.drawn_triangles);
    }
}

// The rows record only the Properties flag, which by itself lets meshes be reused, as the
// skipped-face test below shows. New meshes here therefore come from the mismatch between scene,
// change set and model, not from the kind of change.
TEST(RenderSceneReuse, EveryMeshIsNewWhenTheChangeSetDoesNotLeadFromThePreviousSceneTable) {
    struct Row {
        const char* what;
        // Builds the previous scene and returns the change set to rebuild with
        // (empty: none), after any further edits of `parts`.
        std::function<std::optional<model::ModelChangeSet>(TwoParts& parts, drawing::RenderScene& previous)> setup;
    };
    const Row rows[] = {
        {"no change set",
         [](TwoParts& parts, drawing::RenderScene& previous) -> std::optional<model::ModelChangeSet> {
             // The model is not edited at all, yet nothing is reused: without a change set there
             // is no statement of what stayed the same.
             previous = Build(parts.model);
             return std::nullopt;
         }},
        {"change set of another model",
         [](TwoParts& parts, drawing::RenderScene& previous) -> std::optional<model::ModelChangeSet> {
             previous = Build(parts.model);
             TwoParts other = MakeTwoParts();
             return scene_test::RecordFlags(other.model, 0, model::ChangeFlags::Properties);
         }},
        {"previous scene of another model",
         [](TwoParts& parts, drawing::RenderScene& previous) -> std::optional<model::ModelChangeSet> {
             TwoParts other = MakeTwoParts();
             previous = Build(other.model);
             // The other model gets the same edit as the one under test, so both have gone through
             // the same steps. What sets the previous scene apart is the model it came from, not a
             // different number of edits.
             scene_test::RecordFlags(other.model, 0, model::ChangeFlags::Properties);
             return scene_test::RecordFlags(parts.model, 0, model::ChangeFlags::Properties);
         }},
        {"base revision other than the previous scene's",
         [](TwoParts& parts, drawing::RenderScene& previous) -> std::optional<model::ModelChangeSet> {
             previous = Build(parts.model);
             // This change set is dropped on purpose. The one returned next starts one commit
             // after the previous scene, which leaves a gap that the rebuild knows nothing about.
             scene_test::RecordFlags(parts.model, 0, model::ChangeFlags::Properties);
             return scene_test::RecordFlags(parts.model, 0, model::ChangeFlags::Properties);
         }},
        {"change set that does not reach the model's revision",
         [](TwoParts& parts, drawing::RenderScene& previous) -> std::optional<model::ModelChangeSet> {
             previous = Build(parts.model);
             model::ModelChangeSet first = scene_test::RecordFlags(parts.model, 0, model::ChangeFlags::Properties);
             // Moves the model one commit past the change set that is returned. That set starts at
             // the right revision but says nothing about this last edit.
             scene_test::RecordFlags(parts.model, 0, model::ChangeFlags::Properties);
             return first;
         }},
        {"change set that requires a full rebuild",
         [](TwoParts& parts, drawing::RenderScene& previous) -> std::optional<model::ModelChangeSet> {
             previous = Build(parts.model);
             const model::ModelChangeSet committed =
                 scene_test::RecordFlags(parts.model, 0, model::ChangeFlags::Properties);
             // Takes both revisions from a real commit, so the set leads from the previous scene
             // to the model as it stands. The `true` argument is what demands the full rebuild.
             return model::ModelChangeSet(parts.model.GetState(), committed.GetBaseRevision(),
                                          committed.GetRevision(), true, model::ChangeFlags::Properties, {}, {});
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TwoParts parts = MakeTwoParts();
        drawing::RenderScene previous;
        // Setup fills the previous scene and makes its edits before the rebuild reads the model,
        // and the change set is kept in a local because Build receives only a pointer to it.
        const std::optional<model::ModelChangeSet> changes = row.setup(parts, previous);
        const drawing::RenderScene next = Build(parts.model, &previous, changes ? &*changes : nullptr);
        ExpectNoMeshShared(next, previous);
        // The previous scene keeps its meshes.
        for (const auto& mesh : previous.meshes) EXPECT_NE(mesh, nullptr);
    }
}

TEST(RenderSceneReuse, PaintingAFaceInADefinitionRebuildsOnlyThatMesh) {
    TwoParts parts = MakeTwoParts();
    const drawing::RenderScene first = Build(parts.model);
    // PaintFace records the change under the context index it is given, so this must be the
    // context that holds the face: it is what marks mesh 1 as out of date and leaves 0 and 2
    // alone.
    const model::ModelChangeSet changes =
        scene_test::PaintFace(parts.model, parts.a_face, parts.red, parts.a.GetEntities().GetIndex());
    const drawing::RenderScene next = Build(parts.model, &first, &changes);
    EXPECT_EQ(next.meshes[0].get(), first.meshes[0].get());
    EXPECT_NE(next.meshes[1].get(), first.meshes[1].get());
    EXPECT_EQ(next.meshes[2].get(), first.meshes[2].get());
    // A holds a single square, so its triangles form one range. The check also guards the element
    // access below.
    ASSERT_EQ(next.meshes[1]->ranges.size(), 1u);
    EXPECT_EQ(next.meshes[1]->ranges[0].kind, drawing::SurfaceKind::Opaque);
    // The old scene still shows the unpainted face: a rebuild makes a new mesh and does not alter
    // the one that the earlier scene shares.
    EXPECT_EQ(first.meshes[1]->ranges[0].kind, drawing::SurfaceKind::Unpainted);
}

TEST(RenderSceneReuse, MovingAnInstanceRebuildsNoMeshAndMovesItsInstance) {
    TwoParts parts = MakeTwoParts();
    const drawing::RenderScene first = Build(parts.model);
    const Affine moved = Affine::Translation({5, 7, 0});
    // The last argument is the context that holds the instance, here the root (0), not the context
    // of A. Moving a placement leaves the geometry of both contexts as it was, so no mesh has to
    // change.
    const model::ModelChangeSet changes = scene_test::MovePlacement(parts.model, parts.a_instance, moved, 0);
    const drawing::RenderScene next = Build(parts.model, &first, &changes);
    for (std::size_t i = 0; i < next.meshes.size(); ++i) EXPECT_EQ(next.meshes[i].get(), first.meshes[i].get());
    ASSERT_EQ(next.instances.size(), 3u);
    // Instance 0 is the root's own square, with an empty path; A's occurrence follows it, and its
    // path is the single instance id.
    EXPECT_EQ(next.instances[1].path_ids, std::vector{parts.a_instance.GetId()});
    EXPECT_EQ(next.instances[1].world_transform, moved);
    ASSERT_TRUE(next.bounds.has_value());
    // The maximum combines two squares: B, at x = 10, reaches x = 11, and the moved A, at y = 7,
    // reaches y = 8.
    EXPECT_EQ(next.bounds->max, (Point{11, 8, 0}));
}

TEST(RenderSceneContents, EmptyModelHasOneEmptyMeshPerContextAndNothingToDraw) {
    model::ModelBuilder builder;
    const model::ComponentDefinition first = builder.AddComponentDefinition("first");
    const model::ComponentDefinition second = builder.AddComponentDefinition("second");
    const model::Model model = Finish(builder);
    const drawing::RenderScene scene = Build(model);
    // Two definitions and the root make three. A context gets its mesh even when it is empty, so
    // mesh positions do not depend on which contexts hold geometry.
    EXPECT_EQ(scene.statistics.mesh_count, 3u);
    ASSERT_EQ(scene.meshes.size(), 3u);
    for (const auto& mesh : scene.meshes) {
        ASSERT_NE(mesh, nullptr);
        EXPECT_TRUE(mesh->surface_indices.empty());
        // Empty bounds are absent rather than a box of size zero at the origin, which would
        // wrongly enlarge a union with other bounds.
        EXPECT_FALSE(mesh->bounds.has_value());
    }
    // Key 0 stands for the root; the definitions follow in the order in which they were added,
    // each under its context's index.
    EXPECT_EQ(scene.mesh_keys,
              (std::vector<std::uint64_t>{0, first.GetEntities().GetIndex(), second.GetEntities().GetIndex()}));
    EXPECT_TRUE(scene.instances.empty());
    EXPECT_EQ(scene.statistics.instance_count, 0u);
    EXPECT_FALSE(scene.bounds.has_value());
    EXPECT_EQ(scene.model_serial, model.GetSerial());
    EXPECT_EQ(scene.model_revision, model.GetRevision());
}

TEST(RenderSceneContents, NeverPlacedDefinitionCountsInMeshTotalsOnly) {
    model::ModelBuilder builder;
    const model::ComponentDefinition unused = builder.AddComponentDefinition("unused");
    AddSquare(builder, builder.GetEntities(), {0, 0, 0});
    AddSquare(builder, unused.GetEntities(), {0, 0, 0});
    const model::Model model = Finish(builder);
    const drawing::SceneStatistics statistics = Build(model).statistics;
    // Mesh totals count a context once, placed or not: two squares give 4 triangles and 8 edges.
    // Drawn totals count occurrences, and only the root's square occurs, giving 2 triangles and 4
    // edges.
    EXPECT_EQ(statistics.mesh_count, 2u);
    EXPECT_EQ(statistics.instance_count, 1u);
    EXPECT_EQ(statistics.mesh_triangles, 4u);
    EXPECT_EQ(statistics.drawn_triangles, 2u);
    EXPECT_EQ(statistics.mesh_edges, 8u);
    EXPECT_EQ(statistics.drawn_edges, 4u);
}

TEST(RenderSceneContents, NestedOccurrencesCarryPathTransformAndMeshIndex) {
    const fixtures::GroupWithInstance fixture = fixtures::MakeGroupWithInstance();
    const drawing::RenderScene scene = Build(fixture.model);
    // The root and the group's own context hold nothing to draw: one instance.
    ASSERT_EQ(scene.instances.size(), 1u);
    const drawing::RenderInstance& instance = scene.instances[0];
    const std::vector<model::ComponentDefinition> definitions = fixture.model.GetDefinitions();
    ASSERT_EQ(scene.meshes.size(), definitions.size() + 1);
    // The mesh index serves both the mesh list and the key list, which run in parallel, so the key
    // tells which definition the instance draws.
    EXPECT_EQ(scene.mesh_keys[instance.mesh_index], fixture.part_definition.GetEntities().GetIndex());
    // The path runs from the outermost container inwards.
    EXPECT_EQ(instance.path_ids, (std::vector{fixture.group.GetId(), fixture.instance.GetId()}));
    // The outer placement stands on the left, so a point passes through the instance's placement
    // first and the group's second. Swapping the factors would give another position.
    EXPECT_EQ(instance.world_transform,
              fixtures::GroupWithInstance::kGroupPlacement * fixtures::GroupWithInstance::kInstancePlacement);
    EXPECT_EQ(instance.hidden, 0);
    EXPECT_FALSE(instance.inherited_color.has_value());
    // Square scaled by 2, lifted by 1, turned a quarter about Z and moved by 10 in x.
    ASSERT_TRUE(scene.bounds.has_value());
    // Following corner (1, 1, 0): scaling and lifting give (2, 2, 1), the quarter turn gives (-2,
    // 2, 1) and the move gives (8, 2, 1). The square therefore covers x from 8 to 10 and y from 0
    // to 2, at z = 1.
    EXPECT_EQ(scene.bounds->min, (Point{8, 0, 1}));
    EXPECT_EQ(scene.bounds->max, (Point{10, 2, 1}));
}

// Root: a square at the origin and a hidden group whose contents place a square part.
TEST(RenderSceneContents, InstanceInAHiddenGroupIsDrawnCountedButNotBounded) {
    model::ModelBuilder builder;
    const model::ComponentDefinition group_contents = builder.AddComponentDefinition("hidden group");
    const model::ComponentDefinition part = builder.AddComponentDefinition("part");
    AddSquare(builder, builder.GetEntities(), {0, 0, 0});
    AddSquare(builder, part.GetEntities(), {0, 0, 0});
    const model::ComponentInstance inner = builder.AddComponentInstance(group_contents.GetEntities(), "inner", part,
                                                                        Affine::Translation({20, 0, 0}));
    // Only the group is hidden, through the last argument. The instance inside it is not, so its
    // hidden flag in the scene can only be inherited.
    const model::Group group = builder.AddGroup(builder.GetEntities(), "group", group_contents, Affine::Identity(),
                                                std::nullopt, true);
    const model::Model model = Finish(builder);
    const drawing::RenderScene scene = Build(model);
    // The group's contents hold no geometry of their own, so the root's square and the inner part
    // are the only instances.
    ASSERT_EQ(scene.instances.size(), 2u);
    EXPECT_EQ(scene.instances[0].hidden, 0);
    EXPECT_TRUE(scene.instances[0].path_ids.empty());
    EXPECT_EQ(scene.instances[1].hidden, 1);
    EXPECT_EQ(scene.instances[1].path_ids, (std::vector{group.GetId(), inner.GetId()}));
    // The hidden square counts like the visible one: two squares of two triangles, and four edges
    // each.
    EXPECT_EQ(scene.statistics.drawn_triangles, 4u);
    EXPECT_EQ(scene.statistics.drawn_edges, 8u);
    ASSERT_TRUE(scene.bounds.has_value());
    // The hidden square spans x from 20 to 21; had it been included, the maximum would be 21
    // instead of 1.
    EXPECT_EQ(scene.bounds->max, (Point{1, 1, 0}));
}

TEST(RenderSceneContents, GroupWithOnlyHiddenGeometryIsAnInstanceWithoutBounds) {
    model::ModelBuilder builder;
    const model::ComponentDefinition contents = builder.AddComponentDefinition("hidden things");
    scene_test::SquareOptions hidden;
    hidden.hidden = true;
    // With the faces hidden and the edges soft, the mesh has content but nothing visible from
    // which bounds could be taken.
    hidden.edges.soft = 1;
    AddSquare(builder, contents.GetEntities(), {0, 0, 0}, hidden);
    builder.AddGroup(builder.GetEntities(), "group", contents, Affine::Translation({3, 0, 0}));
    const model::Model model = Finish(builder);
    const drawing::RenderScene scene = Build(model);
    ASSERT_EQ(scene.instances.size(), 1u);
    // An instance's flag reflects its containers, not its contents. The group is visible, so the
    // flag stays 0 although the geometry inside is hidden.
    EXPECT_EQ(scene.instances[0].hidden, 0);
    // Hidden faces still get ranges in the mesh, which is why this occurrence is listed while an
    // empty context is not.
    EXPECT_FALSE(scene.meshes[scene.instances[0].mesh_index]->ranges.empty());
    EXPECT_FALSE(scene.bounds.has_value());
}

TEST(RenderSceneContents, InheritedColourComesFromTheInnermostPaintedContainerTable) {
    // Root -> group G -> group H -> instance I of a square part; each container
    // painted or not. Only I's occurrence has geometry.
    struct Row {
        const char* what;
        // Paint for the containers from the outside in; an empty value leaves that container
        // unpainted. The expected colour is empty too when none of them is painted.
        std::optional<model::Color> g, h, i;
        std::optional<drawing::Color> expected;
    };
    const model::Color red{1, 0, 0, 1};
    const model::Color green{0, 1, 0, 1};
    // The half alpha shows that opacity is inherited along with the colour.
    const model::Color blue{0, 0, 1, 0.5f};
    const Row rows[] = {
        {"nothing painted", {}, {}, {}, {}},
        {"outer group painted", red, {}, {}, drawing::Color{1, 0, 0, 1}},
        {"nearer group wins", red, green, {}, drawing::Color{0, 1, 0, 1}},
        {"the instance itself wins", red, green, blue, drawing::Color{0, 0, 1, 0.5f}},
        {"inner paint alone", {}, {}, blue, drawing::Color{0, 0, 1, 0.5f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        model::ModelBuilder builder;
        // Turns an unpainted entry into an absent material, so the same three calls below can
        // build every row.
        const auto material = [&](const std::optional<model::Color>& color) -> std::optional<model::Material> {
            if (!color) return std::nullopt;
            return builder.AddMaterial("paint", *color);
        };
        const model::ComponentDefinition g_contents = builder.AddComponentDefinition("G");
        const model::ComponentDefinition h_contents = builder.AddComponentDefinition("H");
        const model::ComponentDefinition part = builder.AddComponentDefinition("part");
        AddSquare(builder, part.GetEntities(), {0, 0, 0});
        builder.AddComponentInstance(h_contents.GetEntities(), "I", part, Affine::Identity(), material(row.i));
        builder.AddGroup(g_contents.GetEntities(), "H", h_contents, Affine::Identity(), material(row.h));
        builder.AddGroup(builder.GetEntities(), "G", g_contents, Affine::Identity(), material(row.g));
        const model::Model model = Finish(builder);
        const drawing::RenderScene scene = Build(model);
        ASSERT_EQ(scene.instances.size(), 1u);
        // The path lists G, H and I, including the unpainted ones.
        EXPECT_EQ(scene.instances[0].path_ids.size(), 3u);
        EXPECT_EQ(scene.instances[0].inherited_color, row.expected);
    }
}

TEST(RenderSceneErrors, ModelWithoutStateIsRefused) {
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    // Moving the model out leaves the source object without state, which is the condition under
    // test; the state itself lives on in the new object.
    const model::Model taken = std::move(square.model);
    // Calls the builder directly, because the Build helper would turn the expected error into an
    // exception.
    const auto scene = scene::BuildRenderScene(square.model, nullptr, nullptr);  // NOLINT(bugprone-use-after-move)
    ASSERT_FALSE(scene.has_value());
    EXPECT_EQ(scene.error(), (scene::SceneError{0, "model is not valid"}));
}

// Root: a square and a face whose outline crosses itself; a placed definition
// likewise. Two faces cannot be triangulated; the squares must still draw.
TEST(RenderSceneSkippedFaces, FacesThatCannotBeTriangulatedAreSkippedCountedAndLoggedOncePerBuild) {
    model::ModelBuilder builder;
    const model::ComponentDefinition part = builder.AddComponentDefinition("part");
    AddSquare(builder, builder.GetEntities(), {0, 0, 0});
    scene_test::AddCrossedFace(builder, builder.GetEntities());
    AddSquare(builder, part.GetEntities(), {0, 0, 0});
    scene_test::AddCrossedFace(builder, part.GetEntities());
    builder.AddComponentInstance(builder.GetEntities(), "part", part, Affine::Translation({5, 0, 0}));
    model::Model model = Finish(builder);

    // Capture starts after the model is made, so only messages logged from here on count. The
    // guard puts the former logger back at the end of the test.
    const scene_test::CapturedLog log;
    const drawing::RenderScene first = Build(model);
    EXPECT_EQ(first.statistics.skipped_faces, 2u);
    EXPECT_EQ(first.meshes[0]->skipped_face_count, 1u);
    EXPECT_EQ(first.meshes[0]->triangle_count, 2u);
    EXPECT_EQ(first.meshes[1]->triangle_count, 2u);
    // The crossed faces' edges still draw.
    EXPECT_EQ(first.meshes[0]->visible_edge_count, 9u);
    EXPECT_EQ(first.instances.size(), 2u);
    // Both contexts have a skipped face, yet the build writes one line with the sum. The word
    // \"warning\" at its start comes from the capturing logger's pattern.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("warning: render scene: 2 face(s) could not be triangulated"), std::string::npos)
        << log.Lines()[0];
    EXPECT_NE(log.Lines()[0].find("failed to triangulate face"), std::string::npos) << log.Lines()[0];

    // Reused meshes keep their count and are not reported again.
    const model::ModelChangeSet names = scene_test::RecordFlags(model, 0, model::ChangeFlags::Properties);
    const drawing::RenderScene second = Build(model, &first, &names);
    // The total is summed over the scene's meshes, reused ones included, while the log speaks only
    // of meshes built this time.
    EXPECT_EQ(second.statistics.skipped_faces, 2u);
    EXPECT_EQ(log.Lines().size(), 1u);

    // A rebuilt context reports its own skipped face.
    const model::ModelChangeSet geometry = scene_test::RecordFlags(model, 0, model::ChangeFlags::Geometry);
    // The previous scene must be the second one: this change set starts at the revision the second
    // scene was built from, and the first scene is a commit older.
    const drawing::RenderScene third = Build(model, &second, &geometry);
    EXPECT_EQ(third.statistics.skipped_faces, 2u);
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_NE(log.Lines()[1].find("render scene: 1 face(s)"), std::string::npos) << log.Lines()[1];
}

}  // namespace
