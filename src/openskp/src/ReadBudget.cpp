// The per-read byte meter and the thread's current one.
#include "openskp/ReadBudget.h"

#include <limits>

namespace openskp {
namespace {

// Meters the bytes a read takes up against a limit derived from the file size. ReadBudgetScope
// installs a budget for the current thread, and the free functions act on whichever one is
// installed, so parsing code needs no budget parameter. With none installed, charges and releases
// do nothing.
thread_local ReadBudget* current_budget = nullptr;

}  // namespace

ReadBudget::ReadBudget(std::uint64_t file_size) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // The division tests for overflow before multiplying; a file size too large for the formula
    // gets the maximum limit instead of a wrapped, small one.
    limit_ = file_size > (kMax - kReadCostFloor) / kReadCostPerFileByte ? kMax
                                                                         : file_size * kReadCostPerFileByte + kReadCostFloor;
}

void ReadBudget::Charge(std::uint64_t bytes, ParseStage stage) {
    // Subtracting keeps the comparison from overflowing, and a refused charge leaves used_
    // unchanged.
    if (bytes > limit_ - used_) throw ReadTooLarge(stage);
    used_ += bytes;
    if (used_ > peak_) peak_ = used_;
}

// Scopes nest: each remembers the budget it replaced, so they must end in reverse order on the
// thread that opened them.
ReadBudgetScope::ReadBudgetScope(ReadBudget& budget) : previous_(current_budget) { current_budget = &budget; }
ReadBudgetScope::~ReadBudgetScope() { current_budget = previous_; }

void charge_read_cost(std::uint64_t bytes, ParseStage stage) {
    if (current_budget != nullptr) current_budget->Charge(bytes, stage);
}

void release_read_cost(std::uint64_t bytes) {
    if (current_budget != nullptr) current_budget->Release(bytes);
}

std::uint64_t read_cost_left() {
    return current_budget != nullptr ? current_budget->Limit() - current_budget->Used()
                                     : std::numeric_limits<std::uint64_t>::max();
}

bool has_read_budget() { return current_budget != nullptr; }

std::uint64_t read_cost_used() { return current_budget != nullptr ? current_budget->Used() : 0; }

}  // namespace openskp
