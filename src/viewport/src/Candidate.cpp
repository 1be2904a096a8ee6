/*
 * Keeps the strongest pick candidate in a caller-owned holder that starts empty and is offered
 * candidates one at a time. An offer passes through gates that run from cheap to costly: priority,
 * projection and radius, the optional filter, comparison with the held candidate, and last the
 * occlusion test, which searches the scene's faces. A failed gate leaves the holder untouched, so
 * offers can be chained over many sources.
 */
#include "viewport/Candidate.h"

#include <cmath>
#include <utility>

#include "viewport/HitTests.h"
#include "viewport/View.h"
#include "viewport/ViewProjection.h"

namespace viewport::detail {
namespace {

// Whether `offered` beats the candidate in `holder` on priority, then screen
// distance, then depth. Exact ties (and NaN distances or depths) keep the held one.
bool Beats(const Candidate& offered, const std::optional<Candidate>& holder) {
    if (!holder) return true;
    if (offered.priority != holder->priority) return offered.priority < holder->priority;
    if (offered.screen_distance < holder->screen_distance) return true;
    // Written as a negated equality so that a NaN distance ends here. With equal priority and 4 px
    // each, depth 9 replaces depth 10.
    if (!(offered.screen_distance == holder->screen_distance)) return false;
    return offered.depth < holder->depth;
}

void Store(Candidate&& candidate, std::optional<Candidate>& holder) {
    if (holder) {
        *holder = std::move(candidate);
    } else {
        holder.emplace(std::move(candidate));
    }
}

}  // namespace

void OfferCandidate(const View& view, const QueryScene& scene, cgmath::Point2<float> cursor, Candidate candidate,
                    std::optional<Candidate>& holder, float radius, bool check_visibility,
                    const CandidateFilter& filter) {
    OfferCandidate(view, nullptr, scene, cursor, std::move(candidate), holder, radius, check_visibility, filter);
}

void OfferCandidate(const View& view, const ViewProjection* projection, const QueryScene& scene,
                    cgmath::Point2<float> cursor, Candidate candidate, std::optional<Candidate>& holder, float radius,
                    bool check_visibility, const CandidateFilter& filter) {
    // Weaker in priority: dropped before anything is projected.
    if (holder && holder->priority < candidate.priority) return;

    const ProjectedPoint projected =
        projection != nullptr ? projection->Project(candidate.position) : ProjectPoint(view, candidate.position);
    if (!projected.in_front) return;
    candidate.screen_distance = Length(projected.screen - cursor);
    candidate.depth = projected.depth;
    if (candidate.screen_distance > radius) return;

    // The filter consumes the candidate, so the unfiltered position is saved for the visibility
    // test below. The radius was judged on that position too; the filter's result is not measured
    // again here.
    const cgmath::Point3<double> probe = candidate.position;
    if (filter) {
        std::optional<Candidate> filtered = filter(std::move(candidate));
        if (!filtered) return;
        candidate = std::move(*filtered);
    }

    if (!Beats(candidate, holder)) return;
    // A candidate carried onto a constraint line counts as visible when the point it came from is.
    if (check_visibility && !IsPointVisible(view, scene, candidate.reference ? probe : candidate.position)) return;
    Store(std::move(candidate), holder);
}

void OfferVisibleCandidate(const View& view, const QueryScene& scene, Candidate candidate,
                           std::optional<Candidate>& holder) {
    // No screen distance is measured here, so on equal priority the first one held stays.
    if (holder && holder->priority <= candidate.priority) return;
    if (!IsPointVisible(view, scene, candidate.position)) return;
    Store(std::move(candidate), holder);
}

}  // namespace viewport::detail
