// A headless document: one model and its file path, with the history marker of the
// last save so that "modified" follows undo back to the saved state. Tasks run on
// the constructing thread, one at a time, at the model root with a fresh empty
// selection each.
#pragma once

#include <filesystem>
#include <optional>
#include <thread>

#include "document/TaskHost.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"

namespace document {

class Document final : public TaskHost {
public:
    Document(model::Model model, std::filesystem::path path);

    model::Model& GetModel() { return model_; }
    const model::Model& GetModel() const { return model_; }
    const std::filesystem::path& GetPath() const { return path_; }
    const std::filesystem::path& GetSourcePath() const { return source_path_; }

    bool IsModified() const;
    // Records the current history state as saved, under `path`.
    void MarkSaved(std::filesystem::path path);
    std::optional<model::ModelChangeSet> TakeChanges() { return model_.TakeChanges(); }

    // {2, "Document is unavailable for a task"} from another thread or inside a task.
    std::expected<void, DocumentError> RunTask(const TaskFunction& task) override;

private:
    model::Model model_;
    std::filesystem::path path_;
    std::filesystem::path source_path_;
    std::uint64_t saved_marker_ = 0;
    std::thread::id owner_;
    bool in_task_ = false;
};

}  // namespace document
