/*
 * Keeps the rendered scene and the viewport queries in step with the edited model. PlanSceneUpdate
 * decides whether an update is due and ApplySceneUpdate runs it through SceneState::Rebuild. What
 * was built, or why building failed, is kept in pending_ under the model's serial and revision, so
 * a later try neither repeats finished work nor a known failure.
 */
#include "application/SceneSync.h"

#include <new>
#include <utility>

#include "model/ChangeFlags.h"
#include "scene/BuildRenderScene.h"

namespace application {

// The statistics are copied before the move takes the scene away. Clearing pending_ here also
// destroys a prepared scene, so a caller must have moved its parts out first.
void SceneState::Install(drawing::RenderScene&& scene) {
    statistics_ = scene.statistics;
    scene_ = std::move(scene);
    pending_ = std::monostate{};
    presented_ = true;
    failed_ = false;
}

std::expected<void, std::string> SceneState::Rebuild(const model::Model& model, viewport::View& view,
                                                     model::Selection* selection,
                                                     const model::ModelChangeSet* changes) {
    // Set in advance and cleared only by Install, so each way of failing below, exceptions
    // included, leaves it set for NeedsRetry.
    failed_ = true;
    if (selection) selection->Prune();
    try {
        return BuildAndPresent(model, view, changes);
    } catch (const std::bad_alloc&) {
        // What was prepared goes, and later frames try again: memory may come back.
        pending_ = std::monostate{};
        return std::unexpected(std::string("Could not rebuild the edited model: out of memory"));
    }
}

// Builds both the render scene and the queries, presents, and only then installs them, so that
// drawing and picking change over together.
std::expected<void, std::string> SceneState::BuildAndPresent(const model::Model& model, viewport::View& view,
                                                             const model::ModelChangeSet* changes) {
    const std::uint64_t serial = model.GetSerial();
    const std::uint64_t revision = model.GetRevision();
    const auto* prepared = std::get_if<PreparedScene>(&pending_);
    const bool reuse = prepared && prepared->scene.model_serial == serial && prepared->scene.model_revision == revision;
    if (const auto* failure = std::get_if<SceneFailure>(&pending_)) {
        // The same model state would fail in the same way, so the stored message is returned
        // without building again; a new revision gets a new attempt.
        if (failure->serial == serial && failure->revision == revision) return std::unexpected(failure->message);
    }
    if (!reuse) {
        pending_ = std::monostate{};
        auto built = scene::BuildRenderScene(model, scene_ ? &*scene_ : nullptr, changes);
        if (!built) {
            std::string message = "Could not rebuild the edited model: " + built.error().message;
            pending_ = SceneFailure{serial, revision, message};
            return std::unexpected(std::move(message));
        }
        auto queries = changes ? view.PrepareQueries(model, changes)
                               : viewport::detail::BuildQueryScene(model, nullptr, nullptr);
        if (!queries) {
            std::string message = "Could not rebuild viewport queries: " + queries.error().message;
            pending_ = SceneFailure{serial, revision, message};
            return std::unexpected(std::move(message));
        }
        pending_ = PreparedScene{std::move(*built), std::move(*queries)};
    }
    auto& ready = std::get<PreparedScene>(pending_);
    // The presenter gets a copy and the prepared scene stays in pending_. If presenting is
    // refused, the next try for the same revision reuses it and skips the build.
    drawing::RenderScene copy = ready.scene;
    if (auto presented = presenter_->Present(std::move(copy)); !presented) {
        return std::unexpected("Could not render the edited model: " + presented.error());
    }
    // Both parts are moved out before Install, which resets pending_ and so ends the object that
    // ready refers to.
    std::unique_ptr<viewport::detail::QueryScene> queries = std::move(ready.queries);
    drawing::RenderScene scene = std::move(ready.scene);
    Install(std::move(scene));
    view.InstallQueries(std::move(queries));
    return {};
}

// Shows a scene that is already built; when the presenter refuses it, the state stays as it was.
std::expected<void, std::string> SceneState::Present(drawing::RenderScene&& scene) {
    drawing::RenderScene copy = scene;
    if (auto presented = presenter_->Present(std::move(copy)); !presented) return std::unexpected(presented.error());
    Install(std::move(scene));
    return {};
}

// A stored build failure for this very revision is not worth another try. A refused presentation
// or lack of memory stores none, so those are tried again through failed_.
bool SceneState::NeedsRetry(const model::Model& model) const {
    const std::uint64_t serial = model.GetSerial();
    const std::uint64_t revision = model.GetRevision();
    if (const auto* failure = std::get_if<SceneFailure>(&pending_)) {
        if (failure->serial == serial && failure->revision == revision) return false;
    }
    if (failed_ || !scene_) return true;
    return scene_->model_serial != serial || scene_->model_revision != revision;
}

void SceneState::Reset() {
    presented_ = false;
    failed_ = false;
    statistics_ = {};
    scene_.reset();
    pending_ = std::monostate{};
}

std::optional<SceneUpdateRequest> PlanSceneUpdate(OpenDocument& document, viewport::View& view,
                                                  const SceneState& state, SyncKind kind) {
    // Taken on each call, even where a full rebuild then ignores them.
    std::optional<model::ModelChangeSet> changes = document.document.TakeChanges();
    const model::Model& model = document.document.GetModel();
    // Another model has come into the document: its hide records and the view's visibility
    // switches start afresh, and the empty request asks for a full rebuild.
    if (document.model_serial != model.GetSerial()) {
        document.model_serial = model.GetSerial();
        document.hide_records.clear();
        view.SetShowHiddenGeometry(false);
        view.SetShowHiddenObjects(false);
        view.SetShowGuides(true);
        return SceneUpdateRequest{};
    }
    if (kind == SyncKind::kFull) return SceneUpdateRequest{};
    if (changes) {
        const bool visibility = (changes->GetChangeFlags() & model::ChangeFlags::Visibility) != 0;
        return SceneUpdateRequest{std::move(changes), false, visibility};
    }
    // With no changes to apply, only a frame sync picks up a scene that failed or is out of date.
    if (kind == SyncKind::kFrame && state.NeedsRetry(model)) return SceneUpdateRequest{std::nullopt, true, false};
    return std::nullopt;
}

SceneUpdateResult ApplySceneUpdate(const SceneUpdateRequest& request, SceneState& state, OpenDocument& document,
                                   viewport::View& view, EditingContextState& context,
                                   const std::string& last_error) {
    auto rebuilt = state.Rebuild(document.document.GetModel(), view, &document.selection,
                                 request.changes ? &*request.changes : nullptr);
    if (rebuilt) {
        // The context is refreshed after the rebuild, when the view already holds the new queries.
        context.Refresh(document.editing_path, view);
        return {true, std::nullopt};
    }
    // A retry that fails with the error already reported returns no message, or the same one would
    // come up again on each frame.
    if (request.retry && rebuilt.error() == last_error) return {false, std::nullopt};
    return {false, std::move(rebuilt.error())};
}

}  // namespace application
