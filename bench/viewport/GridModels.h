// Grid models for the viewport benchmarks: k x k unit squares in z = 0 sharing
// their vertices and edges (2k(k+1) edges), either all in the root or split into
// strips placed by groups, and a 960 x 640 view on them with the default framing.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "cgmath/Affine3.h"
#include "drawing/DefaultCamera.h"
#include "model/Component.h"
#include "model/Geometry.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "viewport/View.h"

#include "../common/GridModel.h"

namespace viewport_bench {

inline constexpr cgmath::Size<int> kViewSize{960, 640};

// Side of the square grid with about `edges` edges.
inline int GridSide(std::int64_t edges) { return static_cast<int>(std::lround(std::sqrt(edges / 2.0))); }

// The grid in the root (strips = 1) or in `strips` groups of whole rows, each
// group placed with the identity (strips share no edges, so row borders repeat).
inline model::Model MakeGrid(std::int64_t edges, int strips = 1) {
    model::ModelBuilder builder;
    const int side = GridSide(edges);
    if (strips <= 1) {
        bench_common::AddGridRows(builder, builder.GetEntities(), side, 0, side, 0);
    } else {
        for (int s = 0; s < strips; ++s) {
            const model::ComponentDefinition definition = builder.AddComponentDefinition("Strip");
            bench_common::AddGridRows(builder, definition.GetEntities(), side, side * s / strips, side * (s + 1) / strips, 0);
            builder.AddGroup(builder.GetEntities(), "Strip", definition, cgmath::Affine3<double>::Identity());
        }
    }
    auto model = builder.Finish();
    if (!model) throw std::runtime_error(model.error().message);
    return std::move(*model);
}

// A 960 x 640 view bound to the model, framed by the default camera.
inline viewport::View MakeView(const model::Model& model) {
    viewport::View view;
    view.Resize(kViewSize, kViewSize, 1.0f);
    if (!view.BindModel(model)) throw std::runtime_error("the benchmark model cannot be bound");
    viewport::SetDefaultCamera(view.GetCamera(), model.GetEntities().GetBounds(),
                               double(kViewSize.width) / kViewSize.height);
    return view;
}

}  // namespace viewport_bench
