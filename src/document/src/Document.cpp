/*
 * Pairs a model with its file path, detects unsaved changes by comparing history markers, and
 * lends the model to one task at a time.
 */
#include "document/Document.h"

#include <utility>

namespace document {

// source_path_ copies the member path_ because the parameter is already moved from; later saves
// change only path_.
Document::Document(model::Model model, std::filesystem::path path)
    : model_(std::move(model)),
      path_(std::move(path)),
      source_path_(path_),
      saved_marker_(model_.GetHistoryMarker()),
      owner_(std::this_thread::get_id()) {}

bool Document::IsModified() const { return model_.GetHistoryMarker() != saved_marker_; }

void Document::MarkSaved(std::filesystem::path path) {
    path_ = std::move(path);
    saved_marker_ = model_.GetHistoryMarker();
}

std::expected<void, DocumentError> Document::RunTask(const TaskFunction& task) {
    if (std::this_thread::get_id() != owner_ || in_task_) {
        return std::unexpected(DocumentError{2, "Document is unavailable for a task"});
    }
    auto root = model::InstancePath::Root(model_);
    if (!root) return std::unexpected(DocumentError{5, root.error().message});
    model::InstancePath path = *root;
    model::Selection selection(*root);
    DocumentTask context{&model_, &selection, &path, this};
    // Resets the flag even when the task throws; otherwise each later task would be refused.
    struct ClearFlag {
        bool& flag;
        ~ClearFlag() { flag = false; }
    } clear{in_task_};
    in_task_ = true;
    return task(context);
}

}  // namespace document
