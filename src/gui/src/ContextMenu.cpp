// The viewport context menu: opened once per session request at the click position,
// its entries in five groups, and the close reported when no entry gave a command.
#include "gui/ContextMenu.h"

#include <string>
#include <utility>

#include <imgui.h>

namespace gui {
namespace {

constexpr const char* kPopupName = "Viewport context menu";

// Draws the shown entries with a separator before the first entry of a group that
// follows an earlier shown entry.
class EntryList {
public:
    explicit EntryList(std::vector<UiCommand>& commands) : commands_(commands) {}

    // Only group_started_ is cleared and any_ stays, so a group whose entries are all hidden
    // leaves no separator behind. With nothing selected and only paste possible, "Paste" is the
    // first shown entry and gets no line above it.
    void BeginGroup() { group_started_ = false; }
    // True when chosen.
    bool Entry(bool shown, const char* label) {
        if (!shown) return false;
        if (any_ && !group_started_) ImGui::Separator();
        any_ = true;
        group_started_ = true;
        return ImGui::MenuItem(label);
    }
    // The command is built by the caller on every frame the menu is up, but it reaches the list
    // only on the frame its entry is chosen.
    void Entry(bool shown, const char* label, UiCommand command) {
        if (Entry(shown, label)) commands_.push_back(std::move(command));
    }
    bool Any() const { return any_; }

private:
    std::vector<UiCommand>& commands_;
    bool any_ = false;
    bool group_started_ = false;
};

}  // namespace

void ContextMenu::Draw(const InterfaceState& state, bool& properties_open, std::vector<UiCommand>& commands) {
    const bool available = state.context_menu.has_value() && state.edit_enabled;
    // Each serial opens the menu once, so a request that stays in the state does not reopen it
    // every frame. A serial seen while editing is disabled is not recorded, and can still open the
    // menu later.
    if (available && state.context_menu->serial != last_request_id) {
        last_request_id = state.context_menu->serial;
        open = true;
        // This applies to the next window begun, so it has to come before BeginPopup. The zero
        // pivot puts the menu's top left corner on the click.
        ImGui::SetNextWindowPos(ImVec2(state.context_menu->position.x, state.context_menu->position.y),
                                ImGuiCond_Always, ImVec2(0, 0));
        ImGui::OpenPopup(kPopupName);
    }
    const std::size_t before = commands.size();
    constexpr ImGuiWindowFlags kFlags =
        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::BeginPopup(kPopupName, kFlags)) {
        // The request may vanish, or editing be switched off, while the popup is up. The else
        // branch dereferences context_menu and relies on this test.
        if (!available) {
            ImGui::CloseCurrentPopup();
        } else {
            const application::ContextMenuState& menu = *state.context_menu;
            const bool selected = state.can_hide_and_delete;
            EntryList entries(commands);
            // Properties adds no command, so choosing it still ends in ContextMenuClosedCommand
            // below.
            if (entries.Entry(selected, "Properties")) {
                properties_open = true;
                properties_requested_ = true;
            }
            entries.BeginGroup();
            entries.Entry(selected, "Erase", EraseCommand{});
            entries.Entry(state.can_cut, "Cut", CutCommand{});
            entries.Entry(state.can_copy, "Copy", CopyCommand{});
            entries.Entry(state.can_paste, "Paste", PasteCommand{});
            entries.Entry(state.can_paste, "Paste in Place", PasteInPlaceCommand{});
            entries.BeginGroup();
            entries.Entry(menu.can_hide, "Hide", HideCommand{});
            entries.Entry(menu.can_unhide_selected, "Unhide", UnhideCommand{application::UnhideMode::kSelected});
            entries.Entry(menu.can_unhide_last, "Unhide Last", UnhideCommand{application::UnhideMode::kLast});
            entries.Entry(menu.can_unhide_all, "Unhide All", UnhideCommand{application::UnhideMode::kAll});
            entries.BeginGroup();
            entries.Entry(state.can_make_component, "Make Component...", BeginMakeComponentCommand{});
            entries.Entry(state.can_make_group, "Make Group", MakeGroupCommand{});
            entries.Entry(state.can_explode, "Explode", ExplodeCommand{});
            // The target is dereferenced while the arguments are built, before Entry could look at
            // a shown flag, hence the outer test.
            if (menu.edit_target) entries.Entry(true, menu.edit_label.c_str(), EditPathCommand{*menu.edit_target});
            entries.Entry(!menu.close_label.empty(), menu.close_label.c_str(), CloseContextCommand{});
            entries.Entry(selected, "Deselect All", DeselectAllCommand{});
            entries.BeginGroup();
            entries.Entry(state.can_undo, ("Undo " + state.undo_name).c_str(), UndoCommand{});
            entries.Entry(state.can_redo, ("Redo " + state.redo_name).c_str(), RedoCommand{});
            if (!entries.Any()) ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    // Catches the change from open to closed, whether by a choice, a click outside or Escape. If
    // the menu became unavailable, open is cleared without any command.
    if (open && !ImGui::IsPopupOpen(kPopupName)) {
        open = false;
        if (available && commands.size() == before) commands.push_back(ContextMenuClosedCommand{});
    }
}

// Reads and clears the flag in one step, so one choice of Properties is reported once.
bool ContextMenu::TakePropertiesRequest() { return std::exchange(properties_requested_, false); }

}  // namespace gui
