// A document session over a model built in the benchmark: the model goes through a
// project file and the session's own open, so the session holds it as a user's would.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

#include "application/DocumentSession.h"
#include "model/Model.h"
#include "project/ProjectCodec.h"

namespace bench_gui {

class NullPresenter final : public application::ScenePresenter {
public:
    std::expected<void, std::string> Present(drawing::RenderScene&&) override { return {}; }
};

inline constexpr cgmath::Size<int> kFramebuffer{1280, 800};

struct OpenedSession {
    NullPresenter presenter;
    application::DocumentSession session{&presenter};
};

// Opens `model` in a new initialised session sized 1280 x 800; throws when any step fails.
inline std::unique_ptr<OpenedSession> OpenInSession(const model::Model& model) {
    auto bytes = project::EncodeProject(model, std::nullopt);
    if (!bytes) throw std::runtime_error(bytes.error());
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("zeltrav-bench-" + std::to_string(getpid()) + ".zelt");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    auto opened = std::make_unique<OpenedSession>();
    application::DocumentSession& session = opened->session;
    session.Update(kFramebuffer, 1.0f);
    if (!session.Initialize() || !session.BeginOpen(path)) throw std::runtime_error("could not open the model");
    while (session.IsLoading()) {
        session.Update(kFramebuffer, 1.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::filesystem::remove(path);
    if (session.ErrorCount() != 0) throw std::runtime_error(session.LastError());
    (void)session.ApplyCommand(UiCommand{ZoomExtentsCommand{}});
    return opened;
}

}  // namespace bench_gui
