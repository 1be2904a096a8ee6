// The document session's record, shared by the session's source files.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "application/DocumentLoader.h"
#include "application/DocumentSession.h"
#include "application/InterfaceStateFill.h"
#include "application/MaterialColorDrag.h"
#include "application/ImportPlacement.h"
#include "application/Navigation.h"
#include "application/OpenDocument.h"
#include "application/PaintSettings.h"
#include "application/SceneSync.h"
#include "application/SelectionOverlay.h"
#include "tools/ToolContext.h"
#include "tools/Tools.h"
#include "tools/Zoom.h"
#include "viewport/View.h"

namespace application {

struct DocumentSession::Data final : EditHost {
    explicit Data(ScenePresenter* presenter) : scene(presenter), owner(std::this_thread::get_id()) {}

    // --- EditHost
    void CancelTool(int reason) override;
    std::expected<void, document::DocumentError> SynchronizeScene() override;
    std::expected<void, document::DocumentError> ActivateTool(tools::ToolId id) override;
    std::expected<void, document::DocumentError> BeginPaste(const ClipboardEntry& entry) override;

    SessionAvailability Availability() const;
    std::expected<void, document::DocumentError> Require(int level) const { return RequireAccess(Availability(), level); }
    // The tools' view of the session: the document part only while editing is allowed.
    tools::ToolContext MakeToolContext();
    // One synchronisation of the scenes with the model; false when it failed.
    bool Synchronize(SyncKind kind);
    void Report(std::string message);
    void ResetInputTracking();
    // Changes the active context (empty selection) through the editing-context state.
    void SetEditingPath(const model::InstancePath& path);
    // Starts loading `path` in the background; the loader's error text on refusal.
    std::expected<void, std::string> StartLoad(const std::filesystem::path& path);
    // Hands a finished import to the Paste tool, or reports why it cannot be placed.
    void TakeImport(ImportResult result);
    // A placed import's notes join the document's notes once its placement commits.
    void AdoptImportNotes();
    // Takes a finished load: installs it or reports why it cannot be.
    void TakeLoad(LoadResult result, cgmath::Size<int> framebuffer, float pixel_scale);
    // Makes a prepared document the open one; the text to report on refusal.
    std::expected<void, std::string> Install(PreparedDocument prepared);
    // The part of the frame the visible area is (the whole frame without one).
    tools::FrameWindow VisibleWindow() const;
    // A default view waiting for the visible area is framed for it once it is known.
    bool FrameDefaultView();  // true when it moved the camera

    std::optional<std::filesystem::path> pending_open;
    DocumentLoader loader;
    ImportPlacement import_placement;
    std::vector<std::string> import_notes;
    SceneState scene;
    viewport::View view;
    std::optional<VisibleArea> visible_area;
    bool default_view_pending = false;  // the view has the default camera, framed for the whole frame
    std::unique_ptr<OpenDocument> document;
    tools::Tools tools;
    SelectionOverlay overlay;
    PaintSettings paint;
    std::optional<ClipboardEntry> clipboard;
    std::optional<MaterialColorDrag> color_drag;  // the last colour edit, folded into by the next
    mutable InterfaceStateCache interface_cache;  // what the interface record derives from the selection
    std::optional<std::string> component_request;
    std::optional<ContextMenuState> context_menu;
    std::uint64_t context_menu_serial = 0;
    std::string last_error;
    std::uint64_t error_count = 0;
    // The last error as the status bar shows it: until another tool is active or the
    // model's revision moves on (a commit, undo or redo).
    struct StatusError {
        std::string text;
        tools::ToolId tool;
        std::uint64_t revision = 0;
    };
    std::optional<StatusError> status_error;
    std::uint64_t ModelRevision() const { return document ? document->document.GetModel().GetRevision() : 0; }
    ViewportInputState input;
    ClickNavigation clicks;
    EditingContextState editing;
    bool initialized = false;
    bool task_running = false;
    bool synchronising = false;
    std::thread::id owner;
    int load_status = 0;
    InputReport report;
};

}  // namespace application
