// Tables of refused edits: each row calls one edit that must fail with an
// exact error and leave the open operation without a recorded change.
#pragma once

#include <expected>
#include <functional>
#include <span>

#include <gtest/gtest.h>

#include "model/ModelError.h"
#include "model/ModelOperation.h"

namespace refusals {

struct Refusal {
    const char* label;
    std::function<std::expected<void, model::ModelError>()> call;
    model::ModelError error;
};

// Runs every row in order; `operation` is the open one the rows must not change.
inline void ExpectRefusals(std::span<const Refusal> rows, const model::ModelOperation& operation) {
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.label);
        const auto result = row.call();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), row.error);
        EXPECT_FALSE(operation.HasChanges());
    }
}

}  // namespace refusals
