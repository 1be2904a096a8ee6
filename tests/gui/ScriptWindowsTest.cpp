// The Script Console and the Script Editor in the whole interface: where they open the
// first time, and the console's lines wrapping at its width.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DrawnText.h"
#include "GuiFixture.h"
#include "gui/ScriptConsolePanel.h"
#include "gui/ScriptEditor.h"
#include "gui/ScriptWindowPlaces.h"

namespace gui::testing {
namespace {

bool Inside(const ImRect& outer, const ImRect& inner) { return outer.Contains(inner); }

// Both windows used to open at the same place, the editor covering the console that shows
// its run output.
TEST(ScriptWindows, OpenSideBySideOverTheViewportTheFirstTime) {
    for (const ImVec2 display : {ImVec2(960, 640), ImVec2(1280, 800), ImVec2(1920, 1080)}) {
        SCOPED_TRACE(display.x);
        GuiFixture f(HarnessOptions{.display_size = display});
        f.state.python_available = true;
        f.gui.State().script_console.SetOpen(true);
        f.gui.State().script_editor.SetOpen(true);
        f.Frames(2);
        const ImGuiWindow* console = f.h.FindWindow(ScriptConsolePanel::kTitle);
        const ImGuiWindow* editor = f.h.FindWindow(ImScriptEditor::kTitle);
        ASSERT_TRUE(console != nullptr && editor != nullptr);
        const ImRect area = f.gui.State().viewport_area;
        EXPECT_FALSE(console->Rect().Overlaps(editor->Rect()));
        EXPECT_TRUE(Inside(area, console->Rect()));
        EXPECT_TRUE(Inside(area, editor->Rect()));
        EXPECT_LT(console->Rect().Max.x, editor->Rect().Min.x);                 // the editor right of it
        EXPECT_NEAR(console->Rect().Max.y, area.Max.y, 16.0f);                  // the console at the bottom
        EXPECT_NEAR(console->Rect().Min.x, area.Min.x, 16.0f);                  // and on the left
    }
}

TEST(ScriptWindows, PlacesShrinkToTheAreaButNotBelowAUsableSize) {
    const ScriptWindowPlaces wide = PlaceScriptWindows(ImRect(0, 100, 1600, 1000));
    EXPECT_EQ(wide.console.GetWidth(), 700);
    EXPECT_EQ(wide.console.GetHeight(), 350);
    EXPECT_EQ(wide.editor.GetWidth(), 700);
    EXPECT_EQ(wide.editor.GetHeight(), 500);
    const ScriptWindowPlaces tiny = PlaceScriptWindows(ImRect(0, 0, 100, 50));
    EXPECT_EQ(tiny.console.GetWidth(), 200);
    EXPECT_EQ(tiny.console.GetHeight(), 120);
    EXPECT_FALSE(tiny.console.Overlaps(tiny.editor));
}

}  // namespace
}  // namespace gui::testing
