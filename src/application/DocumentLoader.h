// Loading a model file off the application thread. The loader runs one load task at
// a time with std::async and hands its finished result to the application thread,
// which polls it once per frame; the task reads and decodes (or converts) the file
// and builds the render scene of the model it made, touching nothing shared.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "application/OpenDocument.h"
#include "cgmath/Point.h"
#include "model/Model.h"

namespace application {

// The starting view a SketchUp file offers.
struct ImportedCamera {
    cgmath::Point3<double> eye;
    cgmath::Point3<double> target;
    cgmath::Point3<double> up;
    bool perspective = true;
    double field_of_view = 45.0;  // vertical, degrees
    double view_height = 0.0;     // orthographic views
};

// A converted SketchUp file.
struct ImportedModel {
    model::Model model;
    std::vector<std::string> notes;  // in conversion order
    std::optional<ImportedCamera> camera;
};

// Reads, parses and converts a SketchUp file; the error text is shown as it is.
using SketchUpImporter = std::function<std::expected<ImportedModel, std::string>(const std::filesystem::path&)>;

// The importer this build has.
std::expected<ImportedModel, std::string> ImportSketchUpFile(const std::filesystem::path& path);

using LoadResult = std::expected<PendingDocument, std::string>;
using LoadTask = std::function<LoadResult()>;

// The body of a load task: a project file (by its extension) is read and decoded,
// any other file goes to `importer`; then the render scene of the whole model is
// built. An orthographic SketchUp view becomes a perspective-off camera whose eye
// is moved back until the field of view covers the view height; a camera that
// cannot be made usable is left out (the default view is fitted instead).
LoadResult LoadDocumentFile(const std::filesystem::path& path, const SketchUpImporter& importer);

class DocumentLoader {
public:
    DocumentLoader() = default;
    DocumentLoader(const DocumentLoader&) = delete;
    DocumentLoader& operator=(const DocumentLoader&) = delete;
    ~DocumentLoader() { Cancel(); }

    // "A load is already in progress" while a result has not been taken; "Could not
    // start loading: " + the cause when the task cannot be started.
    std::expected<void, std::string> Start(const std::filesystem::path& path, LoadTask task);
    // The finished result, once; nothing while the task runs or none was started.
    std::optional<LoadResult> Poll();
    // Waits for a running task and drops its result.
    void Cancel();

    bool IsEngaged() const { return future_.has_value(); }
    const std::filesystem::path& LoadingPath() const { return loading_path_; }

private:
    std::optional<std::future<LoadResult>> future_;
    std::filesystem::path loading_path_;
};

}  // namespace application
