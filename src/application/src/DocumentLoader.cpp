// The background load of a model file and the loader that runs it.
#include "application/DocumentLoader.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <numbers>
#include <utility>

#include "project/ProjectFiles.h"
#include "project/ProjectPaths.h"
#include "project/ProjectValidation.h"
#include "scene/BuildRenderScene.h"

namespace application {
namespace {

// The camera a SketchUp view gives; none when it cannot be made usable.
std::optional<drawing::Camera> CameraFromImport(const ImportedCamera& imported) {
    if (imported.perspective) {
        return drawing::Camera(imported.eye, imported.target, imported.up, true, imported.field_of_view);
    }
    const cgmath::Point3<double> view = imported.target - imported.eye;
    const double length = std::sqrt(view.x * view.x + view.y * view.y + view.z * view.z);
    const double distance =
        imported.view_height * 0.5 / std::tan(imported.field_of_view * std::numbers::pi / 360.0);
    if (!std::isfinite(distance) || !(length > 0.0)) return std::nullopt;
    const double step = distance / length;
    const cgmath::Point3<double> eye{imported.target.x - view.x * step, imported.target.y - view.y * step,
                                     imported.target.z - view.z * step};
    if (!std::isfinite(eye.x) || !std::isfinite(eye.y) || !std::isfinite(eye.z)) return std::nullopt;
    drawing::Camera camera(eye, imported.target, imported.up, false, imported.field_of_view);
    if (!project::IsValidProjectCamera(camera)) return std::nullopt;
    return camera;
}

}  // namespace

std::expected<ImportedModel, std::string> ImportSketchUpFile(const std::filesystem::path&) {
    return std::unexpected(std::string("Importing SketchUp models is not available yet"));
}

LoadResult LoadDocumentFile(const std::filesystem::path& path, const SketchUpImporter& importer) {
    std::optional<model::Model> loaded;
    std::optional<drawing::Camera> camera;
    std::vector<std::string> notes;
    if (project::IsProjectPath(path)) {
        auto decoded = project::ReadProjectFile(path);
        if (!decoded) return std::unexpected(std::move(decoded.error()));
        loaded.emplace(std::move(decoded->model));
        camera = decoded->camera;
    } else {
        auto imported = importer(path);
        if (!imported) return std::unexpected(std::move(imported.error()));
        loaded.emplace(std::move(imported->model));
        notes = std::move(imported->notes);
        if (imported->camera) camera = CameraFromImport(*imported->camera);
    }
    auto scene = scene::BuildRenderScene(*loaded, nullptr, nullptr);
    if (!scene) return std::unexpected(std::move(scene.error().message));
    return PendingDocument{std::move(*loaded), std::move(*scene), path, std::move(notes), camera};
}

std::expected<void, std::string> DocumentLoader::Start(const std::filesystem::path& path, LoadTask task) {
    if (future_) return std::unexpected(std::string("A load is already in progress"));
    try {
        loading_path_ = path;
        future_ = std::async(std::launch::async, std::move(task));
    } catch (const std::exception& error) {
        future_.reset();
        loading_path_.clear();
        return std::unexpected("Could not start loading: " + std::string(error.what()));
    }
    return {};
}

std::optional<LoadResult> DocumentLoader::Poll() {
    if (!future_) return std::nullopt;
    if (future_->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
    std::future<LoadResult> ready = std::move(*future_);
    future_.reset();
    loading_path_.clear();
    try {
        return ready.get();
    } catch (const std::exception& error) {
        return LoadResult(std::unexpected(std::string(error.what())));
    }
}

void DocumentLoader::Cancel() {
    if (future_) {
        try {
            future_->wait();
            (void)future_->get();
        } catch (...) {
            // The result of a cancelled load is dropped, failures included.
        }
    }
    future_.reset();
    loading_path_.clear();
}

}  // namespace application
