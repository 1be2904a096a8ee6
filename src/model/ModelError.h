// The error value of the model kernel and of every editing operation: a code,
// a lower-case message without final period, and the entities it concerns.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/Id.h"

namespace model {

struct ModelError {
    // The codes. Plain ints so that `error.code == ModelError::kOperationState` reads naturally.
    enum Code : int {
        kInvalidArgument = 0,   // invalid, deleted or foreign argument (also every builder misuse)
        kGeometry = 1,          // geometric or topological refusal, validator findings
        kUnsupported = 2,       // unsupported transform, element kind or numeric range
        kDefinitionCycle = 3,   // component-definition cycle
        kOperationState = 4,    // operation state ("model operations cannot be nested", ...)
        kNothingToUndo = 5,     // nothing to undo or redo
    };

    int code = kInvalidArgument;
    std::string message;
    std::vector<EntityId> ids;
    // Entities (or, for a drawing-context error, the context index) related to the error.
    std::vector<EntityId> related_ids;

    ModelError() = default;
    ModelError(int error_code, std::string text, std::vector<EntityId> entity_ids = {},
               std::vector<EntityId> related = {})
        : code(error_code), message(std::move(text)), ids(std::move(entity_ids)), related_ids(std::move(related)) {}

    friend bool operator==(const ModelError&, const ModelError&) = default;
};

namespace detail {

// Code 4 with `message` and no ids: the refusal of an edit whose operation is
// not the active one of its model.
inline ModelError MakeOperationError(std::string message) {
    return ModelError{ModelError::kOperationState, std::move(message)};
}

}  // namespace detail
}  // namespace model
