// The session's share of each interface frame: the record the interface draws
// from, filled in a fixed order from the session's state.
#include "SessionData.h"
#include "application/InterfaceStateFill.h"

namespace application {
gui::InterfaceState DocumentSession::GetInterfaceState() const {
    const Data& d = *data_;
    gui::InterfaceState state;
    FillPaintState(state, d.paint, d.tools);
    const SessionAvailability availability = d.Availability();
    const OpenDocument* document = d.document.get();
    FillEditState(state, availability, document, SessionRequests{&d.clipboard, &d.component_request, &d.context_menu},
                  d.view, d.interface_cache);
    state.open_parked = d.pending_open.has_value();
    state.loading = d.loader.IsEngaged();
    // The import is read in the background while the window stays usable (Escape
    // cancels it), so it shows in the status bar instead of the loading modal.
    state.importing = d.import_placement.IsEngaged() && !d.import_placement.IsCancelRequested();
    state.loading_file_name =
        Utf8FileName(state.importing ? d.import_placement.GetPath() : d.loader.LoadingPath());
    state.last_error = d.last_error;
    state.error_count = d.error_count;
    if (d.status_error && d.status_error->tool == d.tools.ActiveToolId() &&
        d.status_error->revision == d.ModelRevision()) {
        state.status_error = d.status_error->text;
    }
    state.warnings = d.import_notes;
    FillDocumentState(state, document, availability.editable, d.view, d.tools, d.scene, d.input.pointer_position,
                      d.interface_cache);
    return state;
}

}  // namespace application
