// The single road from a viewport window event to the tools. The router turns
// framebuffer positions into logical pixels, keeps the right click that opens
// the context menu away from the tools, pushes Orbit while the middle button
// is held, turns the edit chords into interface commands, switches tools by
// shortcut unless the active tool takes typed input, and delivers everything
// else through the tool manager. It returns one result that tells the session
// what to do next.
#pragma once

#include <cstdint>
#include <expected>
#include <variant>

#include "application/UiCommand.h"
#include "application/ViewportInputEvent.h"
#include "cgmath/Point.h"
#include "tools/ToolContext.h"
#include "tools/ToolId.h"
#include "tools/ToolKey.h"
#include "tools/ToolResponse.h"

namespace tools {
class Tools;
}

namespace application {

// Whether the interface wants the pointer and the keyboard for this event.
struct InterfaceCapture {
    bool mouse = false;
    bool keyboard = false;
};

// The part of the view that the interface's panels leave visible, logical pixels (y down).
struct VisibleArea {
    cgmath::Point2<float> min;
    cgmath::Point2<float> max;
};

// The router's memory between events; owned by the session, all zero at first.
struct ViewportInputState {
    cgmath::Point2<float> pointer_position;      // last logical pointer position
    cgmath::Point2<float> right_press_position;  // logical position of a pending right press
    bool right_press_pending = false;
    tools::ToolId middle_temporary_tool;  // the tool the middle button pushed, 0 when none
    bool pointer_inside = false;
    InterfaceCapture capture;  // the flags of the latest call
};

// Open the viewport context menu at a logical position.
struct ContextMenuRequest {
    cgmath::Point2<float> position;
};

// Empty the session's last-input report.
struct InputReportReset {};

// 0 nothing; 1 a tool result; 2 a command; 3 the context menu; 4 reset the input report.
using ViewportInputResult =
    std::variant<std::monostate, tools::ToolResult, UiCommand, ContextMenuRequest, InputReportReset>;

// The tool key of a window key; 0 for Delete, X, V, G, None and anything past Enter.
tools::ToolKey ToToolKey(InputKey key);

// A fresh (not repeated) press of Escape while the interface leaves the keyboard alone.
bool IsEscapePress(const ViewportInputEvent& event, InterfaceCapture capture);

ViewportInputResult RouteViewportInput(ViewportInputState& state, tools::Tools& tools,
                                       const tools::ToolContext& context, const ViewportInputEvent& event,
                                       InterfaceCapture capture);

}  // namespace application
