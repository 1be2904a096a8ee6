// The Properties panel drawn headless over small selections: the heading, the rows
// and the material cards per selection kind, renaming with Enter and Escape, and the
// editing widgets disabled while editing is unavailable.
#include "gui/PropertiesPanel.h"

#include <gtest/gtest.h>

#include <variant>

#include "DrawnText.h"
#include "GuiTestHarness.h"
#include "fixtures/ModelFixtures.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "model/UnitSettings.h"
#include "window/Event.h"

namespace gui::testing {
namespace {

using fixtures::Point;

// Draws the Properties panel's contents into a test window and checks the text, colours, disabled
// flags and commands that result. MakeScene builds a small model and keeps handles to its parts,
// Select turns chosen handles into a selection, and the fixture's Draw hands both to the panel
// together with the command list. A test must set model before it runs a frame, because Draw
// dereferences it. Edits are observed as commands in that list and not as changes to the model.
const cgmath::Affine3<double> kIdentity = cgmath::Affine3<double>::Identity();
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kLightGrey = IM_COL32(204, 204, 204, 255);
constexpr ImU32 kBlack = IM_COL32(0, 0, 0, 255);
// The two checker shades are expected together where the selected faces have different front
// materials.
constexpr ImU32 kCheckerLight = IM_COL32(235, 235, 235, 255);
constexpr ImU32 kCheckerDark = IM_COL32(100, 100, 100, 255);

// At the root: two unit squares side by side (red and blue fronts when painted), a
// group "Box" of an unnamed definition, an instance "Door" of "Frame", and a segment.
struct Scene {
    // The handles next to the model are taken during building, and the tests use them to select
    // elements of the finished model.
    model::Model model;
    fixtures::PolygonFace left, right;
    model::Group group;
    model::ComponentInstance instance;
    model::Edge segment;
};

Scene MakeScene(bool painted) {
    model::ModelBuilder builder(4);
    const model::Entities root = builder.GetEntities();
    // Both stay empty for the plain scene, so the same calls below create faces without a
    // material.
    std::optional<model::Material> red, blue;
    if (painted) {
        red = builder.AddMaterial("Red", {1, 0, 0, 1});
        blue = builder.AddMaterial("Blue", {0, 0, 1, 1});
    }
    fixtures::PolygonFace left = fixtures::AddPolygonFace(builder, root, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, red);
    fixtures::PolygonFace right =
        fixtures::AddPolygonFace(builder, root, {{{3, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 1, 0}}}, blue);
    // The empty name is deliberate: the panel has to show a dash in its place.
    const model::ComponentDefinition box = builder.AddComponentDefinition("");
    // This edge goes into the definition's own entities and not the root's, so the root holds only
    // the group that places it.
    fixtures::AddSegment(builder, box.GetEntities(), {0, 0, 0}, {1, 0, 0});
    const model::Group group = builder.AddGroup(root, "Box", box, kIdentity);
    const model::ComponentDefinition frame = builder.AddComponentDefinition("Frame");
    fixtures::AddSegment(builder, frame.GetEntities(), {0, 0, 0}, {0, 1, 0});
    const model::ComponentInstance instance = builder.AddComponentInstance(root, "Door", frame, kIdentity);
    // At y = 5 the segment touches neither square, so it stays a separate edge that belongs to no
    // face.
    const model::Edge segment = fixtures::AddSegment(builder, root, {0, 5, 0}, {2, 5, 0}).edge;
    // Finish has to follow the last Add call, since it turns the builder's content into the model
    // that is returned.
    return {fixtures::Finish(builder), left, right, group, instance, segment};
}

model::Selection Select(const model::Model& model, const std::vector<model::DrawingElement>& elements) {
    model::Selection selection(*model::InstancePath::Root(model));
    // A rejected element is reported as a failure here, but the selection is still returned
    // without it. An empty list gives an empty selection at the root.
    for (const auto& element : elements) EXPECT_TRUE(selection.Add(element).has_value());
    return selection;
}

struct PropertiesFixture : ::testing::Test {
    void Draw() {
        // The lambda reads the fixture's fields anew in each frame, so a test can change selection
        // or editable between frames without rebuilding anything.
        InPanelWindow(PropertiesWindowLabel(), ImVec2(320, 360),
                      [&] { DrawPropertiesContents(*model, selection, commands, editable); });
    }
    std::string Drawn() const { return DrawnGlyphs(*h.DrawData()); }
    ImRect Window() const { return h.FindWindow(PropertiesWindowLabel())->Rect(); }
    // How often `text` (spaces ignored) was drawn.
    std::size_t Count(std::string text) const {
        // The drawn text comes without spaces, so they must go from the wanted text too: "1 Face"
        // is searched as "1Face".
        std::erase(text, ' ');
        const std::string drawn = Drawn();
        std::size_t count = 0;
        // The search resumes behind each hit, so hits do not overlap. Text is matched anywhere,
        // also inside longer words, and it needs at least one character that is not a space, since
        // an empty one would match at the same place again.
        for (std::size_t at = drawn.find(text); at != std::string::npos; at = drawn.find(text, at + text.size())) ++count;
        return count;
    }

    GuiTestHarness h;
    const model::Model* model = nullptr;
    // Only a placeholder, as Selection is built from a path; tests replace it with the result of
    // Select.
    model::Selection selection{model::InstancePath()};
    bool editable = true;
    std::vector<UiCommand> commands;
    // Kept as one callable so that clicks and plain frames in a test all draw the same panel.
    GuiTestHarness::DrawFn draw = [this] { Draw(); };
};

TEST_F(PropertiesFixture, HeadingRowsAndCardsFollowTheSelection) {
    const Scene plain = MakeScene(false);
    const Scene painted = MakeScene(true);
    struct Case {
        const char* name;
        const Scene* scene;
        std::vector<model::DrawingElement> selected;
        std::vector<std::pair<std::string, std::size_t>> texts;  // drawn this many times
        std::vector<std::string> absent;                         // not drawn
        std::vector<ImU32> colours;        // drawn somewhere in the panel
    };
    // The counts show how many material cards appear. One plain face has "Default Material" twice,
    // for front and back. Two faces with different fronts have it once, because only their backs
    // agree. A face with an edge gets a front card but no back card, and loses Area and Length
    // since neither fits both elements.
    const std::vector<Case> cases = {
        {"one unpainted face",
         &plain,
         {plain.left.face},
         {{"Selection", 1}, {"1 Face", 1}, {"Area", 1}, {"Front Material", 1}, {"Default Material", 2},
          {"Back Material", 1}},
         {"Multiple"},
         {kWhite, kLightGrey}},
        {"two faces with different fronts",
         &painted,
         {painted.left.face, painted.right.face},
         {{"2 Faces", 1}, {"Front Material", 1}, {"Multiple Materials", 1}, {"Back Material", 1},
          {"Default Material", 1}},
         {"Area"},
         {kCheckerLight, kCheckerDark, kLightGrey}},
        {"a face and an edge",
         &plain,
         {plain.left.face, plain.segment},
         {{"2 Entities", 1}, {"Front Material", 1}, {"Default Material", 1}},
         {"Back Material", "Area", "Length"},
         {kWhite}},
        {"a group of an unnamed definition",
         &plain,
         {plain.group},
         {{"1 Group", 1}, {"Name", 1}, {"Definition", 1}, {"\xE2\x80\x94", 1}, {"Default Material", 1}},
         {"Change Axes"},
         {kWhite}},
        {"a component instance",
         &plain,
         {plain.instance},
         {{"1 Component Instance", 1}, {"Definition", 1}, {"Change Axes", 1}, {"Default Material", 1}},
         {},
         {kWhite}},
    };
    // The cases share one fixture, so model and selection are both replaced before drawing; a
    // selection belongs to the model it was made from.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model = &c.scene->model;
        selection = Select(*model, c.selected);
        h.RunFrames(2, draw);
        for (const auto& [text, count] : c.texts) EXPECT_EQ(Count(text), count) << text << " in " << Drawn();
        for (const std::string& text : c.absent) EXPECT_FALSE(DrewText(*h.DrawData(), text)) << text;
        for (ImU32 colour : c.colours) EXPECT_TRUE(h.DrawsColor(colour, Window())) << std::hex << colour;
        // Showing a selection must not issue commands by itself. The list is never cleared in this
        // loop, so a command from any case would be noticed.
        EXPECT_TRUE(commands.empty());
    }
}

TEST_F(PropertiesFixture, AllEdgesOfAnArcAreOneCurve) {
    const fixtures::Circle24 circle = fixtures::MakeCircle24();
    model = &circle.model;
    std::vector<model::DrawingElement> edges(circle.edges.begin(), circle.edges.end());
    selection = Select(circle.model, edges);
    h.RunFrames(2, draw);
    double length = 0;
    // The expected value is the sum of the 24 straight edges, which is slightly less than the
    // circumference of the true circle.
    for (const model::Edge& edge : circle.edges) length += edge.GetLength(kIdentity);
    const std::string expected_length = model::FormatLength(length, circle.model.GetUnitSettings());
    EXPECT_TRUE(DrewText(*h.DrawData(), "Curve"));
    // Label and value are searched as one string, so the value must be drawn directly after its
    // label. This also keeps the number from matching elsewhere.
    EXPECT_TRUE(DrewText(*h.DrawData(), "Length" + expected_length)) << Drawn();
    EXPECT_TRUE(DrewText(*h.DrawData(), "Segments24")) << Drawn();
    EXPECT_TRUE(DrewText(*h.DrawData(), "MaterialDefaultMaterial")) << Drawn();
    EXPECT_TRUE(h.DrawsColor(kBlack, Window()));
}

TEST_F(PropertiesFixture, NothingSelected) {
    const Scene plain = MakeScene(false);
    model = &plain.model;
    // Nothing is selected, but the selection still has the model's root as its path.
    selection = Select(plain.model, {});
    h.RunFrames(2, draw);
    EXPECT_TRUE(DrewText(*h.DrawData(), "Nothing selected")) << Drawn();
    EXPECT_TRUE(DrewText(*h.DrawData(), "Double-click a group or component to edit inside it.")) << Drawn();
}

std::vector<RenameCommand> Renames(const std::vector<UiCommand>& commands) {
    std::vector<RenameCommand> renames;
    for (const UiCommand& command : commands) {
        // Commands of other kinds are skipped, and the renames keep the order in which they were
        // issued.
        if (const auto* rename = std::get_if<RenameCommand>(&command)) renames.push_back(*rename);
    }
    return renames;
}

TEST_F(PropertiesFixture, EnterRenamesEvenUnchangedAndEscapeAbandons) {
    const Scene plain = MakeScene(false);
    model = &plain.model;
    selection = Select(plain.model, {plain.group});
    // The field has to be drawn once before its position can be looked up.
    h.RunFrame(draw);
    const ImVec2 field = h.ItemCenter("##name");

    h.Click(field, draw);
    // Nothing was typed, yet Enter still issues a rename that carries the old name.
    h.TapKey(window::key::kEnter);
    h.RunFrames(2, draw);
    ASSERT_EQ(Renames(commands).size(), 1u);
    EXPECT_EQ(Renames(commands)[0].name, "Box");
    EXPECT_TRUE(Renames(commands)[0].target == plain.group);

    // The first rename is removed so that the empty list at the end speaks for Escape alone.
    commands.clear();
    h.Click(field, draw);
    h.TypeText("Shed");
    h.RunFrame(draw);
    h.TapKey(window::key::kEscape);
    h.RunFrames(2, draw);
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(DrewText(*h.DrawData(), "Box")) << Drawn();
    // "Box" would also be found inside "BoxShed", so the check before this one does not prove that
    // the typed text is gone.
    EXPECT_FALSE(DrewText(*h.DrawData(), "BoxShed")) << Drawn();
}

TEST_F(PropertiesFixture, WhileEditingIsUnavailableNamesAndChangeAxesAreDisabled) {
    const Scene plain = MakeScene(false);
    model = &plain.model;
    selection = Select(plain.model, {plain.instance});
    editable = false;
    h.RunFrame(draw);
    // Both name fields use the same label, so all records are fetched rather than a single centre.
    const std::vector<ItemRecord> fields = h.Items("##name");
    ASSERT_EQ(fields.size(), 2u);  // the instance's name and its definition's
    for (const ItemRecord& field : fields) EXPECT_TRUE(field.disabled);
    const auto axes = h.Items("Change Axes");
    ASSERT_EQ(axes.size(), 1u);
    EXPECT_TRUE(axes[0].disabled);
    // The disabled flag alone does not prove that input is ignored, so the button and the field
    // are also clicked and Enter is pressed.
    h.Click(axes[0].rect.GetCenter(), draw);
    h.Click(fields[0].rect.GetCenter(), draw);
    h.TapKey(window::key::kEnter);
    h.RunFrame(draw);
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(DrewText(*h.DrawData(), "1 Component Instance"));
    EXPECT_TRUE(DrewText(*h.DrawData(), "Material"));
}

}  // namespace
}  // namespace gui::testing
