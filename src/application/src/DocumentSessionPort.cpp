// The application's session: the document session behind the application's seam.
#include <utility>

#include "application/DocumentSession.h"
#include "application/SessionPort.h"

namespace application {
namespace {

// Adapts DocumentSession to the SessionPort interface the application works with. Calls pass
// straight to the one session the port owns, with sizes, events and paths unchanged. Where the
// session answers with a DocumentError, this function reduces it to its message, so the error code
// does not cross the interface. The port keeps no state of its own besides the session, and
// MakeDocumentSession is the way to create one; Initialize must follow before there is a document.
std::expected<void, std::string> Message(std::expected<void, document::DocumentError> result) {
    if (!result) return std::unexpected(std::move(result.error().message));
    return {};
}

class DocumentSessionPort final : public SessionPort {
public:
    explicit DocumentSessionPort(ScenePresenter& presenter) : session_(&presenter) {}

    std::expected<void, std::string> Initialize(cgmath::Size<int> framebuffer, float dpi_scale) override {
        // The size is passed on first so that the view already has its framebuffer when Initialize
        // tries to frame the default view. Before initialisation Update does not synchronise the
        // scene.
        session_.Update(framebuffer, dpi_scale);
        if (auto initialized = session_.Initialize(); !initialized) return std::unexpected(initialized.error().message);
        return {};
    }
    void Shutdown() override { session_.Shutdown(); }

    void Update(cgmath::Size<int> framebuffer, float dpi_scale) override { session_.Update(framebuffer, dpi_scale); }
    SessionFrame BuildFrame() override { return SessionFrame{session_.BuildFrame()}; }
    bool SetVisibleArea(std::optional<VisibleArea> area) override { return session_.SetVisibleArea(area); }

    void HandleInput(const InputEvent& event, InterfaceCapture capture, cgmath::Size<int> framebuffer,
                     float dpi_scale) override {
        session_.HandleInput(event, capture, framebuffer, dpi_scale);
    }
    bool WantsEveryPointerMove() const override { return session_.WantsEveryPointerMove(); }
    // The kind and the tool come from separate queries of the same request, so a caller needing
    // both should read them without handling input in between.
    int CursorRequest() const override { return session_.CursorRequest().kind; }
    InputReport LastInputReport() const override { return session_.LastInputReport(); }
    void ClearInputReport() override { session_.ClearInputReport(); }
    tools::ToolId CursorTool() const override { return session_.CursorRequest().tool; }

    gui::InterfaceState InterfaceState() const override { return session_.GetInterfaceState(); }
    // GetModel dereferences the document, so availability is asked first. The result is null while
    // a load, a task or a synchronisation runs, even if a document is held, and callers should ask
    // again instead of keeping the pointer.
    const model::Model* OpenModel() override {
        return session_.GetAvailability().has_document ? &session_.GetModel() : nullptr;
    }
    std::expected<void, std::string> ApplyCommand(const UiCommand& command) override {
        return Message(session_.ApplyCommand(command));
    }

    bool IsModified() const override { return session_.IsModified(); }
    bool IsLoading() const override { return session_.IsLoading(); }
    std::filesystem::path DocumentPath() const override { return session_.DocumentPath(); }
    // Success means only that the request was accepted. The outcome appears later, through
    // HasPendingOpen, IsLoading or a reported error.
    std::expected<void, std::string> BeginOpen(const std::filesystem::path& path) override {
        return Message(session_.BeginOpen(path));
    }
    bool HasPendingOpen() const override { return session_.HasPendingOpen(); }
    std::expected<void, std::string> ResolvePendingOpen(bool resume) override {
        return Message(session_.ResolvePendingOpen(resume));
    }
    std::filesystem::path CurrentPath() const override { return session_.CurrentPath(); }
    std::expected<void, std::string> Save(const std::filesystem::path& path) override {
        return Message(session_.Save(path));
    }
    std::expected<void, std::string> BeginImport(const std::filesystem::path& path) override {
        return Message(session_.BeginImport(path));
    }
    bool OpenedModelInstalled() const override { return session_.LoadStatus() == 2; }
    // The session is itself the task host, so the reference stays valid only as long as this port.
    document::TaskHost& ScriptHost() override { return session_; }

    void ReportError(const std::string& message) override { session_.ReportError(message); }
    std::uint64_t ErrorCount() const override { return session_.ErrorCount(); }
    const std::string& LastError() const override { return session_.LastError(); }

private:
    // Held by value, so destroying the port destroys the session and everything it owns.
    DocumentSession session_;
};

}  // namespace

std::unique_ptr<SessionPort> MakeDocumentSession(ScenePresenter& presenter) {
    return std::make_unique<DocumentSessionPort>(presenter);
}

}  // namespace application
