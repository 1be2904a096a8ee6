// The viewport as tools and the document session see it: camera, sizes, the
// installed query scene of one model, the inference lock, the overlay tools draw
// into during a frame, the status text and the display flags. It answers
// visibility, visible bounds and pick rays and makes the view part of each frame
// snapshot; it draws nothing itself. Movable, not copyable.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point.h"
#include "drawing/Camera.h"
#include "drawing/FrameSnapshot.h"
#include "drawing/OverlayPrimitive.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "viewport/PickRay.h"
#include "viewport/QueryScene.h"
#include "viewport/ViewportError.h"

namespace viewport {

class InputPoint;
class PickHelper;

namespace detail {

// The inference lock: 0 none, 1 red axis, 2 green axis, 3 blue axis, 4 plane.
struct InferenceState {
    std::uint32_t kind = 0;
    // Axis lock: a point of the locked axis. Plane lock: a point of the plane.
    std::optional<cgmath::Point3<double>> anchor;
    // Plane lock: the plane normal, not necessarily of unit length (unused for axes).
    std::optional<cgmath::Point3<double>> direction;

    friend bool operator==(const InferenceState&, const InferenceState&) = default;
};

}  // namespace detail

class View {
public:
    View();
    ~View();
    // Moving takes the other view's state; the moved-from view is left as a new one.
    View(View&& other);
    View& operator=(View&& other);
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // --- camera and sizes
    drawing::Camera& GetCamera();  // tools change it in place
    const drawing::Camera& GetCamera() const;
    cgmath::Size<int> GetSize() const;             // logical pixels (pointer units)
    cgmath::Size<int> GetFramebufferSize() const;  // physical pixels
    float GetPixelScale() const;
    // Size components below 1 become 0; the pixel scale is at least 0.01.
    void Resize(cgmath::Size<int> size, cgmath::Size<int> framebuffer_size, float pixel_scale);

    // --- display flags. A setter that changes the value clears the inference lock,
    // the overlay and the status text; setting the current value changes nothing.
    bool GetShowHiddenGeometry() const;  // "Hidden Geometry", default off
    bool GetShowHiddenObjects() const;   // "Hidden Objects", default off
    bool GetShowGuides() const;          // "Guides", default on
    void SetShowHiddenGeometry(bool show);
    void SetShowHiddenObjects(bool show);
    void SetShowGuides(bool show);

    // --- query scene. Errors are those of detail::BuildQueryScene, unchanged.
    // Builds a fresh scene and installs it; on failure the installed one stays.
    std::expected<void, ViewportError> BindModel(const model::Model& model);
    // Builds the next scene from the installed one (only read) without installing it.
    std::expected<std::unique_ptr<detail::QueryScene>, ViewportError> PrepareQueries(
        const model::Model& model, const model::ModelChangeSet* changes) const;
    void InstallQueries(std::unique_ptr<detail::QueryScene> scene);
    // Drops the scene, clears the inference lock and the status text; keeps the overlay.
    void UnbindModel();
    std::uint64_t GetQueryRevision() const;  // 0 without a scene
    // The installed scene, or null. Queries go through detail::CheckViewQuery.
    const detail::QueryScene* GetQueryScene() const;

    // --- visibility and bounds
    // Valid path; every hidden container needs "Hidden Objects"; a hidden leaf needs
    // "Hidden Geometry"; a leaf that is not a drawing element is not visible.
    bool IsVisible(const model::InstancePath& path) const;
    // World box (mapped through `transform`) of the shown edges and faces inside
    // `path`: soft edges only with "Hidden Geometry", never guides. Empty when
    // nothing counts or the query gate refuses (the error is dropped).
    std::optional<cgmath::BBox3<double>> GetVisibleBounds(const model::InstancePath& path,
                                                          const cgmath::Affine3<double>& transform) const;

    // --- picking
    // Code 3 errors of detail::ValidateCamera and ViewProjection::RayThrough.
    std::expected<PickRay, ViewportError> GetPickRay(cgmath::Point2<float> screen) const;
    // A helper for the leafless editing path `path`; it points at this view, which
    // must outlive it.
    PickHelper MakePickHelper(const model::InstancePath& path) const;

    // --- inference lock
    void SetInferenceLock(std::uint32_t kind);  // anchor and direction become empty
    void ClearInferenceLock();
    bool HasInferenceLock() const;
    std::uint32_t GetInferenceLock() const;  // the kind
    const detail::InferenceState& GetInferenceState() const;
    void SetInferenceState(const detail::InferenceState& state);
    // Locks to the first axis inference of `point` (anchored on its line origin),
    // else to the plane of its first on-face inference, else clears the lock.
    void LockInference(const InputPoint& point);

    // --- overlay (forwarded to the view's overlay recorder) and status text
    void SetOverlayColor(const drawing::Color& color);
    void SetOverlayLineWidth(float width);  // clamped at 0
    void SetOverlayLinePattern(std::int32_t pattern);
    void DrawWorldPrimitive(std::int32_t kind, std::span<const cgmath::Point3<double>> points);
    void DrawScreenPrimitive(std::int32_t kind, std::span<const cgmath::Point2<float>> points);
    void DrawSegments(std::span<const cgmath::Point3<double>> points);
    // Guide lines: segments kept out of the frame's depth range and clipped to it.
    void DrawGuideSegments(std::span<const cgmath::Point3<double>> points);
    void DrawPolyline(std::span<const cgmath::Point3<double>> points);
    void DrawMarkers(std::span<const cgmath::Point3<double>> points, float size);
    void ClearOverlay();
    const std::vector<drawing::OverlayPrimitive>& GetOverlayPrimitives() const;
    void SetStatusText(std::string text);
    const std::string& GetStatusText() const;

    // --- frame
    // Camera, sizes, flags, a copy of the overlay and the scene's model serial and
    // revision (0 and 0 without a scene); selection and context members empty.
    drawing::FrameSnapshot MakeFrameSnapshot() const;

private:
    struct Data;
    std::unique_ptr<Data> data_;
};

namespace detail {

// The view's installed scene when queries for the leafless editing path `path` may
// run. Checked in order: code 0 "view has no bound model"; code 2 "active path is
// invalid or has a leaf"; code 2 "active path belongs to another model"; code 1
// "viewport queries are stale for the model revision".
std::expected<const QueryScene*, ViewportError> CheckViewQuery(const View& view, const model::InstancePath& path);

// Whether picking and inference may use an edge record: the view shows its path,
// and a soft edge only with "Hidden Geometry" (as the renderer draws it).
bool IsEdgeShown(const View& view, const QueryEdge& edge);
// The same for the edge `edge` of the occurrence at `occurrence`, and whether
// View::IsVisible holds for a record `leaf` of it: no path is copied.
bool IsEdgeShown(const View& view, const model::InstancePath& occurrence, const model::DrawingElement& edge);
bool IsLeafVisible(const View& view, const model::InstancePath& occurrence, const model::DrawingElement& leaf);

}  // namespace detail
}  // namespace viewport
