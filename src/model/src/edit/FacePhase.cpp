// The per-thread choice of face phase and its counts.
#include "model/src/edit/FacePhase.h"

namespace model::detail {

FacePhasePath& CurrentFacePhasePath() {
    thread_local FacePhasePath path = FacePhasePath::Local;
    return path;
}

FacePhaseCounts& FacePhaseCountsOfThread() {
    thread_local FacePhaseCounts counts;
    return counts;
}

}  // namespace model::detail
