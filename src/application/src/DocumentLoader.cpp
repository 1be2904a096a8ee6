// The background load of a model file and the loader that runs it.
#include "application/DocumentLoader.h"

#include <cmath>
#include <numbers>
#include <system_error>
#include <utility>

#include <spdlog/spdlog.h>

#include "project/ProjectFiles.h"
#include "project/ProjectPaths.h"
#include "project/ProjectValidation.h"
#include "scene/BuildRenderScene.h"

namespace application {
namespace {

// Turns a file path into a document ready to install. LoadDocumentFile runs the chain:
// ReadModelFile refuses unsuitable files and reads a project or imports a SketchUp model into one
// common ModelFile, and the render scene is then built from that model. A failure at any of these
// steps ends the load with a message, so a caller gets either a complete PendingDocument or text
// to show.
std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The name a message gives a file: its last component ("models/" gives "models";
// "." the working folder's own name).
std::string ShownName(const std::filesystem::path& path) {
    std::filesystem::path name = path.filename();
    // A path with a trailing separator has an empty filename, so the component before the
    // separator is used.
    if (name.empty()) name = path.parent_path().filename();
    if (name.empty() || name == "." || name == "..") {
        std::error_code error;
        // The error_code overload keeps a failed lookup from throwing; the name then stays as it
        // was.
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
        if (!error && !resolved.filename().empty()) name = resolved.filename();
    }
    return Utf8(name.empty() ? path : name);
}

// Lowers only A to Z, so the result does not depend on the locale: ".SKP" gives ".skp".
std::string LowerExtension(const std::filesystem::path& path) {
    std::string extension = Utf8(path.extension());
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

// Why the file is not one the program opens; nothing when it may be.
std::optional<std::string> RefusedKind(const std::filesystem::path& path) {
    std::error_code error;
    // The folder test comes first, so a folder named "house.skp" is refused as a folder and not
    // passed to the importer.
    if (std::filesystem::is_directory(path, error)) return ShownName(path) + " is a folder";
    if (project::IsProjectPath(path)) return std::nullopt;
    const std::string extension = LowerExtension(path);
    if (extension == ".skp") return std::nullopt;
    constexpr std::string_view kOpens = "Zeltrav opens .zelt projects and .skp SketchUp models";
    if (extension.empty()) return std::string(kOpens) + "; " + ShownName(path) + " has no file extension";
    return std::string(kOpens) + ", not " + extension + " files";
}

}  // namespace

// A perspective camera is taken over unchanged. For a parallel one the eye slides along the view
// line until the field of view spans the orthographic height at the target.
std::optional<drawing::Camera> CameraFromSkpImport(const project::SkpImportCamera& imported) {
    if (imported.perspective) {
        return drawing::Camera(imported.eye, imported.target, imported.up, true, imported.field_of_view);
    }
    const cgmath::Point3<double> view = imported.target - imported.eye;
    const double length = std::sqrt(view.x * view.x + view.y * view.y + view.z * view.z);
    // Half the height over the tangent of half the angle: height 10 and 90 degrees give 5 /
    // tan(45°) = 5. With the eye 20 from the target, step is 0.25 and the new eye sits 5 away.
    const double distance =
        imported.orthographic_height * 0.5 / std::tan(imported.field_of_view * std::numbers::pi / 360.0);
    // Written as a negation so that a NaN length is refused along with zero, before the division
    // below.
    if (!std::isfinite(distance) || !(length > 0.0)) return std::nullopt;
    const double step = distance / length;
    const cgmath::Point3<double> eye{imported.target.x - view.x * step, imported.target.y - view.y * step,
                                     imported.target.z - view.z * step};
    if (!std::isfinite(eye.x) || !std::isfinite(eye.y) || !std::isfinite(eye.z)) return std::nullopt;
    drawing::Camera camera(eye, imported.target, imported.up, false, imported.field_of_view);
    if (!project::IsValidProjectCamera(camera)) return std::nullopt;
    return camera;
}

// The reader's detail goes to the log only; the caller gets the message.
std::string ImportErrorMessage(project::SkpImportError error) {
    if (!error.detail.empty()) spdlog::warn("SketchUp reader: {}", error.detail);
    return std::move(error.message);
}

std::expected<ModelFile, std::string> ReadModelFile(const std::filesystem::path& path) {
    if (auto refused = RefusedKind(path)) return std::unexpected(std::move(*refused));
    if (project::IsProjectPath(path)) {
        auto decoded = project::ReadProjectFile(path);
        if (!decoded) return std::unexpected(std::move(decoded.error()));
        return ModelFile{std::move(decoded->model), decoded->camera, {}};
    }
    auto imported = project::ImportSkpFile(path);
    if (!imported) return std::unexpected(ImportErrorMessage(std::move(imported.error())));
    ModelFile file{std::move(imported->model), std::nullopt, {}};
    for (project::SkpImportNote& note : imported->notes) file.notes.push_back(std::move(note.text));
    // The camera stays empty when the file has none or when its values cannot be converted; the
    // import still succeeds.
    if (imported->camera) file.camera = CameraFromSkpImport(*imported->camera);
    return file;
}

LoadResult LoadDocumentFile(const std::filesystem::path& path) {
    auto file = ReadModelFile(path);
    if (!file) return std::unexpected(std::move(file.error()));
    auto scene = scene::BuildRenderScene(file->model, nullptr, nullptr);
    if (!scene) return std::unexpected(std::move(scene.error().message));
    // The scene was built from file->model above, so the model may be moved out only here.
    return PendingDocument{std::move(file->model), std::move(*scene), path, std::move(file->notes), file->camera};
}

}  // namespace application
