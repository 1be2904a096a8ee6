// Turns a cursor position in a view into the point a tool works with and the
// reasons for it: snaps to the editing context's origin, vertices, midpoints,
// edges and their crossings, guides and their crossings, faces; points on the
// red, green and blue axes through a reference point; the view's axis or plane
// lock and a caller's drawing plane; a drawing-plane point when nothing snaps.
// Reads the view, the query scene and the model; keeps nothing between calls.
#pragma once

#include <cstdint>
#include <optional>

#include "cgmath/Affine3.h"
#include "cgmath/Plane3.h"
#include "cgmath/Point.h"
#include "model/InstancePath.h"
#include "viewport/Candidate.h"
#include "viewport/InferenceRecord.h"
#include "viewport/QueryScene.h"
#include "viewport/View.h"

namespace viewport {
class InputPoint;
}

namespace viewport::detail {

// `scene` is the view's scene, already accepted by CheckViewQuery for `path`
// (the leafless editing context); candidates outside `path` are ignored.
// `reference` is the tool's previous point (an invalid point when there is
// none); `plane` a drawing plane imposed by the caller. Never fails: what cannot
// be determined gives the fresh, invalid record.
InputPointData SolveInference(const View& view, const QueryScene& scene, const InferenceState& state,
                              const model::InstancePath& path, cgmath::Point2<float> cursor,
                              const InputPoint& reference, const std::optional<cgmath::Plane3<double>>& plane);

// ---- the two stages of a solve, for tests

// What the candidate search leaves for the choice of the winner.
struct InferenceSearch {
    std::optional<Candidate> axis_lock;     // the locked axis through the base point
    std::optional<Candidate> best_snap;     // strongest snap within 8 px (after the lock filter)
    std::optional<Candidate> nearest_face;  // nearest visible face under the cursor
    std::optional<Candidate> plane_point;   // the drawing-plane point under the cursor
    std::optional<Candidate> best_axis;     // strongest axis point through the base point

    cgmath::Affine3<double> context_transform;  // of the editing context
    std::uint32_t lock_kind = 0;                // the view's lock kind
    bool axis_locked = false;                   // an axis (1, 2, 3) is locked
    std::optional<cgmath::Plane3<double>> locked_plane;
    cgmath::Point3<double> base_point;  // where axes are inferred from
};

// Set-up and the candidate phases. Empty when the set-up ends the solve (a
// non-finite base point or a degenerate locked axis).
std::optional<InferenceSearch> SearchInferenceCandidates(const View& view, const QueryScene& scene,
                                                         const InferenceState& state,
                                                         const model::InstancePath& path,
                                                         cgmath::Point2<float> cursor, const InputPoint& reference,
                                                         const std::optional<cgmath::Plane3<double>>& plane);

// Chooses among the holders and fills the result record.
InputPointData ChooseInferenceResult(const View& view, const QueryScene& scene, const model::InstancePath& path,
                                     cgmath::Point2<float> cursor, InferenceSearch search);

}  // namespace viewport::detail
