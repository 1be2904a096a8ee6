// A test fixture for the transform tools: one tool on a session seen from 10 m
// above (0.5, 0.5), with pointer moves, clicks, keys and typed values as the
// session delivers them, and the length of the undo history.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "ToolTestSession.h"
#include "model/Component.h"
#include "model/ModelBuilder.h"
#include "tools/Tool.h"

namespace tool_test {

// Small contents of the root: a unit cube from the origin (loose or as a
// group), the unit square in z = 0, or the unit segment along +X.
enum class Content { kCube, kGroupedCube, kSquare, kSegment };

inline model::Model MakeContent(Content content) {
    model::ModelBuilder builder;
    switch (content) {
        case Content::kCube:
            fixtures::AddCube(builder, builder.GetEntities(), {0, 0, 0}, 1);
            break;
        case Content::kGroupedCube: {
            const model::ComponentDefinition definition = builder.AddComponentDefinition("");
            fixtures::AddCube(builder, definition.GetEntities(), {0, 0, 0}, 1);
            builder.AddGroup(builder.GetEntities(), "", definition, {});
            break;
        }
        case Content::kSquare:
            fixtures::AddSquare(builder, builder.GetEntities(), {0, 0, 0});
            break;
        case Content::kSegment:
            fixtures::AddSegment(builder, builder.GetEntities(), {0, 0, 0}, {1, 0, 0});
            break;
    }
    return fixtures::Finish(builder);
}

// Within `tolerance` on every axis.
inline void ExpectNear(const Point& a, const Point& b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

template <typename ToolType>
class TransformToolFixture : public testing::Test {
protected:
    explicit TransformToolFixture(model::Model model) : session_(std::move(model)) {
        session_.View().GetCamera() = TopDown(0.5, 0.5, 10);
    }

    model::Entities Root() const { return session_.Model().GetEntities(); }
    // Selects every element of the root.
    void SelectAll() {
        for (const model::DrawingElement& element : Root().GetElements()) {
            ASSERT_TRUE(session_.Selection().Add(element).has_value());
        }
    }
    tools::ToolResult Hover(const Point& at) {
        tools::ToolResult result = tool_.OnPointerMove(session_.Context(), 0, session_.ScreenOf(at));
        EXPECT_TRUE(result.has_value()) << result.error().message;
        return result;
    }
    tools::ToolResult Click(const Point& at) {
        Hover(at);
        return session_.Click(tool_, session_.ScreenOf(at));
    }
    tools::ToolResult Key(tools::ToolKey key) {
        tools::ToolResult result = tool_.OnKeyDown(session_.Context(), key, false, 0);
        session_.Apply(result);
        return result;
    }
    // Types `text` (every character must be taken), then Enter when `enter`.
    tools::ToolResult Type(const std::string& text, bool enter = true) {
        const tools::ToolContext context = session_.Context();
        for (char c : text) {
            tools::ToolResult typed = tool_.OnText(context, static_cast<unsigned char>(c));
            EXPECT_TRUE(typed.has_value() && typed->handled) << "character " << c;
        }
        if (!enter) return tools::Handled(true);
        return Key(tools::ToolKey::kEnter);
    }
    void Erase(std::size_t characters) {
        for (std::size_t i = 0; i < characters; ++i) Key(tools::ToolKey::kBackspace);
    }
    // Undoes everything; the number of undo steps there were.
    std::size_t HistoryLength() {
        std::size_t count = 0;
        while (session_.Model().CanUndo()) {
            session_.Undo();
            ++count;
        }
        return count;
    }

    Session session_;
    ToolType tool_;
};

}  // namespace tool_test
