// The Script Console window: the console's transcript and an input line with a history.
// It reads the transcript, its revision and the awaiting-input flag from the frame state
// and emits RunConsoleLineCommand and ClearConsoleCommand; it never runs anything itself.
// New output opens the window without taking the keyboard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "application/UiCommand.h"
#include "gui/InterfaceState.h"

namespace gui {

class ScriptConsolePanel {
public:
    static constexpr const char* kTitle = "\xEE\x80\x85  Script Console###Script Output";

    void Show();          // open and focus the input (Run Script...)
    bool DrawMenuItem();  // the Window menu's toggle; true when clicked
    void Draw(const InterfaceState& state, std::vector<UiCommand>& commands);
    // The viewport the window first opens over (the main viewport's work area until set).
    void SetFirstUseArea(const ImRect& area) { first_use_area_ = area; }

    bool IsOpen() const { return open_; }
    void SetOpen(bool open) { open_ = open; }
    const std::string& Input() const { return input_; }
    const std::vector<std::string>& History() const { return history_; }

private:
    void DrawInputLine(const InterfaceState& state, std::vector<UiCommand>& commands);
    void Submit(std::vector<UiCommand>& commands);
    static int HistoryCallback(ImGuiInputTextCallbackData* data);

    bool open_ = false;
    ImRect first_use_area_;
    std::uint64_t last_revision_ = 0;
    bool scroll_request_ = false;
    bool focus_request_ = false;
    std::string input_;
    std::vector<std::string> history_;  // unbounded, without direct repetitions
    std::uint64_t history_index_ = 0;
    std::int32_t submit_frames_ = 0;
};

}  // namespace gui
