// A script run's hold on the open document. The run owns its lease alone; Python objects
// reach it only through a shared binding that refers to it weakly, so an object kept past
// its run finds the lease gone instead of a stale document. Application thread only.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "document/TaskHost.h"
#include "drawing/Camera.h"
#include "model/Entity.h"
#include "model/ModelOperation.h"
#include "scripting/ScriptError.h"

namespace scripting {

// The elements of one drawing context as `Entities` indexing last listed them, so that a
// script's index loop lists them once: fresh while the model's revision and change
// counter are those they were listed at.
struct ElementListCache {
    std::uint64_t context = 0;
    std::uint64_t revision = 0;
    std::uint64_t change_counter = 0;
    bool filled = false;
    std::vector<model::DrawingElement> elements;
};

struct Lease {
    document::DocumentTask* task = nullptr;  // valid for the whole run
    std::thread::id owner_thread;            // the thread that runs the task
    // The operation of the script's open `with model.operation(...)` block.
    std::optional<model::ModelOperation> operation;
    bool operation_open = false;
    bool operation_failed = false;  // the open block was rolled back; set at every run's end
    drawing::Camera camera;         // the script's camera: the default one at the start
    ImageExportCallback image_export;
    ElementListCache element_list;
};

struct LeaseBinding {
    std::weak_ptr<Lease> lease;
};

// The binding of the run in progress; empty between runs.
std::shared_ptr<LeaseBinding>& CurrentBinding();

// The refusal of the bindings, raised in Python as zeltrav.ModelError (a RuntimeError).
class ModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The live lease behind a binding. No binding or an ended run: the Python error
// ReferenceError "The script's document lease has expired" (thrown as pybind11's
// error_already_set); another thread: ModelError "Model access requires the application
// thread".
std::shared_ptr<Lease> CheckLease(const std::shared_ptr<LeaseBinding>& binding);

// Rolls back and drops the lease's open operation, if any, and marks the block failed.
void AbortLeaseOperation(Lease& lease);

}  // namespace scripting
