// What lies under the pointer or in a selection rectangle, for one view and one
// editing context: point picks rank edges near the pointer and faces under it,
// rectangle picks answer the elements a window or crossing rectangle selects.
// Only what the view shows inside the context counts. Never changes the view or
// the model; the view must outlive the helper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "viewport/ViewportError.h"

namespace viewport {

class View;

class PickHelper {
public:
    struct Hit {
        model::InstancePath path;  // down to the edge or face, which is the leaf
        double depth = 0;          // view depth of the picked point
        float screen_distance = 0;  // pixels to the edge's image; 0 for a face
        bool is_edge = false;
        bool unoccluded = false;  // edges: the picked point is not behind a shown face
        cgmath::Affine3<double> transform;  // world transform of the element's context
    };

    // Rectangle modes.
    enum RectangleMode : std::uint32_t {
        kWindow = 0,    // an element needs all of its boundary inside
        kCrossing = 1,  // an element needs any part inside
    };

    // `view` may be null (every pick then fails); `path` is the leafless editing context.
    PickHelper(const View* view, model::InstancePath path);
    ~PickHelper();
    // Moving takes the other helper's state; the moved-from helper has no view and no hits.
    PickHelper(PickHelper&& other);
    PickHelper& operator=(PickHelper&& other);

    // Replaces the hit list with the edges within `tolerance` pixels (negative acts
    // as 0; a distance equal to it counts) and the faces under the pixel, best
    // first: unoccluded edges by screen distance, then by depth (within 1e-9 an
    // edge before a face), then screen distance, faces directly in the context,
    // and container and leaf ids. Returns the hit count. Errors (the list stays
    // empty): code 3 "pick helper has no view", those of detail::CheckViewQuery
    // and of detail::ValidateCamera. Edges are tested for occlusion only until the
    // best hit is known; reading a hit past the first tests the rest against the
    // view's scene at that time, so read the hits before the view's scene changes.
    std::expected<std::size_t, ViewportError> PickPoint(cgmath::Point2<float> screen, float tolerance);

    // The edges and faces a rectangle (logical pixels; zero width or height allowed)
    // selects; elements in nested groups and instances count for the container
    // directly in the context. Window: every boundary segment of the element in
    // front of the eye and inside. Crossing: any boundary segment reaching it, or a
    // face under one of its corners. Ascending id. Errors: code 3 "pick helper has
    // no view"; those of detail::CheckViewQuery; code 3 "rectangle bounds are
    // invalid" for a non-finite corner or a negative size; those of
    // detail::ValidateCamera. Leaves the hit list alone.
    std::expected<std::vector<model::DrawingElement>, ViewportError> PickRectangle(float x, float y, float width,
                                                                                   float height,
                                                                                   std::uint32_t mode) const;

    // --- the hits of the last point pick; empty for an index at or past the count
    std::size_t GetCount() const;
    std::optional<model::InstancePath> GetBestPath() const;
    std::optional<model::InstancePath> GetPathAt(std::size_t index) const;
    std::optional<model::DrawingElement> GetLeafAt(std::size_t index) const;
    std::optional<double> GetDepthAt(std::size_t index) const;
    std::optional<cgmath::Affine3<double>> GetTransformAt(std::size_t index) const;

private:
    struct Data;
    // The hit at `index` (null past the count), the list ranked in full first when it is not the best.
    const Hit* HitAt(std::size_t index) const;

    std::unique_ptr<Data> data_;
};

}  // namespace viewport
