// Every shortcut of the built-in tool table, pressed in the viewport, makes
// its tool active once all built-in tools are registered.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "application/ViewportInput.h"
#include "fixtures/ModelFixtures.h"
#include "tools/BuiltinRegistration.h"
#include "tools/BuiltinToolTable.h"
#include "tools/ToolShortcuts.h"
#include "tools/ToolTestSession.h"
#include "tools/Tools.h"

namespace {

// Checks the built-in tool table against the path a key press takes through the viewport. For each
// table row with a shortcut, the test looks up the window key that translates to it, routes a
// key-down event and expects the row's tool to become active. The tools need a paint source to
// register, and this one reports neither a colour nor a material.
struct NoPaint final : tools::PaintSource {
    std::optional<model::Color> CurrentColor() const override { return std::nullopt; }
    std::optional<model::Material> CurrentMaterial() const override { return std::nullopt; }
};

// The window key that gives `key`; empty when none does.
std::optional<application::InputKey> WindowKeyOf(tools::ToolKey key) {
    // Values 0 to 34 are tried in order and the lowest match wins; a tool key reached only from 35
    // upwards would come back empty and stop the test.
    for (std::uint32_t value = 0; value < 35; ++value) {
        const application::InputKey window_key{value};
        if (application::ToToolKey(window_key) == key) return window_key;
    }
    return std::nullopt;
}

TEST(BuiltinShortcuts, EachShortcutKeyActivatesItsTool) {
    tool_test::Session session(fixtures::MakeUnitSquare().model);
    const tools::ToolContext context = session.Context();
    NoPaint paint;
    tools::Tools tools;
    ASSERT_TRUE(tools::RegisterBuiltinTools(tools, paint).has_value());
    ASSERT_TRUE(tools.Activate(context, tools::builtin::kSelect).has_value());
    // Shared by all rows, like `tools`, so each press arrives while the tool of the previous
    // shortcut is still active.
    application::ViewportInputState state;

    int shortcuts = 0;
    for (const tools::BuiltinToolRow& row : tools::kBuiltinTools) {
        if (row.shortcut_key == tools::ToolKey::kNone) continue;
        SCOPED_TRACE(std::string(row.name));
        ++shortcuts;
        EXPECT_EQ(tools::ToolForShortcut(row.shortcut_key), row.id);
        const std::optional<application::InputKey> window_key = WindowKeyOf(row.shortcut_key);
        ASSERT_TRUE(window_key.has_value());
        application::ViewportInputEvent press;
        press.kind = application::InputEventKind::kKeyDown;
        press.key = *window_key;
        const application::ViewportInputResult result =
            application::RouteViewportInput(state, tools, context, press, {});
        EXPECT_EQ(result.index(), 0u);
        EXPECT_EQ(tools.ActiveToolId(), row.id);
    }
    // Rows without a shortcut are skipped, so without this count a table that lost its shortcuts
    // would still pass. Adding or removing a shortcut means changing the number.
    EXPECT_EQ(shortcuts, 17);
    session.ExpectValid();
}

}  // namespace
