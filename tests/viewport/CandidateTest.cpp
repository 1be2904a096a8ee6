/*
 * Checks how a holder keeps the best of the candidates offered to it, and how a candidate's kind
 * selects the fields copied into a record. An offer has to pass the screen radius and the
 * comparison of priorities before its filter runs; visibility is then judged on what the filter
 * returns, at the reference point if it set one. The offer tests share a fixture with one hidden
 * and one visible point. Kinds serve there as marks that tell which candidate was kept.
 */
#include <cmath>
#include <optional>
#include <variant>

#include <gtest/gtest.h>

#include "viewport/Candidate.h"
#include "viewport/InferenceTestViews.h"

namespace {

using namespace inference_test;
using viewport::detail::Candidate;
using viewport::detail::CandidateFilter;
using viewport::detail::OfferCandidate;
using viewport::detail::OfferVisibleCandidate;

// Screen distance and depth stay at their defaults, since an offer works them out itself; a
// candidate placed straight into a holder lacks them.
Candidate At(const Point& position, std::uint32_t kind, std::int32_t priority) {
    return Candidate{.position = position, .kind = kind, .priority = priority};
}

// A square roof at z = 0.3 (x 0.5..1.1, y -1.1..-0.5) between the default eye and
// the origin: it hides the origin and leaves (0, 0, 1) in sight.
struct Occluded : ::testing::Test {
    // Each step needs the one before: the view is made from the model stored in the optional, and
    // the scene pointer comes from that view.
    Occluded() {
        model::ModelBuilder builder;
        fixtures::AddSquare(builder, builder.GetEntities(), {0.5, -1.1, 0.3}, {}, 0.6);
        model = fixtures::Finish(builder);
        view.emplace(MakeBoundView(*model));
        scene = view->GetQueryScene();
    }
    static constexpr Point kHidden{0, 0, 0};
    static constexpr Point kShown{0, 0, 1};
    // Declared before the view so that it is destroyed after it.
    std::optional<model::Model> model;
    std::optional<viewport::View> view;
    const viewport::detail::QueryScene* scene = nullptr;
};

// Guards the tests below: if the camera or the roof moved, their outcomes would no longer be about
// visibility.
TEST_F(Occluded, TheFixtureHidesTheOriginOnly) {
    EXPECT_FALSE(viewport::detail::IsPointVisible(*view, *scene, kHidden));
    EXPECT_TRUE(viewport::detail::IsPointVisible(*view, *scene, kShown));
}

TEST_F(Occluded, OfferKeepsTheStrongerCandidate) {
    // The cursor sits on the image of kShown, so that point is at distance 0, while `near` is
    // slightly off it yet inside the radius of 8 pixels.
    const Screen cursor = ScreenOf(*view, kShown);
    const Point near = kShown + Point{0, 0, 0.001};
    const Point behind_eye = view->GetCamera().GetEye() * 2.0;

    struct Case {
        const char* name;
        std::optional<Candidate> held;
        Candidate offered;
        std::uint32_t kind_after;  // 0: holder stays empty
    };
    // In the third row the held candidate is at distance 0 and the offered one is farther off, but
    // priority 0 against 2 decides first. Distance counts between equal priorities, as in the
    // fifth row.
    const Case cases[] = {
        {"empty holder takes it", std::nullopt, At(kShown, 3, 0), 3},
        {"exact tie keeps the first", At(kShown, 3, 0), At(kShown, 5, 0), 3},
        {"lower priority wins", At(kShown, 7, 2), At(near, 3, 0), 3},
        {"higher priority loses", At(kShown, 3, 0), At(kShown, 7, 2), 3},
        {"smaller distance wins", At(near, 3, 0), At(kShown, 4, 0), 4},
        {"behind the eye is dropped", std::nullopt, At(behind_eye, 3, 0), 0},
        {"occluded is dropped", std::nullopt, At(kHidden, 3, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Candidate> holder = c.held;
        if (holder) {  // held candidates carry what an earlier offer wrote
            // The tie row needs the held distance to equal the offered one exactly, so both come
            // from the same projection and cursor.
            holder->screen_distance = PixelDistance(ScreenOf(*view, holder->position), cursor);
            holder->depth = viewport::detail::ProjectPoint(*view, holder->position).depth;
        }
        OfferCandidate(*view, *scene, cursor, c.offered, holder, 8.0f, true, {});
        if (c.kind_after == 0) {
            EXPECT_FALSE(holder.has_value());
        } else {
            ASSERT_TRUE(holder.has_value());
            EXPECT_EQ(holder->kind, c.kind_after);
        }
    }
}

TEST_F(Occluded, OfferWritesDistanceAndDepthAndAcceptsTheRadiusItself) {
    // The offset puts the cursor about 5 pixels away. Rounding may make it not quite 5, so the
    // measured distance, not a literal, serves as the radius.
    const Screen cursor = ScreenOf(*view, kShown) + Screen{3.0f, 4.0f};
    const float distance = PixelDistance(ScreenOf(*view, kShown), cursor);

    std::optional<Candidate> holder;
    OfferCandidate(*view, *scene, cursor, At(kShown, 3, 0), holder, distance, true, {});
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->screen_distance, distance);
    EXPECT_DOUBLE_EQ(holder->depth, viewport::detail::ProjectPoint(*view, kShown).depth);

    // A hair farther is dropped before the filter runs.
    int filter_calls = 0;
    const CandidateFilter spy = [&filter_calls](Candidate c) -> std::optional<Candidate> {
        ++filter_calls;
        return c;
    };
    std::optional<Candidate> empty;
    // nextafter gives the next smaller float, about 4.8e-7 less near 5, which is the smallest cut
    // that must turn the offer away.
    OfferCandidate(*view, *scene, cursor, At(kShown, 3, 0), empty, std::nextafter(distance, 0.0f), true, spy);
    EXPECT_FALSE(empty.has_value());
    EXPECT_EQ(filter_calls, 0);
}

TEST_F(Occluded, FiltersAndVisibility) {
    const Screen cursor = ScreenOf(*view, kShown);
    int filter_calls = 0;
    // Counting the calls tells a candidate dropped by the filter from one turned away before it.
    const CandidateFilter drop = [&filter_calls](Candidate) -> std::optional<Candidate> {
        ++filter_calls;
        return std::nullopt;
    };
    // A filter that empties the offer drops it, also into an empty holder.
    std::optional<Candidate> holder;
    OfferCandidate(*view, *scene, cursor, At(kShown, 3, 0), holder, 8.0f, true, drop);
    EXPECT_FALSE(holder.has_value());
    EXPECT_EQ(filter_calls, 1);

    // A weaker priority never reaches the filter.
    holder = At(kShown, 3, 0);
    // Priority 3 against 0 settles it, so the held candidate needs no distance or depth. The count
    // stays at the 1 left by the first offer.
    OfferCandidate(*view, *scene, cursor, At(kShown, 8, 3), holder, 8.0f, true, drop);
    EXPECT_EQ(filter_calls, 1);
    EXPECT_EQ(holder->kind, 3u);

    // With the visibility switch off an occluded candidate wins.
    const Screen hidden_cursor = ScreenOf(*view, kHidden);
    // Emptied first, as the held candidate of priority 0 would otherwise compete with the offer.
    holder.reset();
    OfferCandidate(*view, *scene, hidden_cursor, At(kHidden, 1, 0), holder, 8.0f, false, {});
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->kind, 1u);
}

TEST_F(Occluded, ACandidateWithAReferenceIsTestedWhereItCameFrom) {
    // The filter moves the candidate from where it was offered to `to`, with or
    // without a reference; visibility is judged at the offered point only with one.
    auto move_to = [](Point to, bool with_reference) -> CandidateFilter {
        // Captured by value, because the filter outlives the call that made it. The reference has
        // to be taken before the position is overwritten, or it would name the target.
        return [to, with_reference](Candidate c) -> std::optional<Candidate> {
            if (with_reference) c.reference = viewport::detail::ReferencePoint{c.position, {}, std::nullopt};
            c.position = to;
            return c;
        };
    };
    struct Case {
        const char* name;
        Point offered;
        Point moved_to;
        bool with_reference;
        bool taken;
    };
    // The first row is judged at (0, 0, 1) and taken though it ends up hidden. The last is judged
    // at its new position and taken though it was offered at a hidden one, so testing visibility
    // before the filter would break it.
    const Case cases[] = {
        {"shown probe, hidden target, reference", kShown, kHidden, true, true},
        {"shown probe, hidden target, no reference", kShown, kHidden, false, false},
        {"hidden probe, shown target, reference", kHidden, kShown, true, false},
        {"hidden probe, shown target, no reference", kHidden, kShown, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Candidate> holder;
        OfferCandidate(*view, *scene, ScreenOf(*view, c.offered), At(c.offered, 3, 0), holder, 8.0f, true,
                       move_to(c.moved_to, c.with_reference));
        EXPECT_EQ(holder.has_value(), c.taken);
        if (holder) {
            EXPECT_EQ(holder->position, c.moved_to);
        }
    }
}

TEST_F(Occluded, VisibleOfferNeedsAStrictlyLowerPriorityAndASightLine) {
    std::optional<Candidate> holder = At(kShown, 5, 1);
    OfferVisibleCandidate(*view, *scene, At(kShown, 7, 1), holder);
    EXPECT_EQ(holder->kind, 5u);  // equal priority: the held one stays
    // Priority 0 beats the held 1, so the blocked sight line is the one reason left to refuse it.
    OfferVisibleCandidate(*view, *scene, At(kHidden, 3, 0), holder);
    EXPECT_EQ(holder->kind, 5u);  // hidden
    OfferVisibleCandidate(*view, *scene, At(kShown, 3, 0), holder);
    EXPECT_EQ(holder->kind, 3u);
    const Point behind_eye = view->GetCamera().GetEye() * 2.0;
    std::optional<Candidate> empty;
    OfferVisibleCandidate(*view, *scene, At(behind_eye, 3, 0), empty);
    EXPECT_FALSE(empty.has_value());
}

TEST(MakeInferenceRecord, CopiesTheFieldsOfTheCandidatesKind) {
    const auto square = fixtures::MakeUnitSquare();
    const model::InstancePath root = RootPath(square.model);
    const auto edge_path = root.AttachLeaf(square.edges[1]);
    ASSERT_TRUE(edge_path.has_value());
    // Not the identity, so a copied transform can be told from a default one.
    const cgmath::Affine3<double> moved = cgmath::Affine3<double>::Translation({1, 2, 3});

    // Kind 2 has no data; kind 0 falls back to Free with the identity and no path.
    const auto component_origin = viewport::detail::MakeInferenceRecord(Candidate{.kind = 2, .transform = moved});
    EXPECT_EQ(component_origin.index(), 1u);
    const auto none = viewport::detail::MakeInferenceRecord(Candidate{.kind = 0, .path = root, .transform = moved});
    // std::get throws on the wrong alternative, so the index is asserted first.
    ASSERT_EQ(none.index(), 30u);
    EXPECT_EQ(std::get<viewport::detail::FreeData>(none).transform, cgmath::Affine3<double>::Identity());
    EXPECT_EQ(std::get<viewport::detail::FreeData>(none).path, model::InstancePath{});

    // From Point gets the default reference whatever the candidate holds.
    Candidate from{.position = {4, 5, 6}, .kind = 17, .path = root, .transform = moved};
    // The position, path, transform and reference point given here differ from the defaults
    // expected below, so a value that leaked into the record would show.
    from.reference = viewport::detail::ReferencePoint{{1, 1, 1}, {}, 14u};
    const auto from_record = viewport::detail::MakeInferenceRecord(from);
    const auto& reference = std::get<viewport::detail::FromPointData>(from_record).reference;
    EXPECT_EQ(reference.position, (Point{0, 0, 0}));
    ASSERT_EQ(reference.source.index(), 0u);
    EXPECT_EQ(std::get<viewport::detail::OriginData>(reference.source).path, model::InstancePath{});
    EXPECT_EQ(std::get<viewport::detail::OriginData>(reference.source).transform, cgmath::Affine3<double>::Identity());
    EXPECT_FALSE(reference.axis.has_value());

    // An endpoint copies vertex, edge, path and transform.
    const auto endpoint = viewport::detail::MakeInferenceRecord(Candidate{
        .kind = 3, .vertex = square.vertices[1], .edge = square.edges[1], .path = *edge_path, .transform = moved});
    const auto& data = std::get<viewport::detail::EndpointData>(endpoint);
    EXPECT_EQ(data.vertex, square.vertices[1]);
    EXPECT_EQ(data.edge, square.edges[1]);
    EXPECT_EQ(data.path, *edge_path);
    EXPECT_EQ(data.transform, moved);

    // An axis copies its line; a face without normal gets the zero vector.
    const auto axis = viewport::detail::MakeInferenceRecord(
        Candidate{.kind = 15, .line_origin = {1, 0, 0}, .line_direction = {0, 2, 0}});
    const auto& line = std::get<viewport::detail::AxisData<15>>(axis);
    EXPECT_EQ(line.line_origin, (Point{1, 0, 0}));
    // The direction keeps its length of 2; it is not normalised on the way.
    EXPECT_EQ(line.line_direction, (Point{0, 2, 0}));
    const auto face = viewport::detail::MakeInferenceRecord(Candidate{.kind = 8, .face = square.face});
    EXPECT_EQ(std::get<viewport::detail::OnFaceData>(face).normal, (Point{0, 0, 0}));
    EXPECT_EQ(std::get<viewport::detail::OnFaceData>(face).face, square.face);
}

}  // namespace
