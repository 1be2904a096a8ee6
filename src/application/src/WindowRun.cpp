// The two ways a run goes after the command line: the window with its application, or the
// headless script run.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "application/Application.h"
#include "application/DocumentLoader.h"
#include "application/ProcessSignals.h"
#include "document/Document.h"
#include "model/ModelBuilder.h"
#include "scripting/Runtime.h"

namespace application {
namespace {

constexpr std::uint32_t kMetres = 4;

// The application lives until process exit, after the window loop has returned.
std::unique_ptr<Application>& ApplicationHolder() {
    static std::unique_ptr<Application> holder;
    return holder;
}

std::unique_ptr<Application> CreateApplication(AppOptions options, ServiceFactory factory) {
    const bool mcp = options.mcp;
    auto application = std::make_unique<Application>(std::move(options), std::move(factory));
    if (mcp) {
        auto server = StartStdioAgentServer();
        if (!server) {
            std::fprintf(stderr, "zeltrav: %s\n", server.error().c_str());
            std::exit(1);
        }
        application->SetAgentServer(std::move(*server));
    }
    return application;
}

}  // namespace

int RunWindowApplication(AppOptions options, ServiceFactory factory) {
    auto& holder = ApplicationHolder();
    holder = CreateApplication(std::move(options), std::move(factory));
    Application& application = *holder;

    window::AppDesc desc;
    window::AppCallbacks callbacks;
    callbacks.init = [&application](window::AppWindow& window) { application.Init(window); };
    callbacks.frame = [&application] { application.Frame(); };
    callbacks.event = [&application](const window::Event& event) { application.OnEvent(event); };
    callbacks.cleanup = [&application] { application.Cleanup(); };
    TakeStopSignalsInFrames();
    if (auto ran = window::RunApp(desc, callbacks); !ran) {
        std::fprintf(stderr, "zeltrav: could not open the window: %s\n", ran.error().c_str());
        return 1;
    }
    return application.ExitCode();
}

int RunBackground(const AppOptions& options) {
    auto logger = std::make_shared<spdlog::logger>(
        "background", std::make_shared<spdlog::sinks::stderr_color_sink_mt>(spdlog::color_mode::automatic));
    spdlog::set_default_logger(logger);
    try {
        auto model = model::ModelBuilder(kMetres).Finish();
        if (!model) {
            spdlog::error("{}", model.error().message);
            return 1;
        }
        if (!options.model.empty()) {
            auto file = ReadModelFile(options.model);
            if (!file) {
                spdlog::error("{}", file.error());
                return 1;
            }
            *model = std::move(file->model);
        }
        document::Document document(std::move(*model), options.model);
        // No time limit: the run ends when the script does. What the script prints goes to
        // standard output as it is; its error is logged once, on standard error.
        auto runtime = scripting::Runtime::Start();
        if (!runtime) {
            spdlog::error("{}", runtime.error().message);
            return 1;
        }
        (*runtime)->SetStandardStreams(true);
        if (auto ran = (*runtime)->RunFile(document, options.run_script, {}); !ran) {
            spdlog::error("{}", ran.error().message);
            return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Background execution failed: %s\n", error.what());
        return 1;
    }
}

}  // namespace application
