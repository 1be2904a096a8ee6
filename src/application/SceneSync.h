// Keeps the render scene the renderer draws and the query scene picking reads in
// step with the model. One synchronisation first decides the work (an incremental
// rebuild from the model's change set, a full rebuild, a retry of a missing, failed
// or stale scene, or nothing), then builds both scenes and hands the render scene to
// the presenter. A model version whose build failed is remembered by serial and
// revision and not rebuilt until the model changes; a scene the presenter refused
// stays prepared and is presented again without rebuilding.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "application/OpenDocument.h"
#include "application/SessionPort.h"
#include "drawing/RenderScene.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "model/Selection.h"
#include "viewport/QueryScene.h"
#include "viewport/View.h"

namespace application {

// Both scenes built for one model version and not yet presented.
struct PreparedScene {
    drawing::RenderScene scene;
    std::unique_ptr<viewport::detail::QueryScene> queries;
};

// A build that failed for one model version.
struct SceneFailure {
    std::uint64_t serial = 0;
    std::uint64_t revision = 0;
    std::string message;
};

class SceneState {
public:
    explicit SceneState(ScenePresenter* presenter) : presenter_(presenter) {}

    // Builds the scenes for the model (from the presented ones with `changes`, in full
    // without) and presents them. The error is the text to report; running out of
    // memory on the way is one ("Could not rebuild the edited model: out of
    // memory"), and, unlike a failed build, is tried again at the next retry.
    std::expected<void, std::string> Rebuild(const model::Model& model, viewport::View& view,
                                             model::Selection* selection, const model::ModelChangeSet* changes);
    // Presents a scene built elsewhere (a loaded document's); the presenter's message
    // on refusal.
    std::expected<void, std::string> Present(drawing::RenderScene&& scene);
    // The scene is missing, failed or older than the model, and this version has not
    // already failed to build.
    bool NeedsRetry(const model::Model& model) const;
    void Reset();

    bool IsFailed() const { return failed_; }
    bool IsPresented() const { return presented_; }
    const drawing::SceneStatistics& GetStatistics() const { return statistics_; }
    const std::optional<drawing::RenderScene>& GetPresentedScene() const { return scene_; }

private:
    void Install(drawing::RenderScene&& scene);
    std::expected<void, std::string> BuildAndPresent(const model::Model& model, viewport::View& view,
                                                     const model::ModelChangeSet* changes);

    ScenePresenter* presenter_ = nullptr;
    drawing::SceneStatistics statistics_;
    std::optional<drawing::RenderScene> scene_;
    std::variant<std::monostate, PreparedScene, SceneFailure> pending_;
    bool presented_ = false;
    bool failed_ = false;
};

struct SceneUpdateRequest {
    std::optional<model::ModelChangeSet> changes;  // empty: a full rebuild
    bool retry = false;                            // only a stale or failed scene is retried
    bool visibility_changed = false;
};

enum class SyncKind : int {
    kAfterEdit = 0,
    kFrame = 1,
    kFull = 2,
};

struct SceneUpdateResult {
    bool ok = false;
    std::optional<std::string> error;  // to report as a session error
};

// Takes the document's pending change set (always) and decides the work. A replaced
// model state also forgets the hide records and resets the display options.
std::optional<SceneUpdateRequest> PlanSceneUpdate(OpenDocument& document, viewport::View& view,
                                                  const SceneState& state, SyncKind kind);

// Rebuilds and presents; on success the context outline follows the edit. A retry
// failing with the text reported last is not reported again.
SceneUpdateResult ApplySceneUpdate(const SceneUpdateRequest& request, SceneState& state, OpenDocument& document,
                                   viewport::View& view, EditingContextState& context,
                                   const std::string& last_error);

}  // namespace application
