/*
 * Turns one viewport event into a tool call, an interface command, a context menu request, a
 * report reset or nothing. RouteViewportInput first updates the pointer and right-press state,
 * then tries the special cases in order, and Dispatch takes what remains. The order matters,
 * because an earlier case keeps the event from later ones. The state carried between events covers
 * the pointer, the pending right press and the tool pushed by the middle button. Interface capture
 * generally withholds input, but a tool that has captured the pointer still gets its moves and
 * releases.
 */
#include "application/ViewportInput.h"

#include <array>
#include <cmath>
#include <utility>

#include "tools/Tool.h"
#include "tools/ToolShortcuts.h"
#include "tools/Tools.h"
#include "tools/Zoom.h"
#include "viewport/View.h"

namespace application {
namespace {

using tools::ToolKey;

// A right release within this many logical pixels of its press opens the menu.
constexpr float kClickDistance = 4.0f;
constexpr std::uint32_t kShift = tools::kModifierShift;
constexpr std::uint32_t kCtrl = tools::kModifierCtrl;
constexpr tools::ToolId kOrbit{1};

// Indexed by InputKey.
constexpr std::array<ToolKey, 35> kToolKeys{
    ToolKey::kNone,   ToolKey::kPlus,  ToolKey::kMinus,     ToolKey::kEscape, ToolKey::kNone,  ToolKey::kBackspace,
    ToolKey::kB,      ToolKey::kA,     ToolKey::kC,         ToolKey::kE,      ToolKey::kF,     ToolKey::kH,
    ToolKey::kL,      ToolKey::kM,     ToolKey::kO,         ToolKey::kP,      ToolKey::kQ,     ToolKey::kR,
    ToolKey::kS,      ToolKey::kT,     ToolKey::kY,         ToolKey::kZ,      ToolKey::kNone,  ToolKey::kNone,
    ToolKey::kNone,   ToolKey::kSpace, ToolKey::kShift,     ToolKey::kCtrl,   ToolKey::kAlt,   ToolKey::kSuper,
    ToolKey::kDown,   ToolKey::kLeft,  ToolKey::kRight,     ToolKey::kUp,     ToolKey::kEnter,
};

// Key chords that become interface commands, tested in this order; the
// modifiers must match exactly.
struct EditChord {
    InputKey key;
    std::uint32_t modifiers;
    // A function instead of a stored command, which lets the table be constexpr and builds the
    // command when a chord matches.
    UiCommand (*command)();
};

template <typename Command>
UiCommand Make() {
    return Command{};
}

// Since modifiers are compared for equality, Ctrl+Shift+V skips the Ctrl+V row and reaches its
// own, and G alone is distinct from Ctrl+G.
constexpr std::array<EditChord, 6> kEditChords{{
    {InputKey::kC, kCtrl, Make<CopyCommand>},
    {InputKey::kX, kCtrl, Make<CutCommand>},
    {InputKey::kV, kCtrl, Make<PasteCommand>},
    {InputKey::kV, kShift | kCtrl, Make<PasteInPlaceCommand>},
    {InputKey::kG, kCtrl, Make<MakeGroupCommand>},
    {InputKey::kG, 0, Make<BeginMakeComponentCommand>},
}};

bool IsKeyEvent(InputEventKind kind) { return kind == InputEventKind::kKeyDown || kind == InputEventKind::kKeyUp; }

// Straight-line distance in logical pixels. Against the click limit of 4, an offset of (3, 2)
// gives about 3.6 and still counts as a click, while (3, 3) gives about 4.2 and does not.
float DistanceBetween(cgmath::Point2<float> a, cgmath::Point2<float> b) {
    const cgmath::Point2<float> d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y);
}

// True while the active tool wants typed keys for itself; single-key shortcuts and Shift+Z then
// give way to it.
bool ActiveToolCapturesKeyboard(const tools::Tools& tools) {
    const tools::Tool* tool = tools.ActiveTool();
    return tool != nullptr && tool->CapturesKeyboard();
}

// Right button: never delivered; a click (release near its press) asks for the
// context menu.
ViewportInputResult RouteRightButton(ViewportInputState& state, const tools::Tools& tools,
                                     const tools::ToolContext& context, const ViewportInputEvent& event,
                                     InterfaceCapture capture, cgmath::Point2<float> position) {
    if (event.kind == InputEventKind::kButtonDown) {
        // A press that starts over the interface, during a tool's drag or without a ready context
        // is not armed, so its release cannot open a menu.
        const bool refused = capture.mouse || capture.keyboard || tools.IsPointerCaptured() || !context.IsReady();
        state.right_press_pending = !refused;
        state.right_press_position = refused ? cgmath::Point2<float>{} : position;
        return std::monostate{};
    }
    // Interface capture is not tested here because RouteViewportInput has already cleared the
    // pending press in that case. The pointer capture is tested again, since a tool may have taken
    // it after the press.
    const bool click = state.right_press_pending &&
                       DistanceBetween(position, state.right_press_position) <= kClickDistance &&
                       !tools.IsPointerCaptured();
    // Cleared whether or not this was a click, so one press can open at most one menu.
    state.right_press_pending = false;
    if (click && context.IsReady()) return ContextMenuRequest{position};
    return std::monostate{};
}

// Delete and Backspace: a Backspace goes to the tool first; what it leaves
// unhandled, and Delete, erase the selection.
ViewportInputResult RouteEraseKey(tools::Tools& tools, const tools::ToolContext& context,
                                                 const ViewportInputEvent& event, InterfaceCapture capture) {
    const bool press = event.kind == InputEventKind::kKeyDown;
    if (event.key == InputKey::kBackspace && !capture.keyboard) {
        // The modifiers are passed as 0, so the tool sees a plain Backspace whatever else is held
        // down.
        tools::ToolResult result = press ? tools.OnKeyDown(context, ToolKey::kBackspace, event.repeat, 0)
                                         : tools.OnKeyUp(context, ToolKey::kBackspace, 0);
        // A tool error also ends here, so a failed Backspace does not go on to erase the
        // selection.
        if (!result || result->handled) return result;
    }
    if (!press) return std::monostate{};
    // A press that may not erase still clears the previous report: a held Delete erases once, and
    // its repeats end here.
    if (capture.keyboard || event.repeat || event.modifiers != 0) return InputReportReset{};
    return UiCommand{EraseCommand{}};
}

// Escape is handled first, then repeated or modified presses go to the tool, and what is left may
// select a tool by its shortcut.
ViewportInputResult RouteKeyDown(ViewportInputState& state, tools::Tools& tools, const tools::ToolContext& context,
                                 const ViewportInputEvent& event, InterfaceCapture capture) {
    const ToolKey key = ToToolKey(event.key);
    if (key == ToolKey::kEscape) {
        // During a drag Escape gets through even when the interface has the keyboard, so the drag
        // can still be cancelled.
        if (capture.keyboard && !tools.IsPointerCaptured()) return std::monostate{};
        ViewportInputResult result{tools.OnKeyDown(context, key, event.repeat, event.modifiers)};
        // Forgetting the pushed tool means that a later middle release will not pop a tool that
        // this key may already have ended.
        state.middle_temporary_tool = tools::ToolId{};
        return result;
    }
    if (capture.keyboard) return std::monostate{};
    // Returns before the shortcut lookup, so holding a shortcut key activates its tool once and a
    // modified key never switches tools.
    if (event.repeat || event.modifiers != 0) return tools.OnKeyDown(context, key, event.repeat, event.modifiers);
    const tools::ToolId shortcut = tools::ToolForShortcut(key);
    ViewportInputResult result;
    if (!shortcut.IsValid() || ActiveToolCapturesKeyboard(tools)) {
        // A tool that is taking typed input receives the letter itself, even if it is another
        // tool's shortcut.
        result = tools.OnKeyDown(context, key, event.repeat, event.modifiers);
    } else if (tools::ToolStatus activated = tools.Activate(context, shortcut); !activated) {
        // The failure is wrapped as a tool result, so ApplyToolResponse reports it like any other
        // tool error. A successful activation leaves the result at its default, and HandleInput
        // notices the changed tool id instead.
        result = tools::ToolResult(std::unexpected(std::move(activated.error())));
    }
    state.middle_temporary_tool = tools::ToolId{};
    return result;
}

// Kinds 0 to 9 after the special cases.
ViewportInputResult Dispatch(ViewportInputState& state, tools::Tools& tools, const tools::ToolContext& context,
                             const ViewportInputEvent& event, InterfaceCapture capture,
                             cgmath::Point2<float> position) {
    // False when the interface has the mouse and no tool has captured the pointer. A drag that
    // began in the viewport thus keeps receiving moves and its release while it passes over a
    // panel.
    const bool pointer_free = !(capture.mouse && !tools.IsPointerCaptured());
    switch (event.kind) {
        case InputEventKind::kPointerEnter: return std::monostate{};
        case InputEventKind::kPointerLeave:
        case InputEventKind::kFocusLost:
            // Leaving the viewport or losing focus ends the tool's current action, and the pushed
            // orbit tool is forgotten with it, so the middle release that follows pops nothing.
            tools.Cancel(context, tools::CancelReason::kInterruption);
            state.middle_temporary_tool = tools::ToolId{};
            return std::monostate{};
        case InputEventKind::kButtonDown:
            // Tests the mouse capture alone, unlike moves and releases: a new press over the
            // interface is withheld even during a drag.
            if (capture.mouse) return std::monostate{};
            if (event.button == InputButton::kLeft) {
                return tools.OnButtonDown(context, tools::PointerButton::kLeft, event.modifiers, position);
            }
            if (event.button == InputButton::kMiddle) {
                // Orbit while the middle button is held, over whatever tool is active.
                if (tools.PushTemporary(context, kOrbit)) state.middle_temporary_tool = kOrbit;
                return tools.OnButtonDown(context, tools::PointerButton::kMiddle, event.modifiers, position);
            }
            return std::monostate{};
        case InputEventKind::kButtonUp: {
            if (event.button != InputButton::kLeft && event.button != InputButton::kMiddle) return std::monostate{};
            const bool middle = event.button == InputButton::kMiddle;
            ViewportInputResult result;
            if (pointer_free) {
                // Delivered before the pop below, so the release arrives while the temporary tool
                // is still in place.
                result = tools.OnButtonUp(context, middle ? tools::PointerButton::kMiddle : tools::PointerButton::kLeft,
                                          event.modifiers, position);
            }
            if (middle && state.middle_temporary_tool.IsValid()) {
                (void)tools.PopTemporary(context);  // popped even when the release was not delivered
                state.middle_temporary_tool = tools::ToolId{};
            }
            return result;
        }
        case InputEventKind::kPointerMove:
            if (!pointer_free) return std::monostate{};
            return tools.OnPointerMove(context, event.modifiers, position);
        case InputEventKind::kWheel: {
            const float delta = event.scroll.y;
            if (capture.mouse || delta == 0) return std::monostate{};
            tools::ToolResult result = tools.OnWheel(context, event.modifiers, delta, position);
            // The wheel zooms at the pointer unless the tool handled it. An error from the tool is
            // returned as it is and does not zoom.
            if (result && !result->handled) return tools::ZoomAtPointer(context, position, delta);
            return result;
        }
        case InputEventKind::kKeyDown: return RouteKeyDown(state, tools, context, event, capture);
        case InputEventKind::kKeyUp: {
            if (capture.keyboard) return std::monostate{};
            const ToolKey key = ToToolKey(event.key);
            tools::ToolResult result = tools.OnKeyUp(context, key, event.modifiers);
            // An unhandled release of these keys returns nothing instead of a tool result.
            // HandleInput then skips ApplyToolResponse, and the report of the preceding press
            // stays in place.
            const bool quiet_key = key == ToolKey::kPlus || key == ToolKey::kMinus || key == ToolKey::kEnter;
            if (result && !result->handled && quiet_key) return std::monostate{};
            return result;
        }
        case InputEventKind::kText:
            if (capture.keyboard) return std::monostate{};
            return tools.OnText(context, event.character);
    }
    return std::monostate{};
}

}  // namespace

// The table is read by the enum's numeric value, so its order must follow InputKey. With 35
// entries the last valid index is 34; a higher value gives kNone, as do keys without a tool
// meaning.
ToolKey ToToolKey(InputKey key) {
    const auto index = static_cast<std::size_t>(key);
    return index < kToolKeys.size() ? kToolKeys[index] : ToolKey::kNone;
}

// Repeats are excluded so that holding Escape counts as one press and does not cancel one thing
// after another in HandleInput.
bool IsEscapePress(const ViewportInputEvent& event, InterfaceCapture capture) {
    return event.kind == InputEventKind::kKeyDown && event.key == InputKey::kEscape && !event.repeat &&
           !capture.keyboard;
}

ViewportInputResult RouteViewportInput(ViewportInputState& state, tools::Tools& tools,
                                       const tools::ToolContext& context, const ViewportInputEvent& event,
                                       InterfaceCapture capture) {
    // 1. Logical pixels.
    state.capture = capture;
    // The view must be set and its pixel scale must not be zero. At scale 2 the factor is 0.5, so
    // a framebuffer position of 300 becomes 150.
    const float inverse_scale = 1.0f / context.view->GetPixelScale();
    const cgmath::Point2<float> position{event.position.x * inverse_scale, event.position.y * inverse_scale};

    // 2. Pointer bookkeeping.
    switch (event.kind) {
        case InputEventKind::kPointerEnter:
            state.pointer_inside = true;
            state.pointer_position = position;
            break;
        case InputEventKind::kButtonDown:
        case InputEventKind::kButtonUp:
        case InputEventKind::kPointerMove:
        case InputEventKind::kWheel: state.pointer_position = position; break;
        case InputEventKind::kPointerLeave:
        // The last position is kept when the pointer leaves; CursorRequest still reads it while a
        // tool has the pointer captured.
        case InputEventKind::kFocusLost: state.pointer_inside = false; break;
        default: break;
    }

    // 3. A pending right press survives only small moves and unrelated events.
    const bool interface_any = capture.mouse || capture.keyboard;
    // Runs before the right button is routed, so a release over the interface finds nothing
    // pending. A right press does not cancel here, as RouteRightButton sets the state anew. Moves
    // are measured from the press point, so a slow drift past 4 pixels cancels as well.
    const bool cancels_right_press =
        interface_any || event.kind == InputEventKind::kPointerLeave || event.kind == InputEventKind::kWheel ||
        event.kind == InputEventKind::kKeyDown || event.kind == InputEventKind::kFocusLost ||
        (event.kind == InputEventKind::kPointerMove &&
         DistanceBetween(position, state.right_press_position) > kClickDistance) ||
        (event.kind == InputEventKind::kButtonDown && event.button != InputButton::kRight);
    if (cancels_right_press) state.right_press_pending = false;

    // 4. The right button.
    if ((event.kind == InputEventKind::kButtonDown || event.kind == InputEventKind::kButtonUp) &&
        event.button == InputButton::kRight) {
        return RouteRightButton(state, tools, context, event, capture, position);
    }

    if (IsKeyEvent(event.kind)) {
        const bool press = event.kind == InputEventKind::kKeyDown;
        // 5. Delete and Backspace.
        if (event.key == InputKey::kDelete || event.key == InputKey::kBackspace) {
            // Returns for press and release alike, so neither key reaches the chords or Dispatch.
            return RouteEraseKey(tools, context, event, capture);
        }
        // 6. Edit chords; their releases and repeats reach no tool.
        for (const EditChord& chord : kEditChords) {
            if (event.key != chord.key || event.modifiers != chord.modifiers) continue;
            // A matching chord is consumed even when it issues no command, which keeps its repeats
            // from falling through to a tool shortcut.
            if (!press || event.repeat || capture.keyboard) return std::monostate{};
            return chord.command();
        }
        // 7. Shift+Z fits the view, unless the tool is taking a typed value.
        if (press && event.key == InputKey::kZ && event.modifiers == kShift && !event.repeat && !capture.keyboard &&
            !ActiveToolCapturesKeyboard(tools)) {
            // Placed ahead of Dispatch, which would hand a modified Z to the active tool.
            return UiCommand{ZoomExtentsCommand{}};
        }
    }

    // 8. Everything else.
    return Dispatch(state, tools, context, event, capture, position);
}

}  // namespace application
