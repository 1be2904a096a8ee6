// Whether the faces of a drawing context are exactly what region discovery
// makes of its edges, so that the face phases of later insertions and
// erasures may work where the edit is (ModelState::faces_follow_regions).
//
// The whole-context face phase of an insertion re-forms every face joined to
// the new edge through coplanar edges: a face that one region reproduces edge
// for edge stays as it is, any other is recreated from its regions (or kept
// when they do not cover it), and a region inside two faces refuses the edit.
// A context passes the check when
// - its edges meet only at shared end vertices, no vertex lies on an edge
//   but at its ends and no two vertices coincide, and no two coplanar edges
//   leave a vertex in one direction (otherwise which loops a trace finds
//   depends on which edges a face phase gathers), and
// - on the plane of every face, the regions of all the edges that can bound
//   its faces (those joined to the faces' rings and those lying within a
//   face's extent) each lie in at most one face, and every face is flat and
//   holds exactly one region, its own rings, holes included.
// Then the regions a face phase discovers from any subset of the edges that
// holds a face's rings reproduce that face, so no face away from an edit is
// recreated or refused, and an edit changes only what it reaches: the local
// phases give what the whole-context one gives.
#pragma once

#include <cstdint>
#include <optional>

#include "model/src/geometry/EdgeRing.h"
#include "model/src/geometry/Plane.h"

namespace model::detail {

class ModelState;

// The plane through the ring's first entry point spanned by its first edge's
// direction and the first later direction that spans one with it; empty for
// fewer than three edges or a ring along one line. Whether every point lies
// on it is left to the caller.
std::optional<Plane> RingStartPlane(const ModelState& state, const EdgeRing& ring);

// The check above; reads the context and the topology index (brought up to date).
bool FacesAreTheirRegions(ModelState& state, std::uint64_t context);

// Marks every live context of a state the builder made as not yet checked
// (not logged: a built state has no history), or as following when it holds
// no edges or faces. Opening a model then costs no check: each context is
// checked by its first face phase that could work locally
// (CheckFacesFollowRegions), whose verdict the context keeps from then on.
void MarkBuiltContextsUnchecked(ModelState& state);

// Called as an operation commits, on this thread's local path: a context
// whose faces followed their regions when the operation began and that lost
// the flag through it (a move, copy or paste) gets it back when the geometry
// the operation changed there forms whole pieces, joined to nothing left
// unchanged before or after, and those pieces pass the check where they now
// lie: meeting nothing else, inside no other face and holding nothing else,
// their own planes' regions their faces. The work follows the changed
// geometry and what the topology index places near it; when the context
// passed the whole check before the operation, the verdict may fail where
// the whole check passes, never pass where it fails. Parts of more than a
// few hundred vertices are left to the check before the next face phase.
// The flag change is logged like any other, so undo and redo restore it.
void RecheckChangedContexts(ModelState& state);

// Called before a face phase in `context` runs on this thread's local path:
// when the context is not known to follow its regions (and the open operation
// has not moved geometry), checks it and sets the flag to the verdict. After a
// failed check the next few face phases in the context run on the whole
// context without checking again, so that a context that keeps failing costs
// a small share more than the whole-context path alone; a context not yet
// checked since it was built is checked at once.
void CheckFacesFollowRegions(ModelState& state, std::uint64_t context);

}  // namespace model::detail
