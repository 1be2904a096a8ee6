// The open document record, the start-up and loaded documents, and the editing
// context derived from the active path.
#include <cmath>
#include <utility>

#include "application/OpenDocument.h"
#include "drawing/DefaultCamera.h"
#include "model/ModelBuilder.h"

namespace application {
namespace {

constexpr std::uint32_t kMetres = 4;

bool IsFinite(const cgmath::Point3<double>& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A stored camera is used only when every value is a number; anything else would
// put a view the renderer cannot draw on screen.
bool IsUsableCamera(const drawing::Camera& camera) {
    return IsFinite(camera.GetEye()) && IsFinite(camera.GetTarget()) && IsFinite(camera.GetUp()) &&
           std::isfinite(camera.GetFieldOfView());
}

}  // namespace

// The path is needed twice: editing_path takes a copy and selection consumes the original. Members
// initialise in declaration order, so editing_path has to be declared before selection or it would
// copy a moved-from path.
OpenDocument::OpenDocument(model::Model model, model::InstancePath path, std::filesystem::path file)
    : document(std::move(model), std::move(file)), editing_path(path), selection(std::move(path)) {
    // Read from the stored document, because the model parameter has already been moved from.
    model_serial = document.GetModel().GetSerial();
}

std::expected<std::unique_ptr<OpenDocument>, document::DocumentError> CreateEmptyDocument() {
    auto built = model::ModelBuilder(kMetres).Finish();
    if (!built) return std::unexpected(document::DocumentError{5, built.error().message});
    auto root = model::InstancePath::Root(*built);
    if (!root) return std::unexpected(document::DocumentError{5, root.error().message});
    return std::make_unique<OpenDocument>(std::move(*built), std::move(*root), std::filesystem::path{});
}

// Groups and component instances both resolve to the definition they place; any other element
// gives a default-constructed definition.
model::ComponentDefinition ContainerDefinition(const model::DrawingElement& element) {
    if (auto group = element.AsGroup()) return group->GetDefinition();
    if (auto instance = element.AsComponentInstance()) return instance->GetDefinition();
    return {};
}

// Makes path the active context and starts a new selection on it. definition_ids is rebuilt in
// step with the containers, so entry i is the definition that container i had at this moment;
// FindValidPath relies on that pairing to notice a container whose definition has since changed.
void EditingContextState::SetEditingPath(model::InstancePath& editing_path, model::Selection& selection,
                                         const viewport::View& view, const model::InstancePath& path) {
    editing_path = path;
    selection = model::Selection(path);
    definition_ids.clear();
    Refresh(editing_path, view);
    for (const model::DrawingElement& container : editing_path.GetContainers()) {
        definition_ids.push_back(ContainerDefinition(container).GetId());
    }
}

void EditingContextState::Refresh(const model::InstancePath& editing_path, const viewport::View& view) {
    // Both values are reset first, so the root context ends with no bounds and an identity
    // transform instead of those of the context just left.
    local_bounds.reset();
    world_transform = cgmath::Affine3<double>::Identity();
    if (editing_path.IsRoot()) return;
    const cgmath::Affine3<double> transform = editing_path.GetTransform();
    // The inverse transform gives bounds in the context's own coordinates; they must be paired
    // with world_transform to be placed in the world.
    local_bounds = view.GetVisibleBounds(editing_path, transform.Inverse());
    world_transform = transform;
}

// Rebuilds the path from the root of the given model, one container at a time, and returns the
// longest leading part that still holds. With recorded ids 10, 11, 12 and a second container that
// now has definition 15, the result stops after the first container.
model::InstancePath EditingContextState::FindValidPath(const model::Model& model,
                                                       const model::InstancePath& editing_path) const {
    auto root = model::InstancePath::Root(model);
    if (!root) return {};
    model::InstancePath path = std::move(*root);
    const auto& containers = editing_path.GetContainers();
    for (std::size_t i = 0; i < containers.size() && i < definition_ids.size(); ++i) {
        auto candidate = path.Append(containers[i]);
        if (!candidate) break;
        // Tested before path takes the candidate, so path only ever holds levels whose definition
        // matched.
        if (ContainerDefinition(containers[i]).GetId() != definition_ids[i]) break;
        path = std::move(*candidate);
    }
    return path;
}

// Brings the context back in line with a changed model or changed visibility. True means the path
// moved and the selection was replaced; false means the path stands and only selected elements
// that are gone or hidden were removed.
bool EditingContextState::Revalidate(model::InstancePath& editing_path, model::Selection& selection,
                                     const model::Model& model, const viewport::View& view) {
    model::InstancePath path = FindValidPath(model, editing_path);
    // Climbs from a hidden context to its nearest visible ancestor. The root ends the climb
    // without a visibility test.
    while (!path.IsRoot() && !view.IsVisible(path)) {
        auto parent = path.GetParent();
        if (!parent) break;
        path = std::move(*parent);
    }
    // This branch leaves local_bounds and world_transform as they were; Refresh is what recomputes
    // them.
    if (path == editing_path) {
        selection.Prune();
        std::vector<model::DrawingElement> dropped;
        for (const model::DrawingElement& element : selection.GetElements()) {
            const bool container =
                element.GetKind() == model::EntityKind::ComponentInstance || element.GetKind() == model::EntityKind::Group;
            // A container is tested as a further level of the path, other elements as a leaf on
            // it. An element that cannot be placed on the path counts as hidden.
            auto element_path = container ? path.Append(element) : path.AttachLeaf(element);
            if (!element_path || !view.IsVisible(*element_path)) dropped.push_back(element);
        }
        // All at once: hiding thousands of selected elements stays linear.
        if (!dropped.empty() && !selection.Update(dropped, model::SelectionMode::Remove)) {
            for (const model::DrawingElement& element : dropped) selection.Remove(element);
        }
        return false;
    }
    SetEditingPath(editing_path, selection, view, path);
    return true;
}

// Builds everything a loaded document needs before anything is handed over, so a failure returns
// only a message. Pending is taken by value and emptied piece by piece, which makes the order of
// the moves matter.
std::expected<PreparedDocument, std::string> PrepareLoadedDocument(PendingDocument pending,
                                                                   cgmath::Size<int> view_size,
                                                                   cgmath::Size<int> framebuffer_size,
                                                                   float pixel_scale) {
    auto root = model::InstancePath::Root(pending.model);
    if (!root) return std::unexpected("Could not create the root editing context: " + root.error().message);
    auto document = std::make_unique<OpenDocument>(std::move(pending.model), std::move(*root), std::move(pending.path));
    viewport::View view;
    view.Resize(view_size, framebuffer_size, pixel_scale);
    // Binds the model inside the document, since pending.model was moved from above.
    if (auto bound = view.BindModel(document->document.GetModel()); !bound) {
        return std::unexpected("Could not build viewport queries: " + bound.error().message);
    }
    if (pending.camera && IsUsableCamera(*pending.camera)) {
        view.GetCamera() = *pending.camera;
    } else {
        // The cast comes before the division: 1920 by 1080 gives about 1.78, where integer
        // division would give 1. A framebuffer without height falls back to a square aspect.
        const double aspect = framebuffer_size.height > 0
                                  ? static_cast<double>(framebuffer_size.width) / framebuffer_size.height
                                  : 1.0;
        viewport::SetDefaultCamera(view.GetCamera(), pending.scene.bounds, aspect);
    }
    // The camera was copied, not moved, so the same test can be repeated here and agrees with the
    // branch taken above.
    const bool default_camera = !(pending.camera && IsUsableCamera(*pending.camera));
    return PreparedDocument{std::move(document), std::move(view), std::move(pending.scene),
                            std::move(pending.warnings), default_camera};
}

}  // namespace application
