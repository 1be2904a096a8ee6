// The About box, the loading modal and the Create Component popup.
#include "gui/DialogHelpers.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "gui/DialogSupport.h"
#include "gui/Icons.h"
#include "gui/MainWindow.h"
#include "gui/Style.h"
#include "gui/Widgets.h"

extern char** environ;

namespace gui {
namespace {

// The component name also serves as the row's ImGui ID in the About table, so two rows must not
// share one.
constexpr LicenseRow kLicenseRows[] = {
    {"CLI11", "BSD-3-Clause", "https://github.com/CLIUtils/CLI11/blob/main/LICENSE"},
    {"Clipper", "BSL-1.0", "https://sourceforge.net/p/polyclipping/code/HEAD/tree/trunk/License.txt"},
    {"Dear ImGui", "MIT", "https://github.com/ocornut/imgui/blob/master/LICENSE.txt"},
    {"FlatBuffers", "Apache-2.0", "https://github.com/google/flatbuffers/blob/master/LICENSE"},
    {"JSON for Modern C++", "MIT", "https://github.com/nlohmann/json/blob/develop/LICENSE.MIT"},
    {"zlib", "Zlib", "https://zlib.net/zlib_license.html"},
    {"SDL2", "Zlib", "https://github.com/libsdl-org/SDL/blob/SDL2/LICENSE.txt"},
    {"spdlog", "MIT", "https://github.com/gabime/spdlog/blob/v1.x/LICENSE"},
    {"stb", "MIT / Unlicense", "https://github.com/nothings/stb/blob/master/LICENSE"},
    {"Lato", "OFL-1.1", "https://github.com/latofonts/lato-source/blob/master/OFL.txt"},
    {"pybind11", "BSD-3-Clause", "https://github.com/pybind/pybind11/blob/master/LICENSE"},
    {"Python", "PSF-2.0", "https://docs.python.org/3/license.html"},
    {"Python standard library modules", "Various", "https://docs.python.org/3/license.html"},
    {"{fmt}", "MIT", "https://github.com/fmtlib/fmt/blob/master/LICENSE"},
    {"libcurl", "curl", "https://curl.se/docs/copyright.html"},
#ifdef ZELTRAV_LINKS_LIBZIP
    {"libzip", "BSD-3-Clause", "https://libzip.org/license/"},
#endif
};

const ImVec2 kAboutMaxSize{720, 520};
constexpr float kAboutLogoMaxWidth = 340;
constexpr float kLoadingWidth = 360;
constexpr float kLoadingAreaHeight = 190;
// Longest piece of the travelling light, in the units of the outline and not in screen pixels.
constexpr float kLightPieceLength = 2;
constexpr float kComponentNameWidth = 300;
constexpr const char* kAboutTitle = "About Zeltrav";
constexpr const char* kLoadingTitle = "Loading model";
constexpr const char* kCreateComponentTitle = "Create Component";

// The viewport's position is added because its origin need not be at zero in ImGui's coordinates.
ImVec2 ViewportCentre() {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    return ImVec2(viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2);
}

// Children started for addresses, reaped once they have ended.
std::vector<pid_t> g_launched;

void ReapLaunched() {
    // With WNOHANG waitpid returns 0 for a child still running, which keeps it in the list. An
    // ended child gives its pid and an error gives -1, and both are dropped. The call does not
    // block the interface.
    std::erase_if(g_launched, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace

std::span<const LicenseRow> LicenseRows() { return kLicenseRows; }

// Returns true once the process has started, which does not mean that a page was shown. The
// address goes to xdg-open as one argument with no shell between, so characters such as & and ?
// arrive unchanged. Children that ended since the last call are reaped here first.
bool OpenInBrowser(const std::string& address) {
    ReapLaunched();
    // posix_spawnp takes an array of non-const char pointers ended by null, so both strings are
    // copied into writable storage that outlives the call.
    std::string program = "xdg-open";
    std::string argument = address;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    g_launched.push_back(pid);
    return true;
}

bool TextLink(const char* label) {
    const ImU32 color = ToU32(extra_colors::kTextLink);
    // Read before InvisibleButton moves the cursor on, since the text and the underline are drawn
    // at this place afterwards.
    const ImVec2 position = ImGui::GetCursorScreenPos();
    // Measures the label without any ## suffix, which belongs to the ID. AddText below stops at
    // the same point, so the text and its clickable area agree.
    const ImVec2 size = ImGui::CalcTextSize(label, nullptr, true);
    const bool clicked = ImGui::InvisibleButton(label, size);
    ImDrawList& draw_list = *ImGui::GetWindowDrawList();
    draw_list.AddText(position, color, label, ImGui::FindRenderedTextEnd(label));
    if (ImGui::IsItemHovered()) {
        const float y = position.y + size.y - 1;
        draw_list.AddLine(ImVec2(position.x, y), ImVec2(position.x + size.x, y), color);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    return clicked;
}

// ---- About ------------------------------------------------------------------------------

void DrawAboutBox(bool& about_requested, NetworkServices services, const LinkOpener& open_link) {
    // The request is cleared as it is read, so the popup is opened and placed once and the user
    // can then move or resize it.
    if (std::exchange(about_requested, false)) {
        ImGui::OpenPopup(kAboutTitle);
        ImGui::SetNextWindowPos(ViewportCentre(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        const ImVec2 work = ImGui::GetMainViewport()->WorkSize;
        // The box shrinks to fit a small work area: with 1280 by 480 available it opens at 720 by
        // 480.
        ImGui::SetNextWindowSize(ImVec2(std::min(work.x, kAboutMaxSize.x), std::min(work.y, kAboutMaxSize.y)));
    }
    bool keep_open = true;
    if (!ImGui::BeginPopupModal(kAboutTitle, &keep_open, ImGuiWindowFlags_NoSavedSettings)) return;

    const float available = ImGui::GetContentRegionAvail().x;
    const float logo_width = std::min(available, kAboutLogoMaxWidth);
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    DrawLogo(ImVec2(cursor.x + (available - logo_width) / 2, cursor.y + 16), logo_width);
    // The logo is drawn at a given position, so this reserves its space: 16 pixels above, the
    // height from the aspect ratio, and 16 below.
    ImGui::Dummy(ImVec2(available, logo_width / kLogoAspect + 32));

    ImGui::TextWrapped("A 3D modeling application.");
    ImGui::TextDisabled("Commit %s", CommitId());
    if (!services.feedback && !services.usage_statistics) ImGui::TextWrapped("%s", kNetworkServicesOff);
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::TextWrapped("With thanks to the open-source projects that make Zeltrav possible.");
    ImGui::Spacing();

    constexpr ImGuiTableFlags kTableFlags =
        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_ScrollY;
    // Leaves one row of button height under the table, so Close stays visible while the licenses
    // scroll.
    const ImVec2 table_size(ImGui::GetContentRegionAvail().x,
                            ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeightWithSpacing());
    if (ImGui::BeginTable("Open-source licenses", 3, kTableFlags, table_size)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Component", ImGuiTableColumnFlags_WidthStretch, 2.0f);
        ImGui::TableSetupColumn("License", ImGuiTableColumnFlags_WidthStretch, 1.5f);
        ImGui::TableSetupColumn("Text", ImGuiTableColumnFlags_WidthFixed, ImGui::CalcTextSize("View license").x);
        ImGui::TableHeadersRow();
        for (const LicenseRow& row : kLicenseRows) {
            // Every row has a link with the same label, and ImGui would confuse them without an ID
            // for each row.
            ImGui::PushID(row.component);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextWrapped("%s", row.component);
            ImGui::TableNextColumn();
            ImGui::TextWrapped("%s", row.license);
            ImGui::TableNextColumn();
            // TextLink stands first in the condition because it also draws the link. With an empty
            // open_link the link is shown but a click does nothing.
            if (TextLink("View license") && open_link) open_link(row.address);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (ImGui::Button("Close") || EscapePressed()) keep_open = false;
    if (!keep_open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// ---- Loading ----------------------------------------------------------------------------

std::vector<LightPiece> LoadingLightPieces(float c, std::span<const ImVec2> outline) {
    std::vector<LightPiece> pieces;
    const std::size_t n = outline.size();
    if (n < 2) return pieces;
    float perimeter = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const ImVec2 a = outline[i], b = outline[(i + 1) % n];
        perimeter += std::hypot(b.x - a.x, b.y - a.y);
    }
    // Guards the division by perimeter below. Written as a negation so that NaN is turned away as
    // well.
    if (!(perimeter > 0)) return pieces;
    float start = 0;  // arc length at the edge's first point
    for (std::size_t i = 0; i < n; ++i) {
        const ImVec2 a = outline[i], b = outline[(i + 1) % n];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        // An edge of length 5 is cut into ceil(2.5) = 3 equal pieces. The minimum of one covers an
        // edge of zero length.
        const int count = std::max(1, static_cast<int>(std::ceil(length / kLightPieceLength)));
        for (int k = 0; k < count; ++k) {
            const float x = static_cast<float>(k) / count, y = static_cast<float>(k + 1) / count;
            const float u = start + (x + y) / 2 * length;
            // The fmod gives how far the piece lies behind the head as a share of the perimeter,
            // and the added 1 keeps it from going negative. For c = 0.1 and a piece at 0.9 it is
            // 0.2, so the light runs on across the outline's first point. Brightness is 1 at the
            // head and reaches 0 at kLightTrail behind it.
            const float z = 1 - std::fmod(c - u / perimeter + 1, 1.0f) / kLightTrail;
            if (z <= 0) continue;
            pieces.push_back({ImVec2(a.x + (b.x - a.x) * x, a.y + (b.y - a.y) * x),
                              ImVec2(a.x + (b.x - a.x) * y, a.y + (b.y - a.y) * y), u, z});
        }
        start += length;
    }
    return pieces;
}

// Opens the modal while a file loads and closes it on the first call after. The popup can only be
// closed from inside its own Begin and End, so that last frame still has to begin it, and the zero
// alpha keeps it from being seen.
void DrawLoadingModal(const InterfaceState& state) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    if (state.loading) {
        // The background list is drawn behind all windows, so this hides the viewport's contents
        // but not the modal.
        ImGui::GetBackgroundDrawList()->AddRectFilled(
            viewport->Pos, ImVec2(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y),
            ToU32(palette::kDeep));
        if (!ImGui::IsPopupOpen(kLoadingTitle)) ImGui::OpenPopup(kLoadingTitle);
    }
    ImGui::SetNextWindowPos(ViewportCentre(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // A height of 0 lets ImGui fit the height to the contents.
    ImGui::SetNextWindowSize(ImVec2(kLoadingWidth, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, state.loading ? ImGui::GetStyle().Alpha : 0.0f);
    constexpr ImGuiWindowFlags kFlags =
        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::BeginPopupModal(kLoadingTitle, nullptr, kFlags)) {
        if (!state.loading) {
            ImGui::CloseCurrentPopup();
        } else {
            const float width = ImGui::GetContentRegionAvail().x;
            const ImVec2 area = ImGui::GetCursorScreenPos();
            ImGui::Dummy(ImVec2(width, kLoadingAreaHeight));
            // The remainder is taken in double before narrowing, so the motion stays smooth after
            // the program has run for a long time.
            const float c = static_cast<float>(std::fmod(ImGui::GetTime(), kLoadingPeriod) / kLoadingPeriod);
            // The mark swells slightly once per period: the scale is 0.35 at c = 0, 0.355 at c =
            // 0.5 and 0.35 again at c = 1, so there is no jump when c wraps.
            const float d = 0.35f + 0.005f * (0.5f - 0.5f * std::cos(2 * std::numbers::pi_v<float> * c));
            // Places the mark's point (256, 255.9069) at the middle of the area's width and 95
            // pixels down, half of kLoadingAreaHeight. Because the offset uses d, the mark swells
            // around that point instead of drifting.
            const ImVec2 origin(area.x + width / 2 - 256 * d, area.y + 95 - 255.9069f * d);
            ImDrawList& draw_list = *ImGui::GetWindowDrawList();
            DrawMark(draw_list, origin, d);
            auto map = [&](ImVec2 p) { return ImVec2(origin.x + p.x * d, origin.y + p.y * d); };
            for (const LightPiece& piece : LoadingLightPieces(c, MarkOutline())) {
                // A wide faint line lies under a narrow bright one to give a glow, and both fade
                // with the piece's brightness.
                draw_list.AddLine(map(piece.a), map(piece.b), ToU32(palette::kAccent, 0.15f * piece.z), 6.0f);
                draw_list.AddLine(map(piece.a), map(piece.b), ToU32(palette::kText, 0.85f * piece.z), 1.5f);
            }
            const char* heading = "Preparing your model";
            ImGui::SetCursorPosX((ImGui::GetWindowWidth() - ImGui::CalcTextSize(heading).x) / 2);
            ImGui::TextUnformatted(heading);
            ImGui::Spacing();
            ImGui::PushStyleColor(ImGuiCol_Text, ToVec4(palette::kMutedText));
            ImGui::TextWrapped("%s", state.loading_file_name.c_str());
            ImGui::PopStyleColor();
            ImGui::Spacing();
        }
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar();
}

// ---- Create Component -------------------------------------------------------------------

std::string TrimComponentName(std::string_view name) {
    constexpr std::string_view kBlanks = "\t\n\r ";
    const auto first = name.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = name.find_last_not_of(kBlanks);
    return std::string(name.substr(first, last - first + 1));
}

// Opens when a request is present and open_ is false, and otherwise lets open_ follow the request.
// When the request disappears the popup closes without a command; Create and Cancel each add one
// command and close it.
void CreateComponentPopup::Draw(const InterfaceState& state, const model::Model* model,
                                std::vector<UiCommand>& commands) {
    const bool requested = state.component_name_request.has_value();
    bool focus = false;
    if (requested && !open_) {
        // The suggested name is copied on opening only, so later frames do not overwrite what the
        // user types.
        name_ = *state.component_name_request;
        ImGui::OpenPopup(kCreateComponentTitle);
        open_ = true;
        focus = true;
        ImGui::SetNextWindowPos(ViewportCentre(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    } else {
        open_ = requested;
    }
    if (!ImGui::BeginPopupModal(kCreateComponentTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (!open_) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    // Has to come right before the text field, as it gives the keyboard to the next widget. It
    // runs on the opening frame alone, so focus can move on afterwards.
    if (focus) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(kComponentNameWidth);
    const bool entered =
        ImGui::InputText("Name", &name_, ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue);
    // The trimmed name is the one checked and sent, so " Door " counts as a duplicate of "Door".
    // The field keeps the text as typed.
    const std::string trimmed = TrimComponentName(name_);
    bool duplicate = false;
    // Without a model no duplicate can be found, and the name is then held to the other conditions
    // only.
    if (model != nullptr && !trimmed.empty()) {
        for (const auto& definition : model->GetDefinitions()) {
            if (definition.GetName() == trimmed) {
                duplicate = true;
                break;
            }
        }
    }
    if (duplicate) ImGui::TextUnformatted("A component with that name already exists.");
    const bool valid = !trimmed.empty() && !duplicate && state.can_make_component;
    const DialogButtonsPressed pressed = DialogButtonRow({"Create", valid, true, std::nullopt});
    // Enter counts as Create but passes the same test, so with an empty or duplicate name it adds
    // no command and the popup stays open.
    if (valid && (pressed.primary || entered)) {
        commands.emplace_back(MakeComponentCommand{trimmed});
        open_ = false;
        ImGui::CloseCurrentPopup();
    } else if (pressed.cancel || EscapePressed()) {
        commands.emplace_back(CancelMakeComponentCommand{});
        open_ = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace gui
