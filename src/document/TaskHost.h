// Code outside the interactive session (scripts, the headless run) never touches a
// model directly: it hands a document task to a host, which runs it at once on the
// thread that owns the model and lends it the model, a selection and the editing path.
#pragma once

#include <expected>
#include <functional>

#include "document/DocumentError.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"

namespace document {

// What a task may reach during its call; the pointers are valid only for that call.
struct DocumentTask {
    model::Model* model = nullptr;
    model::Selection* selection = nullptr;
    model::InstancePath* path = nullptr;  // the active editing context
    // The host's own record: the headless document, or the session's record (an
    // application::EditHost) for tasks the session runs.
    void* host = nullptr;
};

using TaskFunction = std::function<std::expected<void, DocumentError>(DocumentTask&)>;

class TaskHost {
public:
    virtual ~TaskHost() = default;
    virtual std::expected<void, DocumentError> RunTask(const TaskFunction& task) = 0;
};

}  // namespace document
