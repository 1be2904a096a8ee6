// The interactive owner of the open document. The application creates one session,
// initialises it once the renderer exists, calls it every frame and for every
// viewport input event, applies interface commands to it and shuts it down at exit.
// The session holds the document (model, editing path, selection), the view with its
// query scene, the tools and the paint settings; it keeps the render and query scenes
// in step with the model after every edit, lends the tools the document for each
// call, moves the user into and out of groups and components, and runs document tasks
// for code outside the interface. Every operation first checks what the session's
// state allows (initialised, idle, ready, a document present, editable).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/ContextMenuState.h"
#include "application/EditCommands.h"
#include "application/InputReport.h"
#include "application/SessionPort.h"
#include "application/UiCommand.h"
#include "application/ViewportInput.h"
#include "application/ViewportInputEvent.h"
#include "cgmath/Point.h"
#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "drawing/FrameSnapshot.h"
#include "gui/InterfaceState.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "tools/ToolId.h"
#include "tools/ToolResponse.h"

namespace tools {
class Tools;
}
namespace viewport {
class View;
}

namespace application {

struct EditingContextState;
class PaintSettings;

// Why the active tool's interaction is cancelled.
inline constexpr int kCancelInterruption = 2;  // navigation, the context menu, display changes
inline constexpr int kCancelOutsideChange = 3;  // a task or command is about to change the model

// What the session's state allows.
struct SessionAvailability {
    bool initialized = false;
    bool editable = false;      // ready, with a document whose scene is built
    bool has_document = false;  // ready, with a document
    bool ready = false;         // idle and no load running
    bool idle = false;          // initialized, no task and no synchronisation running
};

// Access levels: 1 always, 2 a document, 3 idle, 4 ready, 5 editable; anything else
// once initialized. {1, "Session is not initialized"} or {2, "Document is unavailable"}.
std::expected<void, document::DocumentError> RequireAccess(const SessionAvailability& availability, int level);

// The session as code running inside it (tasks, commands) reaches it.
class EditHost {
public:
    virtual ~EditHost() = default;
    virtual void CancelTool(int reason) = 0;
    virtual std::expected<void, document::DocumentError> SynchronizeScene() = 0;
    virtual std::expected<void, document::DocumentError> ActivateTool(tools::ToolId id) = 0;
    virtual std::expected<void, document::DocumentError> BeginPaste(const ClipboardEntry& entry) = 0;
};

// The completion of a command that changed the model: the scenes follow it, a
// successful committing command marks the input report, and a failed
// synchronisation replaces the command's result.
std::expected<void, document::DocumentError> FinishEdit(EditHost& host, InputReport& report,
                                                        std::expected<void, document::DocumentError> result,
                                                        bool mark_commit);

// Which cursor the viewport shows.
struct CursorChoice {
    int kind = 0;  // 0 the interface's, 1 the active tool's, 2 the sampling crosshair
    tools::ToolId tool;
};

// The level each interface command needs before its handler runs.
int CommandAccessLevel(const UiCommand& command);
// Whether an accepted command closes the Create Component dialog first: every
// command but Begin make component, Make component and Context menu closed.
bool ClearsPendingComponentName(const UiCommand& command);

class DocumentSession final : public document::TaskHost {
public:
    explicit DocumentSession(ScenePresenter* presenter);
    ~DocumentSession() override;
    DocumentSession(const DocumentSession&) = delete;
    DocumentSession& operator=(const DocumentSession&) = delete;

    // --- life cycle
    std::expected<void, document::DocumentError> Initialize();
    void Shutdown();
    std::expected<void, document::DocumentError> RunTask(const document::TaskFunction& task) override;
    // Logs the message at error level and keeps it as the last error.
    void ReportError(std::string message);
    // Once per frame: the view follows the framebuffer and a stale or failed scene is
    // retried.
    void Update(cgmath::Size<int> framebuffer, float pixel_scale);
    // The part of the view the interface's panels leave visible (none: the whole view).
    // Zoom Extents fits it, and a default view waiting for it is framed for it once (the
    // answer is true when that moved the camera).
    bool SetVisibleArea(std::optional<VisibleArea> area);
    // What the frame draws: the view, the selection highlight, the active tool's
    // overlay and the outline of the opened context.
    drawing::FrameSnapshot BuildFrame();

    // --- files. Opening loads in the background and installs the model at a later
    // frame's Update; over unsaved changes the request is parked until
    // ResolvePendingOpen answers (resume loads it, otherwise it is dropped).
    std::expected<void, document::DocumentError> BeginOpen(const std::filesystem::path& path);
    std::expected<void, document::DocumentError> ResolvePendingOpen(bool resume);
    // Reads the SketchUp file in the background; a later frame's Update hands the
    // imported component to the Paste tool, whose click places it as one undo step
    // "Import SketchUp". Needs an editable session; {5, "A load is already in
    // progress"} while an import runs. Escape while the file is read, another
    // document or another editing context drops the import without a word.
    std::expected<void, document::DocumentError> BeginImport(const std::filesystem::path& path);
    // Writes the model with the view's camera to `path` (".zelt" appended when it has
    // no extension) and marks the document saved there.
    std::expected<void, document::DocumentError> Save(const std::filesystem::path& path);

    // --- input and tools
    void HandleInput(const InputEvent& event, InterfaceCapture capture, cgmath::Size<int> framebuffer,
                     float pixel_scale);
    void ApplyToolResponse(tools::ToolResult result);
    CursorChoice CursorRequest() const;
    bool WantsEveryPointerMove() const;
    EditHost& GetEditHost();

    // --- navigation and the context menu
    void DoubleClickNavigation(const std::optional<model::DrawingElement>& element, cgmath::Point2<float> position);
    std::expected<void, document::DocumentError> NavigateToPath(const model::InstancePath& target, bool select,
                                                                 SelectPathMode mode);
    void LeaveContext();
    std::expected<void, document::DocumentError> SetDisplayFlags(bool hidden_geometry, bool hidden_objects,
                                                                 bool guides);
    std::expected<void, document::DocumentError> OpenContextMenu(cgmath::Point2<float> position);

    // --- interface commands
    std::expected<void, document::DocumentError> ApplyCommand(const UiCommand& command);

    // --- the interface's share of each frame
    // The record the interface draws from: enables, titles, tool texts, paint state.
    gui::InterfaceState GetInterfaceState() const;

    // --- queries
    SessionAvailability GetAvailability() const;
    bool IsInitialized() const;
    bool HasPendingOpen() const;
    bool IsModified() const;
    bool IsLoading() const;
    bool IsImporting() const;
    // The import's file while one is read, else the loading document's.
    std::filesystem::path LoadingPath() const;
    // The document's import notes, and those of the import being placed.
    const std::vector<std::string>& ImportNotes() const;
    const std::vector<std::string>& PendingImportNotes() const;
    model::Model& GetModel();          // only while a document is open
    model::Selection& GetSelection();  // only while a document is open
    const model::InstancePath& GetEditingPath() const;  // only while a document is open
    std::filesystem::path CurrentPath() const;
    std::filesystem::path DocumentPath() const;
    int LoadStatus() const;
    InputReport LastInputReport() const;
    void ClearInputReport();  // the agent's calls each report their own input
    const std::string& LastError() const;
    std::uint64_t ErrorCount() const;
    viewport::View& GetView();
    tools::Tools& GetTools();
    const EditingContextState& GetEditingContext() const;
    std::optional<ContextMenuState> GetContextMenu() const;
    const std::optional<ClipboardEntry>& GetClipboard() const;
    const std::optional<std::string>& GetComponentRequest() const;
    bool IsSceneFailed() const;

    struct Data;

private:
    struct CommandRun;
    std::unique_ptr<Data> data_;
};

}  // namespace application
