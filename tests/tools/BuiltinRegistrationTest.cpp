// Registration of the 23 built-in tools: toolbar order, groups, the classes
// the factories create, and the stand-ins of the tools not written yet.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/BuiltinRegistration.h"
#include "tools/BuiltinToolTable.h"
#include "tools/CameraTools.h"
#include "tools/PaintTool.h"
#include "tools/PasteTool.h"
#include "tools/SelectTool.h"
#include "tools/ToolDescriptors.h"
#include "tools/Zoom.h"
#include "viewport/View.h"

namespace {

using tools::ToolId;

// A paint source with neither colour nor material. Each test declares it before the registry, so
// it is destroyed after the tools that were created with it.
struct NoPaint final : tools::PaintSource {
    std::optional<model::Color> CurrentColor() const override { return std::nullopt; }
    std::optional<model::Material> CurrentMaterial() const override { return std::nullopt; }
};

// Checks the registry row by row against the built-in table, then counts the toolbar's buttons and
// groups.
TEST(BuiltinRegistration, EntriesFollowTheToolbarOrder) {
    NoPaint paint;
    tools::Tools tools;
    ASSERT_TRUE(tools::RegisterBuiltinTools(tools, paint).has_value());
    EXPECT_EQ(tools.ActiveTool(), nullptr);  // nothing activated

    const std::vector<const tools::Tools::Entry*> entries = tools.Entries();
    ASSERT_EQ(entries.size(), 23u);
    EXPECT_EQ(entries.front()->info.name, "Select");
    EXPECT_EQ(entries.back()->info.name, "Zoom");
    std::vector<std::string> group_starts;
    int in_toolbar = 0;
    int groups = 0;
    for (std::size_t row = 0; row < entries.size(); ++row) {
        const tools::ToolInfo& info = entries[row]->info;
        SCOPED_TRACE(info.name);
        // The order values are consecutive from 0 and equal the table's row numbers, so a row
        // inserted in the table shifts all those after it.
        EXPECT_EQ(info.order, static_cast<std::int32_t>(row));
        EXPECT_EQ(info.id, tools::kBuiltinTools[row].id);
        EXPECT_EQ(info.shortcut, tools::kBuiltinTools[row].shortcut_label);
        EXPECT_NE(entries[row]->tool, nullptr);
        if (info.group_start) group_starts.push_back(info.name);
        if (info.in_toolbar) {
            ++in_toolbar;
            // The first toolbar tool opens a group without being marked as a group start. Select
            // therefore adds one to the five marked tools below, which makes six groups.
            if (groups == 0 || info.group_start) ++groups;
        }
    }
    EXPECT_EQ(group_starts, (std::vector<std::string>{"Line", "Extrude", "Move", "Measure", "Orbit"}));
    // Two of the 23 tools are registered but have no toolbar button.
    EXPECT_EQ(in_toolbar, 21);
    EXPECT_EQ(groups, 6);
}

// The casts tell whether each ID got the right class, which a mix-up between two factories would
// break without changing names or order.
TEST(BuiltinRegistration, FactoriesCreateTheirToolsClasses) {
    NoPaint paint;
    tools::Tools tools;
    ASSERT_TRUE(tools::RegisterBuiltinTools(tools, paint).has_value());
    // Returns a plain pointer; the registry keeps ownership, so it is valid only while tools
    // lives.
    auto tool = [&tools](std::uint32_t id) { return tools.Find(ToolId{id})->tool.get(); };
    EXPECT_NE(dynamic_cast<tools::OrbitTool*>(tool(1)), nullptr);
    EXPECT_NE(dynamic_cast<tools::PanTool*>(tool(2)), nullptr);
    EXPECT_NE(dynamic_cast<tools::SelectTool*>(tool(3)), nullptr);
    EXPECT_NE(dynamic_cast<tools::ZoomTool*>(tool(7)), nullptr);
    EXPECT_NE(dynamic_cast<tools::PasteTool*>(tool(15)), nullptr);
    const auto* paint_tool = dynamic_cast<tools::PaintTool*>(tool(17));
    const auto* picker = dynamic_cast<tools::PaintTool*>(tool(23));
    ASSERT_NE(paint_tool, nullptr);
    ASSERT_NE(picker, nullptr);
    // IDs 17 and 23 share a class but must be separate objects, so that the state of one does not
    // show in the other.
    EXPECT_NE(paint_tool, picker);
    EXPECT_FALSE(paint_tool->IsSampling());
    EXPECT_EQ(dynamic_cast<tools::PasteTool*>(tool(15))->StatusText(), "Click to place.");
}

TEST(BuiltinRegistration, RegisteringTwiceStopsAtTheFirstRow) {
    NoPaint paint;
    tools::Tools tools;
    // Select is the table's first row, so taking its ID beforehand makes the registration fail at
    // once.
    ASSERT_TRUE(tools.Register(tools::SelectToolInfo(), tools::CreateSelectTool(paint)).has_value());
    const tools::ToolStatus again = tools::RegisterBuiltinTools(tools, paint);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), (tools::ToolError{1, "tool ID is already registered"}));
    // Only the tool registered by hand is there: no later row was added after the error.
    EXPECT_EQ(tools.Entries().size(), 1u);
}

// Every built-in row has its tool, and each opens with a full instruction sentence.
TEST(BuiltinRegistration, EveryToolOpensWithAnInstructionSentence) {
    NoPaint paint;
    tools::Tools tools;
    ASSERT_TRUE(tools::RegisterBuiltinTools(tools, paint).has_value());
    for (const tools::BuiltinToolRow& row : tools::kBuiltinTools) {
        SCOPED_TRACE(std::string(row.name));
        tools::Tool* tool = tools.Find(row.id)->tool.get();
        ASSERT_NE(tool, nullptr);
        // Assumes a text that is not empty, since back() needs a last character.
        EXPECT_EQ(tool->StatusText().back(), '.');
    }
    EXPECT_EQ(tools.Find(tools::builtin::kSweep)->tool->StatusText(),
              "Click a profile to trace a path, or preselect path edges before choosing Sweep.");
    EXPECT_EQ(tools.Find(tools::builtin::kLine)->tool->StatusText(),
              "Click to set the start point. Shift locks inference; arrow keys lock an axis.");
    EXPECT_EQ(tools.Find(tools::builtin::kLine)->tool->Hint().keys.size(), 2u);
}

}  // namespace
