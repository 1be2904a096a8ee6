// Where and when a tool's interaction began: the editing path, its world
// transform and the model revision. A tool captures it at its first click and
// asks IsCurrent before it uses its state again, so that an undo, a script or
// a change of the edited group makes it give the interaction up instead of
// committing into the wrong place.
#pragma once

#include <cstdint>
#include <optional>

#include "cgmath/Affine3.h"
#include "model/InstancePath.h"
#include "tools/ToolContext.h"

namespace tools {

class CapturedContext {
public:
    // Holds no path.
    CapturedContext() = default;

    // Stores the active editing path, its world transform and the model's revision.
    void Capture(const DocumentAccess& document);
    // Stores the model's current revision only: call it right after each commit
    // of the tool's own, so that its own change does not count as an outside one.
    void UpdateRevision(const DocumentAccess& document);
    // Forgets the path (the interaction is over).
    void Clear();

    // False when the context is not ready or the view's query scene lags the
    // model; else true without a stored path; else true exactly when the stored
    // path equals the active one, its world transform is bit-for-bit the stored
    // one (NaN always differs) and the revision is the stored one.
    bool IsCurrent(const ToolContext& context) const;

    bool HasPath() const { return path_.has_value(); }
    const std::optional<model::InstancePath>& GetPath() const { return path_; }
    const cgmath::Affine3<double>& GetTransform() const { return transform_; }
    std::uint64_t GetRevision() const { return revision_; }

private:
    std::optional<model::InstancePath> path_;
    cgmath::Affine3<double> transform_;
    std::uint64_t revision_ = 0;
};

}  // namespace tools
