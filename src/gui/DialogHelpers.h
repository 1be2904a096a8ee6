// Small dialogs the interface object draws every frame: the About box with its table of
// open-source licences, the loading modal over a dimmed window while a model loads, and
// the Create Component popup that names a new component. The button row they share is
// in Widgets.h.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "application/UiCommand.h"
#include "gui/InterfaceState.h"
#include "model/Model.h"

namespace gui {

// ---- About box
struct LicenseRow {
    const char* component;
    const char* license;
    const char* address;  // the licence text on the project's own pages
};
// The components this build ships, in the order the About box lists them.
std::span<const LicenseRow> LicenseRows();

// Opens an address in the user's browser; the program's own starts xdg-open.
using LinkOpener = std::function<void(const std::string& address)>;
// Starts `xdg-open address` with posix_spawnp and an argument vector (no shell); false
// when it could not be started.
bool OpenInBrowser(const std::string& address);

// Text in the link colour, underlined while hovered, with the hand cursor; true when clicked.
bool TextLink(const char* label);

// The network services this run has. Both exist only when an endpoint is configured
// (an environment variable or a build setting); by default neither does.
struct NetworkServices {
    bool feedback = false;          // the feedback form has a client
    bool usage_statistics = false;  // the usage-statistics service runs
};
inline constexpr const char* kNetworkServicesOff = "Feedback and usage statistics: off (no service configured)";

inline void OpenAboutBox(bool& about_requested) { about_requested = true; }
// "About Zeltrav": logo, commit, kNetworkServicesOff when `services` has neither, thanks
// and the licence table; opened when requested (the request is cleared), closed by
// "Close", its close button or Escape.
void DrawAboutBox(bool& about_requested, NetworkServices services, const LinkOpener& open_link = OpenInBrowser);

// ---- Loading modal
// "Loading model" with its animation and the path, over the window painted deep, while
// the frame state reports a load; it closes in the frame the load has ended.
void DrawLoadingModal(const InterfaceState& state);

// One piece of the light running along the mark's outline: from `a` to `b` (design
// units) with intensity z in (0, 1]; u is the arc length of its middle from point 0.
struct LightPiece {
    ImVec2 a, b;
    float u = 0;
    float z = 0;
};
inline constexpr float kLoadingPeriod = 3.6f;  // seconds per lap
inline constexpr float kLightTrail = 0.18f;    // share of the perimeter behind the head
// The lit pieces at phase c in [0, 1): edges cut into pieces of at most 2 units, the
// head at arc length c x perimeter and the trail the 18 % behind it.
std::vector<LightPiece> LoadingLightPieces(float c, std::span<const ImVec2> outline);

// ---- Create Component
class CreateComponentPopup {
public:
    // Opens with the suggested name while the frame state asks for a name; appends
    // MakeComponentCommand (trimmed name) or CancelMakeComponentCommand.
    void Draw(const InterfaceState& state, const model::Model* model, std::vector<UiCommand>& commands);
    bool IsOpen() const { return open_; }
    const std::string& Name() const { return name_; }

private:
    bool open_ = false;
    std::string name_;
};

// The name without leading and trailing tabs, line feeds, carriage returns and spaces.
std::string TrimComponentName(std::string_view name);

}  // namespace gui
