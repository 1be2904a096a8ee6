/*
 * Draws an interactive Python prompt: a scrolling transcript above one input line with recallable
 * history. The transcript comes in with InterfaceState and is only read here; running a line or
 * clearing the text leaves as a UiCommand. Requests to focus or scroll are kept as flags until a
 * draw reaches the widget they concern, so they survive a collapsed window.
 */
#include "gui/ScriptConsolePanel.h"

#include <utility>

#include <imgui_stdlib.h>

#include "gui/DialogSupport.h"
#include "gui/ScriptWindowPlaces.h"

namespace gui {

void ScriptConsolePanel::Show() {
    open_ = true;
    focus_request_ = true;
}

bool ScriptConsolePanel::DrawMenuItem() {
    if (!ImGui::MenuItem(kTitle, nullptr, open_)) return false;
    open_ = !open_;
    if (open_) focus_request_ = true;
    return true;
}

void ScriptConsolePanel::Draw(const InterfaceState& state, std::vector<UiCommand>& commands) {
    if (!state.python_available) return;
    // Comparing revisions means one change opens the window once; the user can then close it until
    // the next output arrives.
    if (state.console_revision != last_revision_) {
        last_revision_ = state.console_revision;
        // Output opens the window; a cleared transcript leaves it as it is.
        if (state.console_transcript && !state.console_transcript->empty()) open_ = scroll_request_ = true;
    }
    if (!open_) return;
    const ImRect place = PlaceScriptWindows(FirstUseArea(first_use_area_)).console;
    ImGui::SetNextWindowPos(place.Min, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(place.GetSize(), ImGuiCond_FirstUseEver);
    if (ImGui::Begin(kTitle, &open_, ImGuiWindowFlags_NoFocusOnAppearing)) {
        ImGui::BeginChild("Output", ImVec2(0, -ImGui::GetFrameHeightWithSpacing()), false);
        if (state.console_transcript) {
            // Long lines wrap at the window's width.
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextUnformatted(state.console_transcript->c_str());
            ImGui::PopTextWrapPos();
        }
        // Has to follow the text: the scroll target is the current cursor position, and 1.0 puts
        // it at the bottom edge.
        if (std::exchange(scroll_request_, false)) ImGui::SetScrollHereY(1.0f);
        if (ImGui::BeginPopupContextWindow("OutputMenu")) {
            if (ImGui::MenuItem("Copy All")) ImGui::SetClipboardText(state.console_transcript ? state.console_transcript->c_str() : "");
            if (ImGui::MenuItem("Clear")) commands.emplace_back(ClearConsoleCommand{});
            ImGui::EndPopup();
        }
        ImGui::EndChild();
        DrawInputLine(state, commands);
    }
    // End is due even when Begin returns false, so it stays outside the block.
    ImGui::End();
}

void ScriptConsolePanel::DrawInputLine(const InterfaceState& state, std::vector<UiCommand>& commands) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(state.console_awaiting_input ? "..." : ">>>");
    ImGui::SameLine();
    ImGui::BeginDisabled(!state.ready);
    ImGui::SetNextItemWidth(-1);
    if (std::exchange(focus_request_, false)) ImGui::SetKeyboardFocusHere();
    const bool entered = ImGui::InputText("##Input", &input_,
                                          ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackHistory,
                                          HistoryCallback, this);
    if (entered) {
        Submit(commands);
    } else if (submit_frames_ > 0) {
        // The counter starts at 2 and drops to 1, then 0, so the check below covers the two frames
        // after a submission.
        --submit_frames_;
        // Enter typed before the input has its focus back still submits.
        if (state.ready && ImGui::IsWindowFocused() &&
            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) {
            Submit(commands);
        }
    }
    // The count is 2 only in the frame of a submission; -1 aims at the InputText drawn just
    // before.
    if (submit_frames_ == 2) ImGui::SetKeyboardFocusHere(-1);  // keep typing after a submission
    ImGui::EndDisabled();
}

void ScriptConsolePanel::Submit(std::vector<UiCommand>& commands) {
    // Empty lines and immediate repeats stay out of the history but are still sent below.
    if (!input_.empty() && (history_.empty() || history_.back() != input_)) history_.push_back(input_);
    history_index_ = history_.size();
    commands.emplace_back(RunConsoleLineCommand{std::exchange(input_, std::string())});
    submit_frames_ = 2;
}

int ScriptConsolePanel::HistoryCallback(ImGuiInputTextCallbackData* data) {
    auto* panel = static_cast<ScriptConsolePanel*>(data->UserData);
    // With three entries the index rests at 3, one past the newest. Up gives 2 and shows the last
    // entry; Down returns to 3 and leaves the line empty. At either end the index stays put and
    // the typed text is kept.
    const std::uint64_t before = panel->history_index_;
    if (data->EventKey == ImGuiKey_UpArrow && panel->history_index_ > 0) --panel->history_index_;
    else if (data->EventKey == ImGuiKey_DownArrow && panel->history_index_ < panel->history_.size()) ++panel->history_index_;
    if (panel->history_index_ == before) return 0;
    data->DeleteChars(0, data->BufTextLen);
    if (panel->history_index_ < panel->history_.size()) data->InsertChars(0, panel->history_[panel->history_index_].c_str());
    return 0;
}

}  // namespace gui
