// What a committed operation recorded, per drawing context, as one comparable
// value: tests state the exact contexts and bits an edit touched.
#pragma once

#include <cstdint>
#include <map>

#include "model/ModelChangeSet.h"
#include "model/ModelOperation.h"

namespace change_records {

// Context index -> flags, only the touched contexts.
using ContextFlags = std::map<std::uint64_t, std::uint8_t>;

inline ContextFlags FlagsByContext(const model::ModelChangeSet& changes) {
    ContextFlags flags;
    for (const model::Entities& context : changes) flags[context.GetIndex()] = changes.GetContextFlags(context);
    return flags;
}

// Commits `operation` and returns what it recorded; empty when the commit failed.
inline ContextFlags CommitFlags(model::ModelOperation& operation) {
    const auto changes = operation.Commit();
    return changes ? FlagsByContext(*changes) : ContextFlags{};
}

}  // namespace change_records
