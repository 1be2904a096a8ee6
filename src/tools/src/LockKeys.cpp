/*
 * Applies Shift and the arrow keys to the view's single inference lock. The caller keeps a
 * shift_lock flag and passes it to both handlers; it records whether Shift set the lock, so that
 * releasing Shift removes only its own.
 */
#include "tools/LockKeys.h"

#include "viewport/InputPoint.h"
#include "viewport/View.h"

namespace tools {
namespace {

// View lock kinds.
constexpr std::uint32_t kNoLock = 0;
constexpr std::uint32_t kRedAxisLock = 1;
constexpr std::uint32_t kGreenAxisLock = 2;
constexpr std::uint32_t kBlueAxisLock = 3;

struct ArrowLock {
    ToolKey key;
    std::uint32_t lock;
    int axis;
};

// The lock value is the axis index plus 1, since 0 means no lock. The down arrow has no entry.
constexpr ArrowLock kArrowLocks[] = {
    {ToolKey::kLeft, kGreenAxisLock, 1},
    {ToolKey::kRight, kRedAxisLock, 0},
    {ToolKey::kUp, kBlueAxisLock, 2},
};

const ArrowLock* FindArrowLock(ToolKey key) {
    for (const ArrowLock& arrow : kArrowLocks) {
        if (arrow.key == key) return &arrow;
    }
    return nullptr;
}

}  // namespace

std::uint32_t ArrowKeyAxisLock(ToolKey key) {
    const ArrowLock* arrow = FindArrowLock(key);
    return arrow != nullptr ? arrow->lock : kNoLock;
}

int ArrowKeyAxisIndex(ToolKey key) {
    const ArrowLock* arrow = FindArrowLock(key);
    return arrow != nullptr ? arrow->axis : -1;
}

LockKeyResult HandleLockKeyDown(bool& shift_lock, viewport::View& view, ToolKey key,
                                const viewport::InputPoint& input_point) {
    if (key == ToolKey::kShift) {
        // A lock already present (an arrow's, or Shift's own) stays as it is.
        if (!view.HasInferenceLock() && input_point.IsValid()) {
            view.LockInference(input_point);
            // Reads the lock back instead of assuming success, as the view may not have locked
            // anything.
            shift_lock = view.HasInferenceLock();
        }
        return LockKeyResult::kShift;
    }
    const ArrowLock* arrow = FindArrowLock(key);
    if (arrow == nullptr) return LockKeyResult::kNone;
    // The arrow takes over the lock, so a later release of Shift must leave it alone.
    shift_lock = false;
    // Pressing the same arrow twice switches its lock off; another arrow replaces it.
    view.SetInferenceLock(view.GetInferenceLock() == arrow->lock ? kNoLock : arrow->lock);
    return LockKeyResult::kArrow;
}

bool HandleLockKeyUp(bool& shift_lock, viewport::View& view, ToolKey key) {
    if (key != ToolKey::kShift || !shift_lock) return false;
    shift_lock = false;
    view.ClearInferenceLock();
    return true;
}

}  // namespace tools
