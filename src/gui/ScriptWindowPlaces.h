// Where the Script Console and the Script Editor open the first time: side by side over
// the viewport, the console at its bottom left and the editor to its right, so that the
// editor's run output shows in the console beside it instead of under it.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

namespace gui {

struct ScriptWindowPlaces {
    ImRect console;
    ImRect editor;
};

// The places within `area` (the viewport the panels leave visible, display units): the
// console at most 700 x 350, the editor at most 700 x 500, each shrunk to fit.
ScriptWindowPlaces PlaceScriptWindows(const ImRect& area);
// `area` when it is not empty, else the main viewport's work area (within a frame).
ImRect FirstUseArea(const ImRect& area);

}  // namespace gui
