// The immutable plan of one push/pull: which faces of one drawing context go, which new
// faces come, and what a caller may preview before applying it. Planning reads the model
// only; applying checks that the plan still names the exact model state it was made from
// and publishes it inside the caller's open operation as one nested change scope.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/Extrusion.h"
#include "model/ModelError.h"
#include "cgmath/Point.h"

namespace model {
class ModelOperation;
}

namespace model::detail {

class ModelState;

// A closed ring of points (first not repeated) and a polygon: ring 0 the outline, then holes.
using PolygonRing = std::vector<cgmath::Point3<double>>;
using Polygon = std::vector<PolygonRing>;

struct PlannedFace {
    // Outer ring first, holes wound against it; in the drawing context's coordinates once planned.
    Polygon polygon;
    std::optional<EntityId> front_material;
    std::optional<EntityId> back_material;
    bool hidden = false;
};

struct ExtrudePreview {
    // The planned faces' polygons in the planning frame after merging; for a zero distance
    // the source polygon alone.
    std::vector<Polygon> polygons;
    // Signed offsets (below -1e-9 / above 1e-9 m) of the nearest parallel faces behind and
    // ahead whose projection covers the whole source face.
    std::optional<double> limit_behind;
    std::optional<double> limit_ahead;
    // No cap face is created (a through-cut, or a trimmed shell leaves none).
    bool cap_removed = false;
};

struct ExtrudePlanContents {
    std::size_t context_index = 0;
    std::set<EntityId> faces_to_erase;
    std::vector<PlannedFace> planned_faces;
    // Position of the cap in planned_faces.
    std::optional<std::size_t> result_face_index;
    // Made by trimming a closed shell: publication keeps every touched edge closed and oriented.
    bool requires_closed_shell = false;
    ExtrudePreview preview;
};

// The contents bound to the exact model state they were planned from.
struct ExtrudePlanData : ExtrudePlanContents {
    // The exact model state the plan was made for.
    std::weak_ptr<ModelState> model;
    EntityId face_id;
    std::uint64_t revision = 0;
    std::uint64_t change_counter = 0;
};

// Plans pushing `face` by `distance` (metres, signed along the face normal in the planning
// frame that `transform` maps its context into). Never changes the model. Refusals are
// code 0 "extrusion face is deleted or expired" / "extrusion face has no drawing context",
// code 2 for a non-finite or singular transform, code 1 for every geometric refusal.
std::expected<std::shared_ptr<ExtrudePlanData>, ModelError> PlanExtrusion(const Face& face, double distance,
                                                                          const cgmath::Affine3<double>& transform);
// What planning reads of one face before the distance matters (its checks, the faces attached
// to it), bound to the exact model state, face and frame it was read from. An interactive
// pull keeps one across pointer moves.
class PreparedExtrusion;
// The same plan as PlanExtrusion, reusing `prepared` when it was made for this face and
// frame and the model has not changed since; otherwise `prepared` is made afresh first.
std::expected<std::shared_ptr<ExtrudePlanData>, ModelError> PlanExtrusion(const Face& face, double distance,
                                                                          const cgmath::Affine3<double>& transform,
                                                                          std::shared_ptr<PreparedExtrusion>& prepared);
// PlanExtrusion's preview; the tool asks at distance 0 for the outline and travel limits.
std::expected<ExtrudePreview, ModelError> PreviewExtrusion(const Face& face, double distance,
                                                           const cgmath::Affine3<double>& transform);
const ExtrudePreview& PlanPreviewPolygons(const std::shared_ptr<ExtrudePlanData>& plan);

// Publishes `plan` inside `operation`. Code 4 "extrusion requires the active operation for
// this model" or "extrusion plan is expired, foreign or stale" (empty, other model or face,
// revision or change counter moved, face gone); the publication's own refusals (code 1)
// revert everything it wrote and leave the operation open.
std::expected<ExtrusionResult, ModelError> ApplyExtrudePlan(const Face& face, const ModelOperation& operation,
                                                            const std::shared_ptr<ExtrudePlanData>& plan);

// Writes a checked plan into the face's drawing context (called by ApplyExtrudePlan only).
std::expected<ExtrusionResult, ModelError> PublishExtrusion(std::shared_ptr<ModelState> state, const Face& face,
                                                            const ExtrudePlanData& plan, std::uint64_t token);

}  // namespace model::detail
