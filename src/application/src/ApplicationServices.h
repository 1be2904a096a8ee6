// The application's graphics-side services, shared by its start-up, frame and shut-down
// sources: the renderer, the snapshot target and the presenter through which the session
// hands the renderer its scenes.
#pragma once

#include "application/Application.h"
#include "application/SessionPort.h"
#include "render/Renderer.h"
#include "render/SnapshotTarget.h"

namespace application {

// The file dialogs the application opens and takes results from.
enum FileDialogKind : std::uint32_t {
    kOpenModel = 0,
    kSaveProject = 1,
    kImportSketchUp = 2,
    kExportImage = 3,
    kRunScript = 4,
};

class RendererPresenter final : public ScenePresenter {
public:
    explicit RendererPresenter(render::Renderer& renderer) : renderer_(renderer) {}
    std::expected<void, std::string> Present(drawing::RenderScene&& scene) override {
        auto uploaded = renderer_.UploadScene(std::move(scene));
        if (!uploaded) return std::unexpected(uploaded.error().message);
        return {};
    }

private:
    render::Renderer& renderer_;
};

struct Application::Services {
    render::Renderer renderer;
    RendererPresenter presenter{renderer};
    render::SnapshotTarget snapshot_target;
};

}  // namespace application
