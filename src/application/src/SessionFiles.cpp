// Opening, saving and installing loaded documents in the session.
#include <spdlog/spdlog.h>

#include <exception>
#include <utility>

#include "SessionData.h"
#include "application/DocumentSession.h"
#include "application/FrameRecording.h"
#include "project/ProjectCodec.h"
#include "project/ProjectFiles.h"
#include "project/ProjectPaths.h"

namespace application {

std::expected<void, std::string> DocumentSession::Data::StartLoad(const std::filesystem::path& path) {
    // The loader gets its own copy of the path, because the caller's reference may be gone when
    // the background load runs. If the loader refuses, the active tool, the pending name and the
    // status are left as they were.
    auto started = loader.Start(path, [path] { return LoadDocumentFile(path); });
    if (!started) return started;
    CancelTool(kCancelInterruption);
    component_request.reset();
    // The status is 1 while a load is running, 2 once a document is installed and 3 when opening
    // failed.
    load_status = 1;
    return {};
}

void DocumentSession::Data::TakeLoad(LoadResult result, cgmath::Size<int> framebuffer, float pixel_scale) {
    // Failure is assumed up front, so the early returns and the exception path need not set it;
    // Install overwrites it with 2 at its end.
    load_status = 3;
    try {
        if (!result) {
            Report("Could not load the model: " + result.error());
            return;
        }
        auto prepared = PrepareLoadedDocument(std::move(*result), view.GetSize(), framebuffer, pixel_scale);
        if (!prepared) {
            Report(std::move(prepared.error()));
            return;
        }
        if (auto installed = Install(std::move(*prepared)); !installed) Report(std::move(installed.error()));
    } catch (const std::exception& error) {
        Report("Could not load the model: " + std::string(error.what()));
    }
}

// Presenting the new scene is the step that can be refused, so it comes first: on failure the
// previous document, view and editing state are still in place. The remaining steps replace the
// session's state together.
std::expected<void, std::string> DocumentSession::Data::Install(PreparedDocument prepared) {
    synchronising = true;
    // The destructor clears the flag on every way out, including the early return and an
    // exception.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{synchronising};
    if (auto presented = scene.Present(std::move(prepared.scene)); !presented) {
        return std::unexpected("Could not render the model: " + presented.error());
    }
    // The tool must be cancelled while the document it was working on still exists; the next line
    // destroys that one.
    CancelTool(kCancelInterruption);
    document = std::move(prepared.document);
    paint.SetMaterial(std::nullopt);
    editing = EditingContextState{};
    clicks.Reset();
    view = std::move(prepared.view);
    // FrameDefaultView relies on both the new view and this flag, so they are set before it is
    // called.
    default_view_pending = prepared.default_camera;
    FrameDefaultView();
    import_notes = std::move(prepared.warnings);
    for (const std::string& note : import_notes) spdlog::warn("SketchUp import warning: {}", note);
    ResetInputTracking();
    report = {};
    load_status = 2;
    const std::u8string name = document->document.GetPath().u8string();
    spdlog::info("Loaded model '{}'.", std::string(name.begin(), name.end()));
    return {};
}

std::expected<void, document::DocumentError> DocumentSession::BeginOpen(const std::filesystem::path& path) {
    Data& d = *data_;
    if (d.pending_open) return std::unexpected(document::DocumentError{2, "Resolve the pending open request first"});
    if (auto access = d.Require(4); !access) return access;
    // A modified document is not replaced straight away. The path is parked until
    // ResolvePendingOpen decides, and no load starts before that.
    if (d.document && d.document->document.IsModified()) {
        d.CancelTool(kCancelInterruption);
        d.pending_open = path;
        return {};
    }
    // StartLoad replaces this with 1 on success, so a refused start leaves the status at 3.
    d.load_status = 3;
    if (auto started = d.StartLoad(path); !started) {
        return std::unexpected(document::DocumentError{1, std::move(started.error())});
    }
    return {};
}

// With resume false the request is simply dropped. Otherwise the path is taken out first and put
// back if access or the loader refuses, so the same request can be resolved again later.
std::expected<void, document::DocumentError> DocumentSession::ResolvePendingOpen(bool resume) {
    Data& d = *data_;
    if (!d.pending_open) return {};
    std::filesystem::path path = std::move(*d.pending_open);
    d.pending_open.reset();
    if (!resume) return {};
    if (auto access = d.Require(4); !access) {
        d.pending_open = std::move(path);
        return access;
    }
    if (auto started = d.StartLoad(path); !started) {
        d.pending_open = std::move(path);
        return std::unexpected(document::DocumentError{2, std::move(started.error())});
    }
    return {};
}

std::expected<void, document::DocumentError> DocumentSession::Save(const std::filesystem::path& path) {
    Data& d = *data_;
    // The destination is checked first, so an unusable path is refused without cancelling the
    // active tool.
    auto destination = project::NormalizeProjectDestination(path);
    if (!destination) return std::unexpected(document::DocumentError{5, std::move(destination.error())});
    if (auto access = d.Require(2); !access) return access;
    // Cancelled before encoding, so the file holds the model as the cancel leaves it.
    d.CancelTool(kCancelInterruption);
    auto bytes = project::EncodeProject(d.document->document.GetModel(), d.view.GetCamera());
    if (!bytes) return std::unexpected(document::DocumentError{5, std::move(bytes.error())});
    if (auto written = project::WriteProjectFileAtomically(*destination, *bytes); !written) {
        return std::unexpected(document::DocumentError{5, std::move(written.error())});
    }
    // Reached after a successful write. A failed encode or write leaves the document's saved state
    // as it was, and the next open still sees its changes as unsaved.
    d.document->document.MarkSaved(std::move(*destination));
    return {};
}

}  // namespace application
