// The interface every interactive tool of the viewport implements. The tool
// manager owns the tools and calls their slots; the input router turns window
// events into those calls; the session asks the active tool for its overlay,
// texts and cursor every frame. Every event slot answers a ToolResponse or a
// ToolError; the defaults below answer the empty response and never an error.
// A tool keeps only its own interaction state: the model, selection, view and
// editing path come with the context of each call, which is never stored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cgmath/Point.h"
#include "tools/ToolContext.h"
#include "tools/ToolId.h"
#include "tools/ToolKey.h"
#include "tools/ToolResponse.h"

namespace tools {

// Modifier bits of pointer and key events; only the low four bits are ever set.
inline constexpr std::uint32_t kModifierShift = 1;
inline constexpr std::uint32_t kModifierCtrl = 2;
inline constexpr std::uint32_t kModifierAlt = 4;
inline constexpr std::uint32_t kModifierSuper = 8;

// Buttons as the tool manager numbers them.
enum class PointerButton : std::uint32_t {
    kLeft = 0,
    kMiddle = 1,
    kRight = 2,
};

// Why a tool is cancelled.
enum class CancelReason : int {
    kEscape = 0,         // the Escape key
    kToolSwitch = 1,     // the active tool chosen again, or temporaries popped by an activation
    kInterruption = 2,   // pointer left, focus lost, shutdown, a command, the context menu,
                         // a change of editing context
    kOutsideChange = 3,  // the model is about to be, or was, changed outside the tool
};

// One row of a tool's key legend: up to three keys pressed together (unused
// labels empty) and what they do. Labels: "ENTER", "ESC", "SHIFT", "CTRL",
// "ALT", "ARROWS", "BACKSPACE", "MIDDLE MOUSE".
struct KeyHint {
    std::string_view key1;
    std::string_view key2;
    std::string_view key3;
    std::string_view action;
};

// The short hint and the key legend; both point to static storage of the tool.
struct ToolHint {
    std::string_view text;
    std::span<const KeyHint> keys;
};

class Tool {
public:
    virtual ~Tool();

    // --- lifecycle, called by the manager
    virtual void OnActivate(const ToolContext& context);    // becomes active (base or pushed)
    virtual void OnDeactivate(const ToolContext& context);  // stops being active
    virtual void OnSuspend(const ToolContext& context);     // a temporary tool is pushed over it
    virtual void OnResume(const ToolContext& context);      // on top again after a pop

    // --- per frame, called by the session on the active tool
    virtual void DrawOverlay(const ToolContext& context);   // records the preview into the view's overlay
    virtual std::string_view StatusText() const = 0;        // the instruction sentence
    virtual ToolHint Hint() const = 0;
    virtual std::string_view ValueLabel() const;            // "Distance"
    virtual std::string ValueText() const;                  // empty
    virtual bool WantsEveryPointerMove() const;             // false: moves merged to one per frame
    virtual bool CapturesKeyboard() const;                  // true: shortcut keys reach the tool
    virtual bool IsSampling() const;                        // picking a material
    virtual std::optional<ToolId> ToolAfterCancel(CancelReason reason) const;  // empty

    // --- events, called by the manager
    virtual ToolResult OnText(const ToolContext& context, std::uint32_t code_point);
    // Abandons the interaction; may come in any state and leaves the tool idle.
    virtual void Cancel(const ToolContext& context, CancelReason reason);
    // Positions are logical pixels, origin top-left, y downwards.
    virtual ToolResult OnLeftDown(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position);
    virtual ToolResult OnLeftUp(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position);
    virtual ToolResult OnMiddleDown(const ToolContext& context, std::uint32_t modifiers,
                                    cgmath::Point2<float> position);
    virtual ToolResult OnMiddleUp(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position);
    virtual ToolResult OnRightDown(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position);
    virtual ToolResult OnRightUp(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position);
    virtual ToolResult OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                                     cgmath::Point2<float> position);
    // `delta` is the vertical wheel delta, one unit per notch; never 0 from the router.
    virtual ToolResult OnWheel(const ToolContext& context, std::uint32_t modifiers, float delta,
                               cgmath::Point2<float> position);
    // Never Escape: the manager turns it into a cancel.
    virtual ToolResult OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t modifiers);
    virtual ToolResult OnKeyUp(const ToolContext& context, ToolKey key, std::uint32_t modifiers);
    // False: the viewport keeps the interface's cursor.
    virtual bool ShowsToolCursor(const ToolContext& context, cgmath::Point2<float> position) const;

protected:
    Tool() = default;
    Tool(const Tool&) = default;
    Tool& operator=(const Tool&) = default;
};

}  // namespace tools
