// The selection highlight drawn over the model: selected faces as an orange
// stipple, selected edges and the boxes of selected groups and component
// instances as solid orange lines. The world geometry is cached between frames
// and rebuilt only when the selection, the model revision, the editing path or
// the view's hidden-geometry and hidden-objects flags change, and every frame
// while a model operation is open.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point.h"
#include "drawing/OverlayRecorder.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/Selection.h"

namespace viewport {
class View;
}

namespace application {

class SelectionOverlay {
public:
    SelectionOverlay() = default;  // empty, nothing cached
    ~SelectionOverlay();

    // Refreshes the cache when needed and appends the highlight to `recorder`:
    // stippled triangles in (1, 0.45, 0, 0.9), then segments in (1, 0.45, 0, 1)
    // at width 2, each only when not empty. Leaves the recorder solid, plain,
    // orange and 2 wide. Without a view nothing is filtered for visibility.
    void Record(drawing::OverlayRecorder& recorder, const model::Selection& selection,
                const viewport::View* view) const;

private:
    // Recomputes the segment and triangle lists from the selection.
    void Rebuild(const model::Selection& selection, const viewport::View* view) const;

    mutable model::InstancePath cached_path_;
    mutable std::optional<std::uint64_t> cached_revision_;
    mutable std::vector<model::DrawingElement> cached_elements_;
    mutable bool cached_hidden_geometry_ = false;
    mutable bool cached_hidden_objects_ = false;
    mutable bool valid_ = false;
    mutable std::vector<cgmath::Point3<double>> segments_;   // pairs, world
    mutable std::vector<cgmath::Point3<double>> triangles_;  // triples, world
};

namespace detail {

// Appends the 12 edges of `box` under `transform` as 24 points: corner i has x
// from max when bit 0 of i is set (y bit 1, z bit 2), and edges run (0,1),
// (0,2), (0,4), (1,3), (1,5), (2,3), (2,6), (3,7), (4,5), (4,6), (5,7), (6,7).
void AppendBoxOutline(const cgmath::BBox3<double>& box, const cgmath::Affine3<double>& transform,
                      std::vector<cgmath::Point3<double>>& out);

}  // namespace detail
}  // namespace application
