// Tool calls turned into synthetic events: the checks, the event sequences of drags and
// keys with modifiers, the held bits as events are handed out, and the UTF-8 reader.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcp/SyntheticInput.h"

namespace {

using mcp::InputEvent;
using mcp::InputEventType;
using mcp::KeyCode;
using mcp::ToolCall;
using mcp::ToolKind;

// Drains the queue through HandOut, so the events come back in delivery order. The held bits
// change during this drain and not during Translate, so a test that depends on them has to drain
// first. It also leaves the queue empty for another Translate on the same input.
std::vector<InputEvent> HandOutAll(mcp::SyntheticInput& input) {
    std::vector<InputEvent> events;
    while (!input.queue.empty()) events.push_back(input.HandOut());
    return events;
}

// Leaves the start point, to_y and the button at the ToolCall defaults. The drag test relies on
// these being a start at (0, 0), an end height of 0 and the left button.
ToolCall Drag(float to_x, std::int32_t duration_ms) {
    ToolCall call;
    call.kind = ToolKind::kMouseDrag;
    call.to_x = to_x;
    call.duration_ms = duration_ms;
    return call;
}

// Builds the record directly, without ParseToolCall, so the modifiers reach Translate in exactly
// the order written here.
ToolCall Key(std::string key, mcp::KeyState state = mcp::KeyState::kPress, std::vector<std::string> modifiers = {}) {
    ToolCall call;
    call.kind = ToolKind::kKey;
    call.key = std::move(key);
    call.key_state = state;
    call.modifiers = std::move(modifiers);
    return call;
}

TEST(SyntheticInput, DragsMoveInSixteenMillisecondSteps) {
    const struct {
        std::int32_t duration_ms;
        // The count is three fixed events (move to the start, button down, button up) plus one
        // move per started 16 ms step, with at least one move. 300 ms gives 300 / 16 = 18.75, so
        // 19 moves and 22 events; 0 ms still gives 1 move and 4 events; 17 ms needs 2 moves and
        // gives 5.
        std::size_t events;
    } cases[] = {{300, 22}, {0, 4}, {16, 4}, {17, 5}, {60000, 3753}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration_ms);
        mcp::SyntheticInput input;
        // Translate returns an optional error message, so an empty result means that the call was
        // accepted.
        ASSERT_FALSE(input.Translate(Drag(100, c.duration_ms), 960, 640));
        const auto events = HandOutAll(input);
        // Has to be an ASSERT: the fixed indices and the size() - 2 below need at least these
        // events.
        ASSERT_EQ(events.size(), c.events);
        EXPECT_EQ(events[0].type, InputEventType::kPointerMove);
        EXPECT_EQ(events[1].type, InputEventType::kButtonDown);
        // The press already carries its own button bit, while the release at the end no longer
        // does.
        EXPECT_EQ(events[1].modifiers, mcp::modifier::kLeftButton);
        // The last move has to land exactly on the target, without a remainder from the
        // interpolation, so that the release happens where the drag ended.
        const InputEvent& last_move = events[events.size() - 2];
        EXPECT_EQ(last_move.type, InputEventType::kPointerMove);
        EXPECT_EQ(last_move.position, (cgmath::Point2<float>{100, 0}));
        EXPECT_EQ(events.back().type, InputEventType::kButtonUp);
        EXPECT_EQ(events.back().position, (cgmath::Point2<float>{100, 0}));
        EXPECT_EQ(events.back().modifiers, 0u);
        if (c.duration_ms == 300) {
            // The first move after the press is already one step along the way: 100 / 19 is about
            // 5.26. A sequence that repeated the start point here would give 0.
            EXPECT_NEAR(events[2].position.x, 100.0f / 19.0f, 1e-5);
        }
    }
}

// Modifiers go down in the order given, then the key acts, then the modifiers come up in reverse
// order. With alt and control that is 102, 101, 55 down and 55, 101, 102 up. A key that is only
// pressed or only released still gets both halves of its modifiers. "A" and "a" share code 30; the
// case of the letter adds no shift.
TEST(SyntheticInput, KeysWithModifiers) {
    const struct {
        const char* name;
        ToolCall call;
        std::vector<std::pair<InputEventType, std::uint32_t>> events;
    } cases[] = {
        {"A with shift", Key("A", mcp::KeyState::kPress, {"shift"}),
         {{InputEventType::kKeyDown, 100}, {InputEventType::kKeyDown, 30}, {InputEventType::kKeyUp, 30},
          {InputEventType::kKeyUp, 100}}},
        {"down with shift", Key("a", mcp::KeyState::kDown, {"shift"}),
         {{InputEventType::kKeyDown, 100}, {InputEventType::kKeyDown, 30}, {InputEventType::kKeyUp, 100}}},
        {"up with shift", Key("a", mcp::KeyState::kUp, {"shift"}),
         {{InputEventType::kKeyDown, 100}, {InputEventType::kKeyUp, 30}, {InputEventType::kKeyUp, 100}}},
        {"two modifiers", Key("z", mcp::KeyState::kPress, {"alt", "control"}),
         {{InputEventType::kKeyDown, 102}, {InputEventType::kKeyDown, 101}, {InputEventType::kKeyDown, 55},
          {InputEventType::kKeyUp, 55}, {InputEventType::kKeyUp, 101}, {InputEventType::kKeyUp, 102}}},
        {"Escape", Key("Escape"), {{InputEventType::kKeyDown, 60}, {InputEventType::kKeyUp, 60}}},
        {"ctrl", Key("ctrl", mcp::KeyState::kDown), {{InputEventType::kKeyDown, 101}}},
        {"command", Key("command", mcp::KeyState::kDown), {{InputEventType::kKeyDown, 103}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mcp::SyntheticInput input;
        ASSERT_FALSE(input.Translate(c.call, 960, 640));
        std::vector<std::pair<InputEventType, std::uint32_t>> seen;
        for (const InputEvent& event : HandOutAll(input)) seen.emplace_back(event.type, static_cast<std::uint32_t>(event.key));
        EXPECT_EQ(seen, c.events);
    }
}

TEST(SyntheticInput, AHeldModifierIsNeitherPressedNorReleasedAgain) {
    mcp::SyntheticInput input;
    ASSERT_FALSE(input.Translate(Key("shift", mcp::KeyState::kDown), 960, 640));
    // Called for its effect: the shift bit enters held only when the key-down event is handed out.
    HandOutAll(input);
    EXPECT_EQ(input.held, mcp::modifier::kShift);
    ASSERT_FALSE(input.Translate(Key("a", mcp::KeyState::kPress, {"shift"}), 960, 640));
    const auto events = HandOutAll(input);
    // Only the press and release of the key itself remain. A second shift release here would let
    // go of a key that the earlier call left down.
    ASSERT_EQ(events.size(), 2u);
    for (const InputEvent& event : events) {
        EXPECT_EQ(event.key, static_cast<KeyCode>(30));
        EXPECT_EQ(event.modifiers, mcp::modifier::kShift);
    }
}

TEST(SyntheticInput, RefusedCallsAppendNothing) {
    ToolCall outside;
    outside.kind = ToolKind::kMouseMove;
    // The valid range is half open: with a width of 960, x = 960 is the first refused value and
    // 959.5 still passes.
    outside.x = 960;
    ToolCall drag_outside = Drag(100, 300);
    // The start lies inside, so this refusal must come from checking the end point as well, before
    // any of the drag's events are queued.
    drag_outside.to_y = 640;
    ToolCall overlong;
    overlong.kind = ToolKind::kTypeText;
    // Two bytes that encode U+0000, which fits in one. UTF-8 allows only the shortest form.
    overlong.text = "\xC0\x80";
    const struct {
        const char* name;
        ToolCall call;
        const char* message;
    } cases[] = {
        {"x at the width", outside, "coordinates are outside the framebuffer"},
        {"drag end at the height", drag_outside, "coordinates are outside the framebuffer"},
        {"sharp s", Key("ß"), "unsupported key: ß"},
        {"exclamation mark", Key("!", mcp::KeyState::kPress, {"shift"}), "unsupported key: !"},
        {"overlong text", overlong, "text is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mcp::SyntheticInput input;
        EXPECT_EQ(input.Translate(c.call, 960, 640), std::optional<std::string>(c.message));
        // The exclamation mark case also asks for shift, so an empty queue shows that no modifier
        // press stays behind when the key is refused.
        EXPECT_TRUE(input.queue.empty());
    }
    for (const float x : {959.5f, 0.0f}) {
        ToolCall inside = outside;
        inside.x = x;
        mcp::SyntheticInput input;
        EXPECT_FALSE(input.Translate(inside, 960, 640));
        EXPECT_EQ(input.queue.size(), 1u);
    }
}

TEST(SyntheticInput, TextBecomesOneCharacterPerCodePoint) {
    ToolCall text;
    text.kind = ToolKind::kTypeText;
    text.text = "é€";
    mcp::SyntheticInput input;
    ASSERT_FALSE(input.Translate(text, 960, 640));
    const auto events = HandOutAll(input);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, InputEventType::kCharacter);
    EXPECT_EQ(events[0].character, 0xE9u);
    // The three bytes E2 82 AC carry the bits 0x2, 0x02 and 0x2C, which join to 0x20AC. One event
    // per byte would have given five events for this text.
    EXPECT_EQ(events[1].character, 0x20ACu);
    // Empty text is accepted and simply queues nothing.
    text.text.clear();
    ASSERT_FALSE(input.Translate(text, 960, 640));
    EXPECT_TRUE(input.queue.empty());
}

TEST(SyntheticInput, ReleasesComeInAFixedOrderAndClearTheHeldBits) {
    mcp::SyntheticInput input;
    // The bits are named in mixed order to show that the releases follow their own order: left,
    // right, shift, super.
    input.held = mcp::modifier::kShift | mcp::modifier::kLeftButton | mcp::modifier::kSuper | mcp::modifier::kRightButton;
    input.pointer = {3, 4};
    input.QueueReleases();
    EXPECT_NE(input.held, 0u);  // clear only as they are handed out
    const auto events = HandOutAll(input);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].type, InputEventType::kButtonUp);
    EXPECT_EQ(events[0].button, mcp::MouseButton::kLeft);
    EXPECT_EQ(events[1].button, mcp::MouseButton::kRight);
    EXPECT_EQ(events[2].key, KeyCode::kShift);
    EXPECT_EQ(events[3].key, KeyCode::kSuper);
    // Key releases carry the current pointer position too, not just button releases.
    EXPECT_EQ(events[3].position, (cgmath::Point2<float>{3, 4}));
    EXPECT_EQ(input.held, 0u);
}

TEST(KeyCodeFromName, Names) {
    const struct {
        const char* name;
        // 0 means that the name is no key. Letters, digits and function keys are consecutive runs:
        // Z is 30 + 25 = 55 and F12 is 80 + 11 = 91. Names ignore case, but f01 with its leading
        // zero is refused.
        std::uint32_t code;
    } cases[] = {{" ", 1},       {"space", 1},   {"SPACE", 1},   {"'", 2},       {"`", 12},     {"\\", 10},
                 {"0", 20},      {"9", 29},      {"a", 30},      {"Z", 55},      {"escape", 60}, {"End", 73},
                 {"f1", 80},     {"F12", 91},    {"f13", 0},     {"f0", 0},      {"f01", 0},    {"shift", 100},
                 {"Control", 101}, {"ctrl", 101}, {"alt", 102},  {"super", 103}, {"command", 103},
                 {"!", 0},       {"ß", 0},       {"", 0},        {"page up", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<std::uint32_t>(mcp::KeyCodeFromName(c.name)), c.code);
    }
}

}  // namespace
