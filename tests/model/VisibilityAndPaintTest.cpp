// Hiding and painting single drawing elements: the refusals (element before
// argument), the materials a colour finds or creates, the sides and
// placements painted, and the context each change is recorded on.
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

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

constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kRed{1, 0, 0, 1};

// Two unit squares side by side in the root (the right one's front painted
// "Blue B"), a group of an empty definition, and an instance of "Part", whose
// own context holds the unit square. Two blue materials: "Blue A" has the lower id.
struct Scene {
    // The handles below are taken while the model is being built and are used on this finished
    // model.
    model::Model model;
    model::Face left;
    model::Face right;
    model::Edge shared_edge;
    model::Group group;
    model::ComponentInstance instance;
    model::ComponentDefinition part;
    model::Face part_face;
    model::Material blue_a;
    model::Material blue_b;
};

Scene MakeScene() {
    // Points 1 and 2, at x = 1, belong to both squares, so the faces made from these indices meet
    // in one edge.
    shared_mesh::SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}});
    // The mesh's own builder is used for everything else, so materials, definitions and placements
    // end up in the same model as the two faces.
    model::ModelBuilder& builder = mesh.Builder();
    const model::Material blue_a = builder.AddMaterial("Blue A", kBlue);
    const model::Material blue_b = builder.AddMaterial("Blue B", kBlue);
    const model::Face left = mesh.Face({{0, 1, 2, 3}});
    const model::Face right = mesh.Face({{1, 4, 5, 2}}, {.front = blue_b});
    // The order of the definitions fixes the context numbers the tests expect: the root is 0, this
    // empty definition 1 and "Part" 2. Another definition added before "Part" would shift them.
    const model::ComponentDefinition empty = builder.AddComponentDefinition("Group#1");
    const model::Group group = builder.AddGroup(builder.GetEntities(), "", empty, cgmath::Affine3<double>::Identity());
    const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
    const model::Face part_face =
        fixtures::AddPolygonFace(builder, part.GetEntities(), {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}).face;
    // Placed at x = 5, clear of the squares, which end at x = 2.
    const model::ComponentInstance instance = builder.AddComponentInstance(
        builder.GetEntities(), "Bolt", part, cgmath::Affine3<double>::Translation({5, 0, 0}));
    const model::Edge shared_edge = mesh.Edge(1, 2);
    return Scene{mesh.Finish(), left, right, shared_edge, group, instance, part, part_face, blue_a, blue_b};
}

// Takes the model by value; the copy refers to the same state, so edits made through the operation
// are visible through the scene's handles. `value()` throws if no operation can be begun, which
// fails the test at once.
model::ModelOperation Begin(model::Model model) { return model.BeginOperation("Paint").value(); }

// The root's counts stay {6 vertices, 7 edges, 2 loops, 2 faces} through every edit here.
void ExpectSceneIntact(const Scene& scene) {
    // Two squares of four edges share one, hence 4 + 4 - 1 = 7 edges, and 8 - 2 = 6 vertices.
    // Painting and hiding must not touch geometry, so any change in these numbers is a side
    // effect.
    EXPECT_EQ(CountOf(scene.model.GetEntities()), (Counts{6, 7, 2, 2}));
    // The definition's square is counted in its own context and not in the root's, although an
    // instance places it there.
    EXPECT_EQ(CountOf(scene.part.GetEntities()), (Counts{4, 4, 1, 1}));
    EXPECT_EQ(ValidationError(scene.model), "");
}

// Names in the order GetMaterials lists them, with duplicates kept, so a test can see two
// materials that share a name.
std::vector<std::string> MaterialNames(const model::Model& model) {
    std::vector<std::string> names;
    for (const model::Material& material : model.GetMaterials()) names.push_back(material.GetName());
    return names;
}

// ---------------------------------------------------------------------------
// Operation and element refusals shared by the three edits
// ---------------------------------------------------------------------------

TEST(VisibilityAndPaint, RefusalsChangeNothing) {
    Scene scene = MakeScene();
    // Committed straight away without an edit, to have an operation that is over by the time the
    // cases use it.
    model::ModelOperation stale = Begin(scene.model);
    ASSERT_TRUE(stale.Commit().has_value());
    model::ModelOperation operation = Begin(scene.model);
    // A second model whose operation is open and valid, so it can be refused only for belonging to
    // another model.
    const fixtures::UnitSquare other = fixtures::MakeUnitSquare();
    model::ModelOperation foreign = Begin(other.model);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Hand-made handles whose id is that of a real face: one claims the kind Edge, the other
    // claims to be a material. The id alone finds a live slot, so the refusal has to come from
    // comparing the kinds.
    const model::DrawingElement as_edge(scene.model.GetState(), scene.left.GetId(), model::EntityKind::Edge);
    const model::Material not_material(scene.model.GetState(), scene.left.GetId());
    // Each lambda makes one call and sits beside the exact error expected of it. Bad elements and
    // materials come with code 0, bad operations and colours with 4. The NaN colour on an edge is
    // wrong in two ways and must report the element, which shows the order of the checks.
    // 1.0000001F is the nearest float above one, so the upper limit is tested without any
    // tolerance.
    const refusals::Refusal cases[] = {
        {"hide with a committed operation", [&] { return scene.left.SetHidden(stale, true); },
         ModelError{4, "invalid visibility operation"}},
        {"hide with another model's operation", [&] { return scene.left.SetHidden(foreign, true); },
         ModelError{4, "invalid visibility operation"}},
        {"hide a definition", [&] { return scene.part.SetHidden(operation, true); },
         ModelError{0, "invalid drawing element"}},
        {"hide a face through an edge handle", [&] { return as_edge.SetHidden(operation, true); },
         ModelError{0, "invalid drawing element"}},
        {"paint with a committed operation", [&] { return scene.left.PaintColor(stale, kRed, false); },
         ModelError{4, "invalid paint operation"}},
        {"paint an edge, even with NaN", [&] { return scene.shared_edge.PaintColor(operation, Color{nan, 0, 0, 1}, false); },
         ModelError{0, "painting requires a face or container"}},
        {"paint a definition", [&] { return scene.part.PaintColor(operation, kRed, false); },
         ModelError{0, "painting requires a face or container"}},
        {"red above one", [&] { return scene.left.PaintColor(operation, Color{1.0000001F, 0, 0, 1}, false); },
         ModelError{4, "paint color must be finite and normalized"}},
        {"green below zero", [&] { return scene.left.PaintColor(operation, Color{0, -0.001F, 0, 1}, false); },
         ModelError{4, "paint color must be finite and normalized"}},
        {"infinite blue",
         [&] { return scene.left.PaintColor(operation, Color{0, 0, std::numeric_limits<float>::infinity(), 1}, false); },
         ModelError{4, "paint color must be finite and normalized"}},
        {"NaN alpha", [&] { return scene.left.PaintColor(operation, Color{0, 0, 0, nan}, false); },
         ModelError{4, "paint color must be finite and normalized"}},
        {"material paint with another model's operation",
         [&] { return scene.left.PaintMaterial(foreign, scene.blue_a, false); }, ModelError{4, "invalid paint operation"}},
        {"material paint of an edge", [&] { return scene.shared_edge.PaintMaterial(operation, scene.blue_a, false); },
         ModelError{0, "painting requires a face or container"}},
        {"material of another model",
         [&] {
             // Carries the id of a material that does exist in this scene, but through the other
             // model's state, so checking the id alone would let it pass.
             return scene.left.PaintMaterial(operation, model::Material(other.model.GetState(), scene.blue_a.GetId()),
                                             false);
         },
         ModelError{0, "material must belong to this model"}},
        {"a material handle on a face's slot", [&] { return scene.right.PaintMaterial(operation, not_material, false); },
         ModelError{0, "material must belong to this model"}},
    };
    refusals::ExpectRefusals(cases, operation);
    // The left face starts visible and unpainted and was the target of most calls, so a trace of a
    // refused edit would show here. The material count shows that no refused colour left a new
    // material behind.
    EXPECT_FALSE(scene.left.IsHidden());
    EXPECT_FALSE(scene.left.GetMaterial().has_value());
    EXPECT_EQ(scene.model.GetMaterials().size(), 2U);
    ExpectSceneIntact(scene);
}

TEST(VisibilityAndPaint, AnErasedElementIsRefused) {
    Scene scene = MakeScene();
    model::ModelOperation operation = Begin(scene.model);
    // Erased within the same open operation, so the checks must look at the current state and not
    // at the last committed one.
    ASSERT_TRUE(scene.model.GetEntities().EraseEntity(operation, scene.group).has_value());
    EXPECT_EQ(scene.group.SetHidden(operation, true).error(), (ModelError{0, "invalid drawing element"}));
    EXPECT_EQ(scene.group.PaintColor(operation, kRed, false).error(),
              (ModelError{0, "painting requires a face or container"}));
    // Even removing a material is refused, since the element is looked at before the argument.
    EXPECT_EQ(scene.group.PaintMaterial(operation, std::nullopt, false).error(),
              (ModelError{0, "painting requires a face or container"}));
    // These flags come from the erasure alone; Visibility or Appearance among them would mean that
    // a refused call had been recorded.
    EXPECT_EQ(CommitFlags(operation), (ContextFlags{{0, ChangeFlags::Placement | ChangeFlags::Bounds}}));
    ExpectSceneIntact(scene);
}

// ---------------------------------------------------------------------------
// SetHidden
// ---------------------------------------------------------------------------

TEST(SetHidden, HidesEachKindOnTheContextListingIt) {
    struct Case {
        const char* label;
        std::function<model::DrawingElement(const Scene&)> element;
        // The context expected to carry the change: for a group or an instance the one it is
        // placed in, here the root, and not that of its definition.
        std::uint64_t context;
    };
    const Case cases[] = {
        {"an edge", [](const Scene& s) -> model::DrawingElement { return s.shared_edge; }, 0},
        {"a face", [](const Scene& s) -> model::DrawingElement { return s.left; }, 0},
        {"a group", [](const Scene& s) -> model::DrawingElement { return s.group; }, 0},
        {"a component instance", [](const Scene& s) -> model::DrawingElement { return s.instance; }, 0},
        {"a face inside a definition", [](const Scene& s) -> model::DrawingElement { return s.part_face; }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new scene for each case, because hiding leaves the element changed.
        Scene scene = MakeScene();
        const model::DrawingElement element = c.element(scene);
        model::ModelOperation operation = Begin(scene.model);
        ASSERT_TRUE(element.SetHidden(operation, true).has_value());
        EXPECT_TRUE(element.IsHidden());
        EXPECT_EQ(CommitFlags(operation), (ContextFlags{{c.context, ChangeFlags::Visibility}}));

        model::ModelOperation again = Begin(scene.model);
        ASSERT_TRUE(element.SetHidden(again, true).has_value());
        // Must be read before the next edit, after which the operation does have a change.
        EXPECT_FALSE(again.HasChanges()) << "already hidden";
        ASSERT_TRUE(element.SetHidden(again, false).has_value());
        EXPECT_FALSE(element.IsHidden());
        // Showing is recorded with the same flag and on the same context as hiding.
        EXPECT_EQ(CommitFlags(again), (ContextFlags{{c.context, ChangeFlags::Visibility}}));
        ExpectSceneIntact(scene);
    }
}

TEST(SetHidden, ShowingAVisibleElementRecordsNothing) {
    Scene scene = MakeScene();
    model::ModelOperation operation = Begin(scene.model);
    // Asking for the state the element already has succeeds but leaves the operation empty.
    ASSERT_TRUE(scene.left.SetHidden(operation, false).has_value());
    EXPECT_FALSE(operation.HasChanges());
    ExpectSceneIntact(scene);
}

TEST(SetHidden, UndoShowsTheElementAgain) {
    Scene scene = MakeScene();
    model::ModelOperation operation = Begin(scene.model);
    ASSERT_TRUE(scene.instance.SetHidden(operation, true).has_value());
    ASSERT_TRUE(operation.Commit().has_value());
    // Undo works on committed entries, hence the commit first. The handle taken before the edit is
    // still good afterwards and reads the restored state.
    ASSERT_TRUE(scene.model.Undo().has_value());
    EXPECT_FALSE(scene.instance.IsHidden());
    ExpectSceneIntact(scene);
}

// ---------------------------------------------------------------------------
// PaintColor
// ---------------------------------------------------------------------------

TEST(PaintColor, EqualColoursShareOnePaintMaterial) {
    Scene scene = MakeScene();
    model::ModelOperation operation = Begin(scene.model);
    ASSERT_TRUE(scene.left.PaintColor(operation, kRed, false).has_value());
    // The first call creates a material and the second must find it, although the operation is
    // still open and the face lies in another context: materials belong to the model as a whole.
    ASSERT_TRUE(scene.part_face.PaintColor(operation, kRed, false).has_value());
    const std::optional<model::Material> red = scene.left.GetMaterial();
    ASSERT_TRUE(red.has_value());
    EXPECT_EQ(red->GetName(), "Paint");
    EXPECT_EQ(red->GetColor(), kRed);
    EXPECT_EQ(scene.part_face.GetMaterial(), red);

    // Alpha counts as part of the colour. Half-transparent red matches no material, so a second
    // one is created under the same name, and names are therefore not unique.
    ASSERT_TRUE(scene.group.PaintColor(operation, Color{1, 0, 0, 0.5F}, false).has_value());
    ASSERT_TRUE(scene.group.GetMaterial().has_value());
    EXPECT_NE(scene.group.GetMaterial(), red);
    EXPECT_EQ(MaterialNames(scene.model), (std::vector<std::string>{"Blue A", "Blue B", "Paint", "Paint"}));
    // One operation can change several contexts. The left face and the group count for the root,
    // the part's face for context 2, and the new materials add no flag of their own.
    EXPECT_EQ(CommitFlags(operation), (ContextFlags{{0, ChangeFlags::Appearance}, {2, ChangeFlags::Appearance}}));
    ExpectSceneIntact(scene);
}

TEST(PaintColor, AnExistingMaterialOfTheColourIsReused) {
    struct Case {
        const char* label;
        // A function and not a handle, because each case builds its own scene after the table has
        // been written.
        std::function<model::DrawingElement(const Scene&)> element;
        bool back_side;
        // The material held afterwards (by name) and whether anything was recorded.
        std::function<model::Material(const Scene&)> expected;
        bool changed;
    };
    // All three paint blue, which two materials have. An unpainted side takes "Blue A" for its
    // lower id, but the right face's front keeps "Blue B", so the current material is considered
    // before the search by id.
    const Case cases[] = {
        {"the lowest id among equal colours", [](const Scene& s) -> model::DrawingElement { return s.left; }, false,
         [](const Scene& s) { return s.blue_a; }, true},
        {"a side already of that colour keeps its material",
         [](const Scene& s) -> model::DrawingElement { return s.right; }, false,
         [](const Scene& s) { return s.blue_b; }, false},
        {"the back side of the same face", [](const Scene& s) -> model::DrawingElement { return s.right; }, true,
         [](const Scene& s) { return s.blue_a; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene scene = MakeScene();
        // Rebuilt as a Face from the id, since the back material is read through a Face and the
        // table returns the general element type.
        const model::Face face(scene.model.GetState(), c.element(scene).GetId());
        model::ModelOperation operation = Begin(scene.model);
        ASSERT_TRUE(face.PaintColor(operation, kBlue, c.back_side).has_value());
        EXPECT_EQ(c.back_side ? face.GetBackMaterial() : face.GetMaterial(), c.expected(scene));
        EXPECT_EQ(operation.HasChanges(), c.changed);
        // Still two: when a material of the colour exists, none is created.
        EXPECT_EQ(scene.model.GetMaterials().size(), 2U);
        ExpectSceneIntact(scene);
    }
}

TEST(PaintColor, NegativeZeroIsAccepted) {
    Scene scene = MakeScene();
    model::ModelOperation operation = Begin(scene.model);
    // -0.0F is not below zero in a float comparison, so it passes the range check that refuses
    // -0.001F.
    ASSERT_TRUE(scene.left.PaintColor(operation, Color{-0.0F, 1, 0, 1}, false).has_value());
    ASSERT_TRUE(scene.left.GetMaterial().has_value());
    EXPECT_EQ(scene.left.GetMaterial()->GetColor(), (Color{0, 1, 0, 1}));
    EXPECT_EQ(MaterialNames(scene.model), (std::vector<std::string>{"Blue A", "Blue B", "Paint"}));
    ExpectSceneIntact(scene);
}

TEST(PaintColor, NoColourRemovesTheMaterial) {
    Scene scene = MakeScene();
    model::ModelOperation operation = Begin(scene.model);
    // The left face has no material, so removal succeeds without a record; the right face has
    // "Blue B" on its front and does change.
    ASSERT_TRUE(scene.left.PaintColor(operation, std::nullopt, false).has_value());
    EXPECT_FALSE(operation.HasChanges()) << "nothing to remove";
    ASSERT_TRUE(scene.right.PaintColor(operation, std::nullopt, false).has_value());
    EXPECT_FALSE(scene.right.GetMaterial().has_value());
    EXPECT_EQ(scene.model.GetMaterials().size(), 2U) << "the material itself stays";
    EXPECT_EQ(CommitFlags(operation), (ContextFlags{{0, ChangeFlags::Appearance}}));
    ExpectSceneIntact(scene);
}

TEST(PaintColor, TheBackSideFlagOnAContainerPaintsItsPlacement) {
    Scene scene = MakeScene();
    model::ModelOperation operation = Begin(scene.model);
    // A container has no sides, so true and false must have the same effect: both placements end
    // up with "Blue A", the lower id of the two blues.
    ASSERT_TRUE(scene.group.PaintColor(operation, kBlue, true).has_value());
    ASSERT_TRUE(scene.instance.PaintColor(operation, kBlue, false).has_value());
    EXPECT_EQ(scene.group.GetMaterial(), scene.blue_a);
    EXPECT_EQ(scene.instance.GetMaterial(), scene.blue_a);
    EXPECT_FALSE(scene.part_face.GetMaterial().has_value()) << "the contents stay unpainted";
    // Only the root is marked, where both placements are listed; the part's own context 2 must not
    // appear.
    EXPECT_EQ(CommitFlags(operation), (ContextFlags{{0, ChangeFlags::Appearance}}));
    ExpectSceneIntact(scene);
}

TEST(PaintColor, UndoRemovesTheCreatedMaterial) {
    Scene scene = MakeScene();
    model::ModelOperation operation = Begin(scene.model);
    // Red exists nowhere in the scene, so this one call both creates a material and assigns it to
    // the back side, and a single undo has to take back both.
    ASSERT_TRUE(scene.left.PaintColor(operation, kRed, true).has_value());
    ASSERT_TRUE(operation.Commit().has_value());
    ASSERT_TRUE(scene.model.Undo().has_value());
    EXPECT_FALSE(scene.left.GetBackMaterial().has_value());
    EXPECT_EQ(scene.model.GetMaterials().size(), 2U);
    ExpectSceneIntact(scene);
}

// ---------------------------------------------------------------------------
// PaintMaterial
// ---------------------------------------------------------------------------

TEST(PaintMaterial, PaintsAndRemovesTheGivenMaterial) {
    Scene scene = MakeScene();
    model::ModelOperation operation = Begin(scene.model);
    // The given material is used as it is: "Blue B" stays even though "Blue A" has the same colour
    // and the lower id. Only the back is painted, so the front must remain empty.
    ASSERT_TRUE(scene.left.PaintMaterial(operation, scene.blue_b, true).has_value());
    EXPECT_EQ(scene.left.GetBackMaterial(), scene.blue_b);
    EXPECT_FALSE(scene.left.GetMaterial().has_value());
    // As with PaintColor, the back side flag makes no difference on a group.
    ASSERT_TRUE(scene.group.PaintMaterial(operation, scene.blue_a, true).has_value());
    EXPECT_EQ(scene.group.GetMaterial(), scene.blue_a);
    ASSERT_TRUE(scene.right.PaintMaterial(operation, std::nullopt, false).has_value());
    EXPECT_FALSE(scene.right.GetMaterial().has_value());
    EXPECT_EQ(scene.model.GetMaterials().size(), 2U);
    // Three edits on three elements merge into one Appearance entry, since all of them are listed
    // by the root.
    EXPECT_EQ(CommitFlags(operation), (ContextFlags{{0, ChangeFlags::Appearance}}));
    ExpectSceneIntact(scene);
}

TEST(PaintMaterial, TheCurrentMaterialIsNoChange) {
    Scene scene = MakeScene();
    model::ModelOperation operation = Begin(scene.model);
    // Two ways of asking for nothing new: the material the front already has, and removal from a
    // back side that has none.
    ASSERT_TRUE(scene.right.PaintMaterial(operation, scene.blue_b, false).has_value());
    ASSERT_TRUE(scene.left.PaintMaterial(operation, std::nullopt, true).has_value());
    EXPECT_FALSE(operation.HasChanges());
    ExpectSceneIntact(scene);
}

TEST(PaintMaterial, AnErasedMaterialIsRefused) {
    Scene scene = MakeScene();
    // "Blue A" is the one erased because no face or placement uses it, so the model stays valid;
    // the right face still refers to "Blue B".
    model_test::EraseSlot(scene.model, scene.blue_a);
    model::ModelOperation operation = Begin(scene.model);
    EXPECT_EQ(scene.left.PaintMaterial(operation, scene.blue_a, false).error(),
              (ModelError{0, "material must belong to this model"}));
    // PaintColor passes over the erased material to the next of that colour.
    ASSERT_TRUE(scene.left.PaintColor(operation, kBlue, false).has_value());
    // "Blue A" would win by its lower id if it were still live. Choosing "Blue B" shows that the
    // search skips erased slots and does not fall back to creating a new material.
    EXPECT_EQ(scene.left.GetMaterial(), scene.blue_b);
    ExpectSceneIntact(scene);
}

}  // namespace
