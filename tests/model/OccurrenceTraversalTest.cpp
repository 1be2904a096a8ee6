// Occurrence traversal: pre-order with instances before groups, composed world
// transforms, the innermost container material's colour, and deep nesting
// walked without the call stack.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ModelFixtures.h"
#include "model/ModelBuilder.h"
#include "model/Occurrences.h"
#include "model/src/ModelValidation.h"

namespace {

using model::ContextOccurrence;
using model::DrawingElement;
using model::InstancePath;
using Affine = cgmath::Affine3<double>;

// Flattens a traversal into a list of plain records, so that order, container paths, transforms
// and colours can be compared by value. Traverse hands model::TraverseOccurrences a callback that
// copies what an occurrence shows into a Visit and appends it, so the position in the list is the
// visiting order and index 0 is the context the path starts in. The tests build and finish a small
// model, form a path into it and read the list by index. The refusal test calls the traversal
// directly, because Traverse takes a failure as a test failure.
struct Visit {
    std::vector<std::uint64_t> steps;
    std::uint64_t context;
    Affine transform;
    std::optional<std::uint64_t> definition;
    std::optional<model::Color> color;
};

// The occurrence is read inside the callback and reduced to ids and values, so the returned list
// can be compared after the walk has ended.
std::vector<Visit> Traverse(const InstancePath& path) {
    std::vector<Visit> visits;
    const auto result = model::TraverseOccurrences(path, [&](const ContextOccurrence& o) {
        Visit visit{{}, o.entities.GetIndex(), o.transform, std::nullopt, o.inherited_color};
        // Container ids run from the outermost inwards: an instance i inside a group g gives {g,
        // i}, and the root gives an empty list.
        for (const DrawingElement& step : o.path.GetContainers()) visit.steps.push_back(step.GetId().value);
        if (o.definition) visit.definition = o.definition->GetId().value;
        // The transform passed along during the walk must equal the one the path works out for
        // itself, at every visit and in every test that uses this helper.
        EXPECT_EQ(o.transform, o.path.GetTransform());
        visits.push_back(visit);
    });
    // The error text is streamed when the expectation fails, so error() is not read from a
    // successful result.
    EXPECT_TRUE(result.has_value()) << result.error().message;
    return visits;
}

// The root holds one group and the group's definition holds one instance, which makes three
// visits: root, group, instance.
TEST(OccurrenceTraversal, VisitsEachContextBeforeItsChildrenWithComposedTransforms) {
    const fixtures::GroupWithInstance nest = fixtures::MakeGroupWithInstance();
    const std::vector<Visit> visits = Traverse(InstancePath::Root(nest.model).value());
    const std::uint64_t g = nest.group.GetId().value, i = nest.instance.GetId().value;
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_TRUE(visits[0].steps.empty());
    EXPECT_EQ(visits[0].context, 0u);
    EXPECT_FALSE(visits[0].definition.has_value());
    EXPECT_EQ(visits[0].transform, Affine::Identity());
    EXPECT_EQ(visits[1].steps, std::vector<std::uint64_t>{g});
    EXPECT_EQ(visits[1].definition, nest.group_definition.GetId().value);
    EXPECT_EQ(visits[1].transform, fixtures::GroupWithInstance::kGroupPlacement);
    EXPECT_EQ(visits[2].steps, (std::vector<std::uint64_t>{g, i}));
    EXPECT_EQ(visits[2].definition, nest.part_definition.GetId().value);
    EXPECT_EQ(visits[2].context, nest.part_definition.GetEntities().GetIndex());
    // The outer placement stands on the left: a point of the part goes through the instance's
    // placement first and the group's second.
    EXPECT_EQ(visits[2].transform,
              fixtures::GroupWithInstance::kGroupPlacement * fixtures::GroupWithInstance::kInstancePlacement);
    for (const Visit& visit : visits) EXPECT_FALSE(visit.color.has_value());

    // Starting inside the group: its definition and transform come from the path.
    const std::vector<Visit> inner =
        Traverse(InstancePath::FromEntities(nest.model, std::vector<DrawingElement>{nest.group}).value());
    // The group and the instance inside it; the root above the starting path is not visited.
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_EQ(inner[0].definition, nest.group_definition.GetId().value);
    EXPECT_EQ(inner[0].transform, fixtures::GroupWithInstance::kGroupPlacement);
}

// The group is added first, so a walk in order of creation would put it at index 1. The instance
// of E also has a child, which shows that its whole subtree comes before the group: root,
// instance, D inside E, group.
TEST(OccurrenceTraversal, InstancesComeBeforeGroupsWhateverTheirIds) {
    model::ModelBuilder builder;
    const model::ComponentDefinition d = builder.AddComponentDefinition("D");
    const model::ComponentDefinition e = builder.AddComponentDefinition("E");
    const model::Group group = builder.AddGroup(builder.GetEntities(), "", d, Affine::Identity());
    const model::ComponentInstance instance = builder.AddComponentInstance(builder.GetEntities(), "", e, Affine::Identity());
    builder.AddComponentInstance(e.GetEntities(), "", d, Affine::Identity());
    const model::Model model = builder.Finish().value();
    const std::vector<Visit> visits = Traverse(InstancePath::Root(model).value());
    const std::uint64_t g = group.GetId().value, i = instance.GetId().value;
    ASSERT_EQ(visits.size(), 4u);
    EXPECT_EQ(visits[1].steps, std::vector<std::uint64_t>{i});
    EXPECT_EQ(visits[2].steps.size(), 2u);
    EXPECT_EQ(visits[2].steps[0], i);
    EXPECT_EQ(visits[3].steps, std::vector<std::uint64_t>{g});
}

TEST(OccurrenceTraversal, TheInnermostContainerWithAMaterialGivesTheColour) {
    const model::Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    // An empty colour means that no container on the way down to that context has a material.
    struct Row {
        const char* name;
        bool group_red;
        bool instance_blue;
        std::optional<model::Color> group_color;
        std::optional<model::Color> instance_color;
    };
    // Colour passes downwards only. In the BlueInstance row the group stays without a colour
    // although the instance inside it is blue; in the Both row the instance's blue replaces the
    // group's red.
    const Row rows[] = {
        {"RedGroup", true, false, red, red},
        {"BlueInstance", false, true, std::nullopt, blue},
        {"Both", true, true, red, blue},
    };
    for (const Row& row : rows) {
        model::ModelBuilder builder;
        const model::Material r = builder.AddMaterial("Red", red);
        const model::Material b = builder.AddMaterial("Blue", blue);
        const model::ComponentDefinition contents = builder.AddComponentDefinition("G");
        const model::ComponentDefinition part = builder.AddComponentDefinition("P");
        builder.AddComponentInstance(contents.GetEntities(), "", part, Affine::Identity(),
                                     row.instance_blue ? std::optional(b) : std::nullopt);
        builder.AddGroup(builder.GetEntities(), "", contents, Affine::Identity(),
                         row.group_red ? std::optional(r) : std::nullopt);
        const model::Model model = builder.Finish().value();
        const std::vector<Visit> visits = Traverse(InstancePath::Root(model).value());
        ASSERT_EQ(visits.size(), 3u) << row.name;
        EXPECT_EQ(visits[1].color, row.group_color) << row.name;
        EXPECT_EQ(visits[2].color, row.instance_color) << row.name;
    }
}

TEST(OccurrenceTraversal, APathWithALeafOrOfAGoneModelIsRefusedBeforeAnyVisit) {
    InstancePath gone;
    {
        const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
        const InstancePath root = InstancePath::Root(square.model).value();
        // Copied out of the block so that the path outlives the fixture that owns its model; the
        // second half of the test starts from that path.
        gone = root;
        int calls = 0;
        const auto result =
            model::TraverseOccurrences(root.AttachLeaf(square.face).value(), [&](const ContextOccurrence&) { ++calls; });
        EXPECT_EQ(result.error(), (model::ModelError{0, "occurrence traversal requires a valid drawing context"}));
        EXPECT_EQ(calls, 0);
    }
    int calls = 0;
    EXPECT_FALSE(model::TraverseOccurrences(gone, [&](const ContextOccurrence&) { ++calls; }).has_value());
    EXPECT_EQ(calls, 0);
}

// Each definition places the next, so the walk is one long chain without branches.
TEST(OccurrenceTraversal, TheDeepestAcceptedNestingIsWalkedToTheBottom) {
    const std::size_t levels = model::detail::kMaxDefinitionNesting;
    model::ModelBuilder builder;
    std::vector<model::ComponentDefinition> chain;
    for (std::size_t k = 0; k < levels; ++k) chain.push_back(builder.AddComponentDefinition("L"));
    const Affine up = Affine::Translation({0, 0, 1});
    builder.AddGroup(builder.GetEntities(), "", chain[0], up);
    // Stops one short of the end: the last definition has no successor and stays empty.
    for (std::size_t k = 0; k + 1 < levels; ++k) builder.AddGroup(chain[k].GetEntities(), "", chain[k + 1], up);
    const model::Model model = builder.Finish().value();
    const std::vector<Visit> visits = Traverse(InstancePath::Root(model).value());
    // One visit for the root and one for each level.
    ASSERT_EQ(visits.size(), levels + 1);
    EXPECT_EQ(visits.back().steps.size(), levels);
    // Each level lifts by 1, so three levels would end at z = 3. Sums of whole numbers this small
    // are exact in a double, which allows the comparison for equality.
    EXPECT_EQ(visits.back().transform.GetTranslation(), (cgmath::Point3<double>{0, 0, double(levels)}));
}

}  // namespace
