#include "application/OutlinerTarget.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fixtures/ModelFixtures.h"
#include "model/Component.h"
#include "model/ModelBuilder.h"

namespace {

using application::SelectPathMode;

// Root: group "Kitchen" (holding the unnamed instance `chair` of definition
// "Chair" and the instance "Seat" of the same definition), the unnamed group
// `shed` and the unnamed instance `box` of an unnamed definition; one loose square.
struct Tree {
    model::Model model;
    model::Group kitchen;
    model::Group shed;
    model::ComponentInstance chair;
    model::ComponentInstance seat;
    model::ComponentInstance box;
    model::ComponentDefinition chair_definition;
    model::Face loose;
};

Tree MakeTree() {
    model::ModelBuilder builder;
    const auto identity = cgmath::Affine3<double>::Identity();
    const model::Entities root = builder.GetEntities();
    const auto kitchen_definition = builder.AddComponentDefinition("Kitchen#1");
    const auto chair_definition = builder.AddComponentDefinition("Chair");
    const auto shed_definition = builder.AddComponentDefinition("Shed#1");
    const auto box_definition = builder.AddComponentDefinition("");
    fixtures::AddSquare(builder, chair_definition.GetEntities(), {0, 0, 0});
    fixtures::AddSquare(builder, box_definition.GetEntities(), {0, 0, 0});
    fixtures::AddSquare(builder, shed_definition.GetEntities(), {0, 0, 0});
    const model::Face loose = fixtures::AddSquare(builder, root, {5, 5, 0});
    const auto kitchen = builder.AddGroup(root, "Kitchen", kitchen_definition, identity);
    const auto chair = builder.AddComponentInstance(kitchen_definition.GetEntities(), "", chair_definition, identity);
    const auto seat = builder.AddComponentInstance(kitchen_definition.GetEntities(), "Seat", chair_definition,
                                                   cgmath::Affine3<double>::Translation({2, 0, 0}));
    const auto shed = builder.AddGroup(root, "", shed_definition, identity);
    const auto box = builder.AddComponentInstance(root, "", box_definition, identity);
    return {fixtures::Finish(builder), kitchen, shed, chair, seat, box, chair_definition, loose};
}

TEST(ContainerDisplayName, NamesOfEveryKindOfHandle) {
    Tree tree = MakeTree();
    const model::Group gone = [] {
        Tree other = MakeTree();
        return other.kitchen;  // its model dies here
    }();
    struct Case {
        const char* name;
        model::Entity entity;
        std::string expected;
    };
    const Case cases[] = {
        {"named group", tree.kitchen, "Kitchen"},
        {"unnamed group", tree.shed, "Group"},
        {"named instance", tree.seat, "Seat"},
        {"unnamed instance: its definition's name", tree.chair, "Chair"},
        {"unnamed instance of an unnamed definition", tree.box, "Component"},
        {"a face", tree.loose, ""},
        {"a definition", tree.chair_definition, ""},
        {"a group of a model that is gone", gone, ""},
        {"no handle", model::Entity{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(application::ContainerDisplayName(c.entity), c.expected);
    }
}

// Current selection: the root context with `kitchen` selected.
TEST(SelectOutlinerTarget, ModesApplyWithinTheContextAndReplaceInAnother) {
    Tree tree = MakeTree();
    const model::InstancePath root = *model::InstancePath::Root(tree.model);
    model::Selection current(root);
    ASSERT_TRUE(current.Add(tree.kitchen).has_value());
    const model::InstancePath kitchen_path = *root.Append(tree.kitchen);

    using Elements = std::vector<model::DrawingElement>;
    struct Case {
        const char* name;
        model::InstancePath target;
        SelectPathMode mode;
        model::InstancePath context;
        Elements expected;
    };
    const Case cases[] = {
        {"replace", *root.Append(tree.shed), SelectPathMode::kReplace, root, {tree.shed}},
        {"add", *root.Append(tree.shed), SelectPathMode::kAdd, root, {tree.kitchen, tree.shed}},
        {"add the selected one", kitchen_path, SelectPathMode::kAdd, root, {tree.kitchen}},
        {"toggle off", kitchen_path, SelectPathMode::kToggle, root, {}},
        {"toggle on", *root.Append(tree.box), SelectPathMode::kToggle, root, {tree.kitchen, tree.box}},
        {"remove", kitchen_path, SelectPathMode::kRemove, root, {}},
        {"remove one not selected", *root.Append(tree.shed), SelectPathMode::kRemove, root, {tree.kitchen}},
        {"add in another context replaces", *kitchen_path.Append(tree.seat), SelectPathMode::kAdd, kitchen_path,
         {tree.seat}},
        {"remove in another context replaces", *kitchen_path.Append(tree.chair), SelectPathMode::kRemove,
         kitchen_path, {tree.chair}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto selected = application::SelectOutlinerTarget(tree.model, current, SelectPathCommand{c.target, c.mode});
        ASSERT_TRUE(selected.has_value()) << selected.error().message;
        EXPECT_EQ(selected->GetContext(), c.context);
        EXPECT_EQ(selected->GetElements(), c.expected);
        EXPECT_EQ(current.GetElements(), Elements{tree.kitchen});  // the caller installs the result
    }
    EXPECT_EQ(fixtures::ValidationError(tree.model), "");
}

TEST(SelectOutlinerTarget, RefusesPathsThatAreNotContainerOccurrences) {
    Tree tree = MakeTree();
    Tree other = MakeTree();
    const model::InstancePath root = *model::InstancePath::Root(tree.model);
    const model::Selection current(root);
    const model::ModelError invalid{0, "Outliner target is not a valid container occurrence"};
    const model::InstancePath foreign = *model::InstancePath::Root(other.model)->Append(other.kitchen);
    const model::ModelError foreign_step = root.Append(other.kitchen).error();
    struct Case {
        const char* name;
        model::InstancePath target;
        model::ModelError expected;
    };
    const Case cases[] = {
        {"no path", model::InstancePath{}, invalid},
        {"the root", root, invalid},
        {"a leaf", *root.AttachLeaf(tree.loose), invalid},
        {"a container as leaf", *root.Append(tree.kitchen)->AttachLeaf(tree.chair), invalid},
        {"a path of another model", foreign, foreign_step},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto selected =
            application::SelectOutlinerTarget(tree.model, current, SelectPathCommand{c.target, SelectPathMode::kAdd});
        ASSERT_FALSE(selected.has_value());
        EXPECT_EQ(selected.error().code, c.expected.code);
        EXPECT_EQ(selected.error().message, c.expected.message);
    }
    EXPECT_EQ(foreign_step.code, 0);
    EXPECT_EQ(fixtures::ValidationError(tree.model), "");
}

}  // namespace
