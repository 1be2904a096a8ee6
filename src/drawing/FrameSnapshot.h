// The one self-contained value the renderer draws for a frame: camera, sizes,
// display flags, the frame's overlays, the identity of the model the viewport
// queries were built for, and the editing context. It owns copies of everything.
#pragma once

#include <cstdint>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "drawing/Camera.h"
#include "drawing/OverlayPrimitive.h"
#include "model/Id.h"

namespace drawing {

struct FrameSnapshot {
    Camera camera;
    cgmath::Size<int> view_size;         // logical pixels
    cgmath::Size<int> framebuffer_size;  // physical pixels; nothing is drawn when a component is 0
    float pixel_scale = 1.0f;            // framebuffer pixels per logical pixel
    std::vector<OverlayPrimitive> overlay;            // guides first, then the active tool's preview
    std::vector<OverlayPrimitive> selection_overlay;  // the selection highlight
    bool draw_selection_overlay = true;
    bool draw_overlay = true;
    // Model the view's query scene was built for; 0 and 0 without a query scene,
    // which never matches an uploaded scene of a real model.
    std::uint64_t model_serial = 0;
    std::uint64_t model_revision = 0;
    // Groups and component instances on the editing path, outermost first; empty at the root.
    std::vector<model::Id<model::EntityIdTag>> context_containers;
    std::vector<OverlayPrimitive> context_outline;  // dashed box of the editing context
    bool show_hidden_geometry = false;
    bool show_hidden_objects = false;
    cgmath::Affine3<double> context_transform;  // world transform of the editing context
    bool studio_environment = false;            // true "Studio", false "Sky"
};

}  // namespace drawing
