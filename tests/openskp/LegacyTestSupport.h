// Shared pieces of the legacy reader's tests: an archive over test bytes and
// a check that a read fails with a given exception type and text.
#pragma once

#include <gtest/gtest.h>

#include "SkpLegacyWriter.h"
#include "SkpTestSupport.h"
#include "openskp/LegacyArchive.h"

namespace skp_test {

// An archive over `bytes` (which must outlive it), cursor 0, slots from `base`.
inline openskp::LegacyArchive ArchiveOver(const Bytes& bytes, int major = 8, std::uint64_t base = 100) {
    openskp::LegacyArchive archive(bytes, major);
    archive.next_slot = base;
    archive.slot_base = base;
    return archive;
}

// The text of the exception `action` throws, or "" (and a failure) when none.
inline std::string ThrownText(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

}  // namespace skp_test
