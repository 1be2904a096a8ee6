// The session that stands in until the document session is built: an empty model shown
// from the default view.
#include <spdlog/spdlog.h>

#include "application/SessionPort.h"
#include "drawing/DefaultCamera.h"
#include "model/ModelBuilder.h"
#include "scene/BuildRenderScene.h"

namespace application {
namespace {

constexpr std::uint32_t kMetres = 4;

// Width over height as a real number, 800 by 600 giving about 1.33; a height of zero or less gives
// 1.0 and avoids the division.
double AspectOf(cgmath::Size<int> framebuffer) {
    return framebuffer.height > 0 ? static_cast<double>(framebuffer.width) / framebuffer.height : 1.0;
}

// Whether model_ holds a value is the session's only record of being initialised. The presenter is
// kept by reference and must outlive the session.
class EmptyModelSession final : public SessionPort {
public:
    explicit EmptyModelSession(ScenePresenter& presenter) : presenter_(presenter) {}

    // model_ is filled only after the scene was built and presented, so a failed call leaves the
    // session uninitialised and it can be tried again. A second call after success is refused.
    std::expected<void, std::string> Initialize(cgmath::Size<int> framebuffer, float dpi_scale) override {
        if (model_) return std::unexpected(std::string("Session is already initialized"));
        auto finished = model::ModelBuilder(kMetres).Finish();
        if (!finished) return std::unexpected(finished.error().message);
        auto scene = scene::BuildRenderScene(*finished, nullptr, nullptr);
        if (!scene) return std::unexpected("Could not render the edited model: " + scene.error().message);
        // Copied out now because the scene is moved into Present, while the camera still needs the
        // bounds afterwards.
        const auto bounds = scene->bounds;
        if (auto presented = presenter_.Present(std::move(*scene)); !presented) {
            return std::unexpected("Could not render the edited model: " + presented.error());
        }
        model_ = std::move(*finished);
        viewport::SetDefaultCamera(camera_, bounds, AspectOf(framebuffer));
        framebuffer_ = framebuffer;
        dpi_scale_ = dpi_scale;
        return {};
    }

    // Drops only the model, which lets Initialize run again; camera, sizes and the error record
    // stay.
    void Shutdown() override { model_.reset(); }

    // Stores the sizes for the next BuildFrame. The camera keeps the framing that Initialize
    // chose.
    void Update(cgmath::Size<int> framebuffer, float dpi_scale) override {
        framebuffer_ = framebuffer;
        dpi_scale_ = dpi_scale;
    }

    SessionFrame BuildFrame() override {
        SessionFrame frame;
        drawing::FrameSnapshot& snapshot = frame.snapshot;
        snapshot.camera = camera_;
        snapshot.framebuffer_size = framebuffer_;
        // A scale of zero or less becomes 1, since the view size below is divided by it.
        snapshot.pixel_scale = dpi_scale_ > 0 ? dpi_scale_ : 1.0f;
        // View units are framebuffer pixels over the scale, with fractions cut off: 2560 by 1440
        // at scale 2 gives 1280 by 720, and a width of 1001 gives 500.
        snapshot.view_size = {static_cast<int>(framebuffer_.width / snapshot.pixel_scale),
                              static_cast<int>(framebuffer_.height / snapshot.pixel_scale)};
        // Without a model the serial and revision keep the snapshot's defaults.
        if (model_) {
            snapshot.model_serial = model_->GetSerial();
            snapshot.model_revision = model_->GetRevision();
        }
        return frame;
    }

    void HandleInput(const InputEvent&, InterfaceCapture, cgmath::Size<int>, float) override {}
    bool WantsEveryPointerMove() const override { return false; }
    int CursorRequest() const override { return model_ ? 1 : 0; }

    bool IsModified() const override { return false; }
    bool IsLoading() const override { return false; }
    std::filesystem::path DocumentPath() const override { return {}; }
    // Refuses every path. The error goes back to the caller only; it is not counted, because
    // ReportError alone changes the error record.
    std::expected<void, std::string> BeginOpen(const std::filesystem::path&) override {
        return std::unexpected(std::string("Opening models is not available yet"));
    }
    bool OpenedModelInstalled() const override { return false; }

    void ReportError(const std::string& message) override {
        // The message is passed as an argument, so braces inside it are not read as format fields.
        spdlog::error("{}", message);
        last_error_ = message;
        // Counts repeats too, so a caller comparing counts notices a second error with the same
        // text.
        ++error_count_;
    }
    std::uint64_t ErrorCount() const override { return error_count_; }
    // Refers to the member itself, so the text changes with the next ReportError; copy it to keep
    // it.
    const std::string& LastError() const override { return last_error_; }

private:
    ScenePresenter& presenter_;
    std::optional<model::Model> model_;
    drawing::Camera camera_;
    cgmath::Size<int> framebuffer_;
    float dpi_scale_ = 1.0f;
    std::uint64_t error_count_ = 0;
    std::string last_error_;
};

}  // namespace

std::unique_ptr<SessionPort> MakeEmptyModelSession(ScenePresenter& presenter) {
    return std::make_unique<EmptyModelSession>(presenter);
}

}  // namespace application
