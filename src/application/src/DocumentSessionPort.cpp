// The application's session: the document session behind the application's seam.
#include <utility>

#include "application/DocumentSession.h"
#include "application/SessionPort.h"

namespace application {
namespace {

class DocumentSessionPort final : public SessionPort {
public:
    explicit DocumentSessionPort(ScenePresenter& presenter) : session_(&presenter) {}

    std::expected<void, std::string> Initialize(cgmath::Size<int> framebuffer, float dpi_scale) override {
        session_.Update(framebuffer, dpi_scale);
        if (auto initialized = session_.Initialize(); !initialized) return std::unexpected(initialized.error().message);
        return {};
    }
    void Shutdown() override { session_.Shutdown(); }

    void Update(cgmath::Size<int> framebuffer, float dpi_scale) override { session_.Update(framebuffer, dpi_scale); }
    SessionFrame BuildFrame() override { return SessionFrame{session_.BuildFrame()}; }

    void HandleInput(const InputEvent& event, InterfaceCapture capture, cgmath::Size<int> framebuffer,
                     float dpi_scale) override {
        session_.HandleInput(event, capture, framebuffer, dpi_scale);
    }
    bool WantsEveryPointerMove() const override { return session_.WantsEveryPointerMove(); }
    int CursorRequest() const override { return session_.CursorRequest().kind; }
    InputReport LastInputReport() const override { return session_.LastInputReport(); }

    bool IsModified() const override { return session_.IsModified(); }
    bool IsLoading() const override { return session_.IsLoading(); }
    std::filesystem::path DocumentPath() const override { return session_.DocumentPath(); }
    std::expected<void, std::string> BeginOpen(const std::filesystem::path& path) override {
        if (auto begun = session_.BeginOpen(path); !begun) return std::unexpected(begun.error().message);
        return {};
    }
    std::expected<void, std::string> BeginImport(const std::filesystem::path& path) override {
        if (auto begun = session_.BeginImport(path); !begun) return std::unexpected(begun.error().message);
        return {};
    }
    bool OpenedModelInstalled() const override { return session_.LoadStatus() == 2; }

    void ReportError(const std::string& message) override { session_.ReportError(message); }
    std::uint64_t ErrorCount() const override { return session_.ErrorCount(); }
    const std::string& LastError() const override { return session_.LastError(); }

private:
    DocumentSession session_;
};

}  // namespace

std::unique_ptr<SessionPort> MakeDocumentSession(ScenePresenter& presenter) {
    return std::make_unique<DocumentSessionPort>(presenter);
}

}  // namespace application
