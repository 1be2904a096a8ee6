/*
 * Records a pointer drag as world-space samples and inserts it into the model as a curve of
 * straight segments. Each move goes through PickAt, which settles the point in current_, then
 * AddSample, which appends it and adds corners where the stroke crosses between faces. The release
 * calls CommitCurve, which reduces the samples with SimplifyStroke and inserts the result. The
 * samples stay afterwards, so Ctrl with plus or minus can rebuild the same stroke with another
 * segment count. While drawing_ is set, samples_ holds at least one point, and several methods
 * rely on that.
 */
#include "tools/FreehandTool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "cgmath/Tolerance.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/Geometry.h"
#include "tools/DrawingSupport.h"
#include "tools/PreviewStyle.h"
#include "tools/ToolOperation.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;

// Screen distance below which a pointer move adds no sample, pixels.
constexpr float kSampleSpacing = 2.0f;
// Screen distance from the stroke's start within which the pointer closes the stroke, pixels.
constexpr float kClosingDistance = 8.0f;
// |component| of the plane normal in the context's axes above which the plane counts as an axis plane.
constexpr double kAxisPlaneComponent = 0.999;
// Denominators of the edge-crossing cut below this count as parallel.
constexpr double kParallelCut = 1e-12;
constexpr float kStartMarkerSize = 6.0f;
constexpr float kCurveMarkerSize = 3.0f;

constexpr std::array<KeyHint, 1> kDrawingKeys{{{"ESC", "", "", "Cancel"}}};
// Offered once a curve is finished, when its segment count can still be changed.
constexpr std::array<KeyHint, 3> kAdjustKeys{{{"ARROWS", "", "", "Lock plane"},
                                              {"CTRL", "+", "", "More segments"},
                                              {"CTRL", "-", "", "Fewer segments"}}};
constexpr std::array<KeyHint, 1> kIdleKeys{{{"ARROWS", "", "", "Lock plane"}}};

float ScreenDistance(cgmath::Point2<float> a, cgmath::Point2<float> b) { return std::sqrt(LengthSquared(a - b)); }

// Squared distance of p from the segment a-b (from a for a degenerate segment).
double SegmentDistanceSquared(const P3& p, const P3& a, const P3& b) {
    const P3 d = b - a;
    const double length_squared = LengthSquared(d);
    // Guards the division below when both ends coincide, as they do for the first chord of a
    // closed stroke.
    if (length_squared <= cgmath::kLengthSquaredTolerance) return DistanceSquared(p, a);
    const double t = std::clamp(Dot(p - a, d) / length_squared, 0.0, 1.0);
    return DistanceSquared(p, a + d * t);
}

}  // namespace

// Returns about segments + 1 points, with the ends and the corners fixed. Starting from those, it
// repeatedly adds the sample lying farthest from the current polyline. Five samples with corner 2
// and three segments start as 0, 2, 4 and gain the farther of samples 1 and 3. If the corners
// alone exceed the requested count, all of them stay and the result has more segments.
std::vector<P3> SimplifyStroke(const std::vector<P3>& samples, const std::vector<std::uint64_t>& corners,
                               std::uint64_t segments) {
    const std::uint64_t n = samples.size();
    if (n < 2 || segments == 0) return {};
    std::vector<std::uint64_t> keep;
    if (segments >= n - 1) {
        keep.resize(n);
        for (std::uint64_t i = 0; i < n; ++i) keep[i] = i;
    } else {
        keep = corners;
        keep.push_back(0);
        keep.push_back(n - 1);
        // Corners may repeat an end index. The search below needs a sorted list without
        // duplicates, as it looks strictly between neighbouring entries.
        std::sort(keep.begin(), keep.end());
        keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
        while (keep.size() < segments + 1) {
            // Starts below zero so that a sample exactly on its chord can still be chosen; a
            // perfectly straight stroke therefore also reaches the requested count.
            double farthest = -1;
            std::uint64_t chosen = 0;
            for (std::size_t k = 0; k + 1 < keep.size(); ++k) {
                for (std::uint64_t j = keep[k] + 1; j < keep[k + 1]; ++j) {
                    const double d = SegmentDistanceSquared(samples[j], samples[keep[k]], samples[keep[k + 1]]);
                    if (d > farthest) {
                        farthest = d;
                        chosen = j;
                    }
                }
            }
            if (farthest < 0) break;
            keep.insert(std::upper_bound(keep.begin(), keep.end(), chosen), chosen);
        }
    }
    std::vector<P3> points;
    for (const std::uint64_t i : keep) {
        // Skips points that would make a zero-length edge, so the result can be shorter than
        // requested. The equal ends of a closed stroke survive when other points lie between them.
        if (!points.empty() && Distance(samples[i], points.back()) <= cgmath::kLengthTolerance) continue;
        points.push_back(samples[i]);
    }
    return points;
}

// Ends the stroke and also gives up the finished curve: without samples_ and has_last_curve_ it
// can no longer be adjusted. pointer_position_ is kept for the next arrow key.
void FreehandTool::Reset(const ToolContext& context) {
    current_.Clear();
    captured_.Clear();
    samples_.clear();
    last_curve_.clear();
    corners_.clear();
    last_sample_point_.Clear();
    drawing_ = false;
    has_last_curve_ = false;
    plane_lock_ = ToolKey::kNone;
    segment_count_ = 0;
    ClearViewFeedback(context);
}

// False means that everything was just reset, so a caller must not go on to use the samples or the
// capture.
bool FreehandTool::EnsureContext(const ToolContext& context) {
    if (captured_.IsCurrent(context)) return true;
    Reset(context);
    return false;
}

// An unlocked plane follows the face under current_ and otherwise lies in the context's red-green
// plane. A lock ignores faces: right gives the plane of green and blue, left that of blue and red,
// up that of red and green.
P3 FreehandTool::PlaneNormal(const model::InstancePath& path) const {
    if (plane_lock_ == ToolKey::kNone) {
        if (const std::optional<P3> face = FaceNormalAt(current_)) return *face;
    }
    const auto [r, g, b] = ContextAxes(path);
    switch (plane_lock_) {
    case ToolKey::kRight: return AxisPlaneNormal(g, b);
    case ToolKey::kLeft: return AxisPlaneNormal(b, r);
    default: return AxisPlaneNormal(r, g);
    }
}

// Settles current_ for this pointer position. Success does not promise a point: with a lost
// context or no hit on the plane, current_ is left invalid, so callers test it.
std::expected<void, ToolError> FreehandTool::PickAt(const ToolContext& context, cgmath::Point2<float> position) {
    // Stored before anything can fail, because an arrow key repeats the pick from here.
    pointer_position_ = position;
    if (!EnsureContext(context)) return {};
    viewport::View& view = *context.view;
    const model::InstancePath& path = *context.document->path;
    if (auto picked = current_.Pick(view, path, position); !picked) {
        return std::unexpected(ToolError::InvalidInput(picked.error()));
    }
    const bool locked = plane_lock_ != ToolKey::kNone;
    if (drawing_) {
        const P3 last = samples_.back();
        const bool on_geometry = current_.IsValid() && (current_.GetFace() || current_.GetEdge() || current_.GetVertex());
        // Measured from the plane through the last sample, not from a fixed origin, so the drawing
        // plane travels with the stroke.
        const bool in_plane = current_.IsValid() &&
                              std::abs(Dot(current_.GetPosition() - last, plane_normal_)) <= cgmath::kLengthTolerance;
        // Without a lock the stroke clings to geometry, and a face also turns the drawing plane.
        // Leaving the geometry then continues in the plane of the last face touched.
        if (!locked && on_geometry) {
            if (current_.GetFace()) plane_normal_ = PlaneNormal(path);
        } else if (!(locked && in_plane)) {
            // Neither case gave a usable point, so the pointer is projected onto the drawing
            // plane. Clearing first matters: if nothing is hit, the rejected pick must not become
            // a sample.
            current_.Clear();
            auto hit = PointOnPlaneUnderPointer(view, position, last, plane_normal_);
            if (!hit) return std::unexpected(hit.error());
            if (*hit) current_ = viewport::InputPoint(**hit);
        }
        const bool first_in_plane =
            std::abs(Dot(samples_.front() - last, plane_normal_)) <= cgmath::kLengthTolerance;
        // Closing needs three samples, since fewer would only double back. A locked stroke also
        // needs its start in the current plane, or the closing segment would leave it.
        if (samples_.size() >= 3 && ScreenDistance(position, stroke_start_screen_) <= kClosingDistance &&
            current_.IsValid() && (!locked || first_in_plane)) {
            // A fresh point at the first sample, pinned so that its marker shows.
            const viewport::InputPoint closing(samples_.front());
            current_.CopyFrom(closing);
        }
    }
    view.SetStatusText(locked ? std::string("Drawing plane locked") : std::string(current_.GetLabel()));
    return {};
}

// Appends current_ to the stroke. A forced call, made on release, skips the screen spacing so that
// the stroke ends exactly at the pointer, but a point coinciding with the last sample is still
// dropped.
void FreehandTool::AddSample(const ToolContext& context, cgmath::Point2<float> position, bool forced) {
    if (!current_.IsValid() || samples_.empty()) return;
    const P3 p = current_.GetPosition();
    if (Distance(p, samples_.back()) <= cgmath::kLengthTolerance) return;
    if (!forced && ScreenDistance(position, last_sample_screen_) < kSampleSpacing) return;
    const std::optional<model::Face> from = last_sample_point_.GetFace();
    const std::optional<model::Face> to = current_.GetFace();
    // The stroke moved between two faces of the same placement. A straight segment would cut
    // through or float over their common edge, so a corner on that edge is inserted first. A
    // locked plane takes precedence over following faces.
    if (plane_lock_ == ToolKey::kNone && from && to && !(*from == *to) &&
        last_sample_point_.GetTransform() == current_.GetTransform()) {
        const viewport::View& view = *context.view;
        auto ray1 = view.GetPickRay(last_sample_screen_);
        auto ray2 = view.GetPickRay(position);
        if (ray1 && ray2) {
            // Normal of the plane through the first ray and a point on the second. Stepping along
            // the second ray keeps the vector non-zero even when both rays share an origin, as in
            // a perspective view.
            const P3 cut = Cross(ray1->direction, (ray2->origin + ray2->direction) - ray1->origin);
            std::unordered_set<std::uint64_t> shared;
            for (const model::Loop& loop : to->GetLoops()) {
                for (const model::EdgeUse& use : loop.GetEdgeUses()) shared.insert(use.GetEdge().GetId().value);
            }
            const cgmath::Affine3<double> transform = current_.GetTransform();
            for (const model::Loop& loop : from->GetLoops()) {
                for (const model::EdgeUse& use : loop.GetEdgeUses()) {
                    // Only an edge that both faces use can carry the corner.
                    if (!shared.contains(use.GetEdge().GetId().value)) continue;
                    const P3 e = transform.TransformPoint(use.GetStart().GetPosition());
                    const P3 k = transform.TransformPoint(use.GetEnd().GetPosition());
                    const double den = Dot(k - e, cut);
                    if (std::abs(den) <= kParallelCut) continue;
                    // Position along the edge where that plane cuts it, with 0 at the start and 1
                    // at the end. An edge from x = 0 to x = 4 cut at x = 1 gives 1 / 4; values
                    // outside 0 to 1 miss the edge.
                    const double s = Dot(ray1->origin - e, cut) / den;
                    if (s < 0 || s > 1) continue;
                    const P3 x = e + (k - e) * s;
                    const bool near_last = Distance(x, samples_.back()) <= cgmath::kLengthTolerance;
                    // A cut at p adds nothing, because p itself is appended below.
                    if (!near_last && Distance(x, p) > cgmath::kLengthTolerance) {
                        // Takes the index before the push, so it names the corner: with 5 samples
                        // the corner becomes sample 5. SimplifyStroke relies on these indices.
                        corners_.push_back(samples_.size());
                        samples_.push_back(x);
                    } else if (near_last && samples_.size() > 1) {
                        const std::uint64_t index = samples_.size() - 1;
                        // A corner is recorded once, however many edge uses meet there.
                        if (std::find(corners_.begin(), corners_.end(), index) == corners_.end()) {
                            corners_.push_back(index);
                        }
                    }
                }
            }
        }
    }
    samples_.push_back(p);
    // Both the point and its screen position are needed by the next call, to compare faces and to
    // rebuild this ray.
    last_sample_point_ = current_;
    last_sample_screen_ = position;
}

ToolResponse FreehandTool::ReportResponse() const {
    std::optional<PointReport> report;
    if (current_.IsValid()) report = PointReport{current_.GetInferenceKinds(), current_.GetPosition()};
    return ToolResponse(true, std::nullopt, std::move(report));
}

// Inserts the stroke at the current segment_count_. With revise set, the previous curve is undone
// inside the operation and the commit amends the former one, so the new version replaces the old.
ToolResult FreehandTool::CommitCurve(const ToolContext& context, bool revise) {
    const DocumentAccess& document = *context.document;
    auto operation = document.model->BeginOperation("Draw freehand");
    if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
    if (auto restored = RestoreIfRevising(*operation, revise, captured_.GetRevision()); !restored) {
        return std::unexpected(restored.error());
    }
    const std::vector<P3> world = SimplifyStroke(samples_, corners_, segment_count_);
    // Samples are in world space, whereas the entities expect the coordinates of the captured
    // context.
    const cgmath::Affine3<double> inverse = captured_.GetTransform().Inverse();
    std::vector<P3> local;
    local.reserve(world.size());
    for (const P3& p : world) local.push_back(inverse.TransformPoint(p));
    auto inserted = document.path->GetEntities().InsertCurve(*operation, local, false);
    if (!inserted) return std::unexpected(ToolError::FromModelError(inserted.error()));
    // Nothing was inserted, so there is no curve to adjust and the whole stroke is dropped.
    if (!operation->HasChanges()) {
        operation->Abort();
        Reset(context);
        return ToolResponse(true);
    }
    auto changes = CommitOrAmend(*operation, revise, captured_.GetRevision());
    if (!changes) return std::unexpected(changes.error());
    // A later revision hands this value to RestoreIfRevising and CommitOrAmend, so it must name
    // the commit just made.
    captured_.UpdateRevision(document);
    last_curve_ = world;
    has_last_curve_ = true;
    // A lock lasts for one stroke.
    plane_lock_ = ToolKey::kNone;
    context.view->ClearInferenceLock();
    context.view->SetStatusText("");
    ToolResponse response = ReportResponse();
    response.changes = std::move(*changes);
    return response;
}

void FreehandTool::OnDeactivate(const ToolContext& context) { Reset(context); }
void FreehandTool::OnSuspend(const ToolContext& context) { Reset(context); }
void FreehandTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

void FreehandTool::DrawOverlay(const ToolContext& context) {
    if (!EnsureContext(context)) return;
    viewport::View& view = *context.view;
    if (drawing_ && context.IsReady()) {
        const auto [c0, c1, c2] = ContextAxes(*context.document->path);
        // The normal expressed in the context's axes. The absolute values below make its sign
        // irrelevant, and 0.999 allows a tilt of about 2.6 degrees before the off-axis colour
        // shows.
        const P3 w = Normalized(P3{Dot(c0, plane_normal_), Dot(c1, plane_normal_), Dot(c2, plane_normal_)});
        drawing::Color color = kFreehandOffAxisColor;
        if (std::abs(w.x) > kAxisPlaneComponent) {
            color = kRedAxisColor;
        } else if (std::abs(w.y) > kAxisPlaneComponent) {
            color = kGreenAxisColor;
        } else if (std::abs(w.z) > kAxisPlaneComponent) {
            color = kBlueAxisColor;
        }
        SetPreviewStyle(view, color, kPreviewWidth);
        // Works on a copy, so the segment to the pointer is drawn without becoming part of the
        // stroke.
        std::vector<P3> line = samples_;
        if (current_.IsValid() && Distance(current_.GetPosition(), samples_.back()) > cgmath::kLengthTolerance) {
            line.push_back(current_.GetPosition());
        }
        view.DrawPolyline(line);
        const std::array<P3, 1> start{samples_.front()};
        view.DrawMarkers(start, kStartMarkerSize);
    } else if (has_last_curve_) {
        view.SetOverlayColor(kFreehandMarkerColor);
        view.DrawMarkers(last_curve_, kCurveMarkerSize);
    }
    if (current_.ShouldDraw()) current_.Draw(view);
}

std::string_view FreehandTool::StatusText() const {
    if (drawing_) return "Drag to draw; release to finish. Return to the start to close. Esc cancels.";
    return "Click and drag to draw. Arrows lock a plane (Right: red, Left: green, Up: blue). Ctrl/Cmd +/- adjusts "
           "the last curve.";
}

ToolHint FreehandTool::Hint() const {
    if (drawing_) return {"Drag to draw; release to finish. Return to start to close.", kDrawingKeys};
    if (has_last_curve_) return {"Click and drag to draw.", kAdjustKeys};
    return {"Click and drag to draw.", kIdleKeys};
}

// Shows the live segment count while drawing, so 5 samples read 4, and afterwards the count
// requested for the last curve.
std::string FreehandTool::ValueText() const {
    if (samples_.empty()) return {};
    if (drawing_) return std::to_string(samples_.size() - 1);
    return std::to_string(segment_count_);
}

// Starts a stroke and gives up adjusting the previous one. A lock chosen beforehand stays in
// force, and without a valid point the press draws nothing.
ToolResult FreehandTool::OnLeftDown(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (!EnsureContext(context) || drawing_) return ToolResponse();
    has_last_curve_ = false;
    samples_.clear();
    last_curve_.clear();
    corners_.clear();
    captured_.Clear();
    if (auto picked = PickAt(context, position); !picked) return std::unexpected(picked.error());
    if (current_.IsValid() && context.IsReady()) {
        captured_.Capture(*context.document);
        plane_normal_ = PlaneNormal(*context.document->path);
        samples_.push_back(current_.GetPosition());
        last_sample_point_ = current_;
        last_sample_screen_ = position;
        stroke_start_screen_ = position;
        drawing_ = true;
    }
    return ReportResponse();
}

ToolResult FreehandTool::OnPointerMove(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    // A failed pick abandons the whole stroke instead of leaving a gap in it.
    if (auto picked = PickAt(context, position); !picked) {
        Reset(context);
        return std::unexpected(picked.error());
    }
    if (drawing_) AddSample(context, position, false);
    return ReportResponse();
}

ToolResult FreehandTool::OnLeftUp(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (!EnsureContext(context) || !drawing_) return ToolResponse();
    if (auto picked = PickAt(context, position); !picked) {
        Reset(context);
        return std::unexpected(picked.error());
    }
    AddSample(context, position, true);
    drawing_ = false;
    if (samples_.size() >= 2) {
        // One segment per sample interval, so the first version of the curve keeps every sample
        // except coinciding neighbours.
        segment_count_ = samples_.size() - 1;
        return CommitCurve(context, false);
    }
    // A press and release without movement leaves a single sample, which makes no curve.
    Reset(context);
    return ToolResponse(true);
}

// Handles segment changes on the last curve, where key repeat is welcome, and plane locks, which
// ignore repeat because they toggle.
ToolResult FreehandTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t modifiers) {
    if (!EnsureContext(context)) return ToolResponse();
    const bool adjust_modifier = (modifiers & (kModifierCtrl | kModifierSuper)) != 0;
    if (!drawing_ && has_last_curve_ && (key == ToolKey::kPlus || key == ToolKey::kMinus) && adjust_modifier) {
        const std::uint64_t ceiling = samples_.size() - 1;
        const bool closed = samples_.front() == samples_.back();
        // Every corner must survive: 4 corners split the stroke into at least 5 segments. A closed
        // stroke needs 3 to enclose an area. The ceiling wins if the stroke has fewer intervals
        // than that.
        const std::uint64_t floor =
            std::min<std::uint64_t>(std::max<std::uint64_t>(closed ? 3 : 1, corners_.size() + 1), ceiling);
        // A fifth of the current count, at least 1: from 20 segments, minus gives 16, then 13,
        // then 11.
        const std::uint64_t step = std::max<std::uint64_t>(1, segment_count_ / 5);
        std::uint64_t next = 0;
        if (key == ToolKey::kPlus) {
            next = std::min(segment_count_ + step, ceiling);
        } else {
            // The counts are unsigned, so the comparison comes first; subtracting a step as large
            // as the count would not go below the floor correctly.
            next = step < segment_count_ ? std::max(segment_count_ - step, floor) : floor;
        }
        if (next == segment_count_) return ToolResponse(true);
        const std::uint64_t previous = segment_count_;
        segment_count_ = next;
        ToolResult result = CommitCurve(context, true);
        // A failed rebuild leaves the old curve in place, so the count has to match it again.
        if (!result) segment_count_ = previous;
        return result;
    }
    const bool arrow = key == ToolKey::kDown || key == ToolKey::kLeft || key == ToolKey::kRight || key == ToolKey::kUp;
    if (!repeat && !drawing_ && arrow) {
        // Down clears the lock, and so does pressing the active arrow again. The pick is then
        // repeated at the last pointer position to refresh the point and the status text.
        plane_lock_ = key == ToolKey::kDown || key == plane_lock_ ? ToolKey::kNone : key;
        if (auto picked = PickAt(context, pointer_position_); !picked) return std::unexpected(picked.error());
        return ReportResponse();
    }
    return ToolResponse();
}

}  // namespace tools
