// The interface object: initialisation, events while loading and with an agent, the
// agent banner's hit test, input capture and the window cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "GuiFixture.h"
#include "SilentFeedbackForm.h"
#include "TempHome.h"
#include "gui/AgentBanner.h"
#include "gui/Style.h"

namespace gui {
namespace {

using testing::FakeAppWindow;
using testing::GuiFixture;
using testing::GuiTestHarness;
using testing::TempHome;

// The left button is set for moves and leaves too. The width matters until a frame has been drawn,
// because the banner is then placed from it: the default 1000 matches BannerBeforeAFrame, and
// tests on a 960-pixel display pass 960.
window::Event MouseEvent(window::EventType type, float x, float y, int width = 1000) {
    window::Event event;
    event.type = type;
    event.mouse_button = window::MouseButton::Left;
    event.mouse_x = x;
    event.mouse_y = y;
    event.framebuffer_width = width;
    return event;
}

window::Event KeyEvent(window::EventType type, int key) {
    window::Event event;
    event.type = type;
    event.key_code = key;
    return event;
}

TEST(GuiObject, SecondInitializeReplacesOnlyTheFeatures) {
    GuiTestHarness h;
    // Both windows are declared before gui and so are destroyed after it. That order matters
    // because gui keeps a pointer to the window it was initialised with.
    FakeAppWindow first, second;
    Gui gui(GuiOptions{.context = h.Context()});
    EXPECT_FALSE(gui.InputCapture().mouse);
    EXPECT_FALSE(gui.InputCapture().keyboard);
    gui.Shutdown();  // before Initialize: nothing to release, nothing changes
    EXPECT_FALSE(gui.State().initialized);
    // Before Initialize a key must be neither consumed nor written into ImGui's key array, where
    // it would count as held once frames begin.
    EXPECT_FALSE(gui.HandleEvent(KeyEvent(window::EventType::KeyDown, window::key::kA), false, {}).consumed);
    EXPECT_FALSE(h.Io().KeysDown[window::key::kA]);

    gui.Initialize(1, GuiFeatures{}, "first.ini", first);
    // Each argument differs from the first call's, so the checks can tell what was replaced from
    // what was kept: the features come from this call, the window and the layout file from the
    // first.
    gui.Initialize(4, GuiFeatures{.file_commands = false, .image_export = true, .exit = false}, "second.ini", second);
    EXPECT_TRUE(gui.State().initialized);
    EXPECT_FALSE(gui.State().features.file_commands);
    EXPECT_FALSE(gui.State().features.exit);
    EXPECT_EQ(gui.State().window, &first);
    EXPECT_EQ(gui.State().layout_file, "first.ini");
}

// HandleEvent and UpdateMouseCursor receive no InterfaceState, so they know of the loading flag
// only from the frames drawn before them. The two frames have to come first.
TEST(GuiObject, WhileLoadingOnlyThePromptsDrawAndInputIsConsumed) {
    GuiFixture f;
    f.state.loading = true;
    f.state.unsaved_changes_question = true;
    f.Frames(2);
    EXPECT_TRUE(f.h.WindowActive("Unsaved changes"));
    EXPECT_FALSE(f.h.WindowActive("##MainMenuBar"));
    EXPECT_TRUE(f.gui.HandleEvent(KeyEvent(window::EventType::KeyDown, window::key::kA), false, {}).consumed);
    // A resize is not user input and has to pass through even while loading, unlike the key press
    // above.
    window::Event resize;
    resize.type = window::EventType::Resized;
    EXPECT_FALSE(f.gui.HandleEvent(resize, false, {}).consumed);
    // Request 2 is the sampling cursor, a crosshair once the interface is in use. While loading it
    // has to give way to the arrow.
    f.gui.UpdateMouseCursor({2, {}}, {});
    ASSERT_FALSE(f.window.system_cursors.empty());
    EXPECT_EQ(f.window.system_cursors.back(), window::SystemCursor::Arrow);
}

// Before the first frame the banner sits over the whole width the events carry.
AgentBannerRects BannerBeforeAFrame() { return AgentBannerLayout(ImRect(0, 0, 1000, FLT_MAX)); }

// The README said the window opens on "sky, ground and the red, green and blue axes"
// while the interface starts in the "Studio" environment, a gradient without a ground.
TEST(Readme, DescribesTheEnvironmentTheWindowOpensOn) {
    GuiFixture f;
    f.Frames(2);
    ASSERT_TRUE(f.gui.StudioEnvironment());
    std::ifstream file(ZELTRAV_README);
    // A wrong path is reported here as an unreadable file instead of as missing phrases further
    // down.
    ASSERT_TRUE(file.good());
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string readme((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // If no "```sh" follows, find returns npos and substr keeps the whole text, so the phrases are
    // then looked for in all of the README.
    const std::string start = readme.substr(0, readme.find("```sh"));  // the paragraph before the first command
    EXPECT_NE(start.find("\"Studio\" environment"), std::string::npos);
    EXPECT_NE(start.find("without a ground"), std::string::npos);
    EXPECT_EQ(start.find("sky, ground"), std::string::npos);
}

// The banner starts 242 left of the viewport's right edge and 12 below its top: here x = 620 - 242
// = 378 and y = 98. The button's top is at 86 + 51 = 137 and its right edge at 378 + 221 = 599. In
// the viewport from 40 to 200 the same sum gives 200 - 242 = -42, which lies left of the viewport,
// so the left margin of 12 wins and x is 52.
TEST(AgentBanner, SitsAtTheViewportsTopRightButNeverLeftOfIt) {
    const ImRect viewport(0, 86, 620, 606);
    EXPECT_FLOAT_EQ(AgentBannerLayout(viewport).banner.Min.x, 620 - 242);
    EXPECT_FLOAT_EQ(AgentBannerLayout(viewport).banner.Min.y, 86 + 12);
    EXPECT_FLOAT_EQ(AgentBannerLayout(viewport).button.Min.y, 86 + 51);
    EXPECT_FLOAT_EQ(AgentBannerLayout(viewport).button.Max.x, 620 - 242 + 221);
    EXPECT_FLOAT_EQ(AgentBannerLayout(ImRect(40, 86, 200, 606)).banner.Min.x, 40 + 12);
}

// At the default size the banner covered the right end of the tool bar (Measure, Paint and
// "More") and swallowed clicks there.
TEST(AgentBanner, CoversNoControlAndLeavesTheToolBarItsClicks) {
    GuiFixture f(testing::HarnessOptions{.display_size = ImVec2(960, 640)});
    f.agent = {.user_has_control = true, .mcp_present = true};
    f.Frames(2);
    // The viewport area is a result of drawing, so the rectangles can be computed only after the
    // frames above.
    const AgentBannerRects rects = AgentBannerLayout(f.gui.State().viewport_area);
    for (const char* name : {"Tool bar", "##MainMenuBar", "##Upper panels", "##Lower panels"}) {
        SCOPED_TRACE(name);
        const ImGuiWindow* window = f.h.FindWindow(name);
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->Rect().Overlaps(rects.banner));
    }
    const ImRect bar = f.h.FindWindow("Tool bar")->Rect();
    // 40 pixels in from the bar's right end is still on its last controls' side, where a banner
    // reaching too high would take the press.
    const ImVec2 right_end(bar.Max.x - 40, bar.GetCenter().y);
    EXPECT_FALSE(f.gui.HandleEvent(MouseEvent(window::EventType::MouseDown, right_end.x, right_end.y, 960), false, f.agent)
                     .consumed);
    // The counterpart of the check above: the banner does exist in this set-up and takes a press
    // on its own button. Without it the test would also pass with no banner at all.
    const ImVec2 button = rects.button.GetCenter();
    EXPECT_TRUE(
        f.gui.HandleEvent(MouseEvent(window::EventType::MouseDown, button.x, button.y, 960), false, f.agent).consumed);
}

// At the default size the centred dialogs (the file pickers, the About box, the feedback
// form) opened under the banner: it was drawn over their top rows and took their clicks;
// so was a context menu opened beside it.
TEST(AgentBanner, DialogsAndMenusDrawOverItAndTakeTheClicksWhereItWouldBe) {
    struct Case {
        const char* name;
        // Runs after two settled frames, since the context menu case reads the viewport area to
        // find the banner.
        std::function<void(GuiFixture&, const TempHome&)> open;
    };
    const Case cases[] = {
        {"Open", [](GuiFixture& f, const TempHome& home) { f.gui.OpenFileDialog({0, home.Path(), {}, false}); }},
        {"Save As", [](GuiFixture& f, const TempHome& home) { f.gui.OpenFileDialog({1, home.Path(), "a.zelt", false}); }},
        {"Save to Image",
         [](GuiFixture& f, const TempHome& home) { f.gui.OpenFileDialog({3, home.Path(), "shot.png", false}); }},
        {"About", [](GuiFixture& f, const TempHome&) { f.gui.State().about_requested = true; }},
        {"feedback form",
         [](GuiFixture& f, const TempHome&) {
             f.gui.SetFeedbackDialog(testing::FeedbackFormWithClient());
             f.gui.OpenFeedback(std::unexpected(std::string("none")), {});
         }},
        {"context menu",
         [](GuiFixture& f, const TempHome&) {
             const ImRect banner = AgentBannerLayout(f.gui.State().viewport_area).banner;
             f.state.can_hide_and_delete = f.state.can_cut = f.state.can_copy = true;
             // The menu's corner is 60 pixels left of the banner and 10 below its top, so a menu
             // wider than 60 runs into the banner from the side.
             f.state.context_menu = application::ContextMenuState{.serial = 1,
                                                                  .position = {banner.Min.x - 60, banner.Min.y + 10}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        GuiFixture f(testing::HarnessOptions{.display_size = ImVec2(960, 640)});
        f.agent = {.user_has_control = true, .mcp_present = true};
        f.Frames(2);
        c.open(f, home);
        // Opening only asks for the popup. The following frames create its window, size it and
        // place it, and the rectangles below rely on that being finished.
        f.Frames(3);
        const ImGuiContext& g = *f.h.Context();
        ASSERT_FALSE(g.OpenPopupStack.empty());
        const ImGuiWindow* modal = g.OpenPopupStack.back().Window;  // the dialog or the menu
        // ImGui fills in the popup's window when the popup is first begun, so a null here means
        // that it was requested but not drawn.
        ASSERT_TRUE(modal != nullptr && modal->Active);
        const AgentBannerRects rects = AgentBannerLayout(f.gui.State().viewport_area);
        // The intersection takes the larger of the minima and the smaller of the maxima.
        // Rectangles that don't meet give a negative width or height, hence the test for both
        // being positive; without a real overlap the checks below would prove nothing about which
        // one is on top.
        const ImRect shared(ImMax(modal->Rect().Min, rects.banner.Min), ImMin(modal->Rect().Max, rects.banner.Max));
        ASSERT_TRUE(shared.GetWidth() > 0 && shared.GetHeight() > 0) << "the dialog opens where the banner is";

        // The dialog is drawn after (over) the list that draws the banner's button.
        std::vector<const ImDrawList*> dialog_lists;
        // Child windows have draw lists of their own but share the dialog's root. They are all
        // collected because a dialog may use the selection blue itself, and such a vertex inside
        // the button's rectangle would be mistaken for the banner.
        for (const ImGuiWindow* window : g.Windows) {
            if (window->RootWindow == modal) dialog_lists.push_back(window->DrawList);
        }
        const ImDrawData& data = *f.h.DrawData();
        int modal_list = -1, last_banner_list = -1;
        // ImGui renders the lists in index order, so a higher index is drawn over a lower one. The
        // banner is recognised by its button's colour inside the button's rectangle, and the last
        // such list counts, so that no part of the button may come after the dialog. An index left
        // at -1 means not found.
        for (int i = 0; i < data.CmdListsCount; ++i) {
            if (data.CmdLists[i] == modal->DrawList) modal_list = i;
            if (std::ranges::find(dialog_lists, data.CmdLists[i]) != dialog_lists.end()) continue;
            for (const ImDrawVert& vertex : data.CmdLists[i]->VtxBuffer) {
                if (vertex.col == ToU32(palette::kSelectionBlue) && rects.button.Contains(vertex.pos)) last_banner_list = i;
            }
        }
        EXPECT_GE(modal_list, 0);
        EXPECT_GE(last_banner_list, 0) << "the banner is still drawn";
        EXPECT_LT(last_banner_list, modal_list);

        // A press where the two overlap goes to the dialog, and the pointer shows no hand there.
        const ImVec2 point = shared.GetCenter();
        EXPECT_FALSE(
            f.gui.HandleEvent(MouseEvent(window::EventType::MouseMove, point.x, point.y, 960), false, f.agent).consumed);
        // ImGui works out the hovered window when a frame begins, so the move above shows in
        // HoveredWindow only after this frame.
        f.Frame();
        // The pointer may be over a child of the dialog, so the roots are compared.
        EXPECT_EQ(g.HoveredWindow != nullptr ? g.HoveredWindow->RootWindow : nullptr, modal);
        EXPECT_FALSE(
            f.gui.HandleEvent(MouseEvent(window::EventType::MouseDown, point.x, point.y, 960), false, f.agent).consumed);
        // The part of the button that lies under the dialog. It must not be empty, or the cursor
        // check would test a point where no hand is expected anyway.
        const ImRect covered_button(ImMax(shared.Min, rects.button.Min), ImMin(shared.Max, rects.button.Max));
        ASSERT_TRUE(covered_button.GetWidth() > 0 && covered_button.GetHeight() > 0);
        const ImVec2 button = covered_button.GetCenter();
        f.gui.HandleEvent(MouseEvent(window::EventType::MouseMove, button.x, button.y, 960), false, f.agent);
        f.gui.UpdateMouseCursor({}, f.agent);
        ASSERT_FALSE(f.window.system_cursors.empty());
        EXPECT_EQ(f.window.system_cursors.back(), window::SystemCursor::Arrow);
        // Where the popup leaves the banner free, a press is still the banner's.
        const ImVec2 free_end(rects.banner.Max.x - 4, rects.banner.GetCenter().y);
        // A dialog wide enough to cover this end leaves nothing to test here, so the check applies
        // only to popups that end before it.
        if (!modal->Rect().Contains(free_end)) {
            EXPECT_TRUE(f.gui.HandleEvent(MouseEvent(window::EventType::MouseDown, free_end.x, free_end.y, 960), false,
                                          f.agent)
                            .consumed);
        }
    }
}

// The agent's "Agent" label lay over the inference tooltip beside the pointer.
TEST(AgentBanner, ThePointerLabelLeavesTheInferenceTooltipFree) {
    GuiFixture f;
    f.agent = {.user_has_control = false, .agent_x = 400, .agent_y = 300, .pointer_known = true, .mcp_present = true};
    f.state.status_text = "Endpoint";
    // The user's pointer and the agent's are at the same point, so the tooltip and the label both
    // want the space beside it.
    f.state.pointer_position = {400, 300};
    f.Frames(2);
    const ImGuiWindow* tooltip = f.h.FindWindow("##Pointer tooltip");
    ASSERT_TRUE(tooltip != nullptr && tooltip->Active);
    // The label has to be found somewhere first; otherwise the next check would pass simply
    // because nothing amber was drawn.
    EXPECT_TRUE(f.h.DrawsColor(ToU32(palette::kAmber), ImRect(0, 0, 1280, 800)));
    EXPECT_FALSE(f.h.DrawsColor(ToU32(palette::kAmber), tooltip->Rect()));
}

// With the agent's pointer on the File menu the window's corner cut its label to "ent".
TEST(AgentBanner, ThePointerLabelStaysWholeAtTheWindowsEdges) {
    // One point in the open, then the top edge, the left edge, the top left corner by the menu bar
    // and the bottom right corner, so that the label has to give way in each direction.
    const ImVec2 pointers[] = {{400, 300}, {400, 6}, {6, 300}, {33, 13}, {1275, 795}};
    for (const ImVec2 pointer : pointers) {
        SCOPED_TRACE(::testing::PrintToString(std::array{pointer.x, pointer.y}));
        GuiFixture f;
        f.agent = {.user_has_control = false, .agent_x = pointer.x, .agent_y = pointer.y, .pointer_known = true,
                   .mcp_present = true};
        f.Frames(2);
        // Contains excludes the right and bottom edges, so a vertex exactly at the display's width
        // or height fails as well.
        const ImRect display(ImVec2(0, 0), f.h.DisplaySize());
        // Counted so that a label that isn't drawn fails the test instead of passing with no
        // vertex to check.
        int label_vertices = 0;
        const ImDrawData& data = *f.h.DrawData();
        for (int i = 0; i < data.CmdListsCount; ++i) {
            for (const ImDrawVert& vertex : data.CmdLists[i]->VtxBuffer) {
                if (vertex.col != ToU32(palette::kAmber)) continue;
                ++label_vertices;
                EXPECT_TRUE(display.Contains(vertex.pos)) << vertex.pos.x << ", " << vertex.pos.y;
            }
        }
        EXPECT_GT(label_vertices, 0);
    }
}

// A request needs the press and the release both on the button, and it comes with the release. Its
// value depends on who has control: 2 when the user has it, 1 when the agent has it, 0 for no
// request. A release is consumed if the press was the banner's, or if it falls on the banner
// itself.
TEST(AgentBanner, ButtonClicksRequestControlOnlyWhenPressAndReleaseAreOnIt) {
    const ImVec2 button = BannerBeforeAFrame().button.GetCenter();
    const ImVec2 outside(300, 300);
    // For a width of 1000 the banner starts at x = 1000 - 242 = 758 and y = 12, and the button at
    // y = 51. The point (770, 20) is therefore inside the banner and above the button.
    const ImVec2 on_banner(770, 20);  // banner, not button
    struct Case {
        const char* name;
        bool user_has_control;
        ImVec2 press, release;
        bool press_consumed, release_consumed;
        int request;
    };
    const Case cases[] = {
        {"user in control clicks the button", true, button, button, true, true, 2},
        {"agent in control, user clicks the button", false, button, button, true, true, 1},
        {"press on the button, release outside", true, button, outside, true, true, 0},
        {"press outside, release on the button", true, outside, button, false, true, 0},
        {"press on the banner, release on the button", true, on_banner, button, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new interface for each case, so that no press is carried over. No frame is drawn, so
        // the banner is where the events' width of 1000 puts it.
        GuiFixture f;
        const application::AgentBanner agent{.user_has_control = c.user_has_control, .mcp_present = true};
        const auto press = f.gui.HandleEvent(MouseEvent(window::EventType::MouseDown, c.press.x, c.press.y), false, agent);
        const auto release =
            f.gui.HandleEvent(MouseEvent(window::EventType::MouseUp, c.release.x, c.release.y), false, agent);
        // With the agent in control the user's input is consumed whatever the table's column says.
        EXPECT_EQ(press.consumed, c.press_consumed || !c.user_has_control);
        EXPECT_EQ(release.consumed, c.release_consumed || !c.user_has_control);
        EXPECT_EQ(press.control_request, 0);
        EXPECT_EQ(release.control_request, c.request);
    }
}

// The second argument of HandleEvent marks synthetic input. Over the banner such input is consumed
// like the user's, but while the agent drives it has to get through: the same key is consumed when
// the user presses it and passed on when it is synthetic.
TEST(AgentBanner, SyntheticEventsOverItAreConsumedAndOnlyTheUsersInputWaitsForControl) {
    GuiFixture f;
    const application::AgentBanner agent_drives{.user_has_control = false, .mcp_present = true};
    const application::AgentBanner user_drives{.user_has_control = true, .mcp_present = true};
    EXPECT_TRUE(f.gui.HandleEvent(MouseEvent(window::EventType::MouseMove, 800, 30), true, user_drives).consumed);
    EXPECT_FALSE(f.gui.HandleEvent(MouseEvent(window::EventType::MouseMove, 300, 300), true, user_drives).consumed);
    EXPECT_TRUE(f.gui.HandleEvent(KeyEvent(window::EventType::KeyDown, window::key::kA), false, agent_drives).consumed);
    EXPECT_FALSE(f.gui.HandleEvent(KeyEvent(window::EventType::KeyDown, window::key::kA), true, agent_drives).consumed);
}

TEST(AgentBanner, FocusLossWhileTheAgentDrivesStillReleasesHeldKeys) {
    GuiFixture f;
    const application::AgentBanner user_drives{.user_has_control = true, .mcp_present = true};
    const application::AgentBanner agent_drives{.user_has_control = false, .mcp_present = true};
    // The key goes down while the user has control, because with the agent driving it would be
    // consumed and there would be no held key to release.
    f.gui.HandleEvent(KeyEvent(window::EventType::KeyDown, window::key::kA), false, user_drives);
    f.Frame();
    ASSERT_TRUE(f.h.Io().KeysDown[window::key::kA]);
    window::Event unfocused;
    unfocused.type = window::EventType::Unfocused;
    // The event is consumed as the user's input is, yet it must still clear the held keys. The
    // key's release goes to another window after the focus is lost, so the key would otherwise
    // stay down in ImGui.
    EXPECT_TRUE(f.gui.HandleEvent(unfocused, false, agent_drives).consumed);
    EXPECT_FALSE(f.h.Io().KeysDown[window::key::kA]);
}

TEST(InputCapture, FocusAloneLeavesTheKeyboardButEditingOrAModalTakesIt) {
    GuiFixture f;
    char text[16] = "";
    // Draws the whole interface and then an extra window in the same ImGui frame, so that
    // InputCapture is asked about a text field that the test controls.
    auto draw = [&] {
        f.DrawFn()();
        ImGui::SetNextWindowPos(ImVec2(200, 300));
        ImGui::Begin("Form");
        ImGui::InputText("##field", text, sizeof text);
        ImGui::Text("Just text");
        ImGui::End();
    };
    f.h.RunFrames(2, draw);
    const ImVec2 field = f.h.ItemCenter("##field", "Form");
    // This click gives the window the focus without activating the field, which is what separates
    // focus from editing. The click on the field below then has to change the answer.
    f.h.Click(ImVec2(field.x, field.y + 40), draw);  // on the window, not the field
    EXPECT_FALSE(f.gui.InputCapture().keyboard);
    f.h.Click(f.h.ItemCenter("##field", "Form"), draw);
    EXPECT_TRUE(f.gui.InputCapture().keyboard);
    EXPECT_TRUE(f.gui.InputCapture().mouse);

    // A separate interface in which nothing has been clicked: the open question alone takes the
    // keyboard, without a text field being edited.
    GuiFixture modal;
    modal.state.unsaved_changes_question = true;
    modal.Frames(2);
    EXPECT_TRUE(modal.gui.InputCapture().keyboard);
}

// Events reach the interface before ImGui has seen them: a press is judged by where it
// happens, not by where the pointer was in the last frame.
TEST(InputCapture, FreshPressBelongsToWhatIsUnderIt) {
    struct Case {
        const char* name;
        bool on_outliner;
        bool mouse;
    };
    for (const Case& c : {Case{"on the viewport", false, false}, Case{"on the Outliner", true, true}}) {
        SCOPED_TRACE(c.name);
        GuiFixture f;
        f.Frames(2);
        const ImVec2 outliner = f.gui.State().layout.UpperRect().GetCenter();
        // The pointer rests on the Outliner in both cases, so an answer taken from the last frame
        // would be true for both. In the viewport case that stale answer is the wrong one.
        f.h.MovePointer(outliner);
        f.Frames(2);
        ASSERT_TRUE(f.gui.InputCapture().mouse);  // resting over the Outliner
        const ImVec2 at = c.on_outliner ? outliner : ImVec2(300, 400);
        // No frame follows before the check: the event's own position has to decide, here (300,
        // 400) for the viewport.
        f.gui.HandleEvent(MouseEvent(window::EventType::MouseDown, at.x, at.y), false, {});
        EXPECT_EQ(f.gui.InputCapture().mouse, c.mouse);
    }
}

// A 32 x 32 cursor image with its hot spot.
struct CursorPixels {
    std::array<std::uint8_t, 32 * 32 * 4> pixels{};
    // The image only points at the array, so this object has to stay alive for as long as frames
    // are drawn with buttons that use it.
    tools::ToolImage Image(int hot_x, int hot_y) const { return {pixels.data(), 32, 32, hot_x, hot_y}; }
};

TEST(Cursor, ToolCursorsAreCheckedAndLimitedToSixteen) {
    GuiFixture f;
    const CursorPixels pixels;
    // Seventeen tools for sixteen places. Tool 2 is refused as a cursor but still takes a place:
    // tools 1 to 16 fill them all and tool 17 gets none. If tool 2 took no place, tool 17 would be
    // the sixteenth and would get its cursor.
    for (std::uint32_t id = 1; id <= 17; ++id) {
        ToolButton button;
        button.id = tools::ToolId(id);
        button.cursor = pixels.Image(id == 2 ? 31 : 3, 5);  // tool 2's hot spot is on the last column
        f.state.tool_buttons.push_back(button);
    }
    // The cursors are taken from the tool buttons while drawing, so a frame has to pass before any
    // can be requested.
    f.Frame();
    struct Case {
        const char* name;
        application::CursorRequest request;
        bool custom;
        window::SystemCursor system;
    };
    // Request 1 asks for the cursor of the given tool and 2 for the sampling crosshair. A tool
    // whose cursor was refused, left out or not listed at all falls back to the arrow.
    const Case cases[] = {
        {"a usable tool cursor", {1, tools::ToolId(1)}, true, {}},
        {"hot spot on the last column", {1, tools::ToolId(2)}, false, window::SystemCursor::Arrow},
        {"the seventeenth tool", {1, tools::ToolId(17)}, false, window::SystemCursor::Arrow},
        {"sampling", {2, {}}, false, window::SystemCursor::Crosshair},
        {"a tool without an entry", {1, tools::ToolId(40)}, false, window::SystemCursor::Arrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.gui.UpdateMouseCursor({0, {}}, {});  // a different cursor first, so that the next one is set
        f.gui.UpdateMouseCursor({2, {}}, {});
        // Only what the request under test sets should remain in the fake window's records, so
        // that exactly one entry can be expected.
        f.window.system_cursors.clear();
        f.window.custom_cursors.clear();
        f.gui.UpdateMouseCursor(c.request, {});
        if (c.custom) {
            ASSERT_EQ(f.window.custom_cursors.size(), 1u);
            EXPECT_EQ(f.window.custom_cursors[0].hot_x, 3);
            EXPECT_EQ(f.window.custom_cursors[0].hot_y, 5);
        } else if (c.system != window::SystemCursor::Crosshair) {
            ASSERT_EQ(f.window.system_cursors.size(), 1u);
            EXPECT_EQ(f.window.system_cursors[0], c.system);
        }
    }
    EXPECT_EQ(f.gui.State().tool_icons.CustomCursorCount(), 16);
    EXPECT_EQ(f.gui.State().tool_icons.Texture(tools::ToolId(1)), nullptr);  // no graphics: the bar shows "?"
}

TEST(Cursor, WithAnAgentTheBannerButtonShowsThePointingHand) {
    GuiFixture f;
    const application::AgentBanner agent{.user_has_control = true, .mcp_present = true};
    const ImVec2 button = BannerBeforeAFrame().button.GetCenter();
    // No frame has been drawn, so the button is found from the event's width of 1000, the same
    // width that BannerBeforeAFrame uses.
    f.gui.HandleEvent(MouseEvent(window::EventType::MouseMove, button.x, button.y), false, agent);
    f.gui.UpdateMouseCursor({2, {}}, agent);  // the session's request does not count
    ASSERT_FALSE(f.window.system_cursors.empty());
    EXPECT_EQ(f.window.system_cursors.back(), window::SystemCursor::PointingHand);
    // The position is still the button's, so it is the leaving itself that has to end the hand.
    // The arrow follows, not the crosshair of request 2, because the session's request doesn't
    // count with an agent present.
    f.gui.HandleEvent(MouseEvent(window::EventType::MouseLeave, button.x, button.y), false, agent);
    f.gui.UpdateMouseCursor({2, {}}, agent);
    EXPECT_EQ(f.window.system_cursors.back(), window::SystemCursor::Arrow);
}

TEST(Cursor, OverAnImGuiLinkTheInterfaceShowsThePointingHand) {
    GuiFixture f;
    auto draw = [&] {
        f.DrawFn()();
        ImGui::SetNextWindowPos(ImVec2(200, 300));
        ImGui::Begin("Links");
        ImGui::Button("link");
        // ImGui resets its cursor at the start of each frame, so the hand has to be set again in
        // every frame in which the button is hovered.
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::End();
    };
    f.h.RunFrames(2, draw);
    f.h.MovePointer(f.h.ItemCenter("link", "Links"));
    // Hovering is worked out while drawing, so frames have to follow the move before ImGui's
    // cursor is the hand that UpdateMouseCursor passes on to the window.
    f.h.RunFrames(2, draw);
    f.gui.UpdateMouseCursor({0, {}}, {});
    ASSERT_FALSE(f.window.system_cursors.empty());
    EXPECT_EQ(f.window.system_cursors.back(), window::SystemCursor::PointingHand);
}

}  // namespace
}  // namespace gui
