// The open document as the session edits it: the document (model and file path),
// the active editing context (the path from the root to the opened group or
// component) and the selection inside that context. Beside it, what the session
// derives from the editing path: the definitions the opened containers placed when
// they were entered (a container that now places another one is no longer the
// context the user opened), and the opened context's box and world transform, which
// the viewport outlines and click navigation tests rays against.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point.h"
#include "document/Document.h"
#include "document/DocumentError.h"
#include "drawing/Camera.h"
#include "drawing/RenderScene.h"
#include "model/Component.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "viewport/View.h"

namespace application {

// One committed Hide: what Unhide Last shows again while the Hide is still applied.
struct HideRecord {
    std::uint64_t revision = 0;  // the model revision the Hide committed
    model::Entities context;
    std::vector<model::DrawingElement> elements;  // the elements it hid, in request order
};

struct OpenDocument {
    OpenDocument(model::Model model, model::InstancePath path, std::filesystem::path file);

    std::vector<HideRecord> hide_records;
    std::uint64_t model_serial = 0;  // the model state the records and display flags belong to
    document::Document document;
    model::InstancePath editing_path;
    model::Selection selection;  // its context is always `editing_path`
};

// The empty start-up model (metres) at its root with nothing selected; {5, the
// model's message} when it cannot be made.
std::expected<std::unique_ptr<OpenDocument>, document::DocumentError> CreateEmptyDocument();

// The definition a group or component instance places; an invalid handle for
// anything else.
model::ComponentDefinition ContainerDefinition(const model::DrawingElement& element);

struct EditingContextState {
    std::vector<model::EntityId> definition_ids;  // per container of the path, outermost first
    std::optional<cgmath::BBox3<double>> local_bounds;  // visible geometry, context coordinates
    cgmath::Affine3<double> world_transform;            // context to world

    // Makes `path` the active context with an empty selection.
    void SetEditingPath(model::InstancePath& editing_path, model::Selection& selection, const viewport::View& view,
                        const model::InstancePath& path);
    // Recomputes the box and the transform of the context.
    void Refresh(const model::InstancePath& editing_path, const viewport::View& view);
    // Puts the editing path back on a context that still exists, places what it
    // placed when entered and is visible, and drops selected elements that are gone
    // or hidden. True when the path had to change (the selection is then empty).
    bool Revalidate(model::InstancePath& editing_path, model::Selection& selection, const model::Model& model,
                    const viewport::View& view);
    // The longest prefix of `editing_path` whose containers still exist in order and
    // place the definitions recorded when they were entered.
    model::InstancePath FindValidPath(const model::Model& model, const model::InstancePath& editing_path) const;
};

// A model a background load produced, with what the loader built for it.
struct PendingDocument {
    model::Model model;
    drawing::RenderScene scene;
    std::filesystem::path path;
    std::vector<std::string> warnings;
    std::optional<drawing::Camera> camera;  // a camera stored with the project
};

struct PreparedDocument {
    std::unique_ptr<OpenDocument> document;
    viewport::View view;
    drawing::RenderScene scene;
    std::vector<std::string> warnings;
    bool default_camera = false;  // the view got the default camera, not a stored one
};

// Makes the open document and its view for a loaded model: the stored camera when
// it is usable, else the default view of the scene.
std::expected<PreparedDocument, std::string> PrepareLoadedDocument(PendingDocument pending,
                                                                   cgmath::Size<int> view_size,
                                                                   cgmath::Size<int> framebuffer_size,
                                                                   float pixel_scale);

}  // namespace application
