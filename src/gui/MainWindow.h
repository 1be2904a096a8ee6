// The frame of the window around the viewport, drawn in steps of Gui::Draw: the two
// questions of the session, the screen labels and the pointer tooltip, the menu bar with
// the title, the import notes and the commit, the global shortcuts, the panel layout's
// host area, the application error popup and the feedback button.
#pragma once

#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "application/UiCommand.h"
#include "drawing/OverlayPrimitive.h"
#include "gui/GuiImpl.h"
#include "gui/InterfaceState.h"

namespace gui {

inline constexpr float kToolBarHeight = 60.0f;
inline constexpr float kStatusBarHeight = 34.0f;
// The build's commit: seven hexadecimal digits ("0000000" outside a git checkout).
const char* CommitId();

// "Replace project?" (Escape answers false) and "Unsaved changes" (Escape does nothing).
void DrawReplacePrompt(const InterfaceState& state, std::vector<UiCommand>& commands);
void DrawUnsavedPrompt(const InterfaceState& state, std::vector<UiCommand>& commands);

// Screen labels on the foreground layer; each channel clamped to [0, 1], times 255, truncated.
ImU32 ScreenLabelColor(const drawing::Color& color);
void DrawScreenLabels(const InterfaceState& state);
// The tooltip's top left: pointer + (14, 18), kept 4 units inside the display, never above
// or left of 4.
ImVec2 PointerTooltipPosition(ImVec2 pointer, ImVec2 size, ImVec2 display);
void DrawPointerTooltip(const InterfaceState& state);

// The menu bar with its menus, title, import notes and commit id, then the global shortcuts.
void DrawMainMenuBar(Gui::Impl& gui, const InterfaceState& state, std::vector<UiCommand>& commands);
void ApplyGlobalShortcuts(const Gui::Impl& gui, const InterfaceState& state, std::vector<UiCommand>& commands);

// The area between the tool bar and the status bar that the panel layout fills.
ImRect LayoutHostRect();

// "Application error", opened when the error count grows.
void DrawErrorPopup(Gui::Impl& gui, const InterfaceState& state);

// The floating "Report a Bug or Send Feedback" pill at the viewport's bottom left.
ImVec2 FeedbackButtonSize();
void DrawFeedbackButton(Gui::Impl& gui, const ImRect& viewport_area, std::vector<UiCommand>& commands);

}  // namespace gui
