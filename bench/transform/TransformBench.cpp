// Cost of the Move tool on grids of unit squares seen from above: one Move of
// every face (the query rebuild after it is untimed), one frame of the moving
// preview, and "x100" then "/100" after a Move Copy of a 1000-face group and of
// 100 loose faces. The counter "per_copy" is the time of one copy of an array.
// Also how a cost grows with its size (counters "small_ms", "large_ms" and
// "ratio"): selecting 2,000 and 16,000 elements one at a time, and a Move Copy
// array of a 100-face loose strip made x5 and x40.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../common/GridModel.h"
#include "../common/Ratio.h"
#include "drawing/Camera.h"
#include "model/Component.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "tools/MoveTool.h"
#include "viewport/HitTests.h"
#include "viewport/View.h"

namespace {

using Point = cgmath::Point3<double>;

// A model with its selection, editing path and a bound 960 x 640 view, as the
// document session holds them.
class Session {
public:
    explicit Session(model::Model model, const Point& look_at, double height)
        : model_(std::move(model)), path_(*model::InstancePath::Root(model_)), selection_(path_) {
        view_.Resize({960, 640}, {960, 640}, 1.0f);
        view_.GetCamera() = drawing::Camera({look_at.x, look_at.y, height}, look_at, {0, 1, 0}, true, 45);
        if (!view_.BindModel(model_)) throw std::runtime_error("the model cannot be bound");
    }
    tools::ToolContext Context() { return {&view_, tools::DocumentAccess{&model_, &selection_, &path_}}; }
    cgmath::Point2<float> ScreenOf(const Point& world) const {
        return viewport::detail::ProjectPoint(view_, world).screen;
    }
    void Apply(const tools::ToolResult& result) {
        if (!result || !result->changes) return;
        auto next = view_.PrepareQueries(model_, &*result->changes);
        if (!next) throw std::runtime_error(next.error().message);
        view_.InstallQueries(std::move(*next));
    }
    void SelectAll() {
        for (const model::DrawingElement& element : model_.GetEntities().GetElements()) {
            if (!selection_.Add(element)) throw std::runtime_error("cannot select");
        }
    }
    void Click(tools::Tool& tool, const Point& at) {
        const tools::ToolContext context = Context();
        (void)tool.OnPointerMove(context, 0, ScreenOf(at));
        (void)tool.OnLeftDown(context, 0, ScreenOf(at));
        Apply(tool.OnLeftUp(context, 0, ScreenOf(at)));
    }
    void Type(tools::Tool& tool, const std::string& text) {
        const tools::ToolContext context = Context();
        for (char c : text) (void)tool.OnText(context, static_cast<unsigned char>(c));
        Apply(tool.OnKeyDown(context, tools::ToolKey::kEnter, false, 0));
    }
    viewport::View& View() { return view_; }

private:
    model::Model model_;
    model::InstancePath path_;
    model::Selection selection_;
    viewport::View view_;
};

model::Model GridModel(std::int64_t faces) {
    model::ModelBuilder builder;
    bench_common::AddGrid(builder, builder.GetEntities(), faces, 0);
    auto model = builder.Finish();
    if (!model) throw std::runtime_error(model.error().message);
    return std::move(*model);
}

Point GridCenter(std::int64_t faces) {
    const double columns = static_cast<double>(std::min<std::int64_t>(bench_common::kColumns, faces));
    const double rows = static_cast<double>((faces + bench_common::kColumns - 1) / bench_common::kColumns);
    return {columns / 2, rows / 2, 0};
}

void BM_MoveSelection(benchmark::State& state) {
    const std::int64_t faces = state.range(0);
    Session session(GridModel(faces), GridCenter(faces), 150);
    session.SelectAll();
    tools::MoveTool tool;
    double x = 0;
    for (auto _ : state) {
        // One Move along the red axis by a typed metre, from the grid's corner.
        session.Click(tool, {x, 0, 0});
        const tools::ToolContext context = session.Context();
        (void)tool.OnPointerMove(context, 0, session.ScreenOf({x + 5, 0, 0}));
        for (char c : std::string("1")) (void)tool.OnText(context, static_cast<unsigned char>(c));
        tools::ToolResult result = tool.OnKeyDown(context, tools::ToolKey::kEnter, false, 0);
        state.PauseTiming();
        if (!result || !result->changes) throw std::runtime_error("the move did not commit");
        session.Apply(result);
        x += 1;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MoveSelection)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MovePreview(benchmark::State& state) {
    const std::int64_t faces = state.range(0);
    Session session(GridModel(faces), GridCenter(faces), 150);
    session.SelectAll();
    tools::MoveTool tool;
    session.Click(tool, {0, 0, 0});
    const tools::ToolContext context = session.Context();
    (void)tool.OnPointerMove(context, 0, session.ScreenOf({3, 2, 0}));
    for (auto _ : state) {
        session.View().ClearOverlay();
        tool.DrawOverlay(context);
        benchmark::DoNotOptimize(session.View().GetOverlayPrimitives().size());
    }
}
BENCHMARK(BM_MovePreview)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Argument 0: a group of 1000 faces; 1: 100 loose faces.
void BM_ArrayCopies(benchmark::State& state) {
    const bool grouped = state.range(0) == 0;
    for (auto _ : state) {
        state.PauseTiming();
        model::ModelBuilder builder;
        if (grouped) {
            const model::ComponentDefinition definition = builder.AddComponentDefinition("");
            bench_common::AddGrid(builder, definition.GetEntities(), 1000, 0);
            builder.AddGroup(builder.GetEntities(), "", definition, {});
        } else {
            bench_common::AddGrid(builder, builder.GetEntities(), 100, 0);
        }
        auto model = builder.Finish();
        if (!model) throw std::runtime_error(model.error().message);
        const std::int64_t faces = grouped ? 1000 : 100;
        Session session(std::move(*model), GridCenter(faces), 150);
        session.SelectAll();
        tools::MoveTool tool;
        (void)tool.OnKeyDown(session.Context(), tools::ToolKey::kCtrl, false, 0);
        session.Click(tool, {0, 0, 0});
        const tools::ToolContext context = session.Context();
        (void)tool.OnPointerMove(context, 0, session.ScreenOf({0, 5, 0}));
        session.Type(tool, "20");  // the first copy, 20 m along green
        state.ResumeTiming();
        session.Type(tool, "x100");
        session.Type(tool, "/100");
    }
    state.counters["per_copy"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 200, benchmark::Counter::kIsRate |
                                                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_ArrayCopies)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// Seconds to add the first `count` of `elements` to a new selection of `path`, one call each.
double TimedAddOneAtATime(const model::InstancePath& path, const std::vector<model::DrawingElement>& elements,
                          std::size_t count) {
    model::Selection selection(path);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        if (!selection.Add(elements[i])) throw std::runtime_error("cannot select");
    }
    const auto stop = std::chrono::steady_clock::now();
    if (selection.GetElements().size() != count) throw std::runtime_error("the selection lost an element");
    return std::chrono::duration<double>(stop - start).count();
}

// Adding 2,000 and then 16,000 elements of a grid one at a time, as tools
// select what they made; linear when the ratio stays near 8.
void BM_SelectOneAtATime(benchmark::State& state) {
    const model::Model model = GridModel(5400);  // 5,400 faces and their 11,000 edges
    const model::InstancePath root = *model::InstancePath::Root(model);
    const std::vector<model::DrawingElement> elements = model.GetEntities().GetElements();
    if (elements.size() < 16000) throw std::runtime_error("the grid is too small");
    bench_common::SizePair seconds;
    for (auto _ : state) {
        seconds.small += TimedAddOneAtATime(root, elements, 2000);
        const double large = TimedAddOneAtATime(root, elements, 16000);
        seconds.large += large;
        state.SetIterationTime(large);
    }
    bench_common::ReportRatio(state, seconds);
}
BENCHMARK(BM_SelectOneAtATime)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Seconds of typing "x<copies>" after a first Move Copy of a 100-face loose strip.
double TimedArray(int copies) {
    Session session(GridModel(100), GridCenter(100), 150);
    session.SelectAll();
    tools::MoveTool tool;
    (void)tool.OnKeyDown(session.Context(), tools::ToolKey::kCtrl, false, 0);
    session.Click(tool, {0, 0, 0});
    (void)tool.OnPointerMove(session.Context(), 0, session.ScreenOf({0, 5, 0}));
    session.Type(tool, "2");  // the first copy, 2 m along green
    const auto start = std::chrono::steady_clock::now();
    session.Type(tool, "x" + std::to_string(copies));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// An array of x5 and one of x40: flat per copy when the ratio stays near 8.
void BM_ArrayGrowth(benchmark::State& state) {
    bench_common::SizePair seconds;
    for (auto _ : state) {
        seconds.small += TimedArray(5);
        const double large = TimedArray(40);
        seconds.large += large;
        state.SetIterationTime(large);
    }
    bench_common::ReportRatio(state, seconds);
}
BENCHMARK(BM_ArrayGrowth)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
