// The window's frame around the viewport.
//
// Sections: questions of the session; screen labels and the pointer tooltip; the menu
// table and the menu bar; global shortcuts; the layout host; the error popup; the
// feedback button.
#include "gui/MainWindow.h"

#include <algorithm>
#include <string>

#include "gui/DiagnosticsWindow.h"
#include "gui/Fonts.h"
#include "gui/Icons.h"
#include "gui/MaterialsPanel.h"
#include "gui/ModelSettingsWindow.h"
#include "gui/PropertiesPanel.h"
#include "gui/Shortcuts.h"
#include "gui/Style.h"
#include "gui/Widgets.h"

namespace gui {

// ---- questions of the session -----------------------------------------------------------

namespace {

// Questions open at the middle of the window, wherever they were last time.
void CentreNextPopup() {
    // The pivot of 0.5, 0.5 puts the popup's own middle, not its corner, on the viewport's centre.
    // The position goes to the next window begun, so this has to come directly before
    // BeginPopupModal, which drops it when the popup is not open.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
}

}  // namespace

// Asks for as long as the state names a destination. The answer leaves as a command and the popup
// closes at once, so the state must have dropped the destination by the next call, or the question
// opens again.
void DrawReplacePrompt(const InterfaceState& state, std::vector<UiCommand>& commands) {
    constexpr const char* kTitle = "Replace project?";
    // Opened only when not open already, since the state keeps asking in each frame until it is
    // answered.
    if (!state.replace_destination.empty() && !ImGui::IsPopupOpen(kTitle)) ImGui::OpenPopup(kTitle);
    CentreNextPopup();
    if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text("Replace existing project %s?", state.replace_destination.c_str());
    const DialogButtonsPressed pressed = DialogButtonRow({.primary_label = "Replace"});
    if (pressed.primary) {
        commands.emplace_back(ReplaceProjectAnswerCommand{true});
        ImGui::CloseCurrentPopup();
    } else if (pressed.cancel || ImGui::IsKeyPressed(window::key::kEscape, false)) {
        // Escape counts as Cancel. The key is given in the window layer's code because KeysDown is
        // indexed by it, and false turns off key repeat, so a held key answers once.
        commands.emplace_back(ReplaceProjectAnswerCommand{false});
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Works like DrawReplacePrompt but with three answers: the flag in the state opens the popup, and
// the flag must be cleared by the answer's command before the next call.
void DrawUnsavedPrompt(const InterfaceState& state, std::vector<UiCommand>& commands) {
    constexpr const char* kTitle = "Unsaved changes";
    if (state.unsaved_changes_question && !ImGui::IsPopupOpen(kTitle)) ImGui::OpenPopup(kTitle);
    CentreNextPopup();
    if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted("Save changes to this project before continuing?");
    const DialogButtonsPressed pressed = DialogButtonRow({.primary_label = "Save", .secondary_label = "Discard"});
    // Stays empty until a button is pressed, so the popup remains open and no command is sent; a
    // press sends exactly one.
    std::optional<application::UnsavedChangesAnswer> answer;
    if (pressed.primary) {
        answer = application::UnsavedChangesAnswer::kSave;
    } else if (pressed.secondary) {
        answer = application::UnsavedChangesAnswer::kDiscard;
    } else if (pressed.cancel) {
        answer = application::UnsavedChangesAnswer::kCancel;
    }
    if (answer) {
        commands.emplace_back(UnsavedChangesAnswerCommand{*answer});
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// ---- screen labels and the pointer tooltip ------------------------------------------------

ImU32 ScreenLabelColor(const drawing::Color& color) {
    // The clamp has to come before the conversion: 1.2 would become 306, which does not fit in 8
    // bits and would spill into the neighbouring channel of the packed colour. The fraction is cut
    // off, so 0.5 gives 127.
    auto channel = [](float value) { return static_cast<ImU32>(std::clamp(value, 0.0f, 1.0f) * 255.0f); };
    return IM_COL32(channel(color[0]), channel(color[1]), channel(color[2]), channel(color[3]));
}

void DrawScreenLabels(const InterfaceState& state) {
    // The foreground list is drawn over the windows, so labels are not hidden by panels. Positions
    // are used as they are, in ImGui's screen coordinates, and a later label covers an earlier
    // one.
    ImDrawList* draw_list = ImGui::GetForegroundDrawList();
    for (const drawing::TextLabel& label : state.overlay_labels) {
        draw_list->AddText(ImVec2(label.position.x, label.position.y), ScreenLabelColor(label.color),
                           label.text.c_str());
    }
}

// Places the tooltip 14 right of and 18 below the pointer, but keeps it 4 units inside the
// display. With the pointer at x 780, a width of 120 and a display of 800, the wanted 794 becomes
// 800 - 120 - 4 = 676.
ImVec2 PointerTooltipPosition(ImVec2 pointer, ImVec2 size, ImVec2 display) {
    auto axis = [](float anchor, float extent, float limit) {
        // For a tooltip wider than the display the limit would be negative; the lower bound of 4
        // then shows its start and lets the end run out.
        const float upper = std::max(4.0f, limit - extent - 4.0f);
        return std::max(std::min(anchor, upper), 4.0f);
    };
    return ImVec2(axis(pointer.x + 14, size.x, display.x), axis(pointer.y + 18, size.y, display.y));
}

void DrawPointerTooltip(const InterfaceState& state) {
    if (state.status_text.empty()) return;
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    const ImVec2 text = ImGui::CalcTextSize(state.status_text.c_str());
    // The window's size is worked out from the text beforehand, because the position depends on it
    // and ImGui would otherwise know it only after a first frame.
    const ImVec2 size(text.x + 2 * padding.x, text.y + 2 * padding.y);
    const ImVec2 position = PointerTooltipPosition(ImVec2(state.pointer_position.x, state.pointer_position.y), size,
                                                   ImGui::GetIO().DisplaySize);
    ImGui::SetNextWindowPos(position);
    ImGui::SetNextWindowSize(size);
    // NoInputs matters most here: the window sits beside the pointer and must not take hovering or
    // clicks from what lies under it. The title starts with ## so that it serves as an identifier
    // without visible text.
    ImGui::Begin("##Pointer tooltip", nullptr,
                 ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    ImGui::TextUnformatted(state.status_text.c_str());
    ImGui::End();
}

// ---- the menu table and the menu bar ------------------------------------------------------

namespace {

// What the table's functions work on. It holds references, so it is made anew in DrawMainMenuBar
// and must not outlive that call.
struct MenuContext {
    Gui::Impl& gui;
    const InterfaceState& state;
    std::vector<UiCommand>& commands;
};

// BeginSubmenu and EndSubmenu enclose the rows of a submenu and must come in pairs. DrawMenu
// tracks one submenu at a time, so they cannot be nested.
enum class RowKind : std::uint8_t { Item, Separator, BeginSubmenu, EndSubmenu, Custom };

using Predicate = bool (*)(const MenuContext&);
using Effect = void (*)(MenuContext&);

// One row of a menu. The functions are plain pointers, so the lambdas in the table cannot capture
// anything and get what they need through MenuContext.
struct MenuRow {
    const char* menu;
    RowKind kind;
    const char* label;
    // Display text; ImGui does not act on it. The keys for saving, opening, undo and redo are read
    // in ApplyGlobalShortcuts, so a change there needs the same change here.
    const char* shortcut;
    Predicate shown;    // null: always
    Predicate enabled;  // null: always
    Predicate checked;  // null: not a toggle
    Effect effect;
};

bool FileCommands(const MenuContext& c) { return c.gui.features.file_commands; }
bool Scripting(const MenuContext& c) { return c.state.python_available; }
bool EditEnabled(const MenuContext& c) { return c.state.edit_enabled; }
bool HasSelection(const MenuContext& c) { return c.state.can_hide_and_delete; }
// For commands without arguments: each instantiation fits the Effect pointer directly. A command
// that carries a value needs its own lambda, as Save does.
template <typename Command>
void Emit(MenuContext& c) {
    c.commands.emplace_back(Command{});
}
// The command carries all three options, so the other two are copied from the state and one is
// flipped. With false, true, true and which = 0 it sends true, true, true. The state is not
// touched here; the check mark follows once the session has applied the command.
void ToggleView(MenuContext& c, int which) {
    SetViewOptionsCommand options{c.state.show_hidden_geometry, c.state.show_hidden_objects, c.state.show_guides};
    // The order fixes the numbers 0 to 2 that the View rows pass, and which must stay in that
    // range.
    bool* flags[] = {&options.show_hidden_geometry, &options.show_hidden_objects, &options.show_guides};
    *flags[which] = !*flags[which];
    c.commands.emplace_back(options);
}

// The rows take their titles from the windows' own label functions, so the text is not repeated in
// the table.
const char* const kModelSettingsTitle = ModelSettingsWindowLabel();
const char* const kDiagnosticsTitle = DiagnosticsWindowLabel();
const char* const kPropertiesTitle = PropertiesWindowLabel();
const char* const kMaterialsTitle = MaterialsWindowLabel();

// Every entry of the menu bar in order. Undo and Redo take their labels from the state.
const MenuRow kMenuRows[] = {
    {"File", RowKind::Item, "Open...", "Ctrl+O", FileCommands, [](const MenuContext& c) { return c.state.ready; }, nullptr,
     Emit<OpenModelCommand>},
    {"File", RowKind::Item, "Import SketchUp...", nullptr, FileCommands,
     [](const MenuContext& c) { return c.state.import_enabled; }, nullptr, Emit<ImportSketchUpCommand>},
    {"File", RowKind::Item, "Save", "Ctrl+S", FileCommands, [](const MenuContext& c) { return c.state.has_document; },
     nullptr, [](MenuContext& c) { c.commands.emplace_back(SaveCommand{false}); }},
    {"File", RowKind::Item, "Save As...", "Ctrl+Shift+S", FileCommands,
     [](const MenuContext& c) { return c.state.has_document; }, nullptr,
     [](MenuContext& c) { c.commands.emplace_back(SaveCommand{true}); }},
    {"File", RowKind::Separator, nullptr, nullptr,
     [](const MenuContext& c) {
         // Shown when there are file commands above it and at least one of image export, scripting
         // or exit can follow, so the line does not end the menu.
         return c.gui.features.file_commands && (c.gui.features.image_export || c.state.python_available || c.gui.features.exit);
     },
     nullptr, nullptr, nullptr},
    {"File", RowKind::Item, "Save to Image...", nullptr, [](const MenuContext& c) { return c.gui.features.image_export; },
     [](const MenuContext& c) { return c.state.export_enabled; }, nullptr, Emit<SaveImageCommand>},
    {"File", RowKind::Item, "Run Script...", nullptr, Scripting, EditEnabled, nullptr,
     [](MenuContext& c) {
         Emit<RunScriptCommand>(c);
         c.gui.script_console.Show();
     }},
    {"File", RowKind::Item, "Exit", nullptr, [](const MenuContext& c) { return c.gui.features.exit; }, nullptr, nullptr,
     Emit<QuitCommand>},

    {"Edit", RowKind::Item, "Undo", "Ctrl+Z", nullptr, [](const MenuContext& c) { return c.state.can_undo; }, nullptr,
     Emit<UndoCommand>},
    {"Edit", RowKind::Item, "Redo", "Ctrl+Y", nullptr, [](const MenuContext& c) { return c.state.can_redo; }, nullptr,
     Emit<RedoCommand>},
    {"Edit", RowKind::Separator, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"Edit", RowKind::Item, "Cut", "Ctrl+X", nullptr, [](const MenuContext& c) { return c.state.can_cut; }, nullptr,
     Emit<CutCommand>},
    {"Edit", RowKind::Item, "Copy", "Ctrl+C", nullptr, [](const MenuContext& c) { return c.state.can_copy; }, nullptr,
     Emit<CopyCommand>},
    {"Edit", RowKind::Item, "Paste", "Ctrl+V", nullptr, [](const MenuContext& c) { return c.state.can_paste; }, nullptr,
     Emit<PasteCommand>},
    {"Edit", RowKind::Item, "Paste in Place", "Ctrl+Shift+V", nullptr,
     [](const MenuContext& c) { return c.state.can_paste; }, nullptr, Emit<PasteInPlaceCommand>},
    {"Edit", RowKind::Separator, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"Edit", RowKind::Item, "Hide", nullptr, nullptr, HasSelection, nullptr, Emit<HideCommand>},
    {"Edit", RowKind::BeginSubmenu, "Unhide", nullptr, nullptr, EditEnabled, nullptr, nullptr},
    {"Edit", RowKind::Item, "Selected", nullptr, nullptr, HasSelection, nullptr,
     [](MenuContext& c) { c.commands.emplace_back(UnhideCommand{application::UnhideMode::kSelected}); }},
    {"Edit", RowKind::Item, "Last", nullptr, nullptr, nullptr, nullptr,
     [](MenuContext& c) { c.commands.emplace_back(UnhideCommand{application::UnhideMode::kLast}); }},
    {"Edit", RowKind::Item, "All", nullptr, nullptr, nullptr, nullptr,
     [](MenuContext& c) { c.commands.emplace_back(UnhideCommand{application::UnhideMode::kAll}); }},
    {"Edit", RowKind::EndSubmenu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"Edit", RowKind::Item, "Explode", nullptr, nullptr, [](const MenuContext& c) { return c.state.can_explode; }, nullptr,
     Emit<ExplodeCommand>},
    {"Edit", RowKind::Item, "Make Group", "Ctrl+G", nullptr,
     [](const MenuContext& c) { return c.state.can_make_group; }, nullptr, Emit<MakeGroupCommand>},
    {"Edit", RowKind::Item, "Make Component...", "G", nullptr,
     [](const MenuContext& c) { return c.state.can_make_component; }, nullptr, Emit<BeginMakeComponentCommand>},
    {"Edit", RowKind::Item, "Delete", "Delete / Backspace", nullptr, HasSelection, nullptr, Emit<EraseCommand>},
    {"Edit", RowKind::Item, "Delete Guides", nullptr, nullptr, EditEnabled, nullptr, Emit<DeleteGuidesCommand>},

    {"View", RowKind::BeginSubmenu, "Environment", nullptr, nullptr, nullptr, nullptr, nullptr},
    {"View", RowKind::Item, "Studio", nullptr, nullptr, nullptr,
     [](const MenuContext& c) { return c.gui.studio_environment; },
     [](MenuContext& c) { c.gui.studio_environment = true; }},
    {"View", RowKind::Item, "Sky", nullptr, nullptr, nullptr,
     [](const MenuContext& c) { return !c.gui.studio_environment; },
     [](MenuContext& c) { c.gui.studio_environment = false; }},
    {"View", RowKind::EndSubmenu, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"View", RowKind::Separator, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"View", RowKind::Item, "Zoom Extents", "Shift+Z", nullptr, EditEnabled, nullptr, Emit<ZoomExtentsCommand>},
    {"View", RowKind::Separator, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"View", RowKind::Item, "Hidden Geometry", nullptr, nullptr, EditEnabled,
     [](const MenuContext& c) { return c.state.show_hidden_geometry; }, [](MenuContext& c) { ToggleView(c, 0); }},
    {"View", RowKind::Item, "Hidden Objects", nullptr, nullptr, EditEnabled,
     [](const MenuContext& c) { return c.state.show_hidden_objects; }, [](MenuContext& c) { ToggleView(c, 1); }},
    {"View", RowKind::Item, "Guides", nullptr, nullptr, EditEnabled,
     [](const MenuContext& c) { return c.state.show_guides; }, [](MenuContext& c) { ToggleView(c, 2); }},

    {"Window", RowKind::Item, kModelSettingsTitle, nullptr, nullptr, nullptr,
     [](const MenuContext& c) { return c.gui.model_settings_open; },
     [](MenuContext& c) { c.gui.model_settings_open = !c.gui.model_settings_open; }},
    {"Window", RowKind::Item, kDiagnosticsTitle, nullptr, nullptr, nullptr,
     [](const MenuContext& c) { return c.gui.diagnostics_open; },
     [](MenuContext& c) { c.gui.diagnostics_open = !c.gui.diagnostics_open; }},
    {"Window", RowKind::Item, kPropertiesTitle, nullptr, nullptr, nullptr,
     [](const MenuContext& c) { return c.gui.properties_open; },
     [](MenuContext& c) { c.gui.properties_open = !c.gui.properties_open; }},
    {"Window", RowKind::Item, kMaterialsTitle, nullptr, nullptr, nullptr,
     [](const MenuContext& c) { return c.gui.materials_open; },
     [](MenuContext& c) { c.gui.materials_open = !c.gui.materials_open; }},
    {"Window", RowKind::Custom, "Outliner", nullptr, nullptr, nullptr, nullptr,
     [](MenuContext& c) { c.gui.outliner.DrawMenuItem(); }},
    {"Window", RowKind::Custom, "Script Console", nullptr, Scripting, nullptr, nullptr,
     [](MenuContext& c) { c.gui.script_console.DrawMenuItem(); }},
    {"Window", RowKind::Custom, "Script Editor", nullptr, Scripting, nullptr, nullptr,
     [](MenuContext& c) { c.gui.script_editor.DrawMenuItem(); }},
    {"Window", RowKind::Separator, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"Window", RowKind::Item, "Reset workspace layout", nullptr, nullptr, nullptr, nullptr,
     [](MenuContext& c) { c.gui.layout_reset_requested = true; }},

    {"Help", RowKind::Item, "Report a Bug or Send Feedback...", nullptr,
     [](const MenuContext& c) { return c.gui.feedback != nullptr && c.gui.feedback->CanOpen(); }, nullptr, nullptr,
     [](MenuContext& c) {
         // The pointer is not checked here because the row is shown only when feedback exists and
         // can open; the effect runs only for a row that was drawn. DrawFeedbackButton makes the
         // same two steps in the same order.
         c.gui.feedback->RequestCapture();
         c.commands.emplace_back(ReportFeedbackCommand{});
     }},
    {"Help", RowKind::Item, "Send Anonymous Usage Statistics", nullptr,
     [](const MenuContext& c) { return c.gui.usage_statistics.has_value(); }, nullptr,
     [](const MenuContext& c) { return c.gui.usage_statistics.value_or(false); },
     [](MenuContext& c) {
         // The local value flips at once, so the check mark is right in the next frame, and the
         // command then carries the new value. The row is hidden while the optional is empty, so
         // no choice is made from an unknown setting.
         c.gui.usage_statistics = !c.gui.usage_statistics.value_or(false);
         c.commands.emplace_back(SetUsageStatisticsCommand{*c.gui.usage_statistics});
     }},
    {"Help", RowKind::Item, "About Zeltrav...", nullptr, nullptr, nullptr, nullptr,
     [](MenuContext& c) { c.gui.about_requested = true; }},
};

// Adds the name of the step, so "Undo" with the name "Move" reads "Undo Move". Rows are recognised
// by their label, so renaming either one in the table means changing it here too. The label must
// not be null, which holds for the Item rows this is called with.
std::string RowLabel(const MenuRow& row, const InterfaceState& state) {
    const std::string label = row.label;
    if (label == "Undo" && !state.undo_name.empty()) return "Undo " + state.undo_name;
    if (label == "Redo" && !state.redo_name.empty()) return "Redo " + state.redo_name;
    return label;
}

void DrawMenu(const char* menu, MenuContext& context) {
    // EndMenu may be called only after BeginMenu returned true, hence the early return for a
    // closed menu.
    if (!ImGui::BeginMenu(menu)) return;
    bool submenu_open = true;  // false while inside a closed (or hidden) submenu
    bool in_submenu = false;
    bool item_drawn = false;   // a separator never opens a menu
    for (const MenuRow& row : kMenuRows) {
        // Compares the text, not the pointers, since equal literals need not share an address.
        if (std::string_view(row.menu) != menu) continue;
        // Handled before the skip below, as this is the row that ends the skipping: behind that
        // test, a closed submenu would swallow the rest of the menu. EndMenu is called only if the
        // submenu was really open.
        if (row.kind == RowKind::EndSubmenu) {
            if (in_submenu && submenu_open) ImGui::EndMenu();
            in_submenu = false;
            submenu_open = true;
            continue;
        }
        if (!submenu_open) continue;
        if (row.shown != nullptr && !row.shown(context)) continue;
        // Used by items and submenus; separators and custom rows take no notice of it.
        const bool enabled = row.enabled == nullptr || row.enabled(context);
        switch (row.kind) {
            case RowKind::Separator:
                if (item_drawn) ImGui::Separator();
                break;
            case RowKind::BeginSubmenu:
                in_submenu = true;
                submenu_open = ImGui::BeginMenu(row.label, enabled);
                item_drawn = true;
                break;
            case RowKind::Custom:
                // A custom row draws its own entry, so its effect runs in each frame the menu is
                // open, not upon a click.
                row.effect(context);
                item_drawn = true;
                break;
            case RowKind::Item: {
                const std::string label = RowLabel(row, context.state);
                const bool checked = row.checked != nullptr && row.checked(context);
                // MenuItem returns false for a disabled row, so the effect needs no test of its
                // own.
                if (ImGui::MenuItem(label.c_str(), row.shortcut, checked, enabled)) row.effect(context);
                item_drawn = true;
                break;
            }
            // Never reached, as the loop has dealt with this kind above; it completes the switch.
            case RowKind::EndSubmenu:
                break;
        }
    }
    ImGui::EndMenu();
}

// Continues the menu bar to the right of the menus, so it must be called between BeginMainMenuBar
// and EndMainMenuBar, after the last menu. Title, notes and commit id share the space left, and
// the title and the id give way when it is too small.
void DrawTitleAndNotes(Gui::Impl& gui, const InterfaceState& state) {
    const float bar_width = ImGui::GetWindowWidth();
    std::string title = state.file_name.empty() ? "Untitled model" : state.file_name;
    if (state.modified) title += " *";
    const bool notes = !state.warnings.empty();
    // Pushed before measuring, so the width is that of the font the title is drawn in.
    PushFont(kSemiboldFont, 17);
    const float title_width = ImGui::CalcTextSize(title.c_str()).x;
    // Centred in the whole bar, but at least 32 beyond the last menu. In a bar of 1200 a title of
    // 200 starts at 500, unless the menus end past 468.
    const float x = std::max((bar_width - title_width) / 2, ImGui::GetCursorPosX() + 32);
    // Left out entirely rather than cut off when it does not fit; 132 is kept free for the notes
    // entry if there is one. In the example above, 200 + 500 + 132 = 832 is below 1176, so it is
    // drawn.
    if (title_width + x + (notes ? 132.0f : 0.0f) < bar_width - 24) {
        ImGui::SetCursorPosX(x);
        ImGui::TextUnformatted(title.c_str());
    }
    PopFont();
    if (notes) {
        ImGui::PushStyleColor(ImGuiCol_Text, ToVec4(palette::kAmber));
        // The leading spaces leave room for the warning icon, which is painted over the entry
        // afterwards.
        const bool selected = ImGui::MenuItem("      Import notes");
        ImGui::PopStyleColor();
        // These return the rectangle of the last item, so nothing may be drawn between the menu
        // entry and this line.
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        const float size = 0.9f * ImGui::GetFontSize();
        DrawPaintedIcon(static_cast<int>(PaintedIcon::Warning),
                        ImVec2(min.x + ImGui::GetStyle().ItemSpacing.x / 2, (min.y + max.y - size) / 2), size,
                        ToU32(palette::kAmber));
        if (selected) gui.diagnostics_open = true;
    }
    const float commit_width = ImGui::CalcTextSize(CommitId()).x;
    const float commit_x = bar_width - commit_width - ImGui::GetStyle().WindowPadding.x;
    // The id is set against the right edge and dropped when less than 16 would separate it from
    // what comes before.
    if (commit_x >= ImGui::GetCursorPosX() + 16) {
        ImGui::SetCursorPosX(commit_x);
        ImGui::TextColored(ToVec4(palette::kMutedText), "%s", CommitId());
    }
}

}  // namespace

void DrawMainMenuBar(Gui::Impl& gui, const InterfaceState& state, std::vector<UiCommand>& commands) {
    if (ImGui::BeginMainMenuBar()) {
        MenuContext context{gui, state, commands};
        for (const char* menu : {"File", "Edit", "View", "Window", "Help"}) DrawMenu(menu, context);
        DrawTitleAndNotes(gui, state);
        ImGui::EndMainMenuBar();
    }
    // Outside the condition, so the keys work even if the bar is not drawn. Coming after the
    // menus, a shortcut's command follows one chosen from a menu in the same frame.
    ApplyGlobalShortcuts(gui, state, commands);
}

// ---- global shortcuts -----------------------------------------------------------------

namespace {

bool AnyModalOpen() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    for (const ImGuiPopupData& popup : g.OpenPopupStack) {
        // Window is null for a popup that has been requested but not yet begun, so such a popup
        // does not count until it has been drawn.
        if (popup.Window != nullptr && (popup.Window->Flags & ImGuiWindowFlags_Modal) != 0) return true;
    }
    return false;
}

constexpr std::uint32_t kCtrl = window::kModControl;
constexpr std::uint32_t kCtrlShift = window::kModControl | window::kModShift;
// Relies on the letter codes being consecutive: O is 14 letters after A, so its code is kA + 14.
// kKeyMap in the input feed counts the same way.
constexpr int kKeyO = window::key::kA + ('O' - 'A');
constexpr int kKeyS = window::key::kA + ('S' - 'A');
constexpr int kKeyY = window::key::kA + ('Y' - 'A');
constexpr int kKeyZ = window::key::kZ;

}  // namespace

// Turns key chords into the commands the menu sends, under the state's same flags. The order of
// the tests sets the scope: feedback, modals and the script editor stop everything, while an
// active text field stops undo and redo but not saving and opening.
void ApplyGlobalShortcuts(const Gui::Impl& gui, const InterfaceState& state, std::vector<UiCommand>& commands) {
    if (gui.feedback != nullptr && gui.feedback->IsOpen()) return;
    if (AnyModalOpen() || gui.script_editor_focused) return;
    if (gui.features.file_commands && state.has_document) {
        // The chord with Shift is tested first, and the else allows at most one save command in a
        // frame.
        if (ChordPressed({kKeyS, kCtrlShift})) {
            commands.emplace_back(SaveCommand{true});
        } else if (ChordPressed({kKeyS, kCtrl})) {
            commands.emplace_back(SaveCommand{false});
        }
    }
    if (gui.features.file_commands && state.ready && ChordPressed({kKeyO, kCtrl})) {
        commands.emplace_back(OpenModelCommand{});
    }
    // A text field being edited keeps its own undo and redo keys.
    if (TextFieldActive()) return;
    if (state.can_undo && ChordPressed({kKeyZ, kCtrl})) commands.emplace_back(UndoCommand{});
    // Two chords for one command, joined in one condition so that a frame sends a single redo.
    if (state.can_redo && (ChordPressed({kKeyZ, kCtrlShift}) || ChordPressed({kKeyY, kCtrl}))) {
        commands.emplace_back(RedoCommand{});
    }
}

// ---- the layout host ------------------------------------------------------------------

ImRect LayoutHostRect() {
    // The area left between the tool bar and the status bar, in screen coordinates because the
    // viewport's position is included. If 60 is taken above and 24 below, a height of 720 leaves
    // 636.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float top = ImGui::GetFrameHeight() + kToolBarHeight;
    // At least 1, so a window lower than the bars does not give an empty or inverted rectangle.
    const float height = std::max(1.0f, viewport->Size.y - top - kStatusBarHeight);
    const ImVec2 min(viewport->Pos.x, viewport->Pos.y + top);
    return ImRect(min, ImVec2(min.x + viewport->Size.x, min.y + height));
}

// ---- the error popup ------------------------------------------------------------------

// A click outside the popup in a later frame than the one that opened it closes it (the
// click itself goes no further): the refusal of a tool, made by a click in the viewport,
// does not hold the input that follows.
void DrawErrorPopup(Gui::Impl& gui, const InterfaceState& state) {
    constexpr const char* kTitle = "Application error";
    // The state keeps its last error, so the count tells a new one from one already shown. If it
    // goes from 3 to 5 between frames, the popup opens once, with the latest text.
    if (state.error_count > gui.last_error_serial) {
        gui.last_error_serial = state.error_count;
        // Remembered so that the click which caused the error, still reported as clicked in this
        // frame, does not close the popup below.
        gui.error_popup_opened_frame = ImGui::GetFrameCount();
        ImGui::OpenPopup(kTitle);
    }
    CentreNextPopup();
    if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (ImGui::GetFrameCount() > gui.error_popup_opened_frame && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
        !ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows)) {
        ImGui::CloseCurrentPopup();
    }
    // The popup sizes itself to its contents, so the text needs a fixed width to wrap at: 30 font
    // heights, or 480 with a font of 16.
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30);
    // The message goes in as an argument, not as the format, so a percent sign in it is shown as
    // it is.
    ImGui::TextWrapped("%s", state.last_error.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    if (ImGui::Button("OK", ImVec2(100, 0))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// ---- the feedback button --------------------------------------------------------------

namespace {
constexpr const char* kFeedbackText = "Report a Bug or Send Feedback";
}

// The 40 is 20 at each side, the 10 separates icon and text, and the 26 is 13 above and below.
// DrawFeedbackButton paints with the same 20 and 10, so they must change together. With a font of
// 16 and a text 200 wide and 16 high, the icon is 20 and the button 270 by 46.
ImVec2 FeedbackButtonSize() {
    const float icon = 1.25f * ImGui::GetFontSize();
    const ImVec2 text = ImGui::CalcTextSize(kFeedbackText);
    return ImVec2(icon + 40 + 10 + text.x, std::max(text.y, icon) + 26);
}

void DrawFeedbackButton(Gui::Impl& gui, const ImRect& area, std::vector<UiCommand>& commands) {
    if (gui.feedback == nullptr || !gui.feedback->CanOpen()) return;
    const ImVec2 size = FeedbackButtonSize();
    // Needs a margin of 12 on both sides; in a smaller area the button is left out rather than
    // allowed to overlap its surroundings.
    if (area.GetWidth() < size.x + 24 || area.GetHeight() < size.y + 24) return;
    ImGui::SetNextWindowPos(ImVec2(area.Min.x + 12, area.Max.y - 12 - size.y));
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("Feedback", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                     ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus);
    // Begin has already read both values, so they are popped here and do not affect the button.
    // Without padding the button fills its window exactly.
    ImGui::PopStyleVar(2);
    // Rounding by half the height turns the ends into half circles.
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, size.y / 2);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
    ImGui::PushStyleColor(ImGuiCol_Button, ToVec4(palette::kAccent));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ToVec4(palette::kLightAccent));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ToVec4(palette::kLightAccent));
    ImGui::PushStyleColor(ImGuiCol_Border, ToVec4(palette::kAccent));
    // Read before the button is drawn, because Button moves the cursor and the icon and text are
    // placed from this corner.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // The label shows no text; icon and words are painted afterwards, in the same window's draw
    // list, so they lie on top of the button.
    const bool pressed = ImGui::Button("##Feedback button", size);
    ItemTooltip("Report a bug or send feedback with an annotated screenshot");
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(2);
    if (pressed) {
        gui.feedback->RequestCapture();
        commands.emplace_back(ReportFeedbackCommand{});
    }
    const float icon = 1.25f * ImGui::GetFontSize();
    const ImVec2 text = ImGui::CalcTextSize(kFeedbackText);
    ImDrawList& draw_list = *ImGui::GetWindowDrawList();
    const ImU32 ink = ToU32(palette::kInk);
    DrawPaintedIcon(draw_list, static_cast<int>(PaintedIcon::Feedback),
                    ImVec2(origin.x + 20, origin.y + (size.y - icon) / 2), icon, ink);
    // Starts after the side margin, the icon and the gap, as counted in FeedbackButtonSize, and is
    // centred in height on its own, since icon and text can differ in height.
    draw_list.AddText(ImVec2(origin.x + 20 + icon + 10, origin.y + (size.y - text.y) / 2), ink, kFeedbackText);
    ImGui::End();
}

}  // namespace gui
