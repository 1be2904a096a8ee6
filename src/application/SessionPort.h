// Where the open document plugs into the application: the session that owns the model
// and its view, keeps the render scene in step with it (handing each rebuilt scene to the
// renderer through the `ScenePresenter`), takes viewport input and gives each frame the
// snapshot to draw. The application calls it only on the application thread, in the order
// Initialize, then per frame Update and BuildFrame with HandleInput between frames, then
// Shutdown once. The application makes its session through ServiceFactory::make_session,
// handing it the presenter that uploads scenes to the application's renderer.
#pragma once

#include <expected>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "application/InputReport.h"
#include "application/UiCommand.h"
#include "application/ViewportInput.h"
#include "application/ViewportInputEvent.h"
#include "cgmath/Point.h"
#include "drawing/FrameSnapshot.h"
#include "document/TaskHost.h"
#include "drawing/RenderScene.h"
#include "gui/InterfaceState.h"
#include "model/Model.h"
#include "tools/ToolId.h"

namespace application {

// Hands a render scene to the renderer; the error is the renderer's message.
class ScenePresenter {
public:
    virtual ~ScenePresenter() = default;
    virtual std::expected<void, std::string> Present(drawing::RenderScene&& scene) = 0;
};

// What one frame draws.
struct SessionFrame {
    drawing::FrameSnapshot snapshot;
};

class SessionPort {
public:
    virtual ~SessionPort() = default;

    // --- life cycle
    // Builds and presents the first scene and frames the view for the framebuffer. The
    // error text is logged as "Could not initialize document session: <text>" and ends the
    // run with exit code 1.
    virtual std::expected<void, std::string> Initialize(cgmath::Size<int> framebuffer, float dpi_scale) = 0;
    virtual void Shutdown() = 0;

    // --- per frame
    // Polls background work and brings the scene up to date with the model.
    virtual void Update(cgmath::Size<int> framebuffer, float dpi_scale) = 0;
    virtual SessionFrame BuildFrame() = 0;

    // --- input
    virtual void HandleInput(const InputEvent& event, InterfaceCapture capture, cgmath::Size<int> framebuffer,
                             float dpi_scale) = 0;
    // The active tool wants every pointer move rather than one merged move per frame.
    virtual bool WantsEveryPointerMove() const = 0;
    // 0 the default cursor, 1 the active tool's cursor, 2 while the tool samples.
    virtual int CursorRequest() const = 0;
    // What the last input a tool answered came to (handled, committed, its point), or the
    // last command; empty after ClearInputReport until the next one.
    virtual InputReport LastInputReport() const = 0;
    virtual void ClearInputReport() = 0;
    virtual tools::ToolId CursorTool() const { return {}; }  // the tool of cursor request 1

    // --- the interface's share of each frame
    // The record the interface draws from (before the application completes it).
    virtual gui::InterfaceState InterfaceState() const { return {}; }
    // The open document's model, null without one (also while loading).
    virtual const model::Model* OpenModel() { return nullptr; }
    // The part of the view the interface's panels left visible in the frame just drawn;
    // true when that moved the camera (a default view framed for it).
    virtual bool SetVisibleArea(std::optional<VisibleArea>) { return false; }
    // One interface command; the error text is reported to the user.
    virtual std::expected<void, std::string> ApplyCommand(const UiCommand&) { return {}; }

    // --- document
    virtual bool IsModified() const = 0;  // unsaved changes: a close request asks first
    virtual bool IsLoading() const = 0;   // a background load runs: no captures, no scripts
    virtual std::filesystem::path DocumentPath() const = 0;
    // Starts loading a model (in the background); the error says why it cannot start.
    virtual std::expected<void, std::string> BeginOpen(const std::filesystem::path& path) = 0;
    // An open waits for the unsaved-changes answer; Resolve resumes (true) or drops it.
    virtual bool HasPendingOpen() const = 0;
    virtual std::expected<void, std::string> ResolvePendingOpen(bool resume) = 0;
    // Where Save writes without asking: the project file the document was opened from
    // or last saved to (empty for a new model).
    virtual std::filesystem::path CurrentPath() const = 0;
    // Writes the project file and marks the document saved there.
    virtual std::expected<void, std::string> Save(const std::filesystem::path& path) = 0;
    // Starts loading a SketchUp model to place as a component.
    virtual std::expected<void, std::string> BeginImport(const std::filesystem::path& path) = 0;
    // The last load ended with its model installed as the open document.
    virtual bool OpenedModelInstalled() const = 0;
    // The host that scripts reach the open document through; the default refuses every
    // task with {1, "Session is not initialized"}.
    virtual document::TaskHost& ScriptHost();

    // --- errors that happen outside any caller's call: logged at error level, kept as
    // the last error and shown to the user
    virtual void ReportError(const std::string& message) = 0;
    virtual std::uint64_t ErrorCount() const = 0;
    virtual const std::string& LastError() const = 0;
};

// The document session: it starts on an empty model in metres, shown from the default
// view (sky and reference axes), which the tools edit.
std::unique_ptr<SessionPort> MakeDocumentSession(ScenePresenter& presenter);

}  // namespace application
