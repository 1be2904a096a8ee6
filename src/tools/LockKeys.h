// Inference locks from the keyboard, shared by the tools that place points:
// Left, Right and Up arrows lock the view's inference to the green, red and
// blue axis (the same arrow again unlocks), Shift locks it to whatever the
// current input point inferred until Shift is released. The lock lives in the
// view; the calling tool keeps one flag recording that Shift took it.
#pragma once

#include <cstdint>

#include "tools/ToolKey.h"

namespace viewport {
class InputPoint;
class View;
}  // namespace viewport

namespace tools {

// View lock kind of an arrow key: Left 2 (green), Right 1 (red), Up 3 (blue);
// 0 for every other key, Down included.
std::uint32_t ArrowKeyAxisLock(ToolKey key);
// Axis index of an arrow key: Left 1, Right 0, Up 2; -1 otherwise.
int ArrowKeyAxisIndex(ToolKey key);

enum class LockKeyResult : int {
    kNone = 0,   // not a lock key; nothing changed
    kShift = 1,  // Shift, whether or not it locked anything
    kArrow = 2,  // an arrow key toggled or replaced the axis lock
};

// Shift: without a lock present and with a valid input point, locks the view
// to the point and sets `shift_lock` to whether a lock resulted. An arrow
// clears `shift_lock` and sets the view's lock to its axis, or to none when
// that axis is already locked.
LockKeyResult HandleLockKeyDown(bool& shift_lock, viewport::View& view, ToolKey key,
                                const viewport::InputPoint& input_point);
// True when the key is Shift and ended a Shift lock (flag and view lock cleared).
bool HandleLockKeyUp(bool& shift_lock, viewport::View& view, ToolKey key);

}  // namespace tools
