// What one .skp read may hold. A small file can describe far more than it
// holds (a ZIP entry inflates up to a thousandfold; every six-byte record
// becomes a tree node, a table entry or an object), so the reader charges its
// large holdings to a byte meter sized from the file: inflated entries, TLV
// trees while a record is scanned, the entity tables and placement copies the
// scans keep, and the objects of a legacy archive. Past the meter's limit the
// read ends with ReadTooLarge. The meter of the read running on a thread is
// installed by ReadBudgetScope; outside a read the charges cost nothing.
#pragma once

#include <cstdint>
#include <utility>

#include "openskp/ParseError.h"

namespace openskp {

// Charges allowed per byte of the file, and on top of that. The charges are
// sized at or above what the holdings take (trees and record lists are
// reserved exactly, so nothing doubles while it grows); with the file itself
// and the program around the read, peak memory stays below 64 x the file +
// 256 MiB. An honest model reads at about 1.15 x its charges.
inline constexpr std::uint64_t kReadCostPerFileByte = 62;
inline constexpr std::uint64_t kReadCostFloor = std::uint64_t{224} << 20;
inline constexpr const char* kReadTooLargeMessage = "SketchUp model data too large for this file";

// Thrown when a read passes its meter; stage as the charging step knows it.
class ReadTooLarge : public SkpParseError {
public:
    explicit ReadTooLarge(ParseStage stage) : SkpParseError(kReadTooLargeMessage, stage) {}
};

class ReadBudget {
public:
    // The limit kReadCostPerFileByte x file_size + kReadCostFloor (saturating).
    explicit ReadBudget(std::uint64_t file_size);
    // Adds `bytes`; throws ReadTooLarge (nothing added) when the sum would pass the limit.
    void Charge(std::uint64_t bytes, ParseStage stage);
    void Release(std::uint64_t bytes) { used_ -= bytes < used_ ? bytes : used_; }
    std::uint64_t Used() const { return used_; }
    std::uint64_t Peak() const { return peak_; }  // the most it held at once
    std::uint64_t Limit() const { return limit_; }

private:
    std::uint64_t limit_;
    std::uint64_t used_ = 0;
    std::uint64_t peak_ = 0;
};

// Installs `budget` as this thread's read budget for the scope's life; the
// previous one (usually none) comes back after.
class ReadBudgetScope {
public:
    explicit ReadBudgetScope(ReadBudget& budget);
    ReadBudgetScope(const ReadBudgetScope&) = delete;
    ReadBudgetScope& operator=(const ReadBudgetScope&) = delete;
    ~ReadBudgetScope();

private:
    ReadBudget* previous_;
};

// Charges the thread's read budget (nothing without one). Throws ReadTooLarge.
void charge_read_cost(std::uint64_t bytes, ParseStage stage);
void release_read_cost(std::uint64_t bytes);
// What the thread's read budget holds now; 0 without one.
std::uint64_t read_cost_used();
// What the thread's read budget may still take; the most a uint64 holds without one.
std::uint64_t read_cost_left();
// Whether a read budget is installed on this thread.
bool has_read_budget();

// Bytes charged by one holder and given back when it goes: a record's tree,
// a legacy archive's objects. Moving hands the charge over.
class ReadCharge {
public:
    ReadCharge() = default;
    // Takes over bytes charged already.
    explicit ReadCharge(std::uint64_t charged) : bytes_(charged) {}
    ReadCharge(ReadCharge&& other) noexcept : bytes_(std::exchange(other.bytes_, 0)) {}
    ReadCharge& operator=(ReadCharge&& other) noexcept {
        if (this != &other) {
            release_read_cost(bytes_);
            bytes_ = std::exchange(other.bytes_, 0);
        }
        return *this;
    }
    ~ReadCharge() { release_read_cost(bytes_); }
    void Add(std::uint64_t bytes, ParseStage stage) {
        charge_read_cost(bytes, stage);
        bytes_ += bytes;
    }

private:
    std::uint64_t bytes_ = 0;
};

}  // namespace openskp
