// The key codes that tools receive. Window keys are mapped onto this set by
// the input router; every key outside it arrives as kNone. Escape never
// reaches a tool's key handler: the tool manager turns it into a cancel.
#pragma once

#include <cstdint>

namespace tools {

enum class ToolKey : std::uint32_t {
    kNone = 0,
    kPlus = 1,   // "=" or keypad plus
    kMinus = 2,  // "-" or keypad minus
    kEscape = 3,
    kA = 4,
    kC = 5,
    kE = 6,
    kF = 7,
    kY = 8,
    kH = 9,
    kL = 10,
    kM = 11,
    kO = 12,
    kP = 13,
    kQ = 14,
    kR = 15,
    kS = 16,
    kT = 17,
    kZ = 18,
    kSpace = 19,
    kShift = 20,
    kCtrl = 21,
    kAlt = 22,
    kSuper = 23,  // Cmd
    kDown = 24,
    kLeft = 25,
    kRight = 26,
    kUp = 27,
    kEnter = 28,
    kBackspace = 29,
    kB = 30,
};

}  // namespace tools
