// Turns a model into the render scene the renderer draws: one shared mesh per
// drawing context, one instance per drawn occurrence. Incremental: meshes of
// contexts a change set leaves untouched are taken over, as the same objects,
// from the previous scene. Reads only the model and the previous scene, so it
// may run on a worker thread for a model no other thread touches; large builds
// spread their meshing over a few threads of their own and give the same scene.
#pragma once

#include <expected>

#include "drawing/RenderScene.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "scene/SceneError.h"

namespace scene {

// Meshes are reused only when both `previous` and `changes` are given, the
// change set belongs to `model`, `previous` was built from this model's state
// at the change set's base revision, the change set leads to the model's
// current revision and does not require a full rebuild; a reused context is
// re-meshed when its change flags hold geometry, appearance or visibility.
// Instances, bounds and statistics are always recomputed; `previous` stays valid.
//
// A face that cannot be triangulated is left out of its mesh and counted in
// statistics.skipped_faces; one warning per build names the newly skipped faces.
// Errors (no partial scene): code 0 "render mesh exceeds 32-bit index limits";
// code 0 with the model's message when the model has no state ("model is not
// valid") or the occurrence traversal fails.
std::expected<drawing::RenderScene, SceneError> BuildRenderScene(const model::Model& model,
                                                                 const drawing::RenderScene* previous,
                                                                 const model::ModelChangeSet* changes);

}  // namespace scene
