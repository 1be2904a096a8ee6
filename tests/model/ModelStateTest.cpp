// Model state records: id assignment, the fresh state, serials and list selection.
#include <gtest/gtest.h>

#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/src/ModelState.h"

namespace {

using model::EntityId;
using model::detail::EntityList;
using model::detail::ModelState;

// The serial is only checked for being non-zero, because its exact value depends on how many
// states this process built earlier. Context 0 is the root and exists before anything is added.
TEST(ModelState, FreshStateHasOneLiveEmptyRootAndZeroCounters) {
    ModelState state;
    ASSERT_EQ(state.contexts.size(), 1u);
    EXPECT_TRUE(state.contexts[0].live);
    for (const auto& list : state.contexts[0].lists) EXPECT_TRUE(list.empty());
    EXPECT_TRUE(state.entities.empty());
    EXPECT_EQ(state.revision, 0u);
    EXPECT_EQ(state.change_counter, 0u);
    EXPECT_FALSE(state.pending_changes.has_value());
    EXPECT_NE(state.serial, 0u);
    EXPECT_EQ(state.unit_settings, (model::UnitSettings{4, 3, 1}));
}

// The serials are compared relative to each other, so the test holds whatever ran before it. It
// does need the three states built back to back: one more state constructed in between would take
// a number and break the +1 steps.
TEST(ModelState, ConsecutiveStatesGetConsecutiveSerials) {
    ModelState first;
    ModelState second;
    ModelState third;
    EXPECT_EQ(second.serial, first.serial + 1);
    EXPECT_EQ(third.serial, second.serial + 1);
}

// Vertices and definitions draw ids from one shared counter, so A takes 1 after the root vertex
// took 0. Contexts are counted separately: the root is 0, A owns 1 and B owns 2.
TEST(ModelState, IdsFollowCreationOrderAndEachDefinitionOwnsTheNextContext) {
    model::ModelBuilder builder;
    const model::Vertex root_vertex = builder.AddVertex(builder.GetEntities(), {0, 0, 0});
    const model::ComponentDefinition a = builder.AddComponentDefinition("A");
    const model::Vertex a_vertex = builder.AddVertex(a.GetEntities(), {1, 0, 0});
    const model::ComponentDefinition b = builder.AddComponentDefinition("B");
    const model::Vertex b_vertex = builder.AddVertex(b.GetEntities(), {2, 0, 0});

    EXPECT_EQ(root_vertex.GetId(), EntityId{0});
    EXPECT_EQ(a.GetId(), EntityId{1});
    EXPECT_EQ(a_vertex.GetId(), EntityId{2});
    EXPECT_EQ(b.GetId(), EntityId{3});
    EXPECT_EQ(b_vertex.GetId(), EntityId{4});
    EXPECT_EQ(a.GetEntities().GetIndex(), 1u);
    EXPECT_EQ(b.GetEntities().GetIndex(), 2u);

    const model::Model model = builder.Finish().value();
    const ModelState& state = *model.GetState();
    EXPECT_EQ(state.contexts[1].List(EntityList::Vertices), std::vector<std::uint64_t>{2});
    EXPECT_EQ(state.contexts[2].List(EntityList::Vertices), std::vector<std::uint64_t>{4});
    EXPECT_EQ(state.definition_list, (std::vector<std::uint64_t>{1, 3}));
}

TEST(ModelState, ModelWideListsIgnoreTheContextIndex) {
    ModelState state;
    state.contexts.emplace_back();
    state.definition_list = {7};
    state.material_list = {9};
    // Only contexts 0 and 1 exist here, so index 5 shows that a model-wide list is chosen without
    // touching the contexts.
    for (std::uint64_t context : {0u, 1u, 5u}) {
        EXPECT_EQ(&state.GetList(context, EntityList::ComponentDefinitions), &state.definition_list);
        EXPECT_EQ(&state.GetList(context, EntityList::Materials), &state.material_list);
    }
    EXPECT_EQ(&state.GetList(1, EntityList::Faces), &state.contexts[1].List(EntityList::Faces));
}

TEST(ModelState, ErasedSlotKeepsItsIdAndListEntry) {
    model::ModelBuilder builder;
    const model::Vertex vertex = builder.AddVertex(builder.GetEntities(), {0, 0, 0});
    const model::Model model = builder.Finish().value();
    ModelState& state = *model.GetState();
    // Only the flag is set. The slot remains in place, so a caller of FindSlot has to test
    // `deleted` itself.
    state.entities[0]->deleted = 1;

    EXPECT_EQ(state.FindSlot(vertex.GetId()), state.entities[0].get());
    EXPECT_EQ(state.contexts[0].List(EntityList::Vertices), std::vector<std::uint64_t>{0});
    // Id 1 is one past the last slot; it and the invalid id both yield null.
    EXPECT_EQ(state.FindSlot(EntityId{1}), nullptr);
    EXPECT_EQ(state.FindSlot(EntityId::Invalid()), nullptr);
}

}  // namespace
