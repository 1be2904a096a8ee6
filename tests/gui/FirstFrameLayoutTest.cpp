// The first frame that shows something new is laid out completely: ImGui 1.86 sizes new
// windows, tables and tabs from the frame before, so without a layout pass of its own the
// frame in which Properties shows a new selection, a panel or a dialog opens, or the program
// starts with a saved layout showed stale sizes (a length one character per line, a name
// field 10 pixels wide, clipped dialog rows, "N" for "Name", tabs without titles).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DrawnText.h"
#include "GuiFixture.h"
#include "TempHome.h"
#include "fixtures/ModelFixtures.h"
#include "gui/FilePicker.h"
#include "model/ModelBuilder.h"

namespace gui::testing {
namespace {

// An edge, a face and a group "Box" at the root, and a material.
struct Scene {
    model::Model model;
    model::Edge edge;
    model::Face face;
    model::Group group;
};

Scene MakeScene() {
    model::ModelBuilder builder(4);
    const model::Entities root = builder.GetEntities();
    builder.AddMaterial("Brick", {1, 0.5f, 0, 1});
    const model::Edge edge = fixtures::AddSegment(builder, root, {0, 5, 0}, {3.106, 5, 0}).edge;
    const model::Face face = fixtures::AddPolygonFace(builder, root, {{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}}).face;
    const model::ComponentDefinition box = builder.AddComponentDefinition("");
    fixtures::AddSegment(builder, box.GetEntities(), {0, 0, 0}, {1, 0, 0});
    const model::Group group = builder.AddGroup(root, "Box", box, cgmath::Affine3<double>::Identity());
    return {fixtures::Finish(builder), edge, face, group};
}

struct FirstFrame {
    explicit FirstFrame(const std::string& saved_layout = {}) {
        if (!saved_layout.empty()) ImGui::LoadIniSettingsFromMemory(saved_layout.c_str(), saved_layout.size());
        f.state.selection.emplace(*model::InstancePath::Root(scene.model));
    }
    void Frame() {
        f.h.RunFrame([&] { f.gui.Draw(f.state, &scene.model, f.agent); });
    }
    void Select(const model::DrawingElement& element) {
        f.state.selection.emplace(*model::InstancePath::Root(scene.model));
        ASSERT_TRUE(f.state.selection->Add(element).has_value());
    }
    // The rectangles of the items the last frame added in these windows and their children.
    std::vector<ImRect> Rects(const std::vector<std::string>& windows) const {
        std::vector<ImRect> rects;
        for (const ItemRecord& item : f.h.AllItems()) {
            for (const std::string& window : windows) {
                if (item.window == window || item.window.starts_with(window + "/")) rects.push_back(item.rect);
            }
        }
        return rects;
    }

    GuiFixture f;
    Scene scene = MakeScene();
};

void ExpectSameRects(const std::vector<ImRect>& first, const std::vector<ImRect>& second) {
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(first[i].Min.x, second[i].Min.x);
        EXPECT_EQ(first[i].Min.y, second[i].Min.y);
        EXPECT_EQ(first[i].Max.x, second[i].Max.x);
        EXPECT_EQ(first[i].Max.y, second[i].Max.y);
    }
}

TEST(FirstFrameLayout, TheFrameThatShowsAChangeEqualsTheNext) {
    TempHome home;
    const std::vector<std::string> kLowerSlot{"##Lower panels"};
    struct Case {
        const char* name;
        std::function<void(FirstFrame&)> change;
        std::vector<std::string> windows;
        const char* drawn;  // a text the first frame shows whole
    };
    const Case cases[] = {
        {"an edge's length", [](FirstFrame& t) { t.Select(t.scene.edge); }, kLowerSlot, "3.106m"},
        {"a face's area", [](FirstFrame& t) { t.Select(t.scene.face); }, kLowerSlot, "Area"},
        {"a group's name field", [](FirstFrame& t) { t.Select(t.scene.group); }, kLowerSlot, "Definition"},
        {"the Materials panel opening", [](FirstFrame& t) { t.f.gui.State().materials_open = true; }, kLowerSlot,
         "Name"},
        {"the Save dialog opening",
         [&](FirstFrame& t) { t.f.gui.OpenFileDialog({1, home.Path(), "house.zelt", false}); },
         {FilePicker::PopupName(1)}, "Modified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirstFrame t;
        for (int i = 0; i < 3; ++i) t.Frame();
        c.change(t);
        t.Frame();
        const std::vector<ImRect> first = t.Rects(c.windows);
        EXPECT_TRUE(DrewText(*t.f.h.DrawData(), c.drawn));
        t.Frame();
        ExpectSameRects(first, t.Rects(c.windows));
    }
}

TEST(FirstFrameLayout, StartingWithASavedLayoutShowsTheTabTitlesAtOnce) {
    FirstFrame t("[ZeltravLayout][State]\nColumn=0.3000\nSplit=0.5000\n\n");
    const std::vector<std::string> slots{"##Upper panels", "##Lower panels"};
    t.Frame();
    const std::vector<ImRect> first = t.Rects(slots);
    EXPECT_TRUE(DrewText(*t.f.h.DrawData(), "Outliner"));
    EXPECT_TRUE(DrewText(*t.f.h.DrawData(), "Properties"));
    t.Frame();
    ExpectSameRects(first, t.Rects(slots));
}

TEST(FirstFrameLayout, ASettledFrameIsLaidOutOnce) {
    FirstFrame t;
    for (int i = 0; i < 3; ++i) t.Frame();
    EXPECT_EQ(t.f.h.LayoutPasses(), 1);
    t.Select(t.scene.edge);
    t.Frame();
    EXPECT_GT(t.f.h.LayoutPasses(), 1);
    t.Frame();
    EXPECT_EQ(t.f.h.LayoutPasses(), 1);
}

}  // namespace
}  // namespace gui::testing
