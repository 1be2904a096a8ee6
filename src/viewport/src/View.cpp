// The view: camera, sizes, flags, the installed query scene, the inference lock,
// the overlay recorder and the status text, with the query gate in front of
// every query of the installed scene.
#include "viewport/View.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "drawing/OverlayRecorder.h"
#include "viewport/PickHelper.h"
#include "viewport/ViewProjection.h"

namespace viewport {

// Smallest pixel scale a view accepts.
constexpr float kMinimumPixelScale = 0.01f;

// All state of a view sits behind one pointer, so moving a view hands over camera, scene, lock and
// overlay in one step.
struct View::Data {
    drawing::Camera camera;
    cgmath::Size<int> size;
    cgmath::Size<int> framebuffer_size;
    float pixel_scale = 1.0f;
    // Owned here, and null until BindModel or InstallQueries supplies a scene. Code that reads it
    // must handle null.
    std::unique_ptr<detail::QueryScene> scene;
    detail::InferenceState inference_lock;
    drawing::OverlayRecorder overlay;
    std::string status_text;
    bool show_hidden_geometry = false;
    bool show_hidden_objects = false;
    bool show_guides = true;

    // Stores a changed flag and drops what was drawn or locked under the old one.
    void SetFlag(bool& flag, bool value) {
        // Setting a flag to the value it already has must cost nothing: a repeated
        // SetShowGuides(true) keeps the current lock, overlay and status text.
        if (flag == value) return;
        flag = value;
        inference_lock = {};
        overlay.Clear();
        status_text.clear();
    }
};

View::View() : data_(std::make_unique<Data>()) {}
View::~View() = default;
// The source view receives a fresh Data instead of a null pointer. The other methods dereference
// data_ without a check, so a moved-from view still works, with default settings and no scene.
View::View(View&& other) : data_(std::exchange(other.data_, std::make_unique<Data>())) {}
View& View::operator=(View&& other) {
    // Without the self-check, assigning a view to itself would replace its state with a new, empty
    // Data.
    if (this != &other) data_ = std::exchange(other.data_, std::make_unique<Data>());
    return *this;
}

// Callers may write through this reference and nothing is checked at that moment. GetPickRay
// validates the camera when a ray is requested.
drawing::Camera& View::GetCamera() { return data_->camera; }
const drawing::Camera& View::GetCamera() const { return data_->camera; }
cgmath::Size<int> View::GetSize() const { return data_->size; }
cgmath::Size<int> View::GetFramebufferSize() const { return data_->framebuffer_size; }
float View::GetPixelScale() const { return data_->pixel_scale; }

void View::Resize(cgmath::Size<int> size, cgmath::Size<int> framebuffer_size, float pixel_scale) {
    // Negative extents become zero, each axis on its own: -5 by 300 is stored as 0 by 300.
    const auto clamp = [](cgmath::Size<int> s) { return cgmath::Size<int>{std::max(s.width, 0), std::max(s.height, 0)}; };
    data_->size = clamp(size);
    data_->framebuffer_size = clamp(framebuffer_size);
    // The minimum has to be the first argument. std::max returns its first argument when the
    // comparison is false, so a NaN scale becomes 0.01 as well, just as 0 or -2 does.
    data_->pixel_scale = std::max(kMinimumPixelScale, pixel_scale);
}

bool View::GetShowHiddenGeometry() const { return data_->show_hidden_geometry; }
bool View::GetShowHiddenObjects() const { return data_->show_hidden_objects; }
bool View::GetShowGuides() const { return data_->show_guides; }
void View::SetShowHiddenGeometry(bool show) { data_->SetFlag(data_->show_hidden_geometry, show); }
void View::SetShowHiddenObjects(bool show) { data_->SetFlag(data_->show_hidden_objects, show); }
void View::SetShowGuides(bool show) { data_->SetFlag(data_->show_guides, show); }

// Builds the scene from the model alone, with no earlier scene or change set to start from.
std::expected<void, ViewportError> View::BindModel(const model::Model& model) {
    std::expected<std::unique_ptr<detail::QueryScene>, ViewportError> scene =
        detail::BuildQueryScene(model, nullptr, nullptr);
    // Returning before the assignment leaves the previously installed scene in place when the
    // build fails.
    if (!scene) return std::unexpected(std::move(scene.error()));
    data_->scene = std::move(*scene);
    return {};
}

// First half of a two-step update: it builds a scene from the installed one, which may be null,
// and the changes, but leaves the view untouched. The caller passes the result to InstallQueries,
// so a failed build never disturbs the current scene.
std::expected<std::unique_ptr<detail::QueryScene>, ViewportError> View::PrepareQueries(
    const model::Model& model, const model::ModelChangeSet* changes) const {
    return detail::BuildQueryScene(model, data_->scene.get(), changes);
}

// Takes ownership and destroys the scene it replaces, so pointers obtained earlier from
// GetQueryScene or CheckViewQuery must not be used afterwards. A null scene makes later queries
// fail with kNoModel.
void View::InstallQueries(std::unique_ptr<detail::QueryScene> scene) { data_->scene = std::move(scene); }

void View::UnbindModel() {
    data_->scene.reset();
    data_->inference_lock = {};
    data_->status_text.clear();
}

// Zero is returned when no scene is installed.
std::uint64_t View::GetQueryRevision() const { return data_->scene ? data_->scene->revision : 0; }
const detail::QueryScene* View::GetQueryScene() const { return data_->scene.get(); }

// Depends only on the path and the two flags, so it also answers when no scene is installed.
bool View::IsVisible(const model::InstancePath& path) const {
    return path.IsShown(data_->show_hidden_geometry, data_->show_hidden_objects, false);
}

// An empty result has two causes: the query gate refused the path, or nothing inside it is
// visible.
std::optional<cgmath::BBox3<double>> View::GetVisibleBounds(const model::InstancePath& path,
                                                            const cgmath::Affine3<double>& transform) const {
    std::expected<const detail::QueryScene*, ViewportError> scene = detail::CheckViewQuery(*this, path);
    if (!scene) return std::nullopt;
    // A record lies inside the path exactly when its occurrence does (they share its
    // containers), so each occurrence is tested once and only those inside are walked:
    // the cost follows what lies under the path, not the whole model.
    std::vector<const detail::QueryGeometry*> inside;
    for (const auto& geometry : (*scene)->contexts) {
        if (detail::IsInsideContext(geometry->path, path)) inside.push_back(geometry.get());
    }
    std::optional<cgmath::BBox3<double>> box;
    for (const detail::QueryGeometry* geometry : inside) {
        for (std::size_t i = 0; i < geometry->shape->edges.size(); ++i) {
            if (!detail::IsEdgeShown(*this, geometry->path, geometry->shape->edges[i].edge)) continue;
            // Each point is transformed before it extends the box, which keeps the result tight. A
            // segment from (0,0,0) to (1,1,0) turned 45 degrees about z gives a box of zero width,
            // while turning its finished box would give a width of about 1.41.
            cgmath::ExtendBox(box, transform.TransformPoint(geometry->EdgeStart(i)));
            cgmath::ExtendBox(box, transform.TransformPoint(geometry->EdgeEnd(i)));
        }
    }
    // Declared outside the loops so that one buffer serves the FaceLoops calls for all faces.
    detail::QueryGeometry::Rings scratch;
    for (const detail::QueryGeometry* geometry : inside) {
        for (std::size_t i = 0; i < geometry->shape->faces.size(); ++i) {
            // Faces use IsLeafVisible and edges IsEdgeShown; the two pass a different last
            // argument to the path test and are not interchangeable.
            if (!detail::IsLeafVisible(*this, geometry->path, geometry->shape->faces[i].face)) continue;
            for (const auto& ring : geometry->FaceLoops(i, scratch)) {
                for (const cgmath::Point3<double>& point : ring) cgmath::ExtendBox(box, transform.TransformPoint(point));
            }
        }
    }
    return box;
}

std::expected<PickRay, ViewportError> View::GetPickRay(cgmath::Point2<float> screen) const {
    // The projection uses the view size, not the framebuffer size, so the screen point must be
    // given in view units.
    std::expected<detail::ViewProjection, ViewportError> projection = detail::ValidateCamera(data_->camera, data_->size);
    if (!projection) return std::unexpected(std::move(projection.error()));
    return projection->RayThrough(screen);
}

PickHelper View::MakePickHelper(const model::InstancePath& path) const { return PickHelper(this, path); }

// Replaces the whole state, so details held for an earlier lock do not carry over to the new kind.
// Kind 0 counts as no lock in HasInferenceLock.
void View::SetInferenceLock(std::uint32_t kind) { data_->inference_lock = {kind, std::nullopt, std::nullopt}; }
void View::ClearInferenceLock() { data_->inference_lock = {}; }
bool View::HasInferenceLock() const { return data_->inference_lock.kind != 0; }
std::uint32_t View::GetInferenceLock() const { return data_->inference_lock.kind; }
const detail::InferenceState& View::GetInferenceState() const { return data_->inference_lock; }
void View::SetInferenceState(const detail::InferenceState& state) { data_->inference_lock = state; }

void View::SetOverlayColor(const drawing::Color& color) { data_->overlay.SetColor(color); }
void View::SetOverlayLineWidth(float width) { data_->overlay.SetLineWidth(width); }
void View::SetOverlayLinePattern(std::int32_t pattern) { data_->overlay.SetLinePattern(pattern); }
void View::DrawWorldPrimitive(std::int32_t kind, std::span<const cgmath::Point3<double>> points) {
    data_->overlay.AddWorldPrimitive(kind, points);
}
void View::DrawScreenPrimitive(std::int32_t kind, std::span<const cgmath::Point2<float>> points) {
    data_->overlay.AddScreenPrimitive(kind, points);
}
void View::DrawSegments(std::span<const cgmath::Point3<double>> points) { data_->overlay.AddSegments(points); }
void View::DrawGuideSegments(std::span<const cgmath::Point3<double>> points) {
    data_->overlay.AddGuideSegments(points);
}
void View::DrawPolyline(std::span<const cgmath::Point3<double>> points) { data_->overlay.AddPolyline(points); }
void View::DrawMarkers(std::span<const cgmath::Point3<double>> points, float size) {
    data_->overlay.AddMarkers(points, size);
}
void View::ClearOverlay() { data_->overlay.Clear(); }
const std::vector<drawing::OverlayPrimitive>& View::GetOverlayPrimitives() const {
    return data_->overlay.GetPrimitives();
}
void View::SetStatusText(std::string text) { data_->status_text = std::move(text); }
const std::string& View::GetStatusText() const { return data_->status_text; }

drawing::FrameSnapshot View::MakeFrameSnapshot() const {
    drawing::FrameSnapshot snapshot;
    snapshot.camera = data_->camera;
    snapshot.view_size = data_->size;
    snapshot.framebuffer_size = data_->framebuffer_size;
    snapshot.pixel_scale = data_->pixel_scale;
    snapshot.overlay = data_->overlay.GetPrimitives();
    snapshot.draw_selection_overlay = true;
    snapshot.draw_overlay = true;
    // Without a scene, the serial and revision keep the defaults of FrameSnapshot.
    if (data_->scene) {
        snapshot.model_serial = data_->scene->serial;
        snapshot.model_revision = data_->scene->revision;
    }
    snapshot.show_hidden_geometry = data_->show_hidden_geometry;
    snapshot.show_hidden_objects = data_->show_hidden_objects;
    snapshot.context_transform = cgmath::Affine3<double>::Identity();
    snapshot.studio_environment = false;
    return snapshot;
}

namespace detail {

// Checks run from general to specific: a scene exists, the path is valid and leafless, it belongs
// to this model, and its revision matches. The returned pointer is borrowed from the view.
std::expected<const QueryScene*, ViewportError> CheckViewQuery(const View& view, const model::InstancePath& path) {
    const QueryScene* scene = view.GetQueryScene();
    if (scene == nullptr) return std::unexpected(ViewportError{ViewportError::kNoModel, "view has no bound model"});
    if (!path.IsValid() || path.GetLeaf()) {
        return std::unexpected(ViewportError{ViewportError::kContext, "active path is invalid or has a leaf"});
    }
    model::InstancePath root = path;
    // Climbs one parent at a time, so a path two levels deep takes two steps before its root is
    // compared with the scene's. A missing parent ends the climb, and the comparison below still
    // decides.
    while (!root.IsRoot()) {
        std::optional<model::InstancePath> parent = root.GetParent();
        if (!parent) break;
        root = std::move(*parent);
    }
    if (!(root == scene->root_path)) {
        return std::unexpected(ViewportError{ViewportError::kContext, "active path belongs to another model"});
    }
    const std::optional<std::uint64_t> revision = path.GetModelRevision();
    // Equality is required, not just a recent enough scene: with the model at revision 8 and the
    // scene at 7, queries fail as stale until a matching scene is installed.
    if (!revision || *revision != scene->revision) {
        return std::unexpected(
            ViewportError{ViewportError::kStale, "viewport queries are stale for the model revision"});
    }
    return scene;
}

bool IsEdgeShown(const View& view, const QueryEdge& edge) {
    // The path's leaf is the edge.
    return edge.path.IsShown(view.GetShowHiddenGeometry(), view.GetShowHiddenObjects(), true);
}

// Takes the occurrence and the edge separately, so GetVisibleBounds can test many edges without
// building a path for each.
bool IsEdgeShown(const View& view, const model::InstancePath& occurrence, const model::DrawingElement& edge) {
    return occurrence.IsShownWithLeaf(edge, view.GetShowHiddenGeometry(), view.GetShowHiddenObjects(), true);
}

bool IsLeafVisible(const View& view, const model::InstancePath& occurrence, const model::DrawingElement& leaf) {
    return occurrence.IsShownWithLeaf(leaf, view.GetShowHiddenGeometry(), view.GetShowHiddenObjects(), false);
}

}  // namespace detail
}  // namespace viewport
