// The import-for-placement workflow: the background task that turns a SketchUp
// file into one captured component, and the job slot the session polls.
#include "application/ImportPlacement.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "application/DocumentLoader.h"
#include "model/Component.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "project/SkpImport.h"
#include "tools/BuiltinRegistration.h"
#include "tools/PasteTool.h"

namespace application {
namespace {

// The path's UTF-8 bytes are copied one by one into a plain string, so component names and notes
// are UTF-8 whatever narrow encoding the platform uses for paths.
std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A single NaN or infinity among the six coordinates rejects the box. RunImportJob relies on this,
// because the anchor it hands to the placement is computed from these values.
bool IsFinite(const cgmath::BBox3<double>& box) {
    for (double value : {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z}) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}

}  // namespace

// Tries the bare file stem first, then numbered variants from 2 upward, until one is not in the
// list. With "Chair" and "Chair (2)" taken, Chair.skp becomes "Chair (3)". The comparison is
// exact, so "chair" does not block "Chair".
std::string ImportComponentName(const std::filesystem::path& path, const std::vector<std::string>& names) {
    std::string base = Utf8(path.stem());
    if (base.empty()) base = "Imported Component";
    const auto taken = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    std::string name = base;
    for (std::uint64_t counter = 2; taken(name); ++counter) name = base + " (" + std::to_string(counter) + ")";
    return name;
}

// Works only on its arguments and on the model it loads itself, so it can run in the background
// without reading the open document. Each failure it detects comes back as a message in the
// result, which StartPlacement later prefixes for display.
ImportResult RunImportJob(const std::filesystem::path& path, std::vector<std::string> names) {
    auto imported = project::ImportSkpFile(path);
    if (!imported) return std::unexpected(ImportErrorMessage(std::move(imported.error())));
    model::Model& model = imported->model;
    // Elements and bounds are read before the component is created, so the list holds the file's
    // own top-level content, which is exactly what gets wrapped.
    const model::Entities root = model.GetEntities();
    const std::optional<cgmath::BBox3<double>> bounds = root.GetBounds();
    const std::vector<model::DrawingElement> elements = root.GetElements();
    if (elements.empty() || !bounds) {
        return std::unexpected(std::string("The file contains no drawable geometry with usable bounds"));
    }
    if (!IsFinite(*bounds)) return std::unexpected(std::string("The file contains no usable geometry bounds"));

    // The file's own definitions join the names taken in the target document, so the wrapping
    // component clashes with neither set.
    for (const model::ComponentDefinition& definition : model.GetDefinitions()) names.push_back(definition.GetName());
    auto operation = model.BeginOperation("Prepare import");
    if (!operation) return std::unexpected(std::move(operation.error().message));
    auto component = root.CreateComponent(*operation, elements, ImportComponentName(path, names));
    if (!component) return std::unexpected(std::move(component.error().message));
    if (auto committed = operation->Commit(); !committed) return std::unexpected(std::move(committed.error().message));

    // Capture takes a span, so the one component is held in a local and passed as a span of length
    // one.
    const model::DrawingElement wrapped = *component;
    auto snapshot = model::EntitySnapshot::Capture(root, std::span<const model::DrawingElement>(&wrapped, 1));
    if (!snapshot) return std::unexpected(std::move(snapshot.error().message));
    if (snapshot->GetPreview(root, cgmath::Affine3<double>::Identity()).empty()) {
        return std::unexpected(std::string("The file contains no drawable geometry"));
    }

    // The anchor is the centre of the box's footprint at its lowest height: a box from (0, 0, 2)
    // to (4, 6, 10) gives (2, 3, 2).
    PendingImport pending{std::move(*snapshot),
                          {(bounds->min.x + bounds->max.x) / 2, (bounds->min.y + bounds->max.y) / 2, bounds->min.z},
                          {}};
    const std::string file_name = Utf8(path.filename());
    for (const project::SkpImportNote& note : imported->notes) pending.notes.push_back(file_name + ": " + note.text);
    return pending;
}

// The definition names are copied here, before the job starts, so the task never touches the
// caller's model. The context, serial and cancel flag are recorded only once the job has started;
// a refused start leaves the previous record as it was.
std::expected<void, document::DocumentError> ImportPlacement::Begin(const std::filesystem::path& path,
                                                                    const model::Model& model,
                                                                    const model::InstancePath& editing_path) {
    std::vector<std::string> names;
    for (const model::ComponentDefinition& definition : model.GetDefinitions()) names.push_back(definition.GetName());
    // The lambda is mutable because it gives its captured names away to RunImportJob, so it is
    // good for one run only.
    auto started = StartJob(path, [path, names = std::move(names)]() mutable {
        return RunImportJob(path, std::move(names));
    });
    if (!started) return std::unexpected(document::DocumentError{5, std::move(started.error())});
    context_ = editing_path;
    serial_ = model.GetSerial();
    cancel_requested_ = false;
    return {};
}

std::expected<void, std::string> ImportPlacement::StartJob(const std::filesystem::path& path, ImportTask task) {
    return job_.Start(path, std::move(task));
}

std::optional<ImportResult> ImportPlacement::TakeFinishedJob() { return job_.TakeFinished(); }

// An empty return means either that no job has finished or that its result was dropped. A result,
// success or failure alike, is passed on only if no cancel was requested and the same model is
// still being edited at the same path as when Begin ran.
std::optional<ImportResult> ImportPlacement::Poll(const model::Model* model, const model::InstancePath* editing_path) {
    std::optional<ImportResult> result = TakeFinishedJob();
    if (!result) return std::nullopt;
    const bool keep = editing_path != nullptr && model != nullptr && !cancel_requested_ && context_ &&
                      serial_ == model->GetSerial() && *context_ == *editing_path;
    // The record is used up with the result it belongs to, so a later result needs a new Begin
    // before it can be kept.
    context_.reset();
    if (!keep) return std::nullopt;
    return result;
}

std::expected<void, std::string> ImportPlacement::StartPlacement(ImportResult result, tools::Tools& tools,
                                                                 const tools::ToolContext& context,
                                                                 cgmath::Point2<float> pointer_position) {
    if (!result) return std::unexpected("Could not import the SketchUp model: " + result.error());
    tools::PlacementOptions options;
    options.anchor = result->anchor;
    // The Paste tool's free point lies on the plane through its reference point,
    // the anchor as the source transform maps it. The file's own heights mean
    // nothing in this document, so the source transform lowers (or raises) the
    // anchor along the context's blue axis onto the context's ground plane; the
    // preview and the landing are unchanged, since both follow the offset from
    // the reference to the picked point.
    cgmath::Affine3<double> source = cgmath::Affine3<double>::Identity();
    if (context.IsReady() && context.document->path != nullptr) {
        const cgmath::Affine3<double> editing = context.document->path->GetTransform();
        if (editing.IsFiniteInvertible()) {
            // Example: with the context moved up by 5 and the anchor at height 12, the local
            // height is 7. The source then shifts by -7 and the anchor lands at 5, the context's
            // ground. TransformVector turns the local drop into model space, including any
            // rotation or scale.
            const double height = editing.Inverse().TransformPoint(result->anchor).z;
            source = cgmath::Affine3<double>::Translation(editing.TransformVector({0, 0, -height}));
        }
    }
    options.operation_name = "Import SketchUp";
    options.status_text = kImportPlacementHint;
    auto snapshot = std::make_shared<const model::EntitySnapshot>(std::move(result->snapshot));
    auto begun = tools::BeginPlacement(tools, context, std::move(snapshot), source, pointer_position, std::move(options));
    if (!begun) return std::unexpected(std::move(begun.error().message));
    // Only the snapshot was moved out of the result above, so the notes are still intact. They are
    // stored only after the placement has begun; on failure the earlier notes stay.
    notes_ = std::move(result->notes);
    return {};
}

void ImportPlacement::DiscardJob() { job_.Discard(); }

// With the context cleared, Poll drops whatever result might still turn up. The serial and cancel
// flag need no reset, since the next successful Begin overwrites both.
void ImportPlacement::Reset() {
    DiscardJob();
    context_.reset();
    notes_.clear();
}

}  // namespace application
