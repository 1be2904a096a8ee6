// The model facade: lookup by id, model-wide lists, units and shared ownership.
#include <gtest/gtest.h>

#include "fixtures/ModelFixtures.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "StateAccess.h"

namespace {

using model::EntityId;
using model::EntityKind;

TEST(ModelFacade, FindEntityAnswersOnlyForLiveSlotsWithTheirKind) {
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    const std::optional<model::Entity> face = square.model.FindEntity(square.face.GetId());
    ASSERT_TRUE(face.has_value());
    EXPECT_EQ(face->GetKind(), EntityKind::Face);
    EXPECT_EQ(*face, square.face);

    EXPECT_FALSE(square.model.FindEntity(EntityId::Invalid()));
    // The id just after the face's must also find nothing, so a lookup with a well-formed id that
    // names no entity gives an empty result.
    EXPECT_FALSE(square.model.FindEntity(EntityId{square.face.GetId().value + 1}));
    // The handle keeps its id after the slot is erased, so this checks that lookup tests whether
    // the slot is live and not just whether the id was once used.
    model_test::EraseSlot(square.model, square.edges[0]);
    EXPECT_FALSE(square.model.FindEntity(square.edges[0].GetId()));
}

TEST(ModelFacade, DefinitionsAndMaterialsAreModelWideInIdOrder) {
    const fixtures::GroupWithInstance nested = fixtures::MakeGroupWithInstance();
    // The vectors are compared element by element, so the order matters: the group's definition
    // comes first because it has the lower id.
    EXPECT_EQ(nested.model.GetDefinitions(),
              (std::vector<model::ComponentDefinition>{nested.group_definition, nested.part_definition}));
    EXPECT_EQ(nested.group_definition.GetName(), "Group#1");
    EXPECT_EQ(nested.part_definition.GetName(), "Part");
    EXPECT_TRUE(nested.model.GetMaterials().empty());
    EXPECT_EQ(nested.model.GetEntities().GetIndex(), 0u);
}

TEST(ModelFacade, ContainersReportTheirOwnNameDefinitionAndPlacement) {
    model::ModelBuilder builder;
    const model::Material paint = builder.AddMaterial("Paint", {0.25F, 0.5F, 0.75F, 1});
    const model::ComponentDefinition definition = builder.AddComponentDefinition("Chair");
    const cgmath::Affine3<double> placement = cgmath::Affine3<double>::Translation({1, 2, 3});
    // The instance is given an empty name on purpose. GetName must return it as it is and not fall
    // back to the definition's name, Chair.
    const model::ComponentInstance unnamed =
        builder.AddComponentInstance(builder.GetEntities(), "", definition, placement, paint);
    const model::Group group = builder.AddGroup(builder.GetEntities(), "Legs", definition, placement);
    const model::Model model = builder.Finish().value();

    EXPECT_EQ(unnamed.GetName(), "");
    EXPECT_EQ(unnamed.GetDefinition(), definition);
    EXPECT_EQ(unnamed.GetDefinition().GetName(), "Chair");
    EXPECT_EQ(unnamed.GetTransformation(), placement);
    EXPECT_EQ(unnamed.GetMaterial(), paint);
    EXPECT_EQ(paint.GetColor(), (model::Color{0.25F, 0.5F, 0.75F, 1}));
    EXPECT_EQ(paint.GetName(), "Paint");
    EXPECT_EQ(group.GetName(), "Legs");
    EXPECT_EQ(group.GetDefinition(), definition);
    EXPECT_EQ(group.GetTransformation(), placement);
    // The group was added without a material, and this is reported as an empty optional, not as
    // some default material.
    EXPECT_FALSE(group.GetMaterial().has_value());
    // The model's own context has index 0, so the first definition added gets context 1.
    EXPECT_EQ(definition.GetEntities().GetIndex(), 1u);
}

TEST(ModelFacade, CopiesShareTheStateAndTheLastOneEndsIt) {
    // The temporary fixture is destroyed at the end of this statement, which leaves this optional
    // as the sole owner of the state.
    std::optional<model::Model> first = fixtures::MakeUnitSquare().model;
    const model::Entity face = first->GetEntities().GetFaces()[0];
    model::Model copy = *first;
    EXPECT_EQ(copy.GetSerial(), first->GetSerial());
    // The copy still owns the state, so dropping the original must not invalidate the face handle.
    first.reset();
    EXPECT_TRUE(face.IsValid());
    // A move hands over ownership without adding an owner. The source is left with no state, so
    // the next move and the end of its block can release the last owner.
    model::Model moved = std::move(copy);
    EXPECT_FALSE(copy.GetState());
    EXPECT_TRUE(face.IsValid());
    { const model::Model sink = std::move(moved); }
    // The face handle is still in scope but does not keep the model alive. It has to notice that
    // the state is gone and report itself invalid.
    EXPECT_FALSE(face.IsValid());
}

TEST(ModelFacade, UnitSettingsAreReadFromTheState) {
    // The builder's argument sets the unit alone; the decimals and the suffix flag keep their
    // defaults, 3 and 1.
    model::ModelBuilder builder(1);
    const model::Model model = builder.Finish().value();
    EXPECT_EQ(model.GetLengthUnit(), 1u);
    EXPECT_EQ(model.GetUnitSettings(), (model::UnitSettings{1, 3, 1}));
}

}  // namespace
