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

// The model of a file the user opened, with what its reading brought along.
struct ModelFile {
    model::Model model;
    std::optional<drawing::Camera> camera;
    std::vector<std::string> notes;  // the SketchUp import's notes
};

// Reads the model of a project file or a SketchUp model (chosen by the extension;
// a SketchUp view's camera through CameraFromSkpImport). Errors are what the user
// reads, checked in this order: "<name> is a folder"; "Zeltrav opens .zelt projects
// and .skp SketchUp models, not <lower-case extension> files" (or "...; <name> has
// no file extension"); the project reader's message (a missing file says why); the
// importer's message, whose reader details (" | stage=...") go to the log instead.
std::expected<ModelFile, std::string> ReadModelFile(const std::filesystem::path& path);

// The message of a failed SketchUp import for the user; its reader details, when
// there are any, are logged here at warning level.
std::string ImportErrorMessage(project::SkpImportError error);

using LoadResult = std::expected<PendingDocument, std::string>;
using LoadTask = std::function<LoadResult()>;

// The body of a load task: ReadModelFile, then the render scene of the whole model
// is built. Errors: ReadModelFile's or the scene builder's message.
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
