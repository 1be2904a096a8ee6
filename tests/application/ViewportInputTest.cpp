// The road from a viewport window event to the tools: logical positions, the
// right-click context menu, the middle-button orbit, shortcuts, the erase keys,
// the edit chords and what reaches the tools at all.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "application/ViewportInput.h"
#include "fixtures/ModelFixtures.h"
#include "tools/RecordingTool.h"
#include "tools/ToolTestSession.h"
#include "tools/Tools.h"

namespace {

using application::InputButton;
using application::InputEventKind;
using application::InputKey;
using application::InterfaceCapture;
using application::ViewportInputEvent;
using application::ViewportInputResult;
using tool_test::CallLog;
using tool_test::RecordingTool;
using tool_test::Screen;
using tools::ToolId;
using tools::ToolKey;

// The ids double as slots in RouterBench::recorders, which has five entries, so a tool added to
// the bench needs an id below 5.
constexpr ToolId kOrbit{1}, kSelect{3}, kLine{4};
// The flags are mouse first, then keyboard. Each constant sets at most one of them, so a test can
// tell which of the two holds an event back.
constexpr InterfaceCapture kFree{};
constexpr InterfaceCapture kUiMouse{true, false};
constexpr InterfaceCapture kUiKeyboard{false, true};

// Result indices.
constexpr std::size_t kNothing = 0, kToolResult = 1, kCommand = 2, kContextMenu = 3, kReportReset = 4;

// The builders fill in only what their kind of event uses; the other fields keep the defaults of
// ViewportInputEvent.
ViewportInputEvent Button(InputEventKind kind, InputButton button, Screen at, std::uint32_t modifiers = 0) {
    ViewportInputEvent event;
    event.kind = kind;
    event.button = button;
    event.position = at;
    event.modifiers = modifiers;
    return event;
}
ViewportInputEvent Press(InputButton button, Screen at, std::uint32_t modifiers = 0) {
    return Button(InputEventKind::kButtonDown, button, at, modifiers);
}
ViewportInputEvent Release(InputButton button, Screen at, std::uint32_t modifiers = 0) {
    return Button(InputEventKind::kButtonUp, button, at, modifiers);
}
// Leave, focus-loss and text events are built without a position and carry a value-initialized
// Screen.
ViewportInputEvent Pointer(InputEventKind kind, Screen at = {}) {
    ViewportInputEvent event;
    event.kind = kind;
    event.position = at;
    return event;
}
// The turn goes into the second scroll component and the first stays 0. A positive delta is the
// direction that brings the camera closer.
ViewportInputEvent Wheel(float delta, Screen at) {
    ViewportInputEvent event = Pointer(InputEventKind::kWheel, at);
    event.scroll = {0, delta};
    return event;
}
ViewportInputEvent Key(InputEventKind kind, InputKey key, std::uint32_t modifiers = 0, bool repeat = false) {
    ViewportInputEvent event;
    event.kind = kind;
    event.key = key;
    event.modifiers = modifiers;
    event.repeat = repeat;
    return event;
}
ViewportInputEvent KeyDown(InputKey key, std::uint32_t modifiers = 0, bool repeat = false) {
    return Key(InputEventKind::kKeyDown, key, modifiers, repeat);
}
ViewportInputEvent KeyUp(InputKey key, std::uint32_t modifiers = 0) {
    return Key(InputEventKind::kKeyUp, key, modifiers);
}

// A session on the unit square with recording tools Orbit (1), Select (3) and
// Line (4), Select active.
struct RouterBench {
    RouterBench() : session(fixtures::MakeUnitSquare().model) {
        for (const auto& [id, name] : {std::pair{kOrbit, "Orbit"}, {kSelect, "Select"}, {kLine, "Line"}}) {
            auto tool = std::make_unique<RecordingTool>(name, log);
            // Registering moves the tool into `tools`, so its raw pointer is kept beforehand;
            // through it a test can still set flags on the tool and read what it recorded.
            recorders[id.value] = tool.get();
            EXPECT_TRUE(tools.Register({id, name}, std::move(tool)));
        }
        EXPECT_TRUE(tools.Activate(session.Context(), kSelect));
        // Activation is itself logged. Dropping those entries lets a test begin with an empty log.
        log.clear();
    }
    ViewportInputResult Route(const ViewportInputEvent& event, InterfaceCapture capture = kFree) {
        return application::RouteViewportInput(state, tools, context, event, capture);
    }
    // Differs from Route only in the context. The input state is shared, so a press and a release
    // sent through here still form a pair.
    ViewportInputResult RouteViewOnly(const ViewportInputEvent& event) {
        const tools::ToolContext view_only = session.ViewOnly();
        return application::RouteViewportInput(state, tools, view_only, event, kFree);
    }
    // Valid for the registered ids only: slots 0 and 2 of the array stay null.
    RecordingTool& Tool(ToolId id) { return *recorders[id.value]; }
    // Empties the log as it returns it, so an expectation covers just the calls made since the
    // previous Take.
    CallLog Take() { return std::exchange(log, {}); }

    // The order of these members matters: the context is made from the session, and the tools are
    // destroyed before the log they write into.
    tool_test::Session session;
    tools::ToolContext context = session.Context();
    CallLog log;
    std::array<RecordingTool*, 5> recorders{};
    tools::Tools tools;
    application::ViewportInputState state;
};

// The bench is a type of its own, apart from the fixture, so that a table test can also build a
// new one for each row.
struct Router : ::testing::Test, RouterBench {};

// The command of a result, by its variant index.
std::size_t CommandOf(const ViewportInputResult& result) {
    // A result that holds no command gives the largest size_t, which matches no variant index, so
    // a comparison fails instead of std::get throwing.
    return result.index() == kCommand ? std::get<UiCommand>(result).index() : std::size_t(-1);
}
// Throws std::bad_variant_access for another kind of result, so callers assert the index first.
// The reference points into `result`, which therefore has to be a named value that lives on.
const tools::ToolResult& ToolResultOf(const ViewportInputResult& result) {
    return std::get<tools::ToolResult>(result);
}

TEST_F(Router, PositionsReachTheToolsInLogicalPixels) {
    // The view is 480 x 320 logical and 960 x 640 physical at scale 2, so the press at (200, 100)
    // must arrive as (200 / 2, 100 / 2) = (100, 50), both in the tool and in the input state.
    session.View().Resize({480, 320}, {960, 640}, 2.0f);
    Tool(kSelect).handle_presses = true;
    const ViewportInputResult result = Route(Press(InputButton::kLeft, {200, 100}, 1));
    ASSERT_EQ(result.index(), kToolResult);
    EXPECT_TRUE(ToolResultOf(result)->handled);
    EXPECT_EQ(Tool(kSelect).last_position, (Screen{100, 50}));
    EXPECT_EQ(Tool(kSelect).last_modifiers, 1u);
    EXPECT_EQ(state.pointer_position, (Screen{100, 50}));
}

// A right press is only remembered; the request comes from the release, provided nothing in
// between made the router forget the press. Each row puts one event between the two and states
// whether the menu survives it.
TEST_F(Router, ARightClickAsksForTheContextMenu) {
    using Step = std::function<void(RouterBench&)>;
    struct Case {
        const char* name;
        Step between;       // after the right press
        Screen release_at;  // the press is at (100, 100)
        bool menu;
    };
    // The event is captured by value because the step runs later, from the table, when the
    // argument is long gone.
    auto route = [](ViewportInputEvent event) { return [event](RouterBench& r) { (void)r.Route(event); }; };
    auto nothing = [](RouterBench&) {};
    // Distance is measured from the press: (3, 0) is 3 pixels and passes, (3, 4) is 5 and fails,
    // (2, 2) is about 2.8 and passes. The large move ends with a release exactly on the press
    // point and still gives no menu, so straying once is enough. Key presses and wheel turns spoil
    // the click, while releases of a key or of the left button do not.
    const std::vector<Case> cases{
        {"3 pixels apart", nothing, {103, 100}, true},
        {"5 pixels apart", nothing, {103, 104}, false},
        {"a small move in between", route(Pointer(InputEventKind::kPointerMove, {102, 102})), {101, 101}, true},
        {"a large move in between", route(Pointer(InputEventKind::kPointerMove, {110, 100})), {100, 100}, false},
        {"a wheel turn in between", route(Wheel(1, {100, 100})), {100, 100}, false},
        {"a key press in between", route(KeyDown(InputKey::kL)), {100, 100}, false},
        {"a key release in between", route(KeyUp(InputKey::kL)), {100, 100}, true},
        {"the pointer left in between", route(Pointer(InputEventKind::kPointerLeave)), {100, 100}, false},
        {"a left release in between", route(Release(InputButton::kLeft, {100, 100})), {100, 100}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each row, since a step may leave something behind: pressing L, for one,
        // makes Line the active tool.
        RouterBench r;
        EXPECT_EQ(r.Route(Press(InputButton::kRight, {100, 100})).index(), kNothing);
        c.between(r);
        // Drops what the step in between logged, so the empty-log check below speaks of the right
        // release alone.
        r.Take();
        const ViewportInputResult result = r.Route(Release(InputButton::kRight, c.release_at));
        if (c.menu) {
            ASSERT_EQ(result.index(), kContextMenu);
            // The menu opens where the button came up, not where it went down: (103, 100) in the
            // first row.
            EXPECT_EQ(std::get<application::ContextMenuRequest>(result).position, c.release_at);
        } else {
            EXPECT_EQ(result.index(), kNothing);
        }
        EXPECT_TRUE(r.log.empty());  // the right button never reaches a tool
        // The release uses up the pending press whether or not it led to a menu, so a later
        // release cannot ask for one again.
        EXPECT_FALSE(r.state.right_press_pending);
    }
}

TEST_F(Router, NoContextMenuWhileAToolHoldsThePointerOrNothingCanBeEdited) {
    // Handling the left press makes Select hold the pointer. The left button is up again before
    // the right one is released, so a hold that covers the right press is already enough to deny
    // the menu.
    Tool(kSelect).handle_presses = true;
    (void)Route(Press(InputButton::kLeft, {50, 50}));
    (void)Route(Press(InputButton::kRight, {100, 100}));
    (void)Route(Release(InputButton::kLeft, {50, 50}));
    EXPECT_EQ(Route(Release(InputButton::kRight, {100, 100})).index(), kNothing);

    (void)RouteViewOnly(Press(InputButton::kRight, {100, 100}));
    // The last pair sends only the press under the interface's mouse capture. The release is free,
    // yet finds no pending press to complete.
    EXPECT_EQ(RouteViewOnly(Release(InputButton::kRight, {100, 100})).index(), kNothing);
    (void)Route(Press(InputButton::kRight, {100, 100}), kUiMouse);
    EXPECT_EQ(Route(Release(InputButton::kRight, {100, 100})).index(), kNothing);
}

// A middle press pushes Orbit over the active tool and the release pops it. The base tool is
// suspended and resumed, not deactivated, so it can keep what it was doing.
TEST_F(Router, TheMiddleButtonOrbitsOverTheActiveTool) {
    ASSERT_TRUE(tools.Activate(context, kLine));
    Take();
    (void)Route(Press(InputButton::kMiddle, {10, 10}));
    // The order shows that the press is delivered after the push: it goes to Orbit, and Line never
    // sees it.
    EXPECT_EQ(Take(), (CallLog{"Line.OnSuspend", "Orbit.OnActivate", "Orbit.OnMiddleDown"}));
    EXPECT_EQ(state.middle_temporary_tool, kOrbit);
    (void)Route(Release(InputButton::kMiddle, {20, 10}));
    EXPECT_EQ(Take(), (CallLog{"Orbit.OnMiddleUp", "Orbit.OnDeactivate", "Line.OnResume"}));
    EXPECT_EQ(tools.ActiveToolId(), kLine);

    // Orbit as the base tool is pushed over itself.
    ASSERT_TRUE(tools.Activate(context, kOrbit));
    Take();
    (void)Route(Press(InputButton::kMiddle, {10, 10}));
    (void)Route(Release(InputButton::kMiddle, {10, 10}));
    // One recorder plays both parts here: OnSuspend and OnResume belong to Orbit as the base tool,
    // the four calls between them to Orbit as the pushed one.
    EXPECT_EQ(Take(), (CallLog{"Orbit.OnSuspend", "Orbit.OnActivate", "Orbit.OnMiddleDown", "Orbit.OnMiddleUp",
                               "Orbit.OnDeactivate", "Orbit.OnResume"}));

    // The pointer leaving cancels and forgets the pushed orbit: the release pops nothing.
    ASSERT_TRUE(tools.Activate(context, kLine));
    (void)Route(Press(InputButton::kMiddle, {10, 10}));
    Take();
    (void)Route(Pointer(InputEventKind::kPointerLeave));
    // Both levels are cancelled for the same reason, 2. Orbit is cancelled and popped first, then
    // the resumed Line is cancelled in turn.
    EXPECT_EQ(Take(), (CallLog{"Orbit.Cancel(2)", "Orbit.OnDeactivate", "Line.OnResume", "Line.Cancel(2)",
                               "Line.ToolAfterCancel(2)"}));
    EXPECT_EQ(state.middle_temporary_tool, ToolId{});
    (void)Route(Release(InputButton::kMiddle, {10, 10}));
    // With no orbit remembered, the late release is an ordinary one and goes to the active tool.
    EXPECT_EQ(Take(), (CallLog{"Line.OnMiddleUp"}));
    EXPECT_EQ(tools.ActiveToolId(), kLine);
}

TEST_F(Router, ShortcutsSwitchToolsUnlessTheToolTakesTypedInput) {
    // A successful switch is carried out by the router itself and reported as kNothing; only the
    // active tool and the log show it.
    EXPECT_EQ(Route(KeyDown(InputKey::kL)).index(), kNothing);
    EXPECT_EQ(tools.ActiveToolId(), kLine);
    EXPECT_EQ(Take(), (CallLog{"Select.OnDeactivate", "Line.OnActivate"}));

    // Taking a typed value: the key goes to the tool as its tool key.
    Tool(kLine).captures_keyboard = true;
    EXPECT_EQ(Route(KeyDown(InputKey::kSpace)).index(), kToolResult);
    EXPECT_EQ(Tool(kLine).last_key, ToolKey::kSpace);
    EXPECT_EQ(tools.ActiveToolId(), kLine);
    // Capture is off again, so in the next two routes the modifier or the repeat flag alone must
    // keep Space from switching tools.
    Tool(kLine).captures_keyboard = false;

    // With a modifier or as a repeat the key is delivered, never a switch.
    EXPECT_EQ(Route(KeyDown(InputKey::kSpace, tools::kModifierCtrl)).index(), kToolResult);
    EXPECT_EQ(Tool(kLine).last_modifiers, tools::kModifierCtrl);
    EXPECT_EQ(Route(KeyDown(InputKey::kSpace, 0, true)).index(), kToolResult);
    EXPECT_TRUE(Tool(kLine).last_repeat);
    EXPECT_EQ(tools.ActiveToolId(), kLine);
    // One delivery each for the captured, the Ctrl and the repeated Space; 19 is the number of
    // ToolKey::kSpace in the log.
    EXPECT_EQ(Take(), (CallLog{"Line.OnKeyDown(19)", "Line.OnKeyDown(19)", "Line.OnKeyDown(19)"}));

    // The base tool's own shortcut restarts it; a shortcut to an unregistered tool fails.
    (void)Route(KeyDown(InputKey::kL));
    // Restarting is a cancel with reason 1; the tool is neither deactivated nor activated again.
    EXPECT_EQ(Take(), (CallLog{"Line.Cancel(1)"}));
    // The bench registers no tool for A. The failure comes back as a tool result holding an error,
    // and Line stays active: the Enter below still reaches it, with no other call logged before.
    const ViewportInputResult arc = Route(KeyDown(InputKey::kA));
    ASSERT_EQ(arc.index(), kToolResult);
    EXPECT_EQ(ToolResultOf(arc).error(), (tools::ToolError{3, "tool is not registered"}));
    // A key without a tool is delivered.
    EXPECT_EQ(Route(KeyDown(InputKey::kEnter)).index(), kToolResult);
    EXPECT_EQ(Take(), (CallLog{"Line.OnKeyDown(28)"}));
}

// Backspace is offered to the tool first and erases only if the tool leaves it alone. Delete
// bypasses the tool, which is why its rows expect no calls even with tool_handles set.
TEST_F(Router, EraseKeys) {
    struct Case {
        const char* name;
        ViewportInputEvent event;
        InterfaceCapture capture;
        bool tool_handles;
        std::size_t index;
        CallLog calls;
    };
    // Where a press must not erase, because of Shift, a repeat or the interface's keyboard
    // capture, the result is kReportReset and not kNothing. An unhandled release gives kNothing.
    const std::vector<Case> cases{
        {"Backspace the tool handles", KeyDown(InputKey::kBackspace), kFree, true, kToolResult,
         {"Select.OnKeyDown(29)"}},
        {"Backspace left alone erases", KeyDown(InputKey::kBackspace), kFree, false, kCommand,
         {"Select.OnKeyDown(29)"}},
        {"Shift+Backspace left alone", KeyDown(InputKey::kBackspace, 1), kFree, false, kReportReset,
         {"Select.OnKeyDown(29)"}},
        {"Backspace release left alone", KeyUp(InputKey::kBackspace), kFree, false, kNothing, {"Select.OnKeyUp(29)"}},
        {"Backspace release handled", KeyUp(InputKey::kBackspace), kFree, true, kToolResult, {"Select.OnKeyUp(29)"}},
        {"Backspace under the interface", KeyDown(InputKey::kBackspace), kUiKeyboard, true, kReportReset, {}},
        {"Delete", KeyDown(InputKey::kDelete), kFree, true, kCommand, {}},
        {"Delete repeated", KeyDown(InputKey::kDelete, 0, true), kFree, true, kReportReset, {}},
        {"Delete under the interface", KeyDown(InputKey::kDelete), kUiKeyboard, true, kReportReset, {}},
        {"Delete release", KeyUp(InputKey::kDelete), kFree, true, kNothing, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one bench, so the flag has to be set for each row or the previous row's
        // value would carry over.
        Tool(kSelect).handle_keys = c.tool_handles;
        const ViewportInputResult result = Route(c.event, c.capture);
        EXPECT_EQ(result.index(), c.index);
        if (c.index == kCommand) {
            // The index says only that some command came back; this checks that it is the erase
            // command.
            EXPECT_TRUE(std::holds_alternative<EraseCommand>(std::get<UiCommand>(result)));
        }
        EXPECT_EQ(Take(), c.calls);
    }
    Tool(kSelect).handle_keys = false;
    (void)Route(KeyDown(InputKey::kBackspace, tools::kModifierShift));
    EXPECT_EQ(Tool(kSelect).last_modifiers, 0u);  // Backspace reaches the tool without modifiers
}

TEST_F(Router, EditChordsBecomeCommands) {
    struct Case {
        const char* name;
        ViewportInputEvent event;
        InterfaceCapture capture;
        std::size_t index;
        // Read only when `index` is kCommand; other rows put 0. The numbers follow the order of
        // UiCommand's alternatives, so inserting one ahead of them shifts the values in this
        // table.
        std::size_t command;  // variant index of UiCommand
    };
    constexpr std::uint32_t kCtrl = tools::kModifierCtrl, kShift = tools::kModifierShift;
    // Chords act on the first press only. A repeated Ctrl+C is swallowed, whereas a repeated
    // Shift+Z is handed to the tool as a plain key.
    const std::vector<Case> cases{
        {"Ctrl+C", KeyDown(InputKey::kC, kCtrl), kFree, kCommand, 27},
        {"Ctrl+X", KeyDown(InputKey::kX, kCtrl), kFree, kCommand, 28},
        {"Ctrl+V", KeyDown(InputKey::kV, kCtrl), kFree, kCommand, 29},
        {"Ctrl+Shift+V", KeyDown(InputKey::kV, kCtrl | kShift), kFree, kCommand, 30},
        {"Ctrl+G", KeyDown(InputKey::kG, kCtrl), kFree, kCommand, 31},
        {"G", KeyDown(InputKey::kG), kFree, kCommand, 33},
        {"Shift+Z", KeyDown(InputKey::kZ, kShift), kFree, kCommand, 36},
        {"Ctrl+C released", KeyUp(InputKey::kC, kCtrl), kFree, kNothing, 0},
        {"Ctrl+C repeated", KeyDown(InputKey::kC, kCtrl, true), kFree, kNothing, 0},
        {"Ctrl+C under the interface", KeyDown(InputKey::kC, kCtrl), kUiKeyboard, kNothing, 0},
        {"G released", KeyUp(InputKey::kG), kFree, kNothing, 0},
        {"Shift+Z repeated", KeyDown(InputKey::kZ, kShift, true), kFree, kToolResult, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewportInputResult result = Route(c.event, c.capture);
        EXPECT_EQ(result.index(), c.index);
        if (c.index == kCommand) {
            EXPECT_EQ(CommandOf(result), c.command);
        }
        // A row that expects kToolResult leaves its call in the log, which would fail this check
        // in the row after it. That row is therefore the last, and the Take after the loop clears
        // it away.
        if (c.index != kToolResult) {
            EXPECT_TRUE(Take().empty());  // no tool sees a chord
        }
    }
    Take();
    // Other modifiers go to the tools: Alt+C arrives as the C key, Alt+G as no key.
    EXPECT_EQ(Route(KeyDown(InputKey::kC, tools::kModifierAlt)).index(), kToolResult);
    EXPECT_EQ(Route(KeyDown(InputKey::kG, tools::kModifierAlt)).index(), kToolResult);
    EXPECT_EQ(Take(), (CallLog{"Select.OnKeyDown(5)", "Select.OnKeyDown(0)"}));

    // Shift+Z while the tool takes a typed value is the Z key.
    Tool(kSelect).captures_keyboard = true;
    EXPECT_EQ(Route(KeyDown(InputKey::kZ, kShift)).index(), kToolResult);
    EXPECT_EQ(Take(), (CallLog{"Select.OnKeyDown(18)"}));
    // Shift is passed along here, unlike with Backspace, which arrives without modifiers.
    EXPECT_EQ(Tool(kSelect).last_modifiers, kShift);
}

TEST_F(Router, WheelTurnsZoomUnlessTheToolTakesThem) {
    const drawing::Camera before = session.View().GetCamera();
    // A turn of 0 is dropped before the active tool is asked.
    EXPECT_EQ(Route(Wheel(0, {480, 320})).index(), kNothing);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Route(Wheel(1, {480, 320}), kUiMouse).index(), kNothing);

    Tool(kSelect).handle_wheel = true;
    EXPECT_EQ(Route(Wheel(0.5f, {480, 320})).index(), kToolResult);
    EXPECT_EQ(Tool(kSelect).last_delta, 0.5f);  // touchpad fractions pass through
    // A turn the tool handles must not zoom as well.
    EXPECT_EQ(session.View().GetCamera(), before);

    Tool(kSelect).handle_wheel = false;
    const ViewportInputResult zoomed = Route(Wheel(1, {480, 320}));
    ASSERT_EQ(zoomed.index(), kToolResult);
    // The tool declined the turn, but the zoom itself counts as handling it.
    EXPECT_TRUE(ToolResultOf(zoomed)->handled);
    // Both distances are taken to the old target, so the check holds only if the eye itself came
    // closer.
    EXPECT_LT(Length(session.View().GetCamera().GetEye() - before.GetTarget()),
              Length(before.GetEye() - before.GetTarget()));
}

TEST_F(Router, KeyReleasesTextEscapeAndFocus) {
    // An unhandled release of "=", "-" or Enter gives nothing; of another key the tool's response.
    EXPECT_EQ(Route(KeyUp(InputKey::kEnter)).index(), kNothing);
    EXPECT_EQ(Route(KeyUp(InputKey::kEqual)).index(), kNothing);
    EXPECT_EQ(Route(KeyUp(InputKey::kL)).index(), kToolResult);
    Tool(kSelect).handle_keys = true;
    EXPECT_EQ(Route(KeyUp(InputKey::kEnter)).index(), kToolResult);
    EXPECT_EQ(Route(KeyUp(InputKey::kEnter), kUiKeyboard).index(), kNothing);
    // The tool is asked in all the cases without capture, including the two that gave kNothing;
    // only the release under the interface is missing. "=" appears as 1, the tool's plus key.
    EXPECT_EQ(Take(), (CallLog{"Select.OnKeyUp(28)", "Select.OnKeyUp(1)", "Select.OnKeyUp(10)", "Select.OnKeyUp(28)"}));

    // Text goes to the tool unless the interface has the keyboard.
    ViewportInputEvent text = Pointer(InputEventKind::kText);
    text.character = '5';
    EXPECT_EQ(Route(text, kUiKeyboard).index(), kNothing);
    EXPECT_EQ(Route(text).index(), kToolResult);
    // The log shows the character code: '5' is 53. The text sent under the interface left no
    // entry.
    EXPECT_EQ(Take(), (CallLog{"Select.OnText(53)"}));

    // Escape cancels, except under the interface when nothing is held.
    EXPECT_TRUE(application::IsEscapePress(KeyDown(InputKey::kEscape), kFree));
    // A held Escape repeats, and only its first press counts as a cancel.
    EXPECT_FALSE(application::IsEscapePress(KeyDown(InputKey::kEscape, 0, true), kFree));
    EXPECT_FALSE(application::IsEscapePress(KeyDown(InputKey::kEscape), kUiKeyboard));
    EXPECT_EQ(Route(KeyDown(InputKey::kEscape), kUiKeyboard).index(), kNothing);
    const ViewportInputResult escaped = Route(KeyDown(InputKey::kEscape));
    ASSERT_EQ(escaped.index(), kToolResult);
    EXPECT_TRUE(ToolResultOf(escaped)->handled);
    (void)Route(Pointer(InputEventKind::kFocusLost));
    // Reason 0 comes from Escape and 2 from losing the focus, the same 2 as when the pointer
    // leaves. A single Cancel(0) proves that the Escape under the interface reached no tool.
    EXPECT_EQ(Take(), (CallLog{"Select.Cancel(0)", "Select.ToolAfterCancel(0)", "Select.Cancel(2)",
                               "Select.ToolAfterCancel(2)"}));
    EXPECT_FALSE(state.pointer_inside);
    (void)Route(Pointer(InputEventKind::kPointerEnter, {7, 8}));
    EXPECT_TRUE(state.pointer_inside);
    EXPECT_EQ(state.pointer_position, (Screen{7, 8}));
    // Entering updates the input state only; no tool is told.
    EXPECT_TRUE(Take().empty());
}

// Keys without a tool counterpart must map to kNone, not to a neighbouring value. X, V and G
// matter to the router as chords, yet a tool that receives one of them sees no key. The last row
// passes a bare number instead of a named key.
TEST(ToToolKey, WindowKeysMapOntoToolKeys) {
    struct Case {
        InputKey key;
        ToolKey tool_key;
    };
    const Case cases[] = {
        {InputKey::kNone, ToolKey::kNone},       {InputKey::kEqual, ToolKey::kPlus},
        {InputKey::kDelete, ToolKey::kNone},     {InputKey::kBackspace, ToolKey::kBackspace},
        {InputKey::kB, ToolKey::kB},             {InputKey::kA, ToolKey::kA},
        {InputKey::kZ, ToolKey::kZ},             {InputKey::kX, ToolKey::kNone},
        {InputKey::kV, ToolKey::kNone},          {InputKey::kG, ToolKey::kNone},
        {InputKey::kSpace, ToolKey::kSpace},     {InputKey::kSuper, ToolKey::kSuper},
        {InputKey::kDown, ToolKey::kDown},       {InputKey::kUp, ToolKey::kUp},
        {InputKey::kEnter, ToolKey::kEnter},     {InputKey{35}, ToolKey::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        EXPECT_EQ(application::ToToolKey(c.key), c.tool_key);
    }
}

}  // namespace
