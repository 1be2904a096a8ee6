// The file picker headless in a temporary home T (HOME and XDG_CONFIG_HOME inside it,
// devices from a mounts fixture in T): open a request, run frames, read the outcome.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <imgui_internal.h>

#include "GuiTestHarness.h"
#include "TempHome.h"
#include "gui/FilePicker.h"

namespace gui::testing {

struct PickerFixture : ::testing::Test {
    TempHome home;
    std::filesystem::path documents = home.Folder("Documents");
    std::filesystem::path mounts = home.File("mounts", "");
    FilePicker picker{mounts};
    GuiTestHarness h;
    GuiTestHarness::DrawFn draw = [this] { picker.Draw(); };
    std::uint32_t kind = 0;

    void Open(FileDialogKind k, const std::filesystem::path& folder, const std::filesystem::path& name = {}) {
        kind = static_cast<std::uint32_t>(k);
        ASSERT_TRUE(picker.OpenDialog({kind, folder, name, false}));
        h.RunFrames(3, draw);
    }
    std::string Window() const { return FilePicker::PopupName(kind); }
    ImGuiWindow* PickerWindow() const { return h.FindWindow(Window()); }
    bool Shown() const { return h.WindowActive(Window()); }
    std::filesystem::path Folder() { return picker.Browser().CurrentFolderPath(); }
    // Types over the name field's contents and confirms with the primary button.
    void Confirm(const std::string& name, const char* button) {
        ImGui::ClearActiveID();  // an active field would write its own text back
        picker.Browser().SetFileName(name);
        h.Click(h.ItemCenter(button, Window()), draw);
        h.RunFrame(draw);
    }
};

}  // namespace gui::testing
