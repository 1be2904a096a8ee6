// Loading a model file off the application thread. The loader runs one load task at
// a time with std::async and hands its finished result to the application thread,
// which polls it once per frame; the task reads and decodes (or converts) the file
// and builds the render scene of the model it made, touching nothing shared.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/BackgroundJob.h"
#include "application/OpenDocument.h"
#include "cgmath/Point.h"
#include "drawing/Camera.h"
#include "model/Model.h"
#include "project/SkpImport.h"

namespace application {

// The camera a SketchUp view gives: a perspective view as it is; an orthographic
// one with its eye moved along the view direction until the field of view covers
// the view height. None when that view cannot be stored in a project file.
std::optional<drawing::Camera> CameraFromSkpImport(const project::SkpImportCamera& imported);

using LoadResult = std::expected<PendingDocument, std::string>;
using LoadTask = std::function<LoadResult()>;

// The body of a load task: a project file (by its extension) is read and decoded,
// any other file is imported as a SketchUp model (its notes' texts and its camera,
// CameraFromSkpImport, come along); then the render scene of the whole model is
// built. Errors: the reader's, the importer's or the scene builder's message.
LoadResult LoadDocumentFile(const std::filesystem::path& path);

class DocumentLoader {
public:
    // "A load is already in progress" while a result has not been taken; "Could not
    // start loading: " + the cause when the task cannot be started.
    std::expected<void, std::string> Start(const std::filesystem::path& path, LoadTask task) {
        return job_.Start(path, std::move(task));
    }
    // The finished result, once; nothing while the task runs or none was started.
    std::optional<LoadResult> Poll() { return job_.TakeFinished(); }
    // Waits for a running task and drops its result.
    void Cancel() { job_.Discard(); }

    bool IsEngaged() const { return job_.IsEngaged(); }
    const std::filesystem::path& LoadingPath() const { return job_.GetPath(); }

private:
    BackgroundJob<LoadResult> job_;
};

}  // namespace application
