/*
 * Holds the result of an inference pick in one heap-allocated record and answers questions about
 * it. Pick and PickFrom solve without a plane and PickOnPlane with one; each clears the record,
 * checks the view and path, then stores what SolveInference returns. The queries read that record,
 * mostly by scanning its inference list in order and taking the first entry that carries the
 * wanted data. View::LockInference goes the other way and turns a point's inferences into the
 * view's inference state, which the pick methods pass to the solver.
 */
#include "viewport/InputPoint.h"

#include <algorithm>
#include <utility>

#include "viewport/InferenceDrawing.h"
#include "viewport/InferenceSolver.h"
#include "viewport/View.h"

namespace viewport {
namespace {

using detail::InferenceRecord;

// The recorded transform of an inference that carries one (kinds 1, 3, 4, 5, 7, 8, 31).
const cgmath::Affine3<double>* RecordedTransform(const InferenceRecord& record) {
    return std::visit(
        [](const auto& data) -> const cgmath::Affine3<double>* {
            // The check runs at compile time for each variant alternative, so a new record type
            // with a `transform` member is found without changes here. The pointer refers into the
            // record and must not outlive it.
            if constexpr (requires { data.transform; }) {
                return &data.transform;
            } else {
                return nullptr;
            }
        },
        record);
}

// Gives the edge of whichever record type has an `edge` member, or null; the pointer refers into
// the record.
const model::Edge* RecordedEdge(const InferenceRecord& record) {
    return std::visit(
        [](const auto& data) -> const model::Edge* {
            if constexpr (requires { data.edge; }) {
                return &data.edge;
            } else {
                return nullptr;
            }
        },
        record);
}

}  // namespace

// ---- construction

InputPoint::InputPoint() : data_(std::make_unique<detail::InputPointData>()) {}

// Gives a valid point with no inference behind it, so GetVertex, GetEdge and GetFace return
// nothing and GetTransform returns identity.
InputPoint::InputPoint(const cgmath::Point3<double>& position) : InputPoint() {
    data_->valid = true;
    data_->position = position;
}

InputPoint::InputPoint(detail::InputPointData data)
    : data_(std::make_unique<detail::InputPointData>(std::move(data))) {}

// Copies the record itself, so later changes to either point do not reach the other. Copying
// dereferences the source's pointer, which is why a move must never leave it null.
InputPoint::InputPoint(const InputPoint& other) : data_(std::make_unique<detail::InputPointData>(*other.data_)) {}

InputPoint& InputPoint::operator=(const InputPoint& other) {
    if (this != &other) *data_ = *other.data_;
    return *this;
}

// The moved-from point keeps a fresh record, so it stays safe to assign to or read.
InputPoint::InputPoint(InputPoint&& other) noexcept : InputPoint() { std::swap(data_, other.data_); }

InputPoint& InputPoint::operator=(InputPoint&& other) noexcept {
    if (this != &other) {
        // After the swap the source holds this point's old contents, and the next line resets
        // them, so both points still own a record.
        std::swap(data_, other.data_);
        *other.data_ = detail::InputPointData{};
    }
    return *this;
}

InputPoint::~InputPoint() = default;

// ---- picking

std::expected<void, ViewportError> InputPoint::Pick(const View& view, const model::InstancePath& path,
                                                    cgmath::Point2<float> screen) {
    return PickFrom(view, path, screen, InputPoint{});
}

std::expected<void, ViewportError> InputPoint::PickFrom(const View& view, const model::InstancePath& path,
                                                        cgmath::Point2<float> screen, const InputPoint& reference) {
    // Clearing first means a failed check leaves an empty point, not the result of the previous
    // pick.
    Clear();
    auto scene = detail::CheckViewQuery(view, path);
    if (!scene) return std::unexpected(std::move(scene.error()));
    *data_ = detail::SolveInference(view, **scene, view.GetInferenceState(), path, screen, reference, std::nullopt);
    return {};
}

std::expected<void, ViewportError> InputPoint::PickOnPlane(const View& view, const model::InstancePath& path,
                                                           cgmath::Point2<float> screen, const InputPoint& reference,
                                                           const cgmath::Plane3<double>& plane) {
    // As in PickFrom, an error leaves the point cleared.
    Clear();
    auto scene = detail::CheckViewQuery(view, path);
    if (!scene) return std::unexpected(std::move(scene.error()));
    *data_ = detail::SolveInference(view, **scene, view.GetInferenceState(), path, screen, reference, plane);
    return {};
}

// ---- other changes

void InputPoint::CopyFrom(const InputPoint& other) {
    *this = other;
    // An invalid source gives an unpinned copy. A pinned point is drawn whatever its inferences
    // are, see ShouldDraw.
    data_->pinned = data_->valid;
}

void InputPoint::Clear() { *data_ = detail::InputPointData{}; }

void InputPoint::Draw(View& view) const { detail::DrawInputPoint(view, *data_); }

// ---- queries

bool InputPoint::IsValid() const { return data_->valid; }

bool InputPoint::ShouldDraw() const {
    if (!data_->valid) return false;
    if (data_->pinned) return true;
    // An unpinned point needs at least one marker inference or a from-point inference; a valid
    // position alone is not enough.
    return std::ranges::any_of(data_->inferences, [](const InferenceRecord& record) {
        const InferenceKind kind = detail::GetInferenceKind(record);
        return detail::IsMarkerInferenceKind(kind) || kind == inference_kind::kFromPoint;
    });
}

cgmath::Point3<double> InputPoint::GetPosition() const { return data_->position; }

// The reference is into the live record, so a later pick, assignment or Clear changes what it
// shows; copy the list to keep it.
const std::vector<detail::InferenceRecord>& InputPoint::GetInferences() const { return data_->inferences; }

// Keeps the order of the inference list and any repeated kinds.
std::vector<InferenceKind> InputPoint::GetInferenceKinds() const {
    std::vector<InferenceKind> kinds;
    kinds.reserve(data_->inferences.size());
    for (const InferenceRecord& record : data_->inferences) kinds.push_back(detail::GetInferenceKind(record));
    return kinds;
}

bool InputPoint::HasInference(InferenceKind kind) const {
    return std::ranges::any_of(data_->inferences,
                               [kind](const InferenceRecord& record) { return detail::GetInferenceKind(record) == kind; });
}

std::optional<model::Vertex> InputPoint::GetVertex() const {
    for (const InferenceRecord& record : data_->inferences) {
        if (const auto* endpoint = std::get_if<detail::EndpointData>(&record)) return endpoint->vertex;
    }
    return std::nullopt;
}

std::optional<model::Edge> InputPoint::GetEdge() const {
    for (const InferenceRecord& record : data_->inferences) {
        if (const model::Edge* edge = RecordedEdge(record)) return *edge;
    }
    return std::nullopt;
}

namespace {

// A face in the inference list wins over the separately stored one, which is only the fallback.
// The pointer refers into `data`.
const detail::OnFaceData* FindFace(const detail::InputPointData& data) {
    for (const InferenceRecord& record : data.inferences) {
        if (const auto* face = std::get_if<detail::OnFaceData>(&record)) return face;
    }
    return data.face ? &*data.face : nullptr;
}

}  // namespace

// Returns the face as recorded, without the validity check that GetFacePlane makes.
std::optional<model::Face> InputPoint::GetFace() const {
    const detail::OnFaceData* face = FindFace(*data_);
    if (face == nullptr) return std::nullopt;
    return face->face;
}

std::optional<cgmath::Plane3<double>> InputPoint::GetFacePlane() const {
    const detail::OnFaceData* face = FindFace(*data_);
    // A face erased since the pick has no plane (its loops can no longer be read).
    if (face == nullptr || !face->face.IsValid()) return std::nullopt;
    const std::vector<model::EdgeUse> uses = face->face.GetOuterLoop().GetEdgeUses();
    if (uses.empty()) return std::nullopt;
    // The plane passes through the start of the outer loop's first edge use, read now and moved by
    // the recorded transform. The recorded normal is used as it is, without that transform.
    return cgmath::Plane3<double>{face->transform.TransformPoint(uses.front().GetStart().GetPosition()), face->normal};
}

// Identity means that no recorded inference carries a transform.
cgmath::Affine3<double> InputPoint::GetTransform() const {
    for (const InferenceRecord& record : data_->inferences) {
        if (const cgmath::Affine3<double>* transform = RecordedTransform(record)) return *transform;
    }
    return cgmath::Affine3<double>::Identity();
}

std::uint32_t InputPoint::GetDegreesOfFreedom() const {
    return static_cast<std::uint32_t>(data_->degrees_of_freedom);
}

std::string_view InputPoint::GetLabel() const { return data_->label; }

// ---- the view's lock from a point

void View::LockInference(const InputPoint& point) {
    detail::InferenceState lock;
    for (const InferenceRecord& record : point.GetInferences()) {
        const InferenceKind kind = detail::GetInferenceKind(record);
        // An axis inference takes precedence over a face, even one earlier in the list, because
        // this loop finishes before faces are looked at. The range test relies on the axis kinds
        // being consecutive.
        if (kind >= inference_kind::kRedAxis && kind <= inference_kind::kBlueAxis) {
            // Axis locks count from 1: kRedAxis gives 1, the kind after it 2.
            lock.kind = kind - inference_kind::kRedAxis + 1;
            lock.anchor = std::visit(
                [](const auto& data) -> cgmath::Point3<double> {
                    if constexpr (requires { data.line_origin; }) {
                        return data.line_origin;
                    } else {
                        // A record without a line origin anchors the lock at the default point.
                        return {};
                    }
                },
                record);
            SetInferenceState(lock);
            return;
        }
    }
    for (const InferenceRecord& record : point.GetInferences()) {
        // Searches only the inference list, not the separately stored face that GetFace can fall
        // back to.
        if (const auto* face = std::get_if<detail::OnFaceData>(&record)) {
            lock.kind = 4;
            // A face lock is anchored at the picked position and takes the recorded face normal as
            // its direction.
            lock.anchor = point.GetPosition();
            lock.direction = face->normal;
            break;
        }
    }
    // With neither an axis nor a face found, this sets a default state, which replaces the view's
    // earlier one.
    SetInferenceState(lock);
}

}  // namespace viewport
