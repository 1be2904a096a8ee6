// Dear ImGui 1.86 sizes what appears for the first time from the frame before: a new
// window, a table that becomes active, a new tab and an auto-resizing window whose contents
// changed are drawn with no or stale sizes in the frame in which they appear, and right in
// the next. The interface therefore lays such a frame out again before presenting it; this
// watch tells after a pass whether that pass left something unsettled.
#pragma once

#include <utility>
#include <vector>

#include <imgui.h>

namespace gui {

// Layout passes of one presented frame at most (the first included): an interface that
// keeps changing its own size settles in the next frames instead.
inline constexpr int kMaxLayoutPasses = 3;
// The time a repeated pass advances: too short for hover delays, key repeat or double clicks.
inline constexpr float kLayoutPassSeconds = 1e-4f;

class LayoutWatch {
public:
    // Before a pass: remembers the frame in which each table was last active.
    void BeforePass();
    // After the pass: a window appeared (or is hidden while it measures itself), a table
    // became active, a tab appeared or is to be selected, an auto-resizing window's contents
    // changed size, or a text field took the keyboard while typed characters wait.
    bool Unsettled() const;
    // The characters the next pass reads: those no widget took, or all of this pass's when a
    // text field that a focus request activated in it dropped them.
    std::vector<ImWchar> CharactersForNextPass() const;

private:
    bool FocusTookCharacters() const;

    std::vector<ImWchar> characters_;  // queued when the pass began
    std::vector<std::pair<ImGuiID, int>> table_frames_;  // table id, frame last active
    std::vector<std::pair<ImGuiID, int>> tab_frames_;    // tab id, frame last shown
};

// Ends the current frame and begins the next without presenting it, with `characters`
// queued for it.
void BeginLayoutPass(const std::vector<ImWchar>& characters);

}  // namespace gui
