// The paint settings: choosing colours and materials, what the Paint tool
// reads while a chosen material lives and after it is gone, adopting the
// material a plain-colour paint produced, and the material colour edit with
// its checks and its one undo step.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/PaintSettings.h"
#include "fixtures/ModelFixtures.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"

namespace {

using application::PaintSettings;
using model::Color;

// All components are exactly 0 or 1, so the comparisons below need no rounding tolerance.
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kGreen{0, 1, 0, 1};

// Root: one unit square face (4 vertices, 4 edges, 1 face), unpainted.
// Materials in list order: "Red", "Blue 1", "Blue 2" (the two blues share one colour).
struct PaintScene {
    // MakeScene fills the members by position, so their order here must match its return
    // statement. The handles are used together with this model, and a test that needs a foreign
    // handle builds a second scene.
    model::Model model;
    model::Face face;
    model::Material red;
    model::Material blue_1;
    model::Material blue_2;
};

// The two blues are added in this order on purpose: the adoption test expects the first match,
// which is "Blue 1". Both are needed to tell a search by colour from a material that was already
// chosen.
PaintScene MakeScene() {
    model::ModelBuilder builder;
    const model::Material red = builder.AddMaterial("Red", kRed);
    const model::Material blue_1 = builder.AddMaterial("Blue 1", kBlue);
    const model::Material blue_2 = builder.AddMaterial("Blue 2", kBlue);
    const model::Face face = fixtures::AddSquare(builder, builder.GetEntities(), {0, 0, 0});
    return {fixtures::Finish(builder), face, red, blue_1, blue_2};
}

// Paints the face's front with a colour no material has, which adds a
// material "Paint" in one undo step, and returns that material.
model::Material PaintNewMaterial(PaintScene& scene, const Color& color) {
    // The paint and the material it creates share this one operation, so a single Undo later
    // removes both. Tests rely on that to get a handle whose material is gone.
    auto operation = scene.model.BeginOperation("Paint");
    EXPECT_TRUE(operation.has_value());
    EXPECT_TRUE(scene.face.PaintColor(*operation, color, false).has_value());
    EXPECT_TRUE(operation->Commit().has_value());
    // The new material is read back from the face, since painting with a colour hands back no
    // material here.
    return *scene.face.GetMaterial();
}

// Checks that the geometry is still the single square and that the model validates. The caller
// gives the material count: 3 for the scene as built, 4 after a paint has added one.
void ExpectSceneIntact(const PaintScene& scene, std::size_t materials) {
    EXPECT_EQ(scene.model.GetMaterials().size(), materials);
    EXPECT_EQ(scene.model.GetEntities().GetFaces().size(), 1U);
    EXPECT_EQ(scene.model.GetEntities().GetEdges().size(), 4U);
    EXPECT_EQ(fixtures::ValidationError(scene.model), "");
}

// A fresh object holds a colour, not an empty one. The adoption test further down depends on this
// when it dereferences CurrentColor without setting anything first.
TEST(PaintSettings, StartsWithTheDefaultColourAndNoMaterial) {
    const PaintSettings settings;
    EXPECT_EQ(settings.CurrentColor(), (Color{0.25F, 0.55F, 0.85F, 1.0F}));
    EXPECT_EQ(settings.CurrentMaterial(), std::nullopt);
}

// The limits 0 and 1 are themselves accepted. A refused colour must leave both the earlier colour
// and the chosen material as they were, so the call has to check before it changes anything.
TEST(PaintSettings, SetColorAcceptsOnlyComponentsFromZeroToOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct ColorCase {
        std::string label;
        Color color;
        bool accepted;
    };
    // Negative zero compares equal to zero and so lies in the range. The literal 1.0000001F rounds
    // to the next float above 1, about 1.00000012, which makes it the smallest possible overshoot.
    // NaN fails every ordered comparison, so a check written as "below 0 or above 1" would let it
    // through.
    const ColorCase cases[] = {
        {"transparent black", {0, 0, 0, 0}, true},
        {"negative zero", {-0.0F, 0.5F, 1, 1}, true},
        {"white", {1, 1, 1, 1}, true},
        {"blue just above one", {1, 1, 1.0000001F, 1}, false},
        {"negative red", {-0.01F, 0, 0, 1}, false},
        {"NaN alpha", {0, 0, 0, nan}, false},
        {"infinite green", {0, inf, 0, 1}, false},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.label);
        PaintScene scene = MakeScene();
        PaintSettings settings;
        // Starting from a chosen material gives both outcomes something to show: success must drop
        // it, and refusal must keep it together with its red colour.
        settings.SetMaterial(scene.red);
        const auto result = settings.SetColor(c.color);
        if (c.accepted) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(settings.CurrentColor(), c.color);
            EXPECT_EQ(settings.CurrentMaterial(), std::nullopt);  // a colour drops the material
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), (document::DocumentError{5, "Invalid paint color"}));
            EXPECT_EQ(settings.CurrentColor(), kRed);  // nothing changed
            EXPECT_EQ(settings.CurrentMaterial(), scene.red);
        }
    }
}

// An empty optional is a valid choice and differs from the blue colour a new object starts with.
TEST(PaintSettings, EmptyColourIsTheDefaultPaint) {
    PaintSettings settings;
    ASSERT_TRUE(settings.SetColor(std::nullopt).has_value());
    EXPECT_EQ(settings.CurrentColor(), std::nullopt);
    EXPECT_EQ(settings.CurrentMaterial(), std::nullopt);
    // The temporary scene lives until the end of this statement, so the material is alive during
    // the call and gone after it. Choosing no material must then clear the colour too, and not
    // leave the red that came with the material.
    settings.SetMaterial(MakeScene().red);
    settings.SetMaterial(std::nullopt);
    EXPECT_EQ(settings.CurrentColor(), std::nullopt);
    EXPECT_EQ(settings.CurrentMaterial(), std::nullopt);
}

// Follows one material through its life: chosen, recoloured in the model, then erased by undo.
// While it lives the colour is read from the model; once it is gone, the copy kept in the settings
// takes over.
TEST(PaintSettings, ChosenMaterialIsFollowedWhileItLives) {
    PaintScene scene = MakeScene();
    // The material has to come from an undoable paint. The three made by the builder have no undo
    // entry and couldn't be erased this way.
    const model::Material paint = PaintNewMaterial(scene, kGreen);
    PaintSettings settings;
    settings.SetMaterial(paint);
    EXPECT_EQ(settings.CurrentMaterial(), paint);
    EXPECT_EQ(settings.CurrentColor(), kGreen);

    // The model changes the colour; the settings follow without being told.
    const Color olive{0.5F, 0.5F, 0, 1};
    ASSERT_TRUE(application::EditMaterialColor(scene.model, {paint, olive}).has_value());
    EXPECT_EQ(settings.CurrentColor(), olive);

    // Undoing the colour edit and the paint erases the material: the colour
    // copied last (green, at SetMaterial) remains.
    ASSERT_TRUE(scene.model.Undo().has_value());
    // The first Undo takes back the olive colour and this one takes back the paint that created
    // the material. Had the settings stored the olive they showed in between, the last colour
    // check would find olive instead of green.
    ASSERT_TRUE(scene.model.Undo().has_value());
    EXPECT_FALSE(paint.IsValid());
    EXPECT_EQ(settings.CurrentMaterial(), std::nullopt);
    EXPECT_EQ(settings.CurrentColor(), kGreen);
    ExpectSceneIntact(scene, 3);
}

// An update for another material, or one that arrives after a plain colour has replaced the
// material, must have no effect.
TEST(PaintSettings, UpdateMaterialColorFollowsOnlyTheChosenMaterial) {
    PaintScene scene = MakeScene();
    PaintSettings settings;
    settings.SetMaterial(scene.red);
    settings.UpdateMaterialColor({scene.blue_1, kGreen});
    EXPECT_EQ(settings.CurrentColor(), kRed);
    settings.UpdateMaterialColor({scene.red, kGreen});
    ASSERT_TRUE(settings.SetColor(kBlue).has_value());  // drops the material
    // Red was the chosen material until the line above. A settings object that still remembered it
    // would turn green here instead of staying blue.
    settings.UpdateMaterialColor({scene.red, kGreen});
    EXPECT_EQ(settings.CurrentColor(), kBlue);
}

// Both blues match, so the result shows that the search goes in list order and stops at the first
// hit.
TEST(PaintSettings, AdoptMatchingMaterialTakesTheFirstOfThatColour) {
    PaintScene scene = MakeScene();
    PaintSettings settings;
    ASSERT_TRUE(settings.SetColor(kBlue).has_value());
    settings.AdoptMatchingMaterial(scene.model);
    EXPECT_EQ(settings.CurrentMaterial(), scene.blue_1);
    EXPECT_EQ(settings.CurrentColor(), kBlue);

    // A living chosen material stays; no colour or no match adopts nothing.
    ASSERT_TRUE(settings.SetColor(kGreen).has_value());
    settings.AdoptMatchingMaterial(scene.model);
    EXPECT_EQ(settings.CurrentMaterial(), std::nullopt);
    // "Blue 2" is chosen because a new search by its colour would find "Blue 1". Keeping "Blue 2"
    // proves that a living material isn't replaced by an equal one.
    settings.SetMaterial(scene.blue_2);
    settings.AdoptMatchingMaterial(scene.model);
    EXPECT_EQ(settings.CurrentMaterial(), scene.blue_2);
    ASSERT_TRUE(settings.SetColor(std::nullopt).has_value());
    settings.AdoptMatchingMaterial(scene.model);
    EXPECT_EQ(settings.CurrentMaterial(), std::nullopt);
}

// Walks through the whole sequence: paint with a plain colour, let the model create a material for
// it, then adopt that material so that the settings follow it from then on.
TEST(PaintSettings, AdoptsTheMaterialThatAPlainColourPaintCreated) {
    PaintScene scene = MakeScene();
    PaintSettings settings;
    // The starting colour matches none of the three scene materials, so the paint must add a
    // fourth, and the search can find only that one.
    const Color custom = *settings.CurrentColor();
    const model::Material paint = PaintNewMaterial(scene, custom);
    settings.AdoptMatchingMaterial(scene.model);
    EXPECT_EQ(settings.CurrentMaterial(), paint);
    ExpectSceneIntact(scene, 4);
}

// No material at all counts as available, because it means the default. An empty handle doesn't,
// although both could be taken for "nothing".
TEST(MaterialCommands, AvailabilityOfMaterials) {
    PaintScene scene = MakeScene();
    const PaintScene other = MakeScene();
    // The paint creates this material and the Undo below erases it again, which leaves a handle to
    // something the model no longer has.
    const model::Material lost = PaintNewMaterial(scene, kGreen);
    ASSERT_TRUE(scene.model.Undo().has_value());
    struct AvailabilityCase {
        std::string label;
        std::optional<model::Material> material;
        bool available;
    };
    const AvailabilityCase cases[] = {
        {"default material", std::nullopt, true},
        {"material of the model", scene.blue_2, true},
        {"material of another model", other.red, false},
        {"material lost with an undo", lost, false},
        {"empty handle", model::Material{}, false},
    };
    for (const AvailabilityCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = application::CheckMaterialAvailable(scene.model, c.material);
        EXPECT_EQ(result.has_value(), c.available);
        if (!c.available) {
            EXPECT_EQ(result.error(), (document::DocumentError{5, "Material is unavailable"}));
        }
    }
}

// The check has three results: the edit would change the colour, it would change nothing, or it is
// refused with a message.
TEST(MaterialCommands, ColourEditChecks) {
    PaintScene scene = MakeScene();
    const PaintScene other = MakeScene();
    struct EditCase {
        std::string label;
        // A pointer lets the table refer to materials of both scenes. The scenes are declared
        // before the table and outlive it.
        const model::Material* material;
        Color color;
        std::optional<bool> differs;  // empty: refused with `message`
        std::string message;
    };
    // Negative zero equals zero, so {1, -0, 0, 1} counts as the same red. The last case is wrong
    // in two ways and fixes the order of the checks: the material is looked at before the colour.
    const EditCase cases[] = {
        {"new colour", &scene.red, kGreen, true, ""},
        {"alpha only", &scene.red, {1, 0, 0, 0.5F}, true, ""},
        {"same colour", &scene.red, kRed, false, ""},
        {"same colour with negative zero", &scene.red, {1, -0.0F, 0, 1}, false, ""},
        {"invalid colour", &scene.red, {1, 0, 0, 2}, std::nullopt, "Invalid material color"},
        {"foreign material and invalid colour", &other.red, {1, 0, 0, 2}, std::nullopt, "Material is unavailable"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = application::CheckMaterialColorEdit(scene.model, {*c.material, c.color});
        // This asks whether an answer is expected, not what it is. A case with `differs` set to
        // false still enters this branch and is compared on the line after the assertion.
        if (c.differs) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(*result, *c.differs);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), (document::DocumentError{5, c.message}));
        }
    }
    EXPECT_FALSE(scene.model.CanUndo());  // checks never change the model
}

// An edit to the colour a material already has must succeed without an undo entry; otherwise the
// user would have to undo a step that changed nothing.
TEST(MaterialCommands, EditMaterialColorIsOneUndoStep) {
    PaintScene scene = MakeScene();
    // The current colour records nothing: no undo entry.
    ASSERT_TRUE(application::EditMaterialColor(scene.model, {scene.blue_2, kBlue}).has_value());
    EXPECT_FALSE(scene.model.CanUndo());
    // "Blue 1" had the same colour before the edit, so checking it as well shows that the edit
    // goes by material and not by colour.
    ASSERT_TRUE(application::EditMaterialColor(scene.model, {scene.blue_2, kGreen}).has_value());
    EXPECT_EQ(scene.blue_2.GetColor(), kGreen);
    EXPECT_EQ(scene.blue_1.GetColor(), kBlue);
    EXPECT_EQ(scene.model.GetUndoName(), "Edit material color");
    ASSERT_TRUE(scene.model.Undo().has_value());
    EXPECT_EQ(scene.blue_2.GetColor(), kBlue);
    EXPECT_FALSE(scene.model.CanUndo());
    ExpectSceneIntact(scene, 3);
}

// Three separate causes are tried on one scene, and the checks at the end cover all of them
// together.
TEST(MaterialCommands, RefusedEditChangesNothing) {
    PaintScene scene = MakeScene();
    const PaintScene other = MakeScene();
    // Out of range for the model's own check, of another model, and with an operation already open.
    const auto out_of_range = application::EditMaterialColor(scene.model, {scene.red, {2, 0, 0, 1}});
    ASSERT_FALSE(out_of_range.has_value());
    // This text differs from the "Invalid material color" that CheckMaterialColorEdit gives. It
    // shows that a caller who skips that check still gets a refusal.
    EXPECT_EQ(out_of_range.error(), (document::DocumentError{5, "material color must be finite and normalized"}));
    const auto foreign = application::EditMaterialColor(scene.model, {other.red, kGreen});
    ASSERT_FALSE(foreign.has_value());
    EXPECT_EQ(foreign.error().code, 5);
    {
        // The block ends this operation without a commit before the final checks run. CanUndo must
        // then be false, so neither the open operation nor the refused edit may leave an entry.
        auto open = scene.model.BeginOperation("Open");
        ASSERT_TRUE(open.has_value());
        const auto nested = application::EditMaterialColor(scene.model, {scene.red, kGreen});
        ASSERT_FALSE(nested.has_value());
        EXPECT_EQ(nested.error(), (document::DocumentError{5, "model operations cannot be nested"}));
    }
    EXPECT_EQ(scene.red.GetColor(), kRed);
    EXPECT_EQ(other.red.GetColor(), kRed);
    EXPECT_FALSE(scene.model.CanUndo());
    ExpectSceneIntact(scene, 3);
}

}  // namespace
