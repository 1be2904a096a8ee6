// A small stand-in for the document session in tool tests: one model with its
// selection and active editing path, a 960 x 640 view bound to it, the tool
// context of each call, and the query-scene rebuild after every change, as the
// session does after each committed response, undo or redo.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cgmath/Point.h"
#include "drawing/Camera.h"
#include "fixtures/ModelFixtures.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "model/src/ModelValidation.h"
#include "tools/Tool.h"
#include "tools/ToolContext.h"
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
