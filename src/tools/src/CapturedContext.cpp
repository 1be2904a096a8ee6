/*
 * Keeps a copy of the editing path, its transform and the model revision, so that a tool can later
 * tell whether geometry it stored still belongs to the same state. A tool that changes the model
 * itself can move just the revision forward with UpdateRevision.
 */
#include "tools/CapturedContext.h"

#include <cstddef>

#include "viewport/View.h"

namespace tools {
namespace {

// Exact comparison of the twelve values; a NaN never equals anything.
bool SameTransform(const cgmath::Affine3<double>& a, const cgmath::Affine3<double>& b) {
    for (std::size_t i = 0; i < a.m.size(); ++i) {
        if (!(a.m[i] == b.m[i])) return false;
    }
    return true;
}

}  // namespace

void CapturedContext::Capture(const DocumentAccess& document) {
    path_ = *document.path;
    transform_ = document.path->GetTransform();
    revision_ = document.model->GetRevision();
}

void CapturedContext::UpdateRevision(const DocumentAccess& document) { revision_ = document.model->GetRevision(); }

void CapturedContext::Clear() { path_.reset(); }

bool CapturedContext::IsCurrent(const ToolContext& context) const {
    if (!context.IsReady()) return false;
    const DocumentAccess& document = *context.document;
    const std::uint64_t revision = document.model->GetRevision();
    if (context.view->GetQueryRevision() != revision) return false;
    // With no path stored there is nothing to compare, so a ready context whose view matches the
    // model revision passes.
    if (!path_) return true;
    if (!(*path_ == *document.path)) return false;
    if (!SameTransform(path_->GetTransform(), transform_)) return false;
    return revision_ == revision;
}

}  // namespace tools
