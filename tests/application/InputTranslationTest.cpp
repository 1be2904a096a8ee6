// Window and agent events on their way to the viewport: the key, button and modifier
// tables, the agent's numbering, the keyboard-layout remap and pointer-move merging.
#include <gtest/gtest.h>

#include "application/InputTranslation.h"

namespace {

using application::InputButton;
using application::InputEventKind;
using application::InputKey;
using window::Event;
using window::EventType;

// Sets the type and the key code and leaves the remaining fields at their Event defaults, so a
// test built on it depends on those two values alone.
Event KeyDown(int key_code) {
    Event event;
    event.type = EventType::KeyDown;
    event.key_code = key_code;
    return event;
}

// Different codes may share one key: 61 and 334 both come out as kEqual. A code without an entry,
// such as 48 or 335, still yields an input event, with kNone as its key, so a caller must not take
// a returned event as proof of a known key.
TEST(TranslateWindowEvent, KeysThroughTheKeyTable) {
    struct Case {
        int key_code;
        InputKey key;
    };
    const std::vector<Case> cases = {
        {61, InputKey::kEqual},   {334, InputKey::kEqual}, {45, InputKey::kMinus},  {333, InputKey::kMinus},
        {65, InputKey::kA},       {66, InputKey::kB},      {71, InputKey::kG},      {88, InputKey::kX},
        {86, InputKey::kV},       {256, InputKey::kEscape}, {261, InputKey::kDelete}, {259, InputKey::kBackspace},
        {32, InputKey::kSpace},   {344, InputKey::kShift}, {345, InputKey::kControl}, {346, InputKey::kAlt},
        {347, InputKey::kSuper},  {265, InputKey::kUp},    {257, InputKey::kEnter}, {48, InputKey::kNone},
        {335, InputKey::kNone},   {258, InputKey::kNone},  {68, InputKey::kNone},   {87, InputKey::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key_code);
        const auto input = application::TranslateWindowEvent(KeyDown(c.key_code));
        // The assertion guards the dereferences below. It leaves the whole test on failure, so the
        // cases after a failing one do not run.
        ASSERT_TRUE(input);
        EXPECT_EQ(input->kind, InputEventKind::kKeyDown);
        EXPECT_EQ(input->key, c.key);
    }
}

TEST(TranslateWindowEvent, ButtonsModifiersAndKinds) {
    struct ButtonCase {
        window::MouseButton button;
        InputButton expected;
    };
    // An Invalid button does not suppress the event: it still arrives as a button press, carrying
    // kNone.
    for (const ButtonCase c : {ButtonCase{window::MouseButton::Left, InputButton::kLeft},
                               ButtonCase{window::MouseButton::Right, InputButton::kRight},
                               ButtonCase{window::MouseButton::Middle, InputButton::kMiddle},
                               ButtonCase{window::MouseButton::Invalid, InputButton::kNone}}) {
        SCOPED_TRACE(static_cast<int>(c.button));
        Event down;
        down.type = EventType::MouseDown;
        down.mouse_button = c.button;
        down.mouse_x = 12.5f;
        down.mouse_y = 7.0f;
        // Two keyboard modifiers and two held mouse buttons go in, while the expected 0x9 has just
        // two bits set: the held buttons must not reach the modifiers of the input event.
        down.modifiers = window::kModShift | window::kModSuper | window::kModLeftButton | window::kModMiddleButton;
        const auto input = application::TranslateWindowEvent(down);
        ASSERT_TRUE(input);
        EXPECT_EQ(input->kind, InputEventKind::kButtonDown);
        EXPECT_EQ(input->button, c.expected);
        EXPECT_EQ(input->modifiers, 0x9u);
        // Both coordinates have an exact binary form, so comparing floats for equality is sound
        // here.
        EXPECT_EQ(input->position, (cgmath::Point2<float>{12.5f, 7.0f}));
    }

    struct KindCase {
        EventType type;
        std::optional<InputEventKind> kind;
    };
    // Unfocused and Suspended collapse into one kFocusLost. Gaining focus has no counterpart:
    // Focused gives no input event, just like resizing, touches and dropped files.
    const std::vector<KindCase> kinds = {
        {EventType::KeyUp, InputEventKind::kKeyUp},         {EventType::Char, InputEventKind::kText},
        {EventType::MouseUp, InputEventKind::kButtonUp},    {EventType::MouseScroll, InputEventKind::kWheel},
        {EventType::MouseMove, InputEventKind::kPointerMove}, {EventType::MouseEnter, InputEventKind::kPointerEnter},
        {EventType::MouseLeave, InputEventKind::kPointerLeave}, {EventType::Unfocused, InputEventKind::kFocusLost},
        {EventType::Suspended, InputEventKind::kFocusLost}, {EventType::Resized, std::nullopt},
        {EventType::Focused, std::nullopt},                {EventType::QuitRequested, std::nullopt},
        {EventType::TouchesBegan, std::nullopt},           {EventType::FilesDropped, std::nullopt},
        {EventType::Invalid, std::nullopt},
    };
    for (const KindCase& c : kinds) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Event event;
        event.type = c.type;
        // The character and the scroll amount are set whatever the type is. This shows that the
        // character is passed on for Char alone and is 0 for other kinds, while the scroll amount
        // is carried through on every translated event.
        event.char_code = 0x263A;
        event.scroll_y = -2.0f;
        const auto input = application::TranslateWindowEvent(event);
        ASSERT_EQ(input.has_value(), c.kind.has_value());
        // For the untranslated types both optionals are empty, and reading either of them below
        // would be undefined.
        if (!input) continue;
        EXPECT_EQ(input->kind, *c.kind);
        EXPECT_EQ(input->character, c.type == EventType::Char ? 0x263Au : 0u);
        EXPECT_EQ(input->scroll.y, -2.0f);
    }
}

TEST(AgentEventToWindowEvent, AgentNumberingBecomesTheWindows) {
    struct KeyCase {
        std::uint32_t agent_key;
        int key_code;
    };
    // The agent numbers its keys in dense runs, each moved by its own offset, and the cases mostly
    // probe the ends of those runs. Keys 30 to 55 become 65 to 90 by adding 35, and 60 becomes 256
    // by adding 196. Numbers outside the known keys, here 13 and 99, give key code 0 while the
    // event stays a KeyDown.
    const std::vector<KeyCase> keys = {
        {1, 32},  {2, 39},  {8, 61},   {12, 96},  {20, 48},  {29, 57},  {30, 65},  {55, 90},  {60, 256},
        {62, 258}, {65, 261}, {73, 269}, {80, 290}, {91, 301}, {100, 340}, {103, 343}, {99, 0},  {13, 0},
    };
    for (const KeyCase& c : keys) {
        SCOPED_TRACE(c.agent_key);
        application::AgentInputEvent agent;
        agent.type = 3;
        agent.key = c.agent_key;
        // One size argument fills both the framebuffer and the window dimensions, which is why the
        // checks read the width from one and the height from the other.
        const Event event = application::AgentEventToWindowEvent(agent, 17, {800, 600});
        EXPECT_EQ(event.type, EventType::KeyDown);
        EXPECT_EQ(event.key_code, c.key_code);
        EXPECT_EQ(event.frame_count, 17u);
        EXPECT_EQ(event.framebuffer_width, 800);
        EXPECT_EQ(event.window_height, 600);
    }

    struct PointerCase {
        std::uint32_t type;
        std::uint32_t button;
        std::uint32_t modifiers;
        EventType expected_type;
        window::MouseButton expected_button;
        std::uint32_t expected_modifiers;
    };
    // The low four modifier bits keep their place and the next three move up by four: 0x2F splits
    // into 0xF and 0x20, giving 0x20F. Bit 0x80 is dropped. Buttons are renumbered too, with 1 as
    // Middle and 2 as Right, and an unknown button or type becomes Invalid.
    const std::vector<PointerCase> pointers = {
        {1, 1, 0x10, EventType::MouseDown, window::MouseButton::Middle, 0x100},
        {2, 0, 0x41, EventType::MouseUp, window::MouseButton::Left, 0x401},
        {0, 2, 0x2F, EventType::MouseMove, window::MouseButton::Right, 0x20F},
        {5, 7, 0x80, EventType::Char, window::MouseButton::Invalid, 0x0},
        {9, 0, 0, EventType::Invalid, window::MouseButton::Left, 0x0},
    };
    for (const PointerCase& c : pointers) {
        SCOPED_TRACE(c.type);
        application::AgentInputEvent agent;
        agent.type = c.type;
        agent.button = c.button;
        agent.modifiers = c.modifiers;
        // Position and movement are expected on every case, even for Char and for the unknown type
        // 9, so the conversion copies them without looking at the type.
        agent.x = 3;
        agent.dy = -4;
        const Event event = application::AgentEventToWindowEvent(agent, 0, {10, 10});
        EXPECT_EQ(event.type, c.expected_type);
        EXPECT_EQ(event.mouse_button, c.expected_button);
        EXPECT_EQ(event.modifiers, c.expected_modifiers);
        EXPECT_EQ(event.mouse_x, 3.0f);
        EXPECT_EQ(event.mouse_dy, -4.0f);
    }
}

TEST(NormalizeLayoutKey, CharacterDecidesTheKey) {
    struct Case {
        int key_code;
        std::uint32_t character;
        int expected;
    };
    // Letters count without regard to case: 'm' on key 59 gives 77, the code of 'M'. Without a
    // character the key keeps its code, as 81 does. With a character outside ASCII a letter key
    // keeps its code, but 45 becomes 0. A digit gives 0 even on its own key, as '2' on 50 does.
    const std::vector<Case> cases = {
        {65, 'a', 65}, {65, 'Q', 81}, {61, '+', 61}, {61, '=', 61}, {48, ')', 0},  {69, 0xE9, 69},
        {45, 0xE9, 0}, {81, 0, 81},   {59, 'm', 77}, {47, '/', 47}, {91, '^', 0}, {50, '2', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key_code << " " << c.character);
        EXPECT_EQ(application::NormalizeLayoutKey(c.key_code, c.character), c.expected);
    }
}

TEST(RemapKeyToLayout, FrenchLayoutSwapsLettersAndLeavesOtherKeys) {
    // The unshifted characters of a French AZERTY keyboard on some US-named keys.
    const auto azerty = [](int key_code) -> std::uint32_t {
        switch (key_code) {
            case 'Q': return 'a';
            case 'A': return 'q';
            case 'W': return 'z';
            case ';': return 'm';
            case '-': return ')';
            case '=': return '=';
            // Letters not listed above type themselves in lower case, so 'E' returns 'e'. Other
            // keys return 0, meaning that they type no character, which is how code 256 comes
            // through unchanged.
            default: return static_cast<std::uint32_t>(key_code >= 'A' && key_code <= 'Z' ? key_code - 'A' + 'a' : 0);
        }
    };
    struct Case {
        Event event;
        int expected;
    };
    // A release has to be remapped exactly like its press, or the two would name different keys.
    Event key_up = KeyDown('A');
    key_up.type = EventType::KeyUp;
    // Typed text already reflects the layout, so a Char event must keep its key code: 'Q' stays
    // 'Q' here, although a KeyDown of 'Q' becomes 'A'.
    Event char_event;
    char_event.type = EventType::Char;
    char_event.key_code = 'Q';
    const std::vector<Case> cases = {
        {KeyDown('Q'), 'A'}, {KeyDown('A'), 'Q'}, {key_up, 'Q'},  {KeyDown(';'), 'M'},
        {KeyDown('-'), 0},   {KeyDown('='), 61},  {KeyDown(256), 256}, {char_event, 'Q'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.key_code);
        EXPECT_EQ(application::RemapKeyToLayout(c.event, azerty).key_code, c.expected);
    }
    // The remap has to run before the translation, since it works on the window's key code: 'Q'
    // types 'a', which turns the code into 65, and the key table then finds kA.
    const auto translated = application::TranslateWindowEvent(application::RemapKeyToLayout(KeyDown('Q'), azerty));
    ASSERT_TRUE(translated);
    EXPECT_EQ(translated->key, InputKey::kA);
}

TEST(PendingPointerMove, NewestPositionWithSummedMovement) {
    application::PendingPointerMove pending;
    EXPECT_FALSE(pending.Take());
    // Positions are absolute, so the last one wins: 30 and 15. Movements are relative and must be
    // summed, or motion would be lost in merging: 1 + 2 + 3 = 6 across and three times -1 = -3
    // down.
    for (int i = 1; i <= 3; ++i) {
        Event move;
        move.type = EventType::MouseMove;
        move.mouse_x = 10.0f * i;
        move.mouse_y = 5.0f * i;
        move.mouse_dx = static_cast<float>(i);
        move.mouse_dy = -1.0f;
        pending.Merge(move);
    }
    const auto merged = pending.Take();
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->mouse_x, 30.0f);
    EXPECT_EQ(merged->mouse_y, 15.0f);
    EXPECT_EQ(merged->mouse_dx, 6.0f);
    EXPECT_EQ(merged->mouse_dy, -3.0f);
    // Taking the move also clears it, so the same movement cannot be delivered twice.
    EXPECT_FALSE(pending.Take());
}

}  // namespace
