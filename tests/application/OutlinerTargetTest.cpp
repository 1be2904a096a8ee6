/*
 * Checks how containers get their display names and how a path turns into a new selection. The
 * tests build their own container trees, then run a table of cases under SCOPED_TRACE, so a
 * failure names its case. The selection tests hand a current selection, a target path and a mode
 * to SelectOutlinerTarget and compare the selection or error it returns. They finish by validating
 * the model, which the calls must leave sound.
 */
#include "application/OutlinerTarget.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fixtures/ModelFixtures.h"
#include "model/Component.h"

namespace {

using application::SelectPathMode;

using Tree = fixtures::ContainerTree;
constexpr auto MakeTree = fixtures::MakeContainerTree;

TEST(ContainerDisplayName, NamesOfEveryKindOfHandle) {
    Tree tree = MakeTree();
    // The lambda returns a handle by value while the tree it came from is destroyed, so `gone`
    // outlives its model. The name lookup must then give an empty string.
    const model::Group gone = [] {
        Tree other = MakeTree();
        return other.kitchen;  // its model dies here
    }();
    struct Case {
        const char* name;
        model::Entity entity;
        std::string expected;
    };
    // The fallback runs from the instance's own name to its definition's name and then to a fixed
    // word: `chair` has no name and shows "Chair", while `box` has neither and shows "Component".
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
    // This path serves twice: as a target it selects the kitchen within the root, and as a context
    // it is the place where the kitchen's children are selected.
    const model::InstancePath kitchen_path = *root.Append(tree.kitchen);

    using Elements = std::vector<model::DrawingElement>;
    struct Case {
        const char* name;
        model::InstancePath target;
        SelectPathMode mode;
        model::InstancePath context;
        Elements expected;
    };
    // The expected context is the target path without its last step. For root/kitchen/seat that is
    // root/kitchen, which differs from the current context, so even kAdd yields only the seat.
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
        // The same `current` feeds all the cases, so a call that changed it would also spoil the
        // cases after it.
        EXPECT_EQ(current.GetElements(), Elements{tree.kitchen});  // the caller installs the result
    }
    EXPECT_EQ(fixtures::ValidationError(tree.model), "");
}

// Two kinds of refusal are told apart: a path that doesn't end in a container step gets the
// general message, and a path from another model gets the model's own error.
TEST(SelectOutlinerTarget, RefusesPathsThatAreNotContainerOccurrences) {
    Tree tree = MakeTree();
    Tree other = MakeTree();
    const model::InstancePath root = *model::InstancePath::Root(tree.model);
    const model::Selection current(root);
    const model::ModelError invalid{0, "Outliner target is not a valid container occurrence"};
    // This path is well formed in its own model, so only the mismatch with `tree.model` can cause
    // the refusal.
    const model::InstancePath foreign = *model::InstancePath::Root(other.model)->Append(other.kitchen);
    // The expected error is taken from a real failed Append, so this test doesn't repeat the
    // model's wording.
    const model::ModelError foreign_step = root.Append(other.kitchen).error();
    struct Case {
        const char* name;
        model::InstancePath target;
        model::ModelError expected;
    };
    // In "a container as leaf" the chair is a container, but it is attached as a leaf instead of
    // appended as a step, and that alone makes the path invalid.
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
        // The error may be read only when there is no value, so the case stops here if the call
        // succeeded.
        ASSERT_FALSE(selected.has_value());
        EXPECT_EQ(selected.error().code, c.expected.code);
        EXPECT_EQ(selected.error().message, c.expected.message);
    }
    EXPECT_EQ(foreign_step.code, 0);
    EXPECT_EQ(fixtures::ValidationError(tree.model), "");
}

}  // namespace
