// Which face phase edge insertion and edge erasure run after their edge work:
// the local one, which traces only the regions the changed edges bound, or the
// whole-context rebuild, which rediscovers every region of the connected
// coplanar edges. Both give the same faces; the whole-context rebuild stays as
// the reference the local phase is checked against, and as the path the local
// phase hands a case to when it cannot reproduce it exactly.
#pragma once

#include <cstdint>

namespace model::detail {

enum class FacePhasePath : std::uint8_t { Local, WholeContext };

// The path this thread's insertions and erasures take: Local unless a test
// asks for the reference.
FacePhasePath& CurrentFacePhasePath();

// Per thread: how many face phases the local path finished, and how many it
// handed to the whole-context rebuild.
struct FacePhaseCounts {
    std::uint64_t local = 0;
    std::uint64_t whole_context = 0;
};
FacePhaseCounts& FacePhaseCountsOfThread();

}  // namespace model::detail
