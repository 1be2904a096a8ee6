// A model's undo history and its open operation: the entries that undo and
// redo replay, the position between applied and undone entries, and the stack
// of change logs of the mutation scopes now open. Owned by the model state.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/src/ChangeLog.h"
#include "model/src/CompactList.h"
#include "model/src/PackedChangeLog.h"

namespace model::detail {

class ModelState;

// The operation now open. Token 0 with an empty name is the scratch record that
// kernel-internal code installs to rewrite a state outside any user operation.
struct OperationRecord {
    std::uint64_t token = 0;
    std::string name;
    ChangeLog log;                                    // operation-level log
    std::uint8_t change_flags = 0;                    // OR of every recorded change
    std::vector<std::uint64_t> touched_contexts;      // sorted
    std::map<std::uint64_t, std::uint8_t> context_flags;
};

// One undo step.
struct HistoryEntry {
    std::uint64_t first_revision = 0;   // revision its commit produced
    std::uint64_t latest_revision = 0;  // revision of the latest amend (else the first)
    std::string name;
    PackedChangeLog log;                // before and after images of what the operation changed
    std::uint8_t change_flags = 0;      // OR over the commit and every amend
    CompactList<std::uint64_t> touched_contexts;  // sorted union
    CompactList<std::pair<std::uint64_t, std::uint8_t>> context_flags;  // by context
    std::vector<std::uint64_t> amended_revisions;  // revision of each amend, in order
};

struct OperationHistory {
    std::uint64_t next_token = 1;  // never reused; 0 is never a token
    std::optional<OperationRecord> open_operation;
    std::vector<ChangeLog> scope_stack;  // one log per live MutationWriter, innermost last
    std::vector<HistoryEntry> entries;   // oldest first; no limit
    std::uint64_t position = 0;          // applied entries; those from here on can be redone

    // The log that changes go to: the innermost scope's, else the open
    // operation's own. Requires an open operation.
    ChangeLog& InnermostLog();
    // The open operation's log (when one is open) and every open scope's log:
    // together, all changes not yet committed or reverted.
    std::vector<const ChangeLog*> OpenLogs() const;
};

// Installs an empty scratch operation (token 0) on a state that has none open,
// for kernel-internal rewrites made through MutationWriter scopes; change
// recording does nothing under it. Removes it again on destruction.
class ScratchOperation {
public:
    explicit ScratchOperation(ModelState& state);
    ~ScratchOperation();
    ScratchOperation(const ScratchOperation&) = delete;
    ScratchOperation& operator=(const ScratchOperation&) = delete;

private:
    ModelState& state_;
};

}  // namespace model::detail
