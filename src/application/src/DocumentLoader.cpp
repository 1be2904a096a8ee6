// The background load of a model file and the loader that runs it.
#include "application/DocumentLoader.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "project/ProjectFiles.h"
#include "project/ProjectPaths.h"
#include "project/ProjectValidation.h"
#include "scene/BuildRenderScene.h"

namespace application {

std::optional<drawing::Camera> CameraFromSkpImport(const project::SkpImportCamera& imported) {
    if (imported.perspective) {
        return drawing::Camera(imported.eye, imported.target, imported.up, true, imported.field_of_view);
    }
    const cgmath::Point3<double> view = imported.target - imported.eye;
    const double length = std::sqrt(view.x * view.x + view.y * view.y + view.z * view.z);
    const double distance =
        imported.orthographic_height * 0.5 / std::tan(imported.field_of_view * std::numbers::pi / 360.0);
    if (!std::isfinite(distance) || !(length > 0.0)) return std::nullopt;
    const double step = distance / length;
    const cgmath::Point3<double> eye{imported.target.x - view.x * step, imported.target.y - view.y * step,
                                     imported.target.z - view.z * step};
    if (!std::isfinite(eye.x) || !std::isfinite(eye.y) || !std::isfinite(eye.z)) return std::nullopt;
    drawing::Camera camera(eye, imported.target, imported.up, false, imported.field_of_view);
    if (!project::IsValidProjectCamera(camera)) return std::nullopt;
    return camera;
}

LoadResult LoadDocumentFile(const std::filesystem::path& path) {
    std::optional<model::Model> loaded;
    std::optional<drawing::Camera> camera;
    std::vector<std::string> notes;
    if (project::IsProjectPath(path)) {
        auto decoded = project::ReadProjectFile(path);
        if (!decoded) return std::unexpected(std::move(decoded.error()));
        loaded.emplace(std::move(decoded->model));
        camera = decoded->camera;
    } else {
        auto imported = project::ImportSkpFile(path);
        if (!imported) return std::unexpected(std::move(imported.error().message));
        loaded.emplace(std::move(imported->model));
        for (project::SkpImportNote& note : imported->notes) notes.push_back(std::move(note.text));
        if (imported->camera) camera = CameraFromSkpImport(*imported->camera);
    }
    auto scene = scene::BuildRenderScene(*loaded, nullptr, nullptr);
    if (!scene) return std::unexpected(std::move(scene.error().message));
    return PendingDocument{std::move(*loaded), std::move(*scene), path, std::move(notes), camera};
}

}  // namespace application
