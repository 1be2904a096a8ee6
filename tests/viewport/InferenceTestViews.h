// Views and models shared by the inference tests: a 960 x 640 view with the
// default camera (3 m from the origin, azimuth -45, elevation 15 degrees, 45
// degree field of view), bound to a model, and pixel helpers over it.
#pragma once

#include <stdexcept>

#include "cgmath/Point.h"
#include "fixtures/ModelFixtures.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "viewport/HitTests.h"
#include "viewport/View.h"

namespace inference_test {

using Point = cgmath::Point3<double>;
using Screen = cgmath::Point2<float>;

inline constexpr cgmath::Size<int> kViewSize{960, 640};

inline viewport::View MakeBoundView(const model::Model& model) {
    viewport::View view;
    view.Resize(kViewSize, kViewSize, 1.0f);
    if (!view.BindModel(model)) throw std::runtime_error("the test model cannot be bound");
    return view;
}

inline model::InstancePath RootPath(const model::Model& model) {
    auto root = model::InstancePath::Root(model);
    if (!root) throw std::runtime_error(root.error().message);
    return *root;
}

inline model::Model EmptyModel() {
    model::ModelBuilder builder;
    return fixtures::Finish(builder);
}

// Where a world point shows in the view.
inline Screen ScreenOf(const viewport::View& view, const Point& point) {
    return viewport::detail::ProjectPoint(view, point).screen;
}

inline float PixelDistance(Screen a, Screen b) { return Length(a - b); }

}  // namespace inference_test
