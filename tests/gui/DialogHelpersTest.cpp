// The question button row, the Create Component popup, the About box and the loading
// modal, headless.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "DrawnText.h"
#include "GuiTestHarness.h"
#include "gui/DialogHelpers.h"
#include "gui/Icons.h"
#include "gui/MainWindow.h"
#include "gui/Style.h"
#include "gui/Widgets.h"
#include "model/ModelBuilder.h"

namespace gui::testing {
namespace {

// Presses are OR-ed into `pressed` over all the frames that run, so a button that reports its
// press for a single frame is not lost to the frames after it. The flags stay set once raised, so
// each later check looks at a button that was not pressed before.
TEST(DialogButtons, NarrowWindowStartsTheRowAtTheCursorAndDisabledPrimaryIgnoresClicks) {
    GuiTestHarness h;
    DialogButtonsPressed pressed;
    bool primary_enabled = true;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(340, 100));  // narrower than the row of three
        ImGui::Begin("Narrow");
        const DialogButtonsPressed now = DialogButtonRow({"Save", primary_enabled, true, "Don't Save"});
        pressed.primary |= now.primary;
        pressed.secondary |= now.secondary;
        pressed.cancel |= now.cancel;
        ImGui::End();
    };
    h.RunFrames(2, draw);
    const ImGuiWindow* window = h.FindWindow("Narrow");
    // `CursorStartPos` is where the window's content begins. Aligning a row wider than the window
    // to the right edge would push Save left of this point, out of reach.
    EXPECT_FLOAT_EQ(h.ItemRect("Save")->Min.x, window->DC.CursorStartPos.x);
    h.Click(h.ItemCenter("Don't Save"), draw);
    EXPECT_TRUE(pressed.secondary);
    EXPECT_FALSE(pressed.primary || pressed.cancel);
    // The lambda captures by reference, so this takes effect in the next frame drawn, during the
    // click itself.
    primary_enabled = false;
    h.Click(h.ItemCenter("Save"), draw);
    EXPECT_FALSE(pressed.primary);
    h.Click(h.ItemCenter("Cancel"), draw);
    EXPECT_TRUE(pressed.cancel);
}

// The two widths pick the two layouts: 600 leaves room to align the row to the right, 200 does
// not. The test `width > 400` only tells these two apart and is not the row's own threshold.
TEST(DialogButtons, RowEndsAtTheRightEdgeUnlessTheWindowIsTooNarrow) {
    for (const float width : {600.0f, 200.0f}) {
        SCOPED_TRACE(width);
        GuiTestHarness h;
        ImVec2 cursor;
        auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(width, 200));
            ImGui::Begin("Question");
            // Read before the row is submitted, because every item moves the cursor on.
            cursor = ImGui::GetCursorScreenPos();
            DialogButtonRow({.primary_label = "Save", .secondary_label = "Discard"});
            ImGui::End();
        };
        h.RunFrames(2, draw);
        const ImRect save = *h.ItemRect("Save", "Question");
        const ImRect cancel = *h.ItemRect("Cancel", "Question");
        EXPECT_FLOAT_EQ(save.GetWidth(), kDialogButtonWidth);
        if (width > 400) {
            // The window starts at x 0, so its right edge is at `width` and its content ends one
            // window padding before that.
            EXPECT_FLOAT_EQ(cancel.Max.x, width - ImGui::GetStyle().WindowPadding.x);
        } else {
            EXPECT_FLOAT_EQ(save.Min.x, cursor.x);
        }
    }
}

// A model holding the definition "Chair".
model::Model ModelWithChair() {
    model::ModelBuilder builder;
    builder.AddComponentDefinition("Chair");
    return *builder.Finish();
}

// Draws the popup alone, with nothing to carry out its commands. They pile up in `commands` over
// all frames until a test clears them, and the name request stays in `state` until a test resets
// it. `draw` captures `this` and reads the members anew in each frame, so a change to `state`
// shows in the next one.
struct ComponentFixture : ::testing::Test {
    void SetUp() override {
        state.can_make_component = true;
        // The request is what opens the popup, so it is set before the first frames and the popup
        // is already up when a test body begins.
        state.component_name_request = "Component#1";
        h.RunFrames(2, draw);
    }
    void Type(const std::string& text) {
        // Into the field (Enter leaves it), all its text selected, typed over.
        h.Click(h.ItemCenter("Name", "Create Component"), draw);
        // Control is held through the frame that handles the A, then let go before typing, since
        // an ImGui text field ignores characters while Control is down.
        h.SetModifiers(window::kModControl);
        h.TapKey('A', window::kModControl);
        h.RunFrame(draw);
        h.SetModifiers(0);
        h.TypeText(text);
        h.RunFrames(2, draw);
    }
    model::Model model = ModelWithChair();
    InterfaceState state;
    CreateComponentPopup popup;
    std::vector<UiCommand> commands;
    GuiTestHarness h;
    GuiTestHarness::DrawFn draw = [this] { popup.Draw(state, &model, commands); };
};

TEST_F(ComponentFixture, SuggestedNameIsPrefilledAndFocused) {
    EXPECT_TRUE(h.WindowActive("Create Component"));
    EXPECT_EQ(popup.Name(), "Component#1");
    // No test input came before this, so the field can only have become active through the popup
    // itself.
    EXPECT_EQ(ImGui::GetActiveID(), h.FindWindow("Create Component")->GetID("Name"));
}

TEST_F(ComponentFixture, NamesAreCheckedAfterTrimming) {
    // Invalid names: Enter does nothing; only a duplicate says so.
    const std::pair<const char*, bool> invalid[] = {{"   ", false}, {"Chair", true}, {" Chair ", true}};
    // `commands` is not cleared between rounds, so each check that it is empty covers the earlier
    // names too.
    for (const auto& [typed, duplicate_shown] : invalid) {
        SCOPED_TRACE(typed);
        Type(typed);
        // `Name` gives the text as typed, blanks included. Trimming applies to the checks and to
        // the command, not to the field.
        EXPECT_EQ(popup.Name(), typed);
        EXPECT_EQ(DrewText(*h.DrawData(), "A component with that name already exists."), duplicate_shown);
        h.TapKey(window::key::kEnter);
        h.RunFrames(2, draw);
        EXPECT_TRUE(commands.empty());
    }
    // Differing only in case is another name.
    Type("chair");
    EXPECT_FALSE(DrewText(*h.DrawData(), "A component with that name already exists."));
    h.TapKey(window::key::kEnter);
    h.RunFrames(2, draw);
    // Two frames ran after Enter with the request still standing, so a size of 1 also shows that
    // the command is not repeated in the second frame.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(std::get<MakeComponentCommand>(commands[0]).name, "chair");
}

TEST(ComponentNames, TrimmedOfBlanksAtBothEnds) {
    const std::pair<const char*, const char*> cases[] = {
        {"  Chair\t", "Chair"}, {"\r\nTable \n", "Table"}, {" \t ", ""}, {"Two words", "Two words"}, {"", ""}};
    // Tabs, carriage returns and line feeds count as blanks just like spaces. A text of blanks
    // alone becomes empty, and the blank inside "Two words" stays.
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(TrimComponentName(in), out);
    }
}

TEST_F(ComponentFixture, EnterCreatesWithTheTrimmedName) {
    Type("  Chair2\t");
    h.TapKey(window::key::kEnter);
    h.RunFrame(draw);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(std::get<MakeComponentCommand>(commands[0]).name, "Chair2");
    state.component_name_request.reset();  // as the session does after the frame
    h.RunFrames(2, draw);
    EXPECT_FALSE(h.WindowActive("Create Component"));
}

TEST_F(ComponentFixture, EscapeCancelsAndAClearedRequestCloses) {
    h.TapKey(window::key::kEscape);
    h.RunFrames(2, draw);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<CancelMakeComponentCommand>(commands[0]));
    state.component_name_request.reset();
    h.RunFrames(2, draw);
    // Emptied so that the last check sees only what the second opening produces.
    commands.clear();

    state.component_name_request = "Again";
    h.RunFrames(2, draw);
    EXPECT_TRUE(h.WindowActive("Create Component"));
    // Withdrawing the request from outside closes the popup without a cancel command, unlike
    // Escape, which sends one and leaves the request for its owner to reset.
    state.component_name_request.reset();
    h.RunFrames(2, draw);
    EXPECT_FALSE(h.WindowActive("Create Component"));
    EXPECT_TRUE(commands.empty());
}

TEST_F(ComponentFixture, CreateIsDisabledWhileTheModelCannotMakeOne) {
    state.can_make_component = false;
    // A disabled button still has its place in the layout, so its centre can be looked up and
    // clicked as usual.
    h.Click(h.ItemCenter("Create", "Create Component"), draw);
    EXPECT_TRUE(commands.empty());
    state.can_make_component = true;
    h.Click(h.ItemCenter("Create", "Create Component"), draw);
    ASSERT_EQ(commands.size(), 1u);
    // The field was never edited, so the command carries the suggested name from `SetUp`.
    EXPECT_EQ(std::get<MakeComponentCommand>(commands[0]).name, "Component#1");
}

TEST(AboutBox, ListsTheShippedComponentsInOrder) {
    std::vector<std::string> names;
    for (const LicenseRow& row : LicenseRows()) names.push_back(row.component);
    const std::vector<std::string> expected{"CLI11", "Clipper", "Dear ImGui", "FlatBuffers", "JSON for Modern C++", "zlib",
                                            "SDL2", "spdlog", "stb", "Lato", "pybind11", "Python",
                                            "Python standard library modules", "{fmt}", "libcurl"};
    EXPECT_EQ(names, expected);
    for (const LicenseRow& row : LicenseRows()) {
        SCOPED_TRACE(row.component);
        EXPECT_TRUE(std::string(row.address).starts_with("https://"));
    }
    // The indices rest on the order checked above: 1 is Clipper, 6 is SDL2 and 9 is Lato. A row
    // added before one of them shifts these numbers as well.
    EXPECT_EQ(std::string(LicenseRows()[1].license), "BSL-1.0");
    EXPECT_EQ(std::string(LicenseRows()[6].license), "Zlib");
    EXPECT_EQ(std::string(LicenseRows()[9].license), "OFL-1.1");
}

// Keeps the open request and the list of addresses that the box asked to open, so no browser is
// involved. `OpenAboutBox` raises `requested`, and drawing the box takes the request up and lowers
// it again. The display size is a constructor argument because the box's own size depends on it.
struct AboutFixture : ::testing::Test {
    explicit AboutFixture(ImVec2 display = {1280, 800}) : h(HarnessOptions{display}) {}
    bool requested = false;
    std::vector<std::string> opened;
    GuiTestHarness h;
    GuiTestHarness::DrawFn draw = [this] {
        DrawAboutBox(requested, {}, [this](const std::string& address) { opened.push_back(address); });
    };
    void OpenIt() {
        OpenAboutBox(requested);
        h.RunFrames(3, draw);
    }
};

TEST_F(AboutFixture, SizedCentredAndClosedByCloseOrEscape) {
    OpenIt();
    EXPECT_FALSE(requested);
    const ImGuiWindow* window = h.FindWindow("About Zeltrav");
    ASSERT_TRUE(window && window->Active);
    EXPECT_EQ(window->Size.x, 720);
    EXPECT_EQ(window->Size.y, 520);
    // The box is centred across a display 1280 wide, so its middle is at 640 and its left edge at
    // 640 - 720 / 2 = 280.
    EXPECT_FLOAT_EQ(window->Pos.x + window->Size.x / 2, 640);
    EXPECT_TRUE(DrewText(*h.DrawData(), std::string("Commit ") + CommitId()));
    h.Click(h.ItemCenter("Close", "About Zeltrav"), draw);
    h.RunFrame(draw);
    EXPECT_FALSE(h.WindowActive("About Zeltrav"));
    // Opened a second time, which also shows that closing by button leaves the box able to open
    // again.
    OpenIt();
    h.TapKey(window::key::kEscape);
    h.RunFrames(2, draw);
    EXPECT_FALSE(h.WindowActive("About Zeltrav"));
}

TEST_F(AboutFixture, ViewLicenseOpensThatRowsAddress) {
    OpenIt();
    const auto links = h.Items("View license");
    ASSERT_GE(links.size(), 2u);
    h.Click(links[0].rect.GetCenter(), draw);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], LicenseRows()[0].address);
    // The links are looked up again because the first click ran further frames, and the rectangles
    // in `links` belong to an earlier one.
    h.Click(h.Items("View license")[1].rect.GetCenter(), draw);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], LicenseRows()[1].address);
}

// A display smaller than the box's usual 720 x 520 in both directions, so both sides have to give
// way.
struct SmallAboutFixture : AboutFixture {
    SmallAboutFixture() : AboutFixture(ImVec2(600, 400)) {}
};

TEST_F(SmallAboutFixture, SmallWindowGivesItsWorkSize) {
    OpenIt();
    const ImGuiWindow* window = h.FindWindow("About Zeltrav");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Size.x, 600);
    EXPECT_EQ(window->Size.y, 400);
}

TEST(LoadingModal, ShownOverADeepWindowWhileLoading) {
    GuiTestHarness h;
    InterfaceState state;
    state.loading = true;
    state.loading_file_name = "/plans/house.zelt";
    auto draw = [&] { DrawLoadingModal(state); };
    h.RunFrames(3, draw);
    EXPECT_TRUE(h.WindowActive("Loading model"));
    EXPECT_TRUE(DrewText(*h.DrawData(), "Preparing your model"));
    EXPECT_TRUE(DrewText(*h.DrawData(), "/plans/house.zelt"));
    EXPECT_TRUE(h.DrawsColor(ToU32(palette::kDeep), ImRect(0, 0, 1280, 800)));
    state.loading = false;
    h.RunFrame(draw);  // closes itself, unseen
    // One frame is enough to empty the popup stack. The checks of what is shown wait for the frame
    // after it.
    EXPECT_TRUE(h.Context()->OpenPopupStack.empty());
    h.RunFrame(draw);
    EXPECT_FALSE(h.WindowActive("Loading model"));
    EXPECT_FALSE(h.DrawsColor(ToU32(palette::kDeep), ImRect(0, 0, 1280, 800)));
}

TEST(LoadingModal, AtPhaseZeroTheHeadIsAtPointZeroWithItsTrailBehind) {
    const auto outline = MarkOutline();
    ASSERT_EQ(outline.size(), 10u);
    float perimeter = 0;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        // The modulo closes the outline: for i = 9 the next point is (9 + 1) % 10 = 0, so the edge
        // back to the start counts towards the perimeter.
        const ImVec2 a = outline[i], b = outline[(i + 1) % outline.size()];
        perimeter += std::hypot(b.x - a.x, b.y - a.y);
    }
    const auto pieces = LoadingLightPieces(0.0f, outline);
    ASSERT_FALSE(pieces.empty());
    float lit = 0;
    for (const LightPiece& piece : pieces) {
        // `u` is a distance along the outline from point 0. With the head at point 0 the trail
        // lies at the far end of the round, so each piece is beyond 0.82 of the perimeter.
        EXPECT_GT(piece.u / perimeter, 1 - kLightTrail);  // within the last 18 %
        lit += std::hypot(piece.b.x - piece.a.x, piece.b.y - piece.a.y);
    }
    // The pieces' lengths add up to the trail's share of the perimeter, which rules out gaps and
    // overlaps larger than the tolerance of one percent.
    EXPECT_NEAR(lit / perimeter, kLightTrail, 0.01);
    // The brightest piece ends at point 0.
    const auto brightest = std::ranges::max_element(pieces, {}, &LightPiece::z);
    EXPECT_NEAR(brightest->b.x, outline[0].x, 1e-3);
    EXPECT_NEAR(brightest->b.y, outline[0].y, 1e-3);
    EXPECT_GT(brightest->z, 0.95f);
}

}  // namespace
}  // namespace gui::testing
