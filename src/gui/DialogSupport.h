// What the dialogs share: a key chord of this frame, Escape, the settings file's dirty
// mark, and a settings section of our own ("[Type][State]") read and written by an owner
// with ReadSettingsLine(std::string_view) and WriteSettings(ImGuiTextBuffer&).
#pragma once

#include <cstdint>
#include <cstring>

#include <imgui.h>
#include <imgui_internal.h>

#include "window/Event.h"

namespace gui {

// `key` (a window::key code) pressed this frame, not repeated, with exactly `modifiers`.
inline bool KeyChordPressed(int key, std::uint32_t modifiers) {
    const ImGuiIO& io = ImGui::GetIO();
    const std::uint32_t held = (io.KeyShift ? window::kModShift : 0u) | (io.KeyCtrl ? window::kModControl : 0u) |
                               (io.KeyAlt ? window::kModAlt : 0u) | (io.KeySuper ? window::kModSuper : 0u);
    return held == modifiers && ImGui::IsKeyPressed(key, false);
}

inline bool EscapePressed() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false); }

// Asks ImGui to save its settings file soon (no-op without a context).
inline void MarkSettingsDirty() {
    if (ImGui::GetCurrentContext()) ImGui::MarkIniSettingsDirty();
}

// Registers the section `type_name` in the current context; only its "State" entry is read.
template <class Owner>
void RegisterSettingsSection(const char* type_name, Owner* owner) {
    ImGuiSettingsHandler handler;
    handler.TypeName = type_name;
    handler.TypeHash = ImHashStr(type_name);
    handler.ReadOpenFn = [](ImGuiContext*, ImGuiSettingsHandler* self, const char* name) -> void* {
        return std::strcmp(name, "State") == 0 ? self->UserData : nullptr;
    };
    handler.ReadLineFn = [](ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
        static_cast<Owner*>(entry)->ReadSettingsLine(line);
    };
    handler.WriteAllFn = [](ImGuiContext*, ImGuiSettingsHandler* self, ImGuiTextBuffer* buffer) {
        static_cast<const Owner*>(self->UserData)->WriteSettings(*buffer);
    };
    handler.UserData = owner;
    ImGui::GetCurrentContext()->SettingsHandlers.push_back(handler);
}

}  // namespace gui
