// The harness itself: scripted clicks and keys reach ImGui widgets, and items are found by
// their labels in their own id scopes.
#include "GuiTestHarness.h"

#include <gtest/gtest.h>

namespace gui::testing {
namespace {

TEST(GuiTestHarness, ClickPressesTheButtonUnderThePointerOnce) {
    GuiTestHarness h;
    int presses = 0;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::Begin("Panel");
        ImGui::PushID(7);
        if (ImGui::Button("Save")) ++presses;
        ImGui::PopID();
        ImGui::Button("Other");
        ImGui::End();
    };
    h.RunFrames(2, draw);  // a new window sizes itself during its first frame
    ASSERT_TRUE(h.ItemRect("Save").has_value());
    EXPECT_FALSE(h.ItemRect("Save", "Elsewhere").has_value());
    EXPECT_TRUE(h.ItemRect("Other", "Panel").has_value());
    h.Click(h.ItemCenter("Save"), draw);
    EXPECT_EQ(presses, 1);
}

// A press followed by a move before the next frame (an agent's or a quick user's input)
// must still press where it happened; ImGui 1.86 knows only one pointer position a frame.
TEST(GuiTestHarness, PressFollowedByAMoveActsWhereItWasPressed) {
    GuiTestHarness h;
    bool held_on_save = false;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::Begin("Panel");
        ImGui::Button("Save");
        held_on_save = held_on_save || ImGui::IsItemActive();
        ImGui::End();
    };
    h.RunFrames(2, draw);
    h.MovePointer(h.ItemCenter("Save"));
    h.PressButton();
    h.MovePointer(ImVec2(600, 600));
    h.RunFrames(2, draw);
    EXPECT_TRUE(held_on_save);
    EXPECT_FLOAT_EQ(h.Io().MousePos.x, 600);
}

TEST(GuiTestHarness, TappedChordIsDownForExactlyOneFrame) {
    GuiTestHarness h;
    std::vector<bool> seen;
    auto draw = [&] { seen.push_back(ImGui::IsKeyPressed(window::key::kA + 18, false) && ImGui::GetIO().KeyCtrl); };
    h.TapKey(window::key::kA + 18, window::kModControl);
    h.RunFrames(3, draw);
    EXPECT_EQ(seen, (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(h.Io().KeyCtrl);
}

TEST(GuiTestHarness, TypedTextReachesTheActiveField) {
    GuiTestHarness h;
    char buffer[32] = "";
    auto draw = [&] {
        ImGui::Begin("Form");
        ImGui::InputText("##name", buffer, sizeof buffer);
        ImGui::End();
    };
    h.RunFrame(draw);
    h.Click(h.ItemCenter("##name", "Form"), draw);
    h.TypeText("Wände");
    h.RunFrame(draw);
    EXPECT_STREQ(buffer, "Wände");
}

}  // namespace
}  // namespace gui::testing
