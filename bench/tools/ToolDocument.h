// A grid model's root opened for editing with its view, for timing a tool's
// pointer moves the way the viewport feeds them.
#pragma once

#include <utility>

#include "../viewport/GridModels.h"
#include "model/InstancePath.h"
#include "model/Selection.h"
#include "tools/ToolContext.h"
#include "viewport/HitTests.h"

namespace tools_bench {

struct Document {
    explicit Document(model::Model m)
        : model(std::move(m)), path(*model::InstancePath::Root(model)), selection(path),
          view(viewport_bench::MakeView(model)) {}
    tools::ToolContext Context() { return {&view, tools::DocumentAccess{&model, &selection, &path}}; }
    cgmath::Point2<float> ScreenOf(const cgmath::Point3<double>& p) const {
        return viewport::detail::ProjectPoint(view, p).screen;
    }

    model::Model model;
    model::InstancePath path;
    model::Selection selection;
    viewport::View view;
};

}  // namespace tools_bench
