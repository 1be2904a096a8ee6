// A grid model's root opened for editing with its view, for timing a tool's
// pointer moves the way the viewport feeds them.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <utility>
#include <vector>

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

// Times `tool`'s pointer moves over `cursors` in turn, each followed by
// drawing its overlay afresh, as the viewport does every frame.
template <typename Tool>
void TimePointerMoves(benchmark::State& state, Tool& tool, Document& document, const tools::ToolContext& context,
                      const std::vector<cgmath::Point2<float>>& cursors) {
    std::size_t i = 0;
    for (auto _ : state) {
        auto moved = tool.OnPointerMove(context, 0, cursors[i++ % cursors.size()]);
        if (!moved) {
            state.SkipWithError("the move was refused");
            break;
        }
        document.view.ClearOverlay();
        tool.DrawOverlay(context);
        benchmark::DoNotOptimize(document.view.GetOverlayPrimitives().size());
    }
}

}  // namespace tools_bench
