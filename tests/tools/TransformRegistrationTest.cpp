// The registry creates the transform and modifier tools themselves for their
// ids, each starting with its opening texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model/Color.h"
#include "model/Entity.h"
#include "tools/BuiltinRegistration.h"
#include "tools/BuiltinToolTable.h"
#include "tools/FlipTool.h"
#include "tools/MoveTool.h"
#include "tools/OffsetTool.h"
#include "tools/PaintSource.h"
#include "tools/RotateTool.h"
#include "tools/ScaleTool.h"
#include "tools/Tools.h"

namespace {

// Answers nullopt for both the colour and the material. Registration needs some paint source, and
// none of the checks below depends on paint.
struct NoPaint final : tools::PaintSource {
    std::optional<model::Color> CurrentColor() const override { return std::nullopt; }
    std::optional<model::Material> CurrentMaterial() const override { return std::nullopt; }
};

// Tests the dynamic type of the registered tool, so a class derived from ToolType passes too and
// an empty tool pointer gives false. Find's result is dereferenced unchecked, so the id must
// already be registered.
template <typename ToolType>
bool Is(const tools::Tools& registry, tools::ToolId id) {
    return dynamic_cast<ToolType*>(registry.Find(id)->tool.get()) != nullptr;
}

TEST(TransformRegistration, TheIdsCreateTheToolsWithTheirOpeningTexts) {
    // Declared before the registry so that it is destroyed after it, whatever the registered tools
    // hold on to.
    NoPaint paint;
    tools::Tools registry;
    // Fatal on failure, because every check below dereferences what Find returns.
    ASSERT_TRUE(tools::RegisterBuiltinTools(registry, paint).has_value());
    EXPECT_TRUE(Is<tools::MoveTool>(registry, tools::builtin::kMove));
    EXPECT_TRUE(Is<tools::RotateTool>(registry, tools::builtin::kRotate));
    EXPECT_TRUE(Is<tools::ScaleTool>(registry, tools::builtin::kScale));
    EXPECT_TRUE(Is<tools::OffsetTool>(registry, tools::builtin::kOffset));
    EXPECT_TRUE(Is<tools::FlipTool>(registry, tools::builtin::kFlip));
    // Asked of a tool that has had no input yet, so this is the opening text.
    EXPECT_EQ(registry.Find(tools::builtin::kRotate)->tool->StatusText(),
              "Click the rotation center, or drag to define its axis. Shift locks the plane; arrows lock axes. Ctrl "
              "(Option on Mac) copies.");
    EXPECT_EQ(registry.Find(tools::builtin::kMove)->tool->Hint().text,
              "Click a reference point to move; drag a red grip to rotate.");
    EXPECT_EQ(registry.Find(tools::builtin::kFlip)->tool->Hint().keys.size(), 4u);
}

}  // namespace
