// Bringing a SketchUp file into the open document as one new component that the
// user places with the Paste tool. A background task reads and converts the
// file into a model of its own, wraps everything at its root into one component
// named after the file and captures it as a clipboard snapshot; the session
// polls the task once per frame, drops results that no longer fit the document
// (cancelled, another document, another editing context) and hands the rest to
// the Paste tool, which commits the placement as one undo step "Import SketchUp".
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/BackgroundJob.h"
#include "cgmath/Point.h"
#include "document/DocumentError.h"
#include "model/EntitySnapshot.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "tools/ToolContext.h"
#include "tools/Tools.h"

namespace application {

// What a finished import task delivers.
struct PendingImport {
    // The one component instance wrapping the imported model, with its definition.
    model::EntitySnapshot snapshot;
    // The point that follows the pointer: the bottom centre of the imported bounds.
    cgmath::Point3<double> anchor;
    // "<file name>: <note>" for each conversion note, in order.
    std::vector<std::string> notes;
};

using ImportResult = std::expected<PendingImport, std::string>;
using ImportTask = std::function<ImportResult()>;

// The task's body; touches nothing of the session. `names` are the document's
// definition names; the component is named after the file's stem ("Imported
// Component" for an empty one), with " (2)", " (3)", ... appended while the name
// is taken by the document or the file. Errors: the importer's message;
// "The file contains no drawable geometry with usable bounds" (nothing at the
// root, or no bounds); "The file contains no usable geometry bounds" (a
// non-finite bound); a model error's message (wrapping, capture); "The file
// contains no drawable geometry" (no edge to preview).
ImportResult RunImportJob(const std::filesystem::path& path, std::vector<std::string> names);

// The imported component's name: the path's stem in UTF-8, or "Imported
// Component" when it has none; while `names` holds it (exact comparison), the
// stem followed by " (2)", " (3)", ...
std::string ImportComponentName(const std::filesystem::path& path, const std::vector<std::string>& names);

// The hint the Paste tool shows while it places an import.
inline constexpr const char* kImportPlacementHint =
    "Click to place imported component. Esc cancels; Shift or arrows lock inference.";

class ImportPlacement {
public:
    ImportPlacement() = default;
    ImportPlacement(const ImportPlacement&) = delete;
    ImportPlacement& operator=(const ImportPlacement&) = delete;
    ~ImportPlacement() { Reset(); }  // waits for a running task

    // Starts the task for `path` with the document's definition names and
    // remembers the document's serial and editing path. {5, StartJob's text}.
    std::expected<void, document::DocumentError> Begin(const std::filesystem::path& path, const model::Model& model,
                                                       const model::InstancePath& editing_path);
    // "A load is already in progress" while a task is engaged; "Could not start
    // loading: " + the cause when it cannot be launched.
    std::expected<void, std::string> StartJob(const std::filesystem::path& path, ImportTask task);

    // The finished result when it still fits: no cancel request, the same model
    // (by serial) and the same editing path as at Begin; otherwise it is dropped
    // without a word. Nothing while the task runs.
    std::optional<ImportResult> Poll(const model::Model* model, const model::InstancePath* editing_path);
    // The finished result without those checks.
    std::optional<ImportResult> TakeFinishedJob();

    // Hands a value to the Paste tool (anchor, "Import SketchUp", the hint) and
    // keeps its notes. Over empty space the anchor follows the pointer on the
    // editing context's ground plane, whatever height the file gave the model. Errors: "Could not import the SketchUp model: " + the
    // task's text; the placement's tool error text.
    std::expected<void, std::string> StartPlacement(ImportResult result, tools::Tools& tools,
                                                    const tools::ToolContext& context,
                                                    cgmath::Point2<float> pointer_position);

    // Escape while the task runs: its result will be dropped.
    void RequestCancel() { cancel_requested_ = true; }
    bool IsCancelRequested() const { return cancel_requested_; }
    // Waits for a running task and destroys its result.
    void DiscardJob();
    // DiscardJob, and forgets the recorded context and the notes.
    void Reset();

    bool IsEngaged() const { return job_.IsEngaged(); }
    const std::filesystem::path& GetPath() const { return job_.GetPath(); }
    // The notes of the import being placed.
    const std::vector<std::string>& GetNotes() const { return notes_; }
    std::vector<std::string> TakeNotes() { return std::exchange(notes_, {}); }
    void ClearNotes() { notes_.clear(); }

private:
    BackgroundJob<ImportResult> job_;
    std::optional<model::InstancePath> context_;
    std::uint64_t serial_ = 0;
    bool cancel_requested_ = false;
    std::vector<std::string> notes_;
};

}  // namespace application
