// The session's life cycle, its access checks, document tasks, scene
// synchronisation, error reports and queries.
#include "application/DocumentSession.h"

#include <spdlog/spdlog.h>

#include <utility>

#include "SessionData.h"
#include "application/FrameRecording.h"
#include "drawing/DefaultCamera.h"
#include "tools/BuiltinRegistration.h"
#include "tools/PasteTool.h"

namespace application {
namespace {

// Holds the open document with its view, scene, tools, loader and import placement, and keeps them
// in step. Initialize creates an empty document, synchronises the scene and activates Select;
// Update then resizes the view, collects finished imports and loads, and refreshes the scene, and
// BuildFrame records what to draw. Editing calls first ask for an access level worked out from
// Availability(), which the task_running and synchronising flags close while work is under way.
// Scene changes pass through Synchronize, which may cancel the active tool and reports failures
// through last_error.
constexpr tools::ToolId kSelectTool{3};
constexpr tools::ToolId kPasteTool{15};

document::DocumentError Unavailable() { return {2, "Document is unavailable"}; }

}  // namespace

// Level 1 passes even before initialisation. Levels 2 to 5 ask for an open document, an idle
// session, a ready one and an editable one; another level asks only that the session is
// initialised.
std::expected<void, document::DocumentError> RequireAccess(const SessionAvailability& availability, int level) {
    if (level == 1) return {};
    if (!availability.initialized) return std::unexpected(document::DocumentError{1, "Session is not initialized"});
    bool granted = true;
    switch (level) {
        case 2: granted = availability.has_document; break;
        case 3: granted = availability.idle; break;
        case 4: granted = availability.ready; break;
        case 5: granted = availability.editable; break;
        default: break;
    }
    if (!granted) return std::unexpected(Unavailable());
    return {};
}

// The flags build on one another: editable implies has_document, which implies ready, then idle,
// then initialized. A running load therefore closes document access even though the old document
// is still held.
SessionAvailability DocumentSession::Data::Availability() const {
    SessionAvailability availability;
    availability.initialized = initialized;
    availability.idle = initialized && !task_running && !synchronising;
    availability.ready = availability.idle && !loader.IsEngaged();
    availability.has_document = availability.ready && document != nullptr;
    availability.editable = availability.has_document && !scene.IsFailed();
    return availability;
}

// The view is given in every case, document access only when all checks pass. A tool must
// therefore cope with a context that has no document, as happens during start-up, a task or a
// synchronisation.
tools::ToolContext DocumentSession::Data::MakeToolContext() {
    tools::ToolContext context;
    context.view = &view;
    if (!Availability().editable || !document) return context;
    model::InstancePath& path = document->editing_path;
    // Tools edit in the context the selection belongs to, so the two paths must agree, and a path
    // ending in a leaf is not a context to draw in.
    if (!path.IsValid() || path.GetLeaf() || !(document->selection.GetContext() == path)) return context;
    auto root = model::InstancePath::Root(document->document.GetModel());
    if (!root) return context;
    // Climbs from the editing path to its root and compares that with the root of the open model,
    // which rules out a path left over from another model.
    model::InstancePath walk = path;
    while (!walk.IsRoot()) {
        auto parent = walk.GetParent();
        if (!parent) return context;
        walk = std::move(*parent);
    }
    if (!(walk == *root)) return context;
    context.document = tools::DocumentAccess{&document->document.GetModel(), &document->selection, &path};
    return context;
}

void DocumentSession::Data::Report(std::string message) {
    spdlog::error("{}", message);
    // The message is moved only after it has been logged; the status error below copies it from
    // last_error.
    last_error = std::move(message);
    ++error_count;
    // The active tool and the model revision are stored with the message, tying the status error
    // to the moment it arose.
    status_error = StatusError{last_error, tools.ActiveToolId(), ModelRevision()};
}

void DocumentSession::Data::ResetInputTracking() {
    input.right_press_pending = false;
    input.middle_temporary_tool = tools::ToolId{};  // cancelling pops it
    clicks.Reset();
}

void DocumentSession::Data::SetEditingPath(const model::InstancePath& path) {
    editing.SetEditingPath(document->editing_path, document->selection, view, path);
}

// Returns true when the scene matches the document or there is no document, and false on failure
// or when called from within itself. The reason for a failed update is left in last_error by
// Report.
bool DocumentSession::Data::Synchronize(SyncKind kind) {
    if (synchronising) return false;
    if (!document) return true;
    synchronising = true;
    // Lowers the flag on every way out, exceptions included; a flag left up would block later
    // updates and Shutdown.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{synchronising};
    auto request = PlanSceneUpdate(*document, view, scene, kind);
    // Without a request there is nothing to apply, but a scene that failed earlier still counts as
    // a failure.
    if (!request) return !scene.IsFailed();
    // The tool is cancelled before the update is applied. Because synchronising is set,
    // MakeToolContext gives it the view but no document.
    if (request->visibility_changed) CancelTool(kCancelOutsideChange);
    // The editing path or selection may have stopped fitting the model; when Revalidate reports a
    // change, the tool working in that context is interrupted.
    if (editing.Revalidate(document->editing_path, document->selection, document->document.GetModel(), view)) {
        CancelTool(kCancelInterruption);
    }
    SceneUpdateResult result = ApplySceneUpdate(*request, scene, *document, view, editing, last_error);
    if (result.error) Report(std::move(*result.error));
    return result.ok;
}

// The tool is cancelled before the input tracking is reset, since cancelling is what pops a
// temporary middle-button tool and the reset merely forgets its id.
void DocumentSession::Data::CancelTool(int reason) {
    context_menu.reset();
    tools.Cancel(MakeToolContext(), static_cast<tools::CancelReason>(reason));
    ResetInputTracking();
    report = {};
}

// Gives edit hosts the result of Synchronize as an error value, with the text taken from
// last_error.
std::expected<void, document::DocumentError> DocumentSession::Data::SynchronizeScene() {
    if (!Synchronize(SyncKind::kAfterEdit)) return std::unexpected(document::DocumentError{3, last_error});
    return {};
}

// An unknown id is refused before the active tool is touched, and input tracking is reset only
// once the switch has succeeded.
std::expected<void, document::DocumentError> DocumentSession::Data::ActivateTool(tools::ToolId id) {
    if (tools.Find(id) == nullptr) return std::unexpected(document::DocumentError{4, "Tool is not registered"});
    if (auto activated = tools.Activate(MakeToolContext(), id); !activated) {
        return std::unexpected(document::DocumentError{4, activated.error().message});
    }
    ResetInputTracking();
    return {};
}

std::expected<void, document::DocumentError> DocumentSession::Data::BeginPaste(const ClipboardEntry& entry) {
    tools::PlacementOptions options;
    options.operation_name = "Paste";
    options.status_text = "Click to place.";
    // Placement starts at the last known pointer position, so the pasted content need not wait for
    // the next pointer move.
    auto begun = tools::BeginPlacement(tools, MakeToolContext(), entry.snapshot, entry.source_transform,
                                       input.pointer_position, std::move(options));
    if (!begun) return std::unexpected(document::DocumentError{4, begun.error().message});
    return {};
}

DocumentSession::DocumentSession(ScenePresenter* presenter) : data_(std::make_unique<Data>(presenter)) {}

DocumentSession::~DocumentSession() = default;

// The document is installed before the first synchronisation, which would otherwise succeed
// without doing anything. Failures after that point go through Shutdown, so the session does not
// keep a half-built document.
std::expected<void, document::DocumentError> DocumentSession::Initialize() {
    Data& d = *data_;
    if (d.synchronising) return std::unexpected(document::DocumentError{2, "Scene synchronization is in progress"});
    if (d.initialized) return std::unexpected(document::DocumentError{0, "Session is already initialized"});
    auto created = CreateEmptyDocument();
    if (!created) return std::unexpected(created.error());
    d.document = std::move(*created);
    if (!d.Synchronize(SyncKind::kFull)) {
        std::string text = d.last_error;
        Shutdown();
        return std::unexpected(document::DocumentError{1, std::move(text)});
    }
    viewport::SetDefaultCamera(d.view.GetCamera(), std::nullopt, 1.0);
    // Framing needs both a visible area and a framebuffer size. If either is still unknown the
    // request stays pending, and SetVisibleArea tries again.
    d.default_view_pending = true;
    d.FrameDefaultView();
    // The tools are registered in a local manager and moved into the session only after Select is
    // active, so a failed registration leaves d.tools without a partial set.
    tools::Tools manager;
    std::expected<void, document::DocumentError> result;
    if (auto registered = tools::RegisterBuiltinTools(manager, d.paint); !registered) {
        result = std::unexpected(document::DocumentError{4, registered.error().message});
    } else {
        // initialized is still false here, so Select is activated with a context that carries the
        // view but no document.
        auto activated = manager.Activate(d.MakeToolContext(), kSelectTool);
        if (!activated) {
            result = std::unexpected(document::DocumentError{4, "Could not select Select: " + activated.error().message});
        }
    }
    if (!result) {
        Shutdown();
        return result;
    }
    d.tools = std::move(manager);
    d.initialized = true;
    return {};
}

// Does nothing while the scene is synchronising, since that code is still using the document and
// the scene.
void DocumentSession::Shutdown() {
    Data& d = *data_;
    if (d.synchronising) return;
    d.pending_open.reset();
    d.loader.Cancel();
    d.import_placement.Reset();
    // The tools are cleared while the document still exists, because the context passed to them
    // can point into it.
    d.tools.Clear(d.MakeToolContext());
    d.paint.SetMaterial(std::nullopt);
    d.clipboard.reset();
    d.component_request.reset();
    d.context_menu.reset();
    d.document.reset();
    d.view.UnbindModel();
    d.scene.Reset();
    d.editing = EditingContextState{};
    d.initialized = false;
}

// Runs a task on the open document, on the owning thread only and only while the document is
// editable. The scene is synchronised afterwards whether the task returns a value, returns an
// error or throws.
std::expected<void, document::DocumentError> DocumentSession::RunTask(const document::TaskFunction& task) {
    Data& d = *data_;
    if (std::this_thread::get_id() != d.owner) {
        return std::unexpected(document::DocumentError{2, "Document task requires the owning thread"});
    }
    if (auto access = d.Require(5); !access) return access;
    // Comes before task_running is set: once the flag is up, MakeToolContext would no longer give
    // the tool the document to clean up with.
    d.CancelTool(kCancelOutsideChange);
    d.component_request.reset();
    // While this is set the session is not idle and therefore not editable, so document access is
    // closed to other callers until the task ends.
    d.task_running = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{d.task_running};
    document::DocumentTask context{&d.document->document.GetModel(), &d.document->selection,
                                   &d.document->editing_path, static_cast<EditHost*>(&d)};
    std::expected<void, document::DocumentError> result;
    try {
        result = task(context);
    } catch (...) {
        // Edits made before the exception may remain in the model, so the scene is brought up to
        // date before the exception goes on.
        d.Synchronize(SyncKind::kAfterEdit);
        throw;
    }
    // A failed synchronisation hides the task's own result, even an error; a task error is
    // returned only when the scene is in order.
    if (!d.Synchronize(SyncKind::kAfterEdit)) return std::unexpected(document::DocumentError{3, d.last_error});
    return result;
}

void DocumentSession::ReportError(std::string message) { data_->Report(std::move(message)); }

// The order matters: the view is resized first, then a finished import is taken, then a finished
// load. Installing a load ends the call without the frame synchronisation below.
void DocumentSession::Update(cgmath::Size<int> framebuffer, float pixel_scale) {
    Data& d = *data_;
    if (d.synchronising) return;
    const float scale = ResizeView(d.view, framebuffer, pixel_scale);
    // While another document loads, a finished import waits: once that document
    // is installed the import no longer fits it and is dropped without a word.
    if (!d.loader.IsEngaged()) {
        const bool open = d.document != nullptr;
        auto imported = d.import_placement.Poll(open ? &d.document->document.GetModel() : nullptr,
                                                open ? &d.document->editing_path : nullptr);
        if (imported) d.TakeImport(std::move(*imported));
    }
    if (auto result = d.loader.Poll()) {
        d.TakeLoad(std::move(*result), framebuffer, scale);
        return;
    }
    if (d.initialized) d.Synchronize(SyncKind::kFrame);
}

// True only when this call has framed the pending default view; the area is stored either way.
bool DocumentSession::SetVisibleArea(std::optional<VisibleArea> area) {
    Data& d = *data_;
    d.visible_area = area;
    return d.FrameDefaultView();
}

tools::FrameWindow DocumentSession::Data::VisibleWindow() const {
    if (!visible_area) return {};
    const cgmath::Size<int> size = view.GetSize();
    // The area is measured against the view's logical size, while FrameDefaultView takes its
    // aspect ratio from the framebuffer.
    return tools::FrameWindow::Of(visible_area->min, visible_area->max,
                                  {static_cast<float>(size.width), static_cast<float>(size.height)});
}

// Frames the default view once. The pending flag is cleared only after both conditions hold, so an
// early call loses nothing.
bool DocumentSession::Data::FrameDefaultView() {
    if (!default_view_pending || !visible_area) return false;
    const cgmath::Size<int> framebuffer = view.GetFramebufferSize();
    // A minimised window can have a zero size, which would make the aspect ratio below meaningless
    // or divide by zero.
    if (framebuffer.width <= 0 || framebuffer.height <= 0) return false;
    default_view_pending = false;
    const double aspect = static_cast<double>(framebuffer.width) / framebuffer.height;
    tools::FrameForWindow(view.GetCamera(), aspect, VisibleWindow());
    return true;
}

// Before initialisation there are no tools to record, so the plain view snapshot is returned.
drawing::FrameSnapshot DocumentSession::BuildFrame() {
    Data& d = *data_;
    if (!d.initialized) return d.view.MakeFrameSnapshot();
    drawing::FrameSnapshot snapshot = RecordViewportFrame(d.tools, d.MakeToolContext(), &d.overlay);
    if (d.document) {
        RecordEditingContext(snapshot, d.document->editing_path,
                             EditingContextBox{d.editing.local_bounds, d.editing.world_transform});
    }
    return snapshot;
}

std::expected<void, document::DocumentError> DocumentSession::BeginImport(const std::filesystem::path& path) {
    Data& d = *data_;
    if (auto access = d.Require(5); !access) return access;
    auto begun = d.import_placement.Begin(path, d.document->document.GetModel(), d.document->editing_path);
    if (!begun) return begun;
    // The active tool is cancelled only after the import has begun, so a refused import leaves the
    // user's tool alone.
    d.CancelTool(kCancelInterruption);
    d.component_request.reset();
    return {};
}

void DocumentSession::Data::TakeImport(ImportResult result) {
    // A finished import that cannot be placed now is said, not lost in silence.
    if (result) {
        if (auto access = Require(5); !access) {
            Report("Could not import the SketchUp model: " + access.error().message);
            return;
        }
    }
    // A failed import skips the access check above and comes here with its own error, so the user
    // does not read an access message instead.
    auto placed = import_placement.StartPlacement(std::move(result), tools, MakeToolContext(), input.pointer_position);
    if (!placed) {
        Report(std::move(placed.error()));
        return;
    }
    // Notes belong to an import being placed. If the paste tool is not the base tool after the
    // start, no placement is waiting and the notes are dropped.
    if (tools.BaseToolId() != kPasteTool) import_placement.ClearNotes();
}

// Moves the notes out of the placement and appends them to the session's list, logging each one
// before the move empties it.
void DocumentSession::Data::AdoptImportNotes() {
    for (std::string& note : import_placement.TakeNotes()) {
        spdlog::warn("SketchUp import warning: {}", note);
        import_notes.push_back(std::move(note));
    }
}

EditHost& DocumentSession::GetEditHost() { return *data_; }

SessionAvailability DocumentSession::GetAvailability() const { return data_->Availability(); }
bool DocumentSession::IsInitialized() const { return data_->initialized; }
bool DocumentSession::HasPendingOpen() const { return data_->pending_open.has_value(); }
bool DocumentSession::IsModified() const { return data_->document && data_->document->document.IsModified(); }
bool DocumentSession::IsLoading() const { return data_->loader.IsEngaged(); }
bool DocumentSession::IsImporting() const { return data_->import_placement.IsEngaged(); }
std::filesystem::path DocumentSession::LoadingPath() const {
    const Data& d = *data_;
    // An import takes precedence when both are engaged; the loader's path is used otherwise.
    return d.import_placement.IsEngaged() ? d.import_placement.GetPath() : d.loader.LoadingPath();
}
const std::vector<std::string>& DocumentSession::PendingImportNotes() const {
    return data_->import_placement.GetNotes();
}
const std::vector<std::string>& DocumentSession::ImportNotes() const { return data_->import_notes; }
// This and the next two accessors dereference the document, so they may be called only while one
// is open; has_document in GetAvailability tells.
model::Model& DocumentSession::GetModel() { return data_->document->document.GetModel(); }
model::Selection& DocumentSession::GetSelection() { return data_->document->selection; }
const model::InstancePath& DocumentSession::GetEditingPath() const { return data_->document->editing_path; }
std::filesystem::path DocumentSession::CurrentPath() const {
    return data_->document ? data_->document->document.GetPath() : std::filesystem::path{};
}
std::filesystem::path DocumentSession::DocumentPath() const {
    return data_->document ? data_->document->document.GetSourcePath() : std::filesystem::path{};
}
int DocumentSession::LoadStatus() const { return data_->load_status; }
InputReport DocumentSession::LastInputReport() const { return data_->report; }
void DocumentSession::ClearInputReport() { data_->report = {}; }
const std::string& DocumentSession::LastError() const { return data_->last_error; }
std::uint64_t DocumentSession::ErrorCount() const { return data_->error_count; }
viewport::View& DocumentSession::GetView() { return data_->view; }
tools::Tools& DocumentSession::GetTools() { return data_->tools; }
const EditingContextState& DocumentSession::GetEditingContext() const { return data_->editing; }
std::optional<ContextMenuState> DocumentSession::GetContextMenu() const { return data_->context_menu; }
const std::optional<ClipboardEntry>& DocumentSession::GetClipboard() const { return data_->clipboard; }
const std::optional<std::string>& DocumentSession::GetComponentRequest() const { return data_->component_request; }
bool DocumentSession::IsSceneFailed() const { return data_->scene.IsFailed(); }

}  // namespace application
