// The application object: construction, start-up, the event road and shut-down.
// Sections: construction | start-up | events | shut-down.
#include "application/Application.h"

#include <chrono>
#include <utility>

#include <spdlog/spdlog.h>
#include <stb_image.h>

#include "ApplicationServices.h"
#include "application/Logging.h"
#include "application/Resources.h"
#include "gfx/Gfx.h"
#include "http/Transport.h"
#include "project/EnvironmentPath.h"
#include "project/ProjectPaths.h"

namespace application {
namespace {

constexpr const char* kLogFileName = "zeltrav.log";
constexpr const char* kLayoutFileName = "imgui.ini";
constexpr const char* kStatisticsFileName = "analytics.txt";
constexpr const char* kPlatformName = "linux";
constexpr const char* kBuildIdentifier = "419ru53";
// Build settings; empty unless the build names the maker's services.
constexpr const char* kDefaultStatisticsEndpoint = ZELTRAV_DEFAULT_ANALYTICS_URL;
constexpr const char* kDefaultFeedbackEndpoint = ZELTRAV_DEFAULT_FEEDBACK_URL;
constexpr auto kScriptTimeLimit = std::chrono::milliseconds(60000);
constexpr const char* kIconFile = "icons/zeltrav-64.png";

// Without a data directory the bare name is returned, so the file lands in the working directory.
// Given /data and "imgui.ini" the result is /data/imgui.ini; on error it is just imgui.ini.
std::filesystem::path InDataDirectory(const std::expected<std::filesystem::path, std::string>& data_directory,
                                      const char* name) {
    return data_directory ? *data_directory / name : std::filesystem::path(name);
}

}  // namespace

// ---- construction -------------------------------------------------------------------------

Application::Application(AppOptions options, ServiceFactory factory)
    : options_(std::move(options)), factory_(std::move(factory)), services_(std::make_unique<Services>()) {
    session_ = factory_.make_session(services_->presenter);
    interface_ = factory_.make_interface();
    // Snapshots asked for at start-up share the queue that later receives image exports. The queue
    // drains as they are taken, so later checks read options_.snapshots to learn whether any were
    // requested.
    snapshot_queue_.assign(options_.snapshots.begin(), options_.snapshots.end());
}

// Defined here because deleting the unique_ptr needs the complete Services type.
Application::~Application() = default;

// Must come before Init, which chooses the console for log output by whether agent_ is set.
void Application::SetAgentServer(std::unique_ptr<AgentServer> server) { agent_ = std::move(server); }

// A model that fails to load does not by itself change the code; it counts as a start-up failure
// only when snapshots or a start-up script depended on it.
int Application::ExitCode() const { return startup_failed_ || snapshot_failed_ ? 1 : 0; }

// ---- start-up -----------------------------------------------------------------------------

void Application::SetWindowIcons() {
    const auto path = ResourceDirectory() / kIconFile;
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final argument forces four channels whatever the file holds, which is why the byte count
    // multiplies by 4: a 64 by 64 icon gives 16384 bytes.
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (pixels == nullptr) return;
    const auto size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // The span only views the decoded pixels, and they are freed right after this call.
    window_->SetIcon({width, height, std::span<const std::uint8_t>(pixels, size)});
    stbi_image_free(pixels);
}

// Logging comes first so the later steps can report. Only a failing session ends start-up early;
// graphics, renderer and scripting failures are reported and the rest still runs.
void Application::Init(window::AppWindow& window) {
    window_ = &window;
    SetWindowIcons();

    const auto data_directory =
        factory_.resolve_data_directory ? factory_.resolve_data_directory() : project::ResolveDataDirectory();

    // With an agent attached, log lines go to standard error and stay out of standard output.
    InitializeLogging(InDataDirectory(data_directory, kLogFileName), 0,
                      agent_ ? ConsoleTarget::StandardError : ConsoleTarget::StandardOutput);
    spdlog::info("Application logger initialized.");
    if (!data_directory) spdlog::warn("Writing logs and layout to the working directory: {}", data_directory.error());

    const int sample_count = window.SampleCount();
    gfx::SetupDesc setup;
    setup.environment.sample_count = sample_count;
    if (auto set_up = gfx::Setup(setup); !set_up) spdlog::error("Could not set up the graphics layer: {}", set_up.error());
    // Asked from the layer itself rather than taken from the result above, so Cleanup shuts it
    // down only if it is really up.
    graphics_ready_ = gfx::IsSetUp();
    window_pass_action_ = gfx::PassAction{};
    // Both the window pass and the capture pass use this action. DontCare leaves the old colour
    // undefined, so the drawing has to cover the whole target; only depth starts from a known
    // value.
    window_pass_action_.colors[0].load_action = gfx::LoadAction::DontCare;
    window_pass_action_.depth.load_action = gfx::LoadAction::Clear;
    window_pass_action_.depth.clear_value = 1.0f;

    interface_->Initialize(sample_count, InterfaceFeatures{}, InDataDirectory(data_directory, kLayoutFileName), window);

    // Feedback: a client only with a usable network and an endpoint.
    const auto feedback_url = project::GetEnvironmentPath("ZELTRAV_FEEDBACK_URL");
    // The environment value wins over the build's default. If both leave the endpoint empty, no
    // transport is created.
    std::string feedback_endpoint = feedback_url ? feedback_url->string() : kDefaultFeedbackEndpoint;
    if (!feedback_endpoint.empty()) {
        if (auto transport = http::CreateTransport()) {
            interface_->SetFeedbackClient(feedback::Client(std::move(transport), std::move(feedback_endpoint)),
                                          kPlatformName);
        }
    }

    // Agent runs, snapshot runs and runs without a place for the settings file get no statistics.
    // statistics_ then stays null, so its users test it first.
    if (!options_.mcp && options_.snapshots.empty() && data_directory) {
        UsageStatisticsSettings settings;
        settings.settings_file = *data_directory / kStatisticsFileName;
        const auto endpoint = project::GetEnvironmentPath("ZELTRAV_ANALYTICS_URL");
        settings.endpoint = endpoint ? endpoint->string() : kDefaultStatisticsEndpoint;
        settings.platform = kPlatformName;
        settings.build = kBuildIdentifier;
        statistics_ = factory_.create_statistics(settings);
        if (statistics_) interface_->SetUsageStatisticsEnabled(statistics_->IsEnabled());
    }

    if (auto initialized = services_->renderer.Initialize(sample_count); !initialized) {
        session_->ReportError(initialized.error().message);
    }

    if (auto started = session_->Initialize(window.FramebufferSize(), window.DpiScale()); !started) {
        spdlog::error("Could not initialize document session: {}", started.error());
        // initialized_ is still false here, so Frame returns at once, and ExitCode gives 1.
        startup_failed_ = true;
        window.Quit();
        return;
    }
    initialized_ = true;

    if (auto runtime = factory_.start_scripting()) {
        runtime_ = std::move(*runtime);
        runtime_->SetTimeLimit(kScriptTimeLimit);
        // The console is made from the runtime, so it must be released before it. If scripting did
        // not start, both stay null and the application runs without scripts.
        console_ = runtime_->MakeConsole(session_->ScriptHost());
    } else {
        session_->ReportError(runtime.error());
    }

    if (!options_.model.empty()) {
        // This only begins the load. Frame checks the outcome once the session is no longer
        // loading.
        if (auto opened = session_->BeginOpen(options_.model)) {
            last_dialog_folder_ = options_.model.parent_path();
        } else {
            session_->ReportError(opened.error());
        }
    }
}

// ---- events -------------------------------------------------------------------------------

void Application::OnEvent(const window::Event& event) {
    const window::Event remapped =
        RemapKeyToLayout(event, [this](int key_code) { return window_->LayoutCharacter(key_code); });
    // Moves are merged and held until another kind of event or the next frame, so a burst of them
    // costs one HandleEvent call, unless the session asks for each one.
    if (remapped.type == window::EventType::MouseMove && !session_->WantsEveryPointerMove()) {
        pending_move_.Merge(remapped);
        return;
    }
    // The held move goes first so that a click is handled after the pointer has reached its place:
    // move, move, button down becomes one merged move, then the button.
    if (auto move = pending_move_.Take()) HandleEvent(*move, false);
    HandleEvent(remapped, false);
}

AgentBanner Application::MakeAgentBanner() const {
    AgentBanner banner;
    if (!agent_) return banner;
    banner.mcp_present = true;
    banner.user_has_control = agent_->UserHasControl();
    if (const auto pointer = agent_->PointerPosition()) {
        banner.pointer_known = true;
        banner.agent_x = pointer->x;
        banner.agent_y = pointer->y;
    }
    return banner;
}

void Application::UpdateCursor() {
    interface_->UpdateMouseCursor({session_->CursorRequest(), session_->CursorTool()}, MakeAgentBanner());
}

// Returns whether the interface took the event, which becomes "handled" in an agent call's result.
// A quit that has to wait also counts as taken.
bool Application::HandleEvent(const window::Event& event, bool from_agent) {
    if (event.type == window::EventType::QuitRequested && AskBeforeQuitting(from_agent)) {
        window_->CancelQuit();
        return true;
    }
    const InterfaceEventResult seen = interface_->HandleEvent(event, from_agent, MakeAgentBanner());
    if (agent_ && seen.control_request == 1) {
        // Input is released before control changes hands, and on behalf of the side that is losing
        // it: the agent for request 1, the user for request 2.
        ReleaseInput(true);
        agent_->TakeControl();
    } else if (agent_ && seen.control_request == 2) {
        ReleaseInput(false);
        agent_->ReturnControl();
    }
    bool taken = seen.consumed;
    if (!seen.consumed) {
        const auto input = TranslateWindowEvent(event);
        if (!input) return false;
        InterfaceCapture capture = interface_->WantsInput();
        // While a document loads, the session is told that the interface claims all input, so such
        // input also returns true.
        if (session_->IsLoading()) capture = {true, true};
        // Text counts as keyboard input and whatever is left as mouse input. With only
        // capture.keyboard set, a key press returns true and a button press false.
        const bool keyboard = input->kind == InputEventKind::kKeyDown || input->kind == InputEventKind::kKeyUp ||
                              input->kind == InputEventKind::kText;
        taken = keyboard ? capture.keyboard : capture.mouse;
        session_->HandleInput(*input, capture, window_->FramebufferSize(), window_->DpiScale());
    }
    UpdateCursor();
    return taken;
}

// True means the quit must wait, and the caller has to hold it back. An interception by the
// interface leaves quit_pending_ alone; a second request while the question is open keeps it open.
bool Application::AskBeforeQuitting(bool from_agent) {
    if (interface_->InterceptQuit()) {
        ReleaseInput(from_agent);
        return true;
    }
    if (session_->IsModified() || quit_pending_) {
        quit_pending_ = true;
        ReleaseInput(from_agent);
        return true;
    }
    return false;
}

// Sends a made-up loss of focus to the interface and the session, so keys and buttons held down do
// not stay down behind a question or a change of control. It bypasses HandleEvent, which itself
// calls this.
void Application::ReleaseInput(bool from_agent) {
    window::Event unfocused;
    unfocused.frame_count = window_->FrameCount();
    unfocused.type = window::EventType::Unfocused;
    if (agent_) {
        const auto pointer = agent_->LastPointerPosition();
        unfocused.mouse_x = pointer.x;
        unfocused.mouse_y = pointer.y;
    }
    const auto framebuffer = window_->FramebufferSize();
    // Window and framebuffer sizes are set equal, so the pointer position is read in framebuffer
    // pixels without scaling.
    unfocused.window_width = unfocused.framebuffer_width = framebuffer.width;
    unfocused.window_height = unfocused.framebuffer_height = framebuffer.height;
    interface_->HandleEvent(unfocused, from_agent, MakeAgentBanner());
    if (const auto input = TranslateWindowEvent(unfocused)) {
        session_->HandleInput(*input, interface_->WantsInput(), framebuffer, window_->DpiScale());
    }
}

// ---- shut-down ----------------------------------------------------------------------------

void Application::Cleanup() {
    // The agent's remaining releases pass through the interface and the session, so this must
    // precede their shutdown.
    if (agent_) {
        for (const AgentInputEvent& release : agent_->Shutdown()) {
            HandleEvent(AgentEventToWindowEvent(release, window_->FrameCount(), window_->FramebufferSize()), true);
        }
    }
    console_.reset();
    runtime_.reset();
    session_->Shutdown();
    if (statistics_) statistics_->Shutdown();
    services_->renderer.Shutdown();
    interface_->Shutdown();
    // The snapshot target, like the renderer and interface before it, is let go while the graphics
    // layer is still up. Logging closes last so that the earlier steps can still write to it.
    services_->snapshot_target.Release();
    if (graphics_ready_) gfx::Shutdown();
    ShutdownLogging(agent_ ? ConsoleTarget::StandardError : ConsoleTarget::StandardOutput);
}

}  // namespace application
