// Process entry: checks the arguments, parses them, refuses a profiler request and hands
// over to the headless run or the window with its interface.
#include <cstdio>
#include <span>

#include "application/AppOptions.h"
#include "application/Application.h"
#include "application/ProcessSignals.h"
#include "gui/Gui.h"
#include "http/Transport.h"
#include "project/EnvironmentPath.h"
#include "text/Utf8.h"

int main(int argc, char** argv) {
    // Before any thread starts; without it the program runs without its network services.
    http::InitializeNetwork();
    // A closed reader of standard output (a pipe, the MCP agent) or a file-size limit must
    // not end the process; SIGTERM and SIGINT end it in order, or within a second.
    application::InstallProcessSignals();

    const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
    for (const char* argument : arguments) {
        if (!text::IsWellFormedUtf8(argument)) {
            std::fputs("Could not decode a command-line argument.\n", stderr);
            return 1;
        }
    }
    application::AppOptions options = application::ParseAppOptions(arguments);

    if (project::GetEnvironmentPath("ZELTRAV_WAIT_FOR_TRACY")) {
        std::fputs("ZELTRAV_WAIT_FOR_TRACY requires a build with ZELTRAV_ENABLE_TRACY=ON.\n", stderr);
        return 1;
    }
    if (options.background) return application::RunBackground(options);
    application::ServiceFactory services;
    services.make_interface = gui::MakeGui;
    return application::RunWindowApplication(std::move(options), std::move(services));
}
