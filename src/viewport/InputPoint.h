// The point a tool works with: the point under the pointer as the inference
// engine resolved it (position, inference kinds with their vertex, edge, face and
// transform, degrees of freedom, label), a point placed at a known position, or
// an earlier point fixed for drawing (pinned). Owns exactly one record; copies
// never share it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Plane3.h"
#include "cgmath/Point.h"
#include "model/Geometry.h"
#include "model/InstancePath.h"
#include "viewport/InferenceKind.h"
#include "viewport/InferenceRecord.h"
#include "viewport/ViewportError.h"

namespace viewport {

class View;

class InputPoint {
public:
    // --- construction
    InputPoint();  // invalid, 3 degrees of freedom, no inferences
    // Valid at `position`, without inferences; not drawn until pinned by CopyFrom.
    explicit InputPoint(const cgmath::Point3<double>& position);
    // Holds a solver result (or any record made by hand) as it is.
    explicit InputPoint(detail::InputPointData data);
    InputPoint(const InputPoint& other);  // copies every field, the pinned flag too
    InputPoint& operator=(const InputPoint& other);
    // Takes over the other's record; the other is left holding a fresh (invalid) record.
    InputPoint(InputPoint&& other) noexcept;
    InputPoint& operator=(InputPoint&& other) noexcept;
    ~InputPoint();

    // --- picking. `path` is the leafless editing context; `screen` is in logical
    // pixels. Each resets the point first, then refuses with the query gate's error
    // (detail::CheckViewQuery, the point stays invalid) or stores the solver's
    // result, which may itself be invalid when nothing could be determined.
    std::expected<void, ViewportError> Pick(const View& view, const model::InstancePath& path,
                                            cgmath::Point2<float> screen);
    // Axis inferences start at `reference` and the drawing plane follows it. A
    // reference that is this very point counts as invalid (it was just reset).
    std::expected<void, ViewportError> PickFrom(const View& view, const model::InstancePath& path,
                                                cgmath::Point2<float> screen, const InputPoint& reference);
    // As PickFrom, with `plane` (a point, then a normal) imposed as the locked plane.
    std::expected<void, ViewportError> PickOnPlane(const View& view, const model::InstancePath& path,
                                                   cgmath::Point2<float> screen, const InputPoint& reference,
                                                   const cgmath::Plane3<double>& plane);

    // --- other changes
    // A copy of `other`, pinned when it is valid: a pinned point always draws its marker.
    void CopyFrom(const InputPoint& other);
    void Clear();  // back to a fresh, invalid record
    // Draws the marker, the guide back to a reference and the reference's marker
    // into the view's overlay, whenever called.
    void Draw(View& view) const;

    // --- queries
    bool IsValid() const;
    // Valid and pinned, or valid with a marker kind (1, 3, 4, 5, 7, 8, 10) or From Point.
    bool ShouldDraw() const;
    cgmath::Point3<double> GetPosition() const;  // (0, 0, 0) after a reset
    const std::vector<detail::InferenceRecord>& GetInferences() const;
    std::vector<InferenceKind> GetInferenceKinds() const;
    bool HasInference(InferenceKind kind) const;
    // From the first inference that carries one: vertex (Endpoint), edge (Endpoint,
    // Intersection, Midpoint, On Edge), face (On Face, else the face under the point).
    std::optional<model::Vertex> GetVertex() const;
    std::optional<model::Edge> GetEdge() const;
    std::optional<model::Face> GetFace() const;
    // The face's plane: its first outer-loop vertex through the recorded transform,
    // and the recorded world normal. Empty without a face, for a face erased since
    // the pick, or for a loop without edges.
    std::optional<cgmath::Plane3<double>> GetFacePlane() const;
    // Of the first Origin, Endpoint, Intersection, Midpoint, On Edge, On Face or
    // Free inference; the identity otherwise.
    cgmath::Affine3<double> GetTransform() const;
    std::uint32_t GetDegreesOfFreedom() const;  // 0 point, 1 line, 2 plane, 3 free
    std::string_view GetLabel() const;          // valid until the point changes

    // The whole record, for the inference drawing and tests.
    const detail::InputPointData& GetData() const { return *data_; }

private:
    std::unique_ptr<detail::InputPointData> data_;
};

}  // namespace viewport
