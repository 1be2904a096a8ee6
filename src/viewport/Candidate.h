// One snap the inference solver considers: a world position with its kind,
// strength and the entities it came from, and the two ways of offering it to a
// holder that keeps the stronger of two candidates. Private to the inference
// engine (solver, point classification, constraint filter) and its tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "model/Geometry.h"
#include "model/InstancePath.h"
#include "viewport/InferenceKind.h"
#include "viewport/InferenceRecord.h"

namespace viewport {
class View;
}

namespace viewport::detail {

struct QueryScene;
class ViewProjection;

struct Candidate {
    std::optional<ReferencePoint> reference;  // set only by the constraint filter
    cgmath::Point3<double> position;          // world
    InferenceKind kind = 0;
    std::int32_t priority = 0;    // lower is stronger
    float screen_distance = 0;    // pixels to the cursor; written by OfferCandidate
    double depth = 0;             // along the view direction; written by OfferCandidate
    std::optional<model::Vertex> vertex;
    std::optional<model::Edge> edge;
    std::optional<model::Face> face;
    std::optional<model::InstancePath> path;  // of the entity, or of a context for entity-less snaps
    cgmath::Affine3<double> transform;        // world transform of the entity's context
    std::optional<cgmath::Point3<double>> normal;  // world face normal (On Face)
    cgmath::Point3<double> line_origin;            // a guide or axis line; zero without one
    cgmath::Point3<double> line_direction;         // not normalised; zero without a line
};

// Replaces a candidate (moved onto a constraint, say) or drops it (empty).
using CandidateFilter = std::function<std::optional<Candidate>(Candidate)>;

// Keeps in `holder` the stronger of the held and the offered candidate: lower
// priority, then smaller screen distance, then strictly smaller depth; exact
// ties keep the held one. The offer is dropped when it is weaker in priority
// (before any projection), behind the eye, farther than `radius` pixels from
// `cursor` (equal passes), dropped by `filter`, or, with `check_visibility`,
// hidden behind a face (tested where it was before the filter carried it onto
// a constraint, when it now holds a reference).
void OfferCandidate(const View& view, const QueryScene& scene, cgmath::Point2<float> cursor, Candidate candidate,
                    std::optional<Candidate>& holder, float radius, bool check_visibility,
                    const CandidateFilter& filter);
// The same offer projecting with `projection`, the view's camera already
// validated for its size (null: validate it here).
void OfferCandidate(const View& view, const ViewProjection* projection, const QueryScene& scene,
                    cgmath::Point2<float> cursor, Candidate candidate, std::optional<Candidate>& holder, float radius,
                    bool check_visibility, const CandidateFilter& filter);

// Takes the candidate only when the holder is empty or it is strictly stronger
// in priority, and its position is visible. No projection, distance or filter.
void OfferVisibleCandidate(const View& view, const QueryScene& scene, Candidate candidate,
                           std::optional<Candidate>& holder);

// The record of the candidate's kind with the candidate's fields of the same
// names (absent handles become empty ones). From Point gets a default reference;
// a kind outside 1..31 gives Free with an empty path and the identity.
InferenceRecord MakeInferenceRecord(const Candidate& candidate);

}  // namespace viewport::detail
