// The Outliner: the tree of groups and component instances of the open model,
// from the root down. Rows select (with Ctrl, Shift and Super), open for editing
// (double click), hide and show (the eye); a click on empty space deselects. It
// changes nothing itself: every action is one UiCommand appended to the frame's list.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "application/UiCommand.h"
#include "gui/InterfaceState.h"
#include "model/InstancePath.h"
#include "model/Selection.h"

namespace gui {

class OutlinerPanel {
public:
    // The Window menu's item, bound to `open`.
    void DrawMenuItem();
    // Everything inside the window, which the panel layout hosts: the editing-context
    // header and the tree, or the placeholder without containers.
    void DrawContents(const InterfaceState& state, std::vector<UiCommand>& commands);

    bool open = true;
    // The selection and model seen when the rows to reveal were last worked out.
    std::optional<model::Selection> last_selection;
    std::uint64_t last_model_serial = 0;

private:
    // The path whose rows open once because the selection changed; empty otherwise.
    std::optional<model::InstancePath> ComputeReveal(const InterfaceState& state);
};

// The window label: the Outliner glyph, "  Outliner", identity "Outliner".
const char* OutlinerWindowLabel();

// The rows of one drawing context (`parent`, leafless), recursing into open rows.
// `reveal` forces the rows along it open for this frame and scrolls to its own row.
void DrawOutlinerRows(const model::InstancePath& parent, const model::Selection& selection, bool interactive,
                      const std::optional<model::InstancePath>& reveal, std::vector<UiCommand>& commands);

}  // namespace gui
