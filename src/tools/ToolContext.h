// What a tool may reach during one call: the view (always) and, when editing
// is allowed, the open document's model, selection and active editing path.
// The document session builds a context for every call into the tools; a tool
// uses it for that call only and never stores it.
#pragma once

#include <optional>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"

namespace viewport {
class View;
}

namespace tools {

// The open document as the tools may edit it. The session engages it only when
// the editing path is valid, has no leaf, equals the selection's path and
// belongs to the model.
struct DocumentAccess {
    model::Model* model = nullptr;
    model::Selection* selection = nullptr;
    model::InstancePath* path = nullptr;  // the active editing path
};

struct ToolContext {
    viewport::View* view = nullptr;
    std::optional<DocumentAccess> document;

    // The document part is engaged: tools may read and edit the model.
    bool IsReady() const { return document.has_value(); }
};

}  // namespace tools
