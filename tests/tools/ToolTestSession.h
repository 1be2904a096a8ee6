// A small stand-in for the document session in tool tests: one model with its
// selection and active editing path, a 960 x 640 view bound to it, the tool
// context of each call, and the query-scene rebuild after every change, as the
// session does after each committed response, undo or redo. The event helpers
// (press, release, move, drag, typing, keys, one frame) pass every response
// through Apply, so that multi-step interactions see a current query scene.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string_view>
#include <variant>
#include <string>
#include <utility>
#include <vector>

#include "cgmath/Point.h"
#include "drawing/Camera.h"
#include "fixtures/ModelFixtures.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/src/ModelValidation.h"
#include "tools/Tool.h"
#include "tools/ToolContext.h"
#include "tools/ToolKey.h"
#include "viewport/HitTests.h"
#include "viewport/View.h"

namespace tool_test {

using Point = cgmath::Point3<double>;
using Screen = cgmath::Point2<float>;

inline constexpr cgmath::Size<int> kViewSize{960, 640};

// Looks straight down at (x, y, 0) from `height` metres above, +Y up on screen.
inline drawing::Camera TopDown(double x, double y, double height = 10) {
    return drawing::Camera({x, y, height}, {x, y, 0}, {0, 1, 0}, true, 45);
}

// Looks at (x, y, 0) from the front right, above: no view axis is parallel to a model axis.
inline drawing::Camera Oblique(double x, double y, double distance = 10) {
    return drawing::Camera({x + 0.6 * distance, y - 0.65 * distance, 0.45 * distance}, {x, y, 0}, {0, 0, 1}, true, 45);
}

inline model::InstancePath RootPath(const model::Model& model) {
    auto root = model::InstancePath::Root(model);
    if (!root) throw std::runtime_error(root.error().message);
    return *root;
}

// The path from the root through `containers`.
inline model::InstancePath PathThrough(const model::Model& model,
                                       const std::vector<model::DrawingElement>& containers) {
    auto path = model::InstancePath::FromEntities(model, containers);
    if (!path) throw std::runtime_error(path.error().message);
    return *path;
}

// An empty group moved by (5, 0, 0) in an otherwise empty model.
inline model::Model MovedGroupModel() {
    model::ModelBuilder builder;
    model::ComponentDefinition definition = builder.AddComponentDefinition("Group#1");
    builder.AddGroup(builder.GetEntities(), "Moved", definition, cgmath::Affine3<double>::Translation({5, 0, 0}));
    return fixtures::Finish(builder);
}

// A unit cube from the origin, and a camera facing its wall x = 0 from -x.
inline model::Model CubeModel() {
    model::ModelBuilder builder;
    fixtures::AddCube(builder, builder.GetEntities(), {0, 0, 0}, 1);
    return fixtures::Finish(builder);
}
inline drawing::Camera FacingWallX() { return drawing::Camera({-6, 0.5, 0.5}, {0, 0.5, 0.5}, {0, 0, 1}, true, 45); }

// One sloped square, (0,0,0) (2,0,0) (2,2,1) (0,2,1): no axis is its normal.
inline model::Model SlopeModel() {
    model::ModelBuilder builder;
    fixtures::AddPolygonFace(builder, builder.GetEntities(), {{{0, 0, 0}, {2, 0, 0}, {2, 2, 1}, {0, 2, 1}}});
    return fixtures::Finish(builder);
}

class Session {
public:
    explicit Session(model::Model model) : model_(std::move(model)), path_(RootPath(model_)), selection_(path_) {
        view_.Resize(kViewSize, kViewSize, 1.0f);
        if (!view_.BindModel(model_)) throw std::runtime_error("the test model cannot be bound");
    }

    model::Model& Model() { return model_; }
    const model::Model& Model() const { return model_; }
    model::Selection& Selection() { return selection_; }
    model::InstancePath& Path() { return path_; }
    viewport::View& View() { return view_; }

    tools::ToolContext Context() { return {&view_, tools::DocumentAccess{&model_, &selection_, &path_}}; }
    tools::ToolContext ViewOnly() { return {&view_, std::nullopt}; }

    // Opens `path` for editing; the selection follows (and empties).
    void Edit(model::InstancePath path) {
        path_ = std::move(path);
        ASSERT_TRUE(selection_.SetContext(path_).has_value());
    }

    // Where a world point shows in the view.
    Screen ScreenOf(const Point& world) const { return viewport::detail::ProjectPoint(view_, world).screen; }

    // Brings the query scene up to the model after `changes`.
    void Sync(const model::ModelChangeSet& changes) {
        auto next = view_.PrepareQueries(model_, &changes);
        ASSERT_TRUE(next.has_value()) << next.error().message;
        view_.InstallQueries(std::move(*next));
    }
    // What the session does with a response: rebuild the queries after a commit.
    void Apply(const tools::ToolResult& result) {
        if (result && result->changes) Sync(*result->changes);
    }
    void Undo() {
        auto changes = model_.Undo();
        ASSERT_TRUE(changes.has_value()) << changes.error().message;
        Sync(*changes);
    }

    // Rebuilds the query scene from scratch, after an edit the test made itself.
    void Rebuild() {
        auto bound = view_.BindModel(model_);
        ASSERT_TRUE(bound.has_value()) << bound.error().message;
    }

    // The strict validator finds nothing.
    void ExpectValid() const {
        const std::optional<model::ModelError> error = model::detail::ValidateModel(*model_.GetState(), true);
        EXPECT_FALSE(error.has_value()) << (error ? error->message : "");
    }

    // Press and release at the same point.
    tools::ToolResult Click(tools::Tool& tool, Screen at, std::uint32_t modifiers = 0) {
        const tools::ToolContext context = Context();
        auto pressed = tool.OnLeftDown(context, modifiers, at);
        if (!pressed) return pressed;
        auto released = tool.OnLeftUp(context, modifiers, at);
        Apply(released);
        return released;
    }

    // Presses Enter while the test holds a model operation open: the tool's
    // own operation must be refused as nested.
    void ExpectEnterRefusedAsNested(tools::Tool& tool) {
        auto held = model_.BeginOperation("Held by the test");
        ASSERT_TRUE(held.has_value());
        tools::ToolResult refused = tool.OnKeyDown(Context(), tools::ToolKey::kEnter, false, 0);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().code, 6);
        EXPECT_EQ(refused.error().message, "model operations cannot be nested");
    }

    // Opens the root's first group for editing and rebuilds the queries for it.
    model::Group EditFirstGroup() {
        const model::Group group = model_.GetEntities().GetGroups().at(0);
        Edit(PathThrough(model_, {group}));
        Rebuild();
        return group;
    }

    // --- events, each answered as the session would (queries rebuilt after a commit)
    tools::ToolResult Press(tools::Tool& tool, Screen at, std::uint32_t modifiers = 0) {
        auto result = tool.OnLeftDown(Context(), modifiers, at);
        Apply(result);
        return result;
    }
    tools::ToolResult Release(tools::Tool& tool, Screen at, std::uint32_t modifiers = 0) {
        auto result = tool.OnLeftUp(Context(), modifiers, at);
        Apply(result);
        return result;
    }
    tools::ToolResult Move(tools::Tool& tool, Screen at, std::uint32_t modifiers = 0) {
        auto result = tool.OnPointerMove(Context(), modifiers, at);
        Apply(result);
        return result;
    }
    tools::ToolResult Key(tools::Tool& tool, tools::ToolKey key, bool repeat = false, std::uint32_t modifiers = 0) {
        auto result = tool.OnKeyDown(Context(), key, repeat, modifiers);
        Apply(result);
        return result;
    }
    tools::ToolResult KeyUp(tools::Tool& tool, tools::ToolKey key, std::uint32_t modifiers = 0) {
        auto result = tool.OnKeyUp(Context(), key, modifiers);
        Apply(result);
        return result;
    }
    // Types `text` character by character; the result of the last character.
    tools::ToolResult Type(tools::Tool& tool, std::string_view text) {
        tools::ToolResult result = tools::ToolResponse();
        for (char c : text) {
            result = tool.OnText(Context(), static_cast<unsigned char>(c));
            Apply(result);
        }
        return result;
    }
    // Press at `from`, `steps` evenly spaced moves ending at `to`, release at `to`.
    tools::ToolResult Drag(tools::Tool& tool, Screen from, Screen to, int steps = 1) {
        if (auto pressed = Press(tool, from); !pressed) return pressed;
        for (int i = 1; i <= steps; ++i) {
            const float f = static_cast<float>(i) / static_cast<float>(steps);
            if (auto moved = Move(tool, from + (to - from) * f); !moved) return moved;
        }
        return Release(tool, to);
    }
    // One frame of the tool's overlay: the recorder cleared, then DrawOverlay.
    const std::vector<drawing::OverlayPrimitive>& Frame(tools::Tool& tool) {
        view_.ClearOverlay();
        tool.DrawOverlay(Context());
        return view_.GetOverlayPrimitives();
    }
    // The world primitives of the last frame, in recording order.
    std::vector<drawing::WorldPrimitive> WorldPrimitives() const {
        std::vector<drawing::WorldPrimitive> found;
        for (const auto& primitive : view_.GetOverlayPrimitives()) {
            if (const auto* world = std::get_if<drawing::WorldPrimitive>(&primitive)) found.push_back(*world);
        }
        return found;
    }
    std::vector<drawing::MarkerPrimitive> Markers() const {
        std::vector<drawing::MarkerPrimitive> found;
        for (const auto& primitive : view_.GetOverlayPrimitives()) {
            if (const auto* markers = std::get_if<drawing::MarkerPrimitive>(&primitive)) found.push_back(*markers);
        }
        return found;
    }

private:
    model::Model model_;
    model::InstancePath path_;
    model::Selection selection_;
    viewport::View view_;
};

// Ids of `elements`, in order, for readable comparisons.
template <typename Range>
std::vector<std::uint64_t> IdsOf(const Range& elements) {
    std::vector<std::uint64_t> ids;
    for (const auto& element : elements) ids.push_back(element.GetId().value);
    return ids;
}

}  // namespace tool_test
