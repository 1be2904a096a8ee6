// The validation after paste, group and copy checks only what the operation
// changed and what reads it; on a model that passed the whole validation
// before, it must refuse exactly when, and exactly as, the whole validation
// would. Both run side by side here:
// - seeded random sequences of edits (drawing, copies, moves, groups,
//   explodes, pastes of clipboards, some of them damaged the way a corrupt
//   clipboard would be), every validation these operations run compared
//   with the whole one through the validation witness;
// - seeded random damage written inside one mutation scope on such models
//   (erased, moved, re-pointed and re-listed entities of every kind, resting
//   ones included), the scoped answer compared with the whole one directly.
// The same edit sequences also run on a second model whose copies, moves,
// landings and groups scan whole contexts instead of reading the topology
// index; both models must stay equal entity by entity.
// A failing seed prints its steps.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ModelDifference.h"
#include "PolygonShapes.h"
#include "StepShrinking.h"
#include "fixtures/ModelFixtures.h"
#include "model/Component.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/EntitySnapshot.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/ModelValidation.h"
#include "model/src/MutationWriter.h"
#include "model/src/ValidationScope.h"
#include "model/src/edit/FacePhase.h"
#include "model/src/edit/SnapshotData.h"

namespace {

using model::EntityId;
using model::EntityKind;
using model::ModelError;
using model::detail::EntityList;
using Point = cgmath::Point3<double>;
using Transform = cgmath::Affine3<double>;
using Answer = std::optional<ModelError>;

// Prints each field that Same compares, ids and related ids in their own order, so a mismatch in
// any one of them can be seen in the printed text.
std::string Show(const Answer& answer) {
    if (!answer) return "accepted";
    std::ostringstream out;
    out << "code " << answer->code << " \"" << answer->message << "\" ids";
    for (const EntityId id : answer->ids) out << ' ' << id.value;
    out << " related";
    for (const EntityId id : answer->related_ids) out << ' ' << id.value;
    return out.str();
}

// The first test leaves two cases: both hold an error or neither does. So an empty a means b is
// empty too, and b is dereferenced only when it holds an error.
bool Same(const Answer& a, const Answer& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->code == b->code && a->message == b->message && a->ids == b->ids &&
                  a->related_ids == b->related_ids);
}

// A refusal's message with its numbers left out: the kind of refusal.
std::string KindOf(const std::string& message) {
    // Only digits go; signs, dots and spaces stay. "edge 12 is open" and "edge 7 is open" would
    // both become "edge  is open" and count as one kind, whichever entity was hit.
    std::string kind;
    for (const char c : message) {
        if (c < '0' || c > '9') kind += c;
    }
    return kind;
}

// What the comparisons saw.
struct Tally {
    std::size_t compared = 0;
    std::map<std::string, std::size_t> refusals;  // kind -> count
    std::vector<std::string> mismatches;

    // The refusal count follows the whole validation's answer, which is the standard here. A
    // refusal the scoped validation misses is still counted by kind, and one it makes up shows
    // among the mismatches alone.
    void Compare(const Answer& scoped, const Answer& whole, const std::string& where) {
        ++compared;
        if (whole) ++refusals[KindOf(whole->message)];
        if (!Same(scoped, whole)) {
            mismatches.push_back(where + ": scoped " + Show(scoped) + ", whole " + Show(whole));
        }
    }
    std::string Kinds() const {
        std::string text;
        for (const auto& [kind, count] : refusals) text += "  " + std::to_string(count) + " x " + kind + "\n";
        return text;
    }
};

// Steps draw whole numbers from 0 to 12, so drawn points fall on a half-unit grid from 0 to 6.
// Halves are exact in binary, so points meant to meet have equal coordinates, and separate steps
// often touch, cross or overlap.
double Grid(int i) { return 0.5 * i; }

// Any non-negative choice is valid for any list size, since it wraps round: choice 12 among 5
// items takes index 2. A negative choice would turn into a huge unsigned number first. An empty
// list gives nullopt, which callers must test.
template <typename T>
std::optional<T> Pick(const std::vector<T>& items, int choice) {
    if (items.empty()) return std::nullopt;
    return items[static_cast<std::size_t>(choice) % items.size()];
}

// The remainder of choice by 3 selects a shift (0), a mirroring in x (1) or a quarter turn (2),
// the last two about a grid point. Only the shift uses the z part, so of the choices 0 to 12 just
// 9 lifts anything out of its plane: 9 % 3 is 0 and 9 % 5 is 4.
Transform Placement(int choice, int dx, int dy) {
    const Point shift{Grid(dx) - 1.5, Grid(dy) - 1.5, choice % 5 == 4 ? 0.5 : 0.0};
    if (choice % 3 == 0) return Transform::Translation(shift);
    const Point centre{Grid(dx), Grid(dy), 0};
    if (choice % 3 == 1) {
        return Transform::Translation(centre) * Transform::Scaling(-1, 1, 1) * Transform::Translation(-centre);
    }
    // The columns send the x axis to y and the y axis to minus x, a quarter turn about z. Its
    // entries are 0 and 1, so grid points land on the half-unit grid again and can merge with what
    // is drawn there.
    return Transform::Translation(centre) * Transform::FromColumns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}) *
           Transform::Translation(-centre);
}

// The order is shared by three places: these enumerators, the names below and the weights in
// Generate. The value indexes the names and comes straight from the weighted draw, so a new kind
// must be put at the same position in all three.
enum class Kind { Insert, Rect, Curve, Erase, Copy, Move, Group, Explode, Paste, Undo, Redo };
constexpr const char* kKindNames[] = {"Insert", "Rect",  "Curve",   "Erase", "Copy", "Move",
                                      "Group",  "Explode", "Paste", "Undo",  "Redo"};

struct Step {
    Kind kind;
    // Plain numbers from 0 to 12 whose meaning depends on the kind. Apply resolves them against
    // the model as it stands at that moment, so a step holds no entity ids and the same sequence
    // can be replayed on a second model.
    std::array<int, 6> a{};
};

std::string Describe(const std::vector<Step>& steps) { return step_shrinking::Describe(steps, kKindNames); }

// Damages a captured clipboard the way a corrupt one could be: every
// reference still names a captured entity, but the contents break a rule.
void Damage(model::EntitySnapshot::Data& data, int how, int which) {
    std::vector<EntityId> ids;
    for (const auto& [id, slot] : data.entities) ids.push_back(id);
    if (ids.empty()) return;
    const auto of_kind = [&](EntityKind kind) {
        std::vector<EntityId> found;
        for (const auto& [id, slot] : data.entities) {
            if (slot.kind == model::detail::KindValue(kind)) found.push_back(id);
        }
        return found;
    };
    // Returns a reference into the captured data, so the cases below edit the clipboard in place.
    // The id must be a captured one, as at() throws for any other.
    const auto payload = [&](EntityId id) -> model::detail::EntityPayload& { return data.entities.at(id).payload; };
    // Apply passes a number from 0 to 12, so cases 0 to 4 come from two values each (3 and 11 both
    // give case 3) and cases 5 to 7 from one. A case that finds no fitting entity leaves the
    // clipboard as it was.
    switch (how % 8) {
        case 0:
            if (const auto v = Pick(of_kind(EntityKind::Vertex), which)) {
                // NaN compares unequal to everything, itself included, so a check written as
                // "distance greater than tolerance" would let it through. Both validations have to
                // treat it alike.
                std::get<model::detail::VertexData>(payload(*v)).position.x = std::numeric_limits<double>::quiet_NaN();
            }
            break;
        case 1:
            if (const auto e = Pick(of_kind(EntityKind::Edge), which)) {
                auto& edge = std::get<model::detail::EdgeData>(payload(*e));
                // The edge now begins and ends at one vertex, while the uses that name it stay as
                // they are.
                edge.end = edge.start;
            }
            break;
        case 2:
            if (const auto l = Pick(of_kind(EntityKind::Loop), which)) {
                // The loop's list gets shorter, but the use itself stays in the clipboard with its
                // own reference to a loop, so the two directions no longer agree.
                std::get<model::detail::LoopData>(payload(*l)).edge_uses.pop_back();
            }
            break;
        case 3:
            if (const auto u = Pick(of_kind(EntityKind::EdgeUse), which)) {
                auto& use = std::get<model::detail::EdgeUseData>(payload(*u));
                use.reversed = use.reversed != 0 ? 0 : 1;
            }
            break;
        case 4: {
            const std::vector<EntityId> loops = of_kind(EntityKind::Loop);
            const auto u = Pick(of_kind(EntityKind::EdgeUse), which);
            if (u && loops.size() > 1) {
                auto& use = std::get<model::detail::EdgeUseData>(payload(*u));
                // The use must end up naming a different loop, hence the need for two: a use of
                // loops[0] goes to loops[1], any other to loops[0]. The edge lists of both loops
                // are left alone.
                use.loop = use.loop == loops[0] ? loops[1] : loops[0];
            }
            break;
        }
        case 5:
            for (const EntityId e : of_kind(EntityKind::Edge)) {
                auto& edge = std::get<model::detail::EdgeData>(payload(e));
                if (edge.curve) {
                    // One edge is enough: it leaves its curve while the rest of the clipboard
                    // still treats it as before.
                    edge.curve.reset();
                    break;
                }
            }
            break;
        case 6:
            if (const auto v = Pick(of_kind(EntityKind::Vertex), which)) {
                // The shift of 0.35 and 0.2 is no multiple of the half-unit grid, so a vertex from
                // the grid leaves it and its edges slant, while z stays the same.
                std::get<model::detail::VertexData>(payload(*v)).position += Point{0.35, 0.2, 0};
            }
            break;
        case 7:
            for (const EntityId f : of_kind(EntityKind::Face)) {
                auto& loops = std::get<model::detail::FaceData>(payload(f)).loops;
                if (loops.size() > 1) {
                    // The face keeps the same set of loops and only their order changes, so a
                    // check that merely looks for missing or foreign loops would not notice.
                    std::swap(loops.front(), loops.back());
                    break;
                }
            }
            break;
    }
}

// Holds one model and runs steps on it, one operation per editing step. The tally is kept by
// reference and must outlive the session; two sessions may share one.
class Session {
public:
    explicit Session(Tally& tally) : tally_(tally), model_(Build()) {}

    model::Model& GetModel() { return model_; }

    // Runs one step; the message of a broken invariant, else empty.
    std::string Run(const Step& step, const std::string& where) {
        // The witness below reads this member each time it is called, so every comparison made
        // during the step carries the step's label.
        where_ = where;
        // An undo or redo with nothing to take back is an empty step, not a failure. Neither opens
        // an operation, so they go round the witness and straight to the final check.
        if (step.kind == Kind::Undo && model_.CanUndo()) (void)model_.Undo();
        if (step.kind == Kind::Redo && model_.CanRedo()) (void)model_.Redo();
        if (step.kind != Kind::Undo && step.kind != Kind::Redo) {
            auto operation = model_.BeginOperation(kKindNames[static_cast<int>(step.kind)]);
            if (!operation) return "cannot begin an operation";
            // The hook captures this session by reference. It is set just before the edit and
            // cleared right after it, before the commit or abort, so no later validation can call
            // into a session that is gone.
            model::detail::ValidationWitnessOfThread() = [&](const Answer& scoped, const Answer& whole) {
                tally_.Compare(scoped, whole, where_);
            };
            const bool done = Apply(*operation, step);
            model::detail::ValidationWitnessOfThread() = nullptr;
            // False covers both a refused edit and a step that found nothing to act on. Both
            // abort, so a rectangle refused at its third side does not leave the first two
            // committed.
            if (done) {
                if (!operation->Commit()) return "commit failed";
            } else {
                operation->Abort();
            }
        }
        // Runs after every step, also after undo, redo and aborted edits. The scoped validation
        // may rely on the model having passed the whole one before, so this check also secures the
        // premise of the next step's comparisons.
        if (const Answer error = model::detail::ValidateModel(*model_.GetState(), true)) {
            return "the model no longer passes: " + error->message;
        }
        return {};
    }

private:
    // The model starts with a material and no geometry. None of the steps creates a material, so
    // this one is what the material damage in DamageState can find.
    static model::Model Build() {
        model::ModelBuilder builder;
        builder.AddMaterial("Red", {1, 0, 0, 1});
        return fixtures::Finish(builder);
    }

    model::Entities Root() const { return model_.GetEntities(); }

    // The root or the contents of one of its groups.
    model::Entities Target(int choice) const {
        // Of the choices 0 to 12, those divisible by 3 go to a group if the root has one: with two
        // groups, choice 3 takes the second. Groups nested inside other groups are not looked at.
        const std::vector<model::Group> groups = Root().GetGroups();
        if (choice % 3 != 0 || groups.empty()) return Root();
        return Pick(groups, choice)->GetDefinition().GetEntities();
    }

    std::vector<model::DrawingElement> Chosen(const model::Entities& context, const std::array<int, 6>& a) const {
        std::vector<model::DrawingElement> elements;
        for (const model::Face& face : context.GetFaces()) elements.push_back(face);
        for (const model::Group& group : context.GetGroups()) elements.push_back(group);
        for (const model::Edge& edge : context.GetEdges()) elements.push_back(edge);
        std::vector<model::DrawingElement> chosen;
        std::set<std::uint64_t> taken;
        // Takes one to three picks, so a[k] stays within a[0] to a[2]. The factor 7 spreads the
        // small numbers over long lists: a[0] = 2 gives 14, which among 10 elements is index 4. A
        // repeated pick is dropped, so fewer may come back, but none only when the context has no
        // elements.
        for (int k = 0; k < 1 + a[5] % 3; ++k) {
            const auto element = Pick(elements, a[k] * 7 + k);
            if (element && taken.insert(element->GetId().value).second) chosen.push_back(*element);
        }
        return chosen;
    }

    // Returns true when the edit went through and should be committed. On false the caller aborts,
    // so a case may return midway without cleaning up after itself.
    bool Apply(model::ModelOperation& operation, const Step& step) {
        const auto& a = step.a;
        const model::Entities root = Root();
        switch (step.kind) {
            case Kind::Insert:
                return root.InsertEdge(operation, {Grid(a[0]), Grid(a[1]), 0}, {Grid(a[2]), Grid(a[3]), 0}, {})
                    .has_value();
            case Kind::Rect: {
                const double x = Grid(a[0]), y = Grid(a[1]), w = Grid(1 + a[2] % 5), h = Grid(1 + a[3] % 5);
                // A quarter of the remainders lift the rectangle: a[4] of 3, 7 or 11 puts it at
                // height 0.5, the same height a lifted placement shifts by, so raised and copied
                // shapes can meet.
                const double z = a[4] % 4 == 3 ? 0.5 : 0.0;
                const Point p[] = {{x, y, z}, {x + w, y, z}, {x + w, y + h, z}, {x, y + h, z}};
                for (int k = 0; k < 4; ++k) {
                    // The corner index wraps, so the fourth side runs from p[3] back to p[0] and
                    // closes the outline. The sides are separate insertions into one operation,
                    // and the first refusal gives up the whole rectangle.
                    if (!root.InsertEdge(operation, p[k], p[(k + 1) % 4], {})) return false;
                }
                return true;
            }
            case Kind::Curve: {
                const std::vector<Point> points =
                    polygon_shapes::ClosedPolygon(Grid(a[0]), Grid(a[1]), 0.4 + 0.25 * (a[2] % 5), 5 + a[3] % 6, 0.1 * a[4]);
                return root.InsertCurve(operation, points, true).has_value();
            }
            case Kind::Erase: {
                const auto edge = Pick(root.GetEdges(), a[0] * 7);
                if (!edge) return false;
                const std::vector<model::Edge> edges{*edge};
                return root.EraseEdges(operation, edges).has_value();
            }
            case Kind::Copy:
            case Kind::Move: {
                const std::vector<model::DrawingElement> chosen = Chosen(root, a);
                if (chosen.empty()) return false;
                const Transform transform = Placement(a[3], a[4], a[5]);
                if (step.kind == Kind::Copy) return root.CopyEntities(operation, chosen, transform).has_value();
                return root.TransformEntities(operation, chosen, transform).has_value();
            }
            case Kind::Group: {
                const std::vector<model::DrawingElement> chosen = Chosen(root, a);
                return !chosen.empty() && root.CreateGroup(operation, chosen).has_value();
            }
            case Kind::Explode: {
                const auto group = Pick(root.GetGroups(), a[0]);
                if (!group) return false;
                const std::vector<model::DrawingElement> containers{*group};
                return root.Explode(operation, containers).has_value();
            }
            case Kind::Paste: {
                // Source and destination are chosen independently, so contents can go from the
                // root into a group, from a group to the root, or back where they came from. Since
                // a[5] sets both the destination and the number of elements, a paste into a group
                // takes a single element.
                const model::Entities source = Target(a[2]);
                const std::vector<model::DrawingElement> chosen = Chosen(source, a);
                if (chosen.empty()) return false;
                auto snapshot = model::EntitySnapshot::Capture(source, chosen);
                if (!snapshot) return false;
                // Damage happens for 8 of the 13 values of a[3]; the rest paste the clipboard as
                // captured. Accepted and refused pastes thus both occur often.
                if (a[3] % 3 != 0) Damage(*snapshot->GetData(), a[4], a[0] + a[1]);
                return Target(a[5]).PasteEntities(operation, *snapshot, Placement(a[0], a[1], a[4])).has_value();
            }
            case Kind::Undo:
            // Run handles these two before it would call Apply. They are listed so that the switch
            // names every kind.
            case Kind::Redo: break;
        }
        return false;
    }

    Tally& tally_;
    model::Model model_;
    std::string where_;
};

std::vector<Step> Generate(std::mt19937& random, std::size_t count) {
    // Drawing first, so that the copies, groups and pastes have something to take.
    std::discrete_distribution<int> kind({14, 8, 4, 5, 8, 5, 6, 3, 12, 3, 2});
    std::uniform_int_distribution<int> value(0, 12);
    std::vector<Step> steps;
    for (std::size_t i = 0; i < count; ++i) {
        Step step{static_cast<Kind>(kind(random))};
        for (int& v : step.a) v = value(random);
        steps.push_back(step);
    }
    return steps;
}

TEST(ScopedValidation, PasteGroupAndCopyRefuseExactlyAsTheWholeValidation) {
    Tally tally;
    constexpr std::uint32_t kSeeds = 24;
    constexpr std::size_t kSteps = 80;
    for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
        std::mt19937 random(seed);
        const std::vector<Step> steps = Generate(random, kSteps);
        // Each seed starts on a fresh model, while the tally runs on over all seeds for the totals
        // checked at the end.
        Session session(tally);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(i);
            // The tally is shared, so growth during this step is what shows that this step caused
            // a mismatch.
            const std::size_t before = tally.mismatches.size();
            const std::string problem = session.Run(steps[i], where);
            if (!problem.empty() || tally.mismatches.size() != before) {
                // The prefix includes step i itself, hence i + 1. The seed stops here, because
                // later steps would build on a model already known to be wrong; the other seeds
                // still run.
                const std::vector<Step> prefix(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(i + 1));
                ADD_FAILURE() << where << ": " << (problem.empty() ? tally.mismatches.back() : problem)
                              << "\nsteps:\n" << Describe(prefix);
                break;
            }
        }
    }
    EXPECT_TRUE(tally.mismatches.empty());
    // The comparisons include refusals of several kinds, not only acceptances.
    EXPECT_GT(tally.compared, 500u);
    EXPECT_GE(tally.refusals.size(), 5u) << tally.Kinds();
    std::cout << tally.compared << " validations compared; refusals:\n" << tally.Kinds();
}

TEST(ScopedValidation, EditsThroughTheIndexMatchTheWholeContextScans) {
    using model::detail::FacePhasePath;
    Tally tally;
    for (std::uint32_t seed = 1; seed <= 16; ++seed) {
        // Seeds 501 to 516, apart from the 1 to 24 of the test above, so these runs bring other
        // sequences.
        std::mt19937 random(seed + 500);
        const std::vector<Step> steps = Generate(random, 80);
        Session local(tally);
        Session reference(tally);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(i);
            ASSERT_EQ(local.Run(steps[i], where), "") << where << "\n" << Describe(steps);
            model::detail::CurrentFacePhasePath() = FacePhasePath::WholeContext;
            const std::string answer = reference.Run(steps[i], where);
            // The setting outlives the call, so it must go back before the next step of the local
            // session. It also comes before the assertion, which leaves the test on failure and
            // would otherwise pass the whole-context path on to later tests.
            model::detail::CurrentFacePhasePath() = FacePhasePath::Local;
            ASSERT_EQ(answer, "") << where;
            // Comparing after every step, not just at the end, makes the printed steps stop at the
            // first one where the two models part.
            const std::string difference = model_test::Difference(local.GetModel(), reference.GetModel());
            ASSERT_EQ(difference, "") << where << "\nsteps:\n"
                                      << Describe({steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(i + 1)});
        }
    }
    EXPECT_TRUE(tally.mismatches.empty());
}

// ---------------------------------------------------------------------------
// Damage inside one mutation scope
// ---------------------------------------------------------------------------

// Writes one random damaging change through `writer`.
void DamageState(model::detail::MutationWriter& writer, std::mt19937& random) {
    model::detail::ModelState& state = writer.GetState();
    // Ids start at 1, leaving out slot 0. The bounds are unsigned and must be in order, so the
    // state needs at least two slots.
    std::uniform_int_distribution<std::uint64_t> any_id(1, state.entities.size() - 1);
    const auto live_of = [&](EntityKind kind) -> std::optional<std::uint64_t> {
        // Draws ids until one is live and of the wanted kind. After 64 misses it gives up and the
        // change is skipped, so a trial may write less damage than planned, or none; both
        // validations must then agree on that state too.
        for (int tries = 0; tries < 64; ++tries) {
            const std::uint64_t id = any_id(random);
            const model::detail::EntitySlot* slot = state.FindLiveSlot(EntityId{id});
            if (slot != nullptr && slot->kind == model::detail::KindValue(kind)) return id;
        }
        return std::nullopt;
    };
    std::uniform_real_distribution<double> offset(-0.6, 0.6);
    std::uniform_int_distribution<std::uint64_t> any_context(0, state.contexts.size() - 1);
    // Fourteen equally likely numbers; moving a vertex and changing a list own two each, so each
    // of them comes up in 2 of 14 draws.
    switch (std::uniform_int_distribution<int>(0, 13)(random)) {
        case 0:  // an entity of any kind erased, its referrers left as they are
            if (const auto id = live_of(static_cast<EntityKind>(std::uniform_int_distribution<int>(0, 6)(random)))) {
                writer.MarkDeleted(*id);
            }
            break;
        case 1:
        case 2:  // a resting vertex moved, within its plane or out of it
            if (const auto v = live_of(EntityKind::Vertex)) {
                auto& p = std::get<model::detail::VertexData>(writer.GetMutableSlot(*v).payload).position;
                // An offset can reach 0.6, more than one grid step, so a vertex can pass its
                // neighbour. Braces evaluate their contents from left to right, so the random
                // draws keep a fixed order and a seed repeats the same damage.
                p += Point{offset(random), offset(random), random() % 2 == 0 ? 0.0 : offset(random)};
            }
            break;
        case 3:  // an edge re-pointed at another vertex
            if (const auto e = live_of(EntityKind::Edge)) {
                if (const auto v = live_of(EntityKind::Vertex)) {
                    // Both ids are drawn before the slot is opened for writing. The drawn vertex
                    // may be one the edge already has, which gives an edge with equal ends or no
                    // change at all.
                    auto& edge = std::get<model::detail::EdgeData>(writer.GetMutableSlot(*e).payload);
                    (random() % 2 == 0 ? edge.start : edge.end) = EntityId{*v};
                }
            }
            break;
        case 4:  // a use re-pointed at another edge
            if (const auto u = live_of(EntityKind::EdgeUse)) {
                if (const auto e = live_of(EntityKind::Edge)) {
                    std::get<model::detail::EdgeUseData>(writer.GetMutableSlot(*u).payload).edge = EntityId{*e};
                }
            }
            break;
        case 5:  // a loop loses or reorders a use
            if (const auto l = live_of(EntityKind::Loop)) {
                auto& uses = std::get<model::detail::LoopData>(writer.GetMutableSlot(*l).payload).edge_uses;
                if (random() % 2 == 0) {
                    uses.erase(uses.begin() + static_cast<std::ptrdiff_t>(random() % uses.size()));
                } else if (uses.size() > 2) {
                    // Needs more than two uses, because swapping the two of a pair gives the same
                    // ring started elsewhere. With three, a b c becomes b a c, which runs round
                    // the other way.
                    std::swap(uses[0], uses[1]);
                }
            }
            break;
        case 6:  // a face takes a loop of another face
            if (const auto f = live_of(EntityKind::Face)) {
                if (const auto l = live_of(EntityKind::Loop)) {
                    // No other list is touched, so the loop is now listed by two faces, or twice
                    // by one face if it was already its own.
                    std::get<model::detail::FaceData>(writer.GetMutableSlot(*f).payload).loops.push_back(EntityId{*l});
                }
            }
            break;
        case 7:
        case 8: {  // an entity leaves its list, or joins another context's
            const auto kind = static_cast<EntityKind>(std::uniform_int_distribution<int>(0, 6)(random));
            if (const auto id = live_of(kind)) {
                const std::optional<EntityList> list = model::detail::ContextListOf(model::detail::KindValue(kind));
                // Some kinds may have no list in a context; for them there is nothing to toggle.
                if (!list) break;
                const std::uint64_t context = any_context(random);
                const bool listed = model::detail::ListContains(state.contexts[context].List(*list), *id);
                // Turns the membership round for a random context. If that is the entity's own, it
                // drops out of the list; if not, it joins a second list while the first still
                // holds it.
                writer.SetMembership(context, *list, *id, !listed);
            }
            break;
        }
        case 9:  // a curve drops an edge, or an edge its curve
            if (const auto e = live_of(EntityKind::Edge)) {
                auto& edge = std::get<model::detail::EdgeData>(writer.GetMutableSlot(*e).payload);
                if (edge.curve) edge.curve.reset();
            }
            break;
        case 10:  // a new edge between two existing vertices, listed or not
            if (const auto a = live_of(EntityKind::Vertex)) {
                if (const auto b = live_of(EntityKind::Vertex)) {
                    const std::uint64_t id = writer.CreateEntity(model::detail::KindValue(EntityKind::Edge),
                                                                 model::detail::EdgeData{EntityId{*a}, EntityId{*b}});
                    // The ends are drawn independently, so they may be the same vertex or already
                    // be joined by an edge, and the context may be one that holds neither of them.
                    writer.AddToContext(any_context(random), id);
                }
            }
            break;
        case 11:  // a group placement made singular
            if (const auto g = live_of(EntityKind::Group)) {
                // Scaling y by 0 makes the determinant 1 x 0 x 1 = 0, so the placement flattens
                // its contents and has no inverse.
                model::detail::GetPayload<model::detail::PlacementData>(writer.GetMutableSlot(*g).payload).transform =
                    Transform::Scaling(1, 0, 1);
            }
            break;
        case 12:  // a material erased (nothing lists what paints with it)
            if (const auto m = live_of(EntityKind::Material)) writer.MarkDeleted(*m);
            break;
        case 13:  // a use names another loop
            if (const auto u = live_of(EntityKind::EdgeUse)) {
                if (const auto l = live_of(EntityKind::Loop)) {
                    // Only the use changes; the edge lists of the old and the new loop stay, so
                    // list and back reference contradict each other.
                    std::get<model::detail::EdgeUseData>(writer.GetMutableSlot(*u).payload).loop = EntityId{*l};
                }
            }
            break;
    }
}

TEST(ScopedValidation, DamageWrittenInOneScopeIsRefusedExactlyAsTheWholeValidation) {
    Tally tally;
    constexpr std::uint32_t kSeeds = 12;
    for (std::uint32_t seed = 1; seed <= kSeeds; ++seed) {
        std::mt19937 random(seed + 1000);
        const std::vector<Step> steps = Generate(random, 60);
        // Building the model also runs compared validations. They go to a tally of their own, so
        // the refusal kinds demanded at the end come from the written damage alone.
        Tally edits;
        Session session(edits);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            ASSERT_EQ(session.Run(steps[i], "building"), "") << "seed " << seed << "\n" << Describe(steps);
            // Damage follows steps 2, 5, 8 up to 59, so it meets models at 20 stages of growth:
            // with 6 trials each and 12 seeds, 1440 comparisons. The steps were all drawn
            // beforehand, so the damage draws do not change them.
            if (i % 3 != 2) continue;
            model::Model& model = session.GetModel();
            auto operation = model.BeginOperation("Damage");
            ASSERT_TRUE(operation.has_value());
            for (int trial = 0; trial < 6; ++trial) {
                // Each trial has its own writer, and both validations run while it is still alive,
                // on the same damaged state.
                model::detail::MutationWriter writer(*model.GetState());
                const int changes = 1 + static_cast<int>(random() % 3);
                for (int k = 0; k < changes; ++k) DamageState(writer, random);
                const Answer scoped = model::detail::ValidateChanges(*model.GetState(), true);
                const Answer whole = model::detail::ValidateModel(*model.GetState(), true);
                tally.Compare(scoped, whole,
                              "seed " + std::to_string(seed) + " step " + std::to_string(i) + " trial " +
                                  std::to_string(trial));
            }
            // The operation was opened just to hold the damage, so it is aborted and the next
            // building step goes on without it.
            operation->Abort();
        }
    }
    for (const std::string& mismatch : tally.mismatches) ADD_FAILURE() << mismatch;
    EXPECT_GE(tally.refusals.size(), 12u) << tally.Kinds();
    std::cout << tally.compared << " damaged scopes compared; refusals:\n" << tally.Kinds();
}

}  // namespace
