// The command-line parser: options, their checks and rules, help texts and the choice
// of output streams.
#include "application/AppOptions.h"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <CLI/CLI.hpp>

namespace application {
namespace {

constexpr const char* kDescription = "Open and edit Zeltrav and SketchUp projects.";
constexpr const char* kFooter =
    "Examples:\n"
    "  zeltrav\n"
    "  zeltrav model.skp\n"
    "  zeltrav --mcp [model.skp]\n"
    "  zeltrav model.skp --snapshot-viewport viewport.png\n"
    "  zeltrav model.skp --snapshot-ui interface.png\n"
    "\n"
    "Without a model, Zeltrav opens an empty viewport; use File > Open... to select a model. Snapshot "
    "outputs overwrite existing files, and Zeltrav exits after completing all requested captures.";

// A regular file, following links; anything else (missing, a folder, a device) fails.
CLI::Validator ExistingFile() {
    // CLI11 takes an empty string from a validator as success and any other text as the error
    // message. The value comes by reference and could be rewritten; here it is left as typed.
    return CLI::Validator(
        [](std::string& value) -> std::string {
            std::error_code error;
            // The error_code overload turns a failed lookup into the message below instead of an
            // exception that the parser's catch would not handle.
            const auto status = std::filesystem::status(std::filesystem::path(value), error);
            if (error || status.type() != std::filesystem::file_type::regular) return "file does not exist";
            return {};
        },
        "Existing file", "FILE");
}

// The final component's text from its last dot on must be exactly ".png".
CLI::Validator PngOutputPath() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            // Taking the file name first keeps dots in folder names out of the test:
            // "out.png/view" gives "view", which has no dot and is refused.
            const std::string name = std::filesystem::path(value).filename().string();
            const std::size_t dot = name.rfind('.');
            // The comparison is case-sensitive and looks at the last dot only: "a.b.png" passes,
            // "a.PNG" and "a.png.bak" fail.
            if (dot == std::string::npos || std::string_view(name).substr(dot) != ".png") {
                return "snapshot output must use the .png extension";
            }
            return {};
        },
        "PNG output path", "PNG");
}

// Absolute and lexically normal, or nothing when the working directory cannot be read.
std::optional<std::filesystem::path> NormalOutputPath(const std::string& text) {
    // The output need not exist yet. Normalising works on the text alone, so links are not
    // resolved.
    std::error_code error;
    const auto absolute = std::filesystem::absolute(std::filesystem::path(text), error);
    if (error) return std::nullopt;
    return absolute.lexically_normal();
}

bool ArgumentsContain(std::span<const char* const> arguments, std::string_view wanted) {
    // Index 0 is the program name. Null entries are skipped because comparing one with a
    // string_view would be undefined.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] != nullptr && wanted == arguments[i]) return true;
    }
    return false;
}

}  // namespace

// Works in one pass: pick the help stream, bind options to locals, parse, compare the snapshot
// paths, then copy into AppOptions. It returns only for a valid command line; help requests and
// errors end the process. The stream is chosen by a raw scan because help or an error can stop
// parsing before the mcp flag is set.
AppOptions ParseAppOptions(std::span<const char* const> arguments) {
    // Standard output belongs to the protocol when MCP is served.
    std::ostream& help_stream = ArgumentsContain(arguments, "--mcp") ? std::cerr : std::cout;

    CLI::App parser(kDescription, "zeltrav");
    parser.footer(kFooter);

    // The parser keeps references to these variables and fills them during parse, so they must
    // outlive that call. An option not given leaves its string empty or its flag false.
    std::string model;
    std::string run_script;
    std::string snapshot_viewport;
    std::string snapshot_ui;
    bool mcp = false;
    bool background = false;

    auto* run_script_option = parser.add_option("--run-script", run_script, "Run a Python file after document initialization")
                                  ->type_name("FILE")
                                  ->check(ExistingFile());
    // Disabling the override makes "--background=false" an error, so the flag can only switch the
    // mode on.
    auto* background_option =
        parser.add_flag("--background", background, "Run the script without a window and exit (requires --run-script)")
            ->disable_flag_override();
    // A name without dashes makes this positional. It has no check, so a missing file gets past
    // parsing.
    parser.add_option("model", model, "Zeltrav (.zelt) or SketchUp (.skp) model to open at startup")->type_name("FILE");
    auto* mcp_option = parser.add_flag("--mcp", mcp, "Serve MCP over stdin/stdout while the GUI is open");
    const CLI::Validator png = PngOutputPath();
    auto* viewport_option =
        parser.add_option("--snapshot-viewport", snapshot_viewport, "Write the rendered viewport without the interface to PNG")
            ->type_name("FILE")
            ->check(png);
    auto* ui_option = parser.add_option("--snapshot-ui", snapshot_ui, "Write the complete composited window to PNG")
                          ->type_name("FILE")
                          ->check(png);

    // This runs one way: --background requires --run-script, but a script may run without
    // --background.
    background_option->needs(run_script_option);
    // CLI11 applies an exclusion in both directions, so the order on the command line does not
    // matter.
    mcp_option->excludes(viewport_option)->excludes(ui_option);
    background_option->excludes(mcp_option)->excludes(viewport_option)->excludes(ui_option);

    try {
        parser.parse(static_cast<int>(arguments.size()), arguments.data());
        // A validator sees one value at a time, so this comparison has to wait until both are
        // parsed. From /work, "shot.png" and "out/../shot.png" both become "/work/shot.png" and
        // are refused. If either path cannot be made absolute, the comparison is skipped.
        if (!snapshot_viewport.empty() && !snapshot_ui.empty()) {
            const auto viewport_path = NormalOutputPath(snapshot_viewport);
            const auto ui_path = NormalOutputPath(snapshot_ui);
            if (viewport_path && ui_path && *viewport_path == *ui_path) {
                throw CLI::ValidationError("--snapshot-ui", "snapshot output paths must be different");
            }
        }
    } catch (const CLI::ParseError& error) {
        // Help also arrives here as a ParseError; parser.exit prints it to help_stream and returns
        // 0, while real errors go to standard error with a nonzero code.
        std::exit(parser.exit(error, help_stream, std::cerr));
    }

    AppOptions options;
    options.model = std::filesystem::path(model);
    options.run_script = std::filesystem::path(run_script);
    // The viewport entry comes first whichever option was typed first.
    if (viewport_option->count() > 0) {
        options.snapshots.push_back({std::filesystem::path(snapshot_viewport), SnapshotKind::Viewport, true});
    }
    if (ui_option->count() > 0) {
        options.snapshots.push_back({std::filesystem::path(snapshot_ui), SnapshotKind::Interface, true});
    }
    // The exclusions above guarantee that the snapshot list is empty whenever mcp or background is
    // true, and that the two are never true together.
    options.mcp = mcp;
    options.background = background;
    return options;
}

}  // namespace application
