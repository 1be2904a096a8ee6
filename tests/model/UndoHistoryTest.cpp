// What the undo history keeps of an operation and what undo and redo give
// back from it: a closed log unpacks to the log it was packed from, record by
// record, the per-context lists keep their values, and a mixed sequence of
// drawn edits undone and redone passes through exactly the states it
// produced, slot for slot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "EditSteps.h"
#include "ModelDifference.h"
#include "cgmath/Affine3.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/src/CompactList.h"
#include "model/src/ModelState.h"
#include "model/src/ModelValidation.h"
#include "model/src/OperationHistory.h"
#include "model/src/PackedChangeLog.h"

namespace {

using model::EntityId;
using model::detail::ChangeLog;
using model::detail::EntitySlot;
using Point = cgmath::Point3<double>;

// The same bits; also for guides and materials, which SamePayload passes over.
bool SameSlot(const EntitySlot& a, const EntitySlot& b) {
    using namespace model::detail;
    // Leaving early on unequal kinds is what lets the branches below call std::get on `b` after
    // testing only `a`: a payload of another alternative there would throw
    // std::bad_variant_access.
    if (a.kind != b.kind || a.deleted != b.deleted || !model_test::SamePayload(a.payload, b.payload)) return false;
    if (const auto* guide = std::get_if<GuideData>(&a.payload)) {
        const auto& other = std::get<GuideData>(b.payload);
        return model_test::SamePoint(guide->position, other.position) &&
               model_test::SamePoint(guide->direction, other.direction);
    }
    if (const auto* material = std::get_if<MaterialData>(&a.payload)) {
        const auto& other = std::get<MaterialData>(b.payload);
        return material->name == other.name && material->color == other.color;
    }
    // For the other kinds the SamePayload result above has already decided.
    return true;
}

bool SameImage(const std::optional<EntitySlot>& a, const std::optional<EntitySlot>& b) {
    // The presence test comes first, so `*b` is read only when both images exist; two absent
    // images count as equal.
    return a.has_value() == b.has_value() && (!a || SameSlot(*a, *b));
}

// Empty when `unpacked` holds every record of `log`.
std::string LogDifference(const ChangeLog& unpacked, const ChangeLog& log) {
    // Returns at the first mismatch with a short text, so that a test expecting "" prints which
    // record went wrong. Presence is compared before the values: once it agrees,
    // `unpacked.units_change` can be dereferenced whenever the log has one.
    if (unpacked.units_change.has_value() != log.units_change.has_value() ||
        (log.units_change && (unpacked.units_change->before != log.units_change->before ||
                              unpacked.units_change->after != log.units_change->after))) {
        return "units change";
    }
    // The loop below ends on the log's iterator alone, so the sizes must agree before `a` is
    // advanced beside `b`. The membership and follow loops rely on the same check.
    if (unpacked.slot_changes.size() != log.slot_changes.size()) return "slot count";
    // Both containers are walked in step and the keys compared pairwise, so a lost record shows up
    // as a wrong id and is not compared with its neighbour's images.
    for (auto a = unpacked.slot_changes.begin(), b = log.slot_changes.begin(); b != log.slot_changes.end(); ++a, ++b) {
        if (a->first != b->first) return "slot id " + std::to_string(b->first);
        if (!SameImage(a->second.before, b->second.before)) return "before image of " + std::to_string(b->first);
        if (!SameImage(a->second.after, b->second.after)) return "after image of " + std::to_string(b->first);
    }
    if (unpacked.membership_changes.size() != log.membership_changes.size()) return "membership count";
    for (auto a = unpacked.membership_changes.begin(), b = log.membership_changes.begin();
         b != log.membership_changes.end(); ++a, ++b) {
        // The whole key takes part in the comparison, though the text names only its id.
        if (a->first != b->first || a->second.before != b->second.before || a->second.after != b->second.after) {
            return "membership of " + std::to_string(b->first.id);
        }
    }
    if (unpacked.created_contexts != log.created_contexts) return "created contexts";
    if (unpacked.follow_changes.size() != log.follow_changes.size()) return "follow count";
    for (auto a = unpacked.follow_changes.begin(), b = log.follow_changes.begin(); b != log.follow_changes.end();
         ++a, ++b) {
        if (a->first != b->first || a->second.before != b->second.before || a->second.after != b->second.after) {
            return "follow change of " + std::to_string(b->first);
        }
    }
    // An empty string is the success value, reached only after every group of records has matched.
    return {};
}

// Builds a slot from the readable enum; KindValue gives the form in which the slot stores its
// kind. Leaving `deleted` out gives a live slot, and passing 1 gives the erased image of the same
// payload.
EntitySlot Slot(model::EntityKind kind, model::detail::EntityPayload payload, std::uint8_t deleted = 0) {
    return EntitySlot(model::detail::KindValue(kind), deleted, std::move(payload));
}

// One slot change per case: the record forms, ids far from the slot's own and
// absent ones, lists held inline and on the heap, and odd doubles.
TEST(PackedChangeLog, UnpacksToTheLogItWasPackedFrom) {
    using namespace model::detail;
    using model::EntityKind;
    // NaN differs from itself under ==, and -0.0 equals 0.0, so only a comparison of bits can tell
    // whether these values came back as they went in.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 2^40 + 7 does not fit in 32 bits and lies far from the small ids around it, so a reference
    // to it cannot be kept as a short distance or a 32-bit number.
    const EntityId far{(std::uint64_t{1} << 40) + 7};
    // Fields not set here keep their defaults, and those must come back as well.
    ArcCurveData arc;
    arc.edges = {EntityId{3}, EntityId{4}};
    arc.center = {1, 2, 3};
    arc.radius = 0.25;
    arc.full_circle = 1;
    PlacementData placement;
    placement.name = "table";
    placement.definition = EntityId{9};
    placement.material = EntityId{2};
    // Nine ids falling from 1000 in steps of 90 to 280. The order is descending and must survive,
    // so sorting the list while packing would fail the long loop case.
    std::vector<EntityId> many_uses;
    for (std::uint64_t k = 0; k < 9; ++k) many_uses.push_back(EntityId{1000 - 90 * k});

    // `id` is the slot's key in the log. An absent `before` stands for a slot the operation
    // created.
    struct Case {
        const char* name;
        std::uint64_t id;
        std::optional<EntitySlot> before;
        std::optional<EntitySlot> after;
    };
    // The ids are all different because every case is also put into one common log, where a
    // repeated id would overwrite an earlier record. The unchanged face has equal images on
    // purpose: its record must still be kept, or LogDifference reports "slot count".
    const Case cases[] = {
        {"created vertex", 5, std::nullopt, Slot(EntityKind::Vertex, VertexData{{0.1, -0.0, 1e300}})},
        {"moved vertex", 6, Slot(EntityKind::Vertex, VertexData{{1, 2, 3}}),
         Slot(EntityKind::Vertex, VertexData{{nan, 2, 3}})},
        {"erased edge", 7, Slot(EntityKind::Edge, EdgeData{EntityId{5}, far, EntityId{2}, std::nullopt, 1, 0, 1}),
         Slot(EntityKind::Edge, EdgeData{EntityId{5}, far, EntityId{2}, std::nullopt, 1, 0, 1}, 1)},
        {"unchanged face", 8,
         Slot(EntityKind::Face, FaceData{{EntityId{11}, EntityId{12}}, EntityId{2}, std::nullopt, 1}),
         Slot(EntityKind::Face, FaceData{{EntityId{11}, EntityId{12}}, EntityId{2}, std::nullopt, 1})},
        {"edge use being built", 10, std::nullopt,
         Slot(EntityKind::EdgeUse, EdgeUseData{EntityId{7}, 1, EntityId{}, EntityId{8}})},
        {"long loop", 11, Slot(EntityKind::Loop, LoopData{{EntityId{10}}, EntityId{8}}),
         Slot(EntityKind::Loop, LoopData{many_uses, EntityId{8}})},
        {"guide", 13, std::nullopt, Slot(EntityKind::Guide, GuideData{{1, 1, 1}, {0, 0, 0}})},
        {"curve", 14, Slot(EntityKind::Curve, CurveData{{EntityId{7}}}),
         Slot(EntityKind::Curve, CurveData{{EntityId{7}, far}})},
        {"arc curve", 15, std::nullopt, Slot(EntityKind::ArcCurve, arc)},
        {"group", 16, Slot(EntityKind::Group, placement), Slot(EntityKind::Group, placement, 1)},
        {"definition", 17, std::nullopt, Slot(EntityKind::ComponentDefinition, ComponentDefinitionData{"chair", 3})},
        {"material", 18, Slot(EntityKind::Material, MaterialData{"Paint", {0.5f, 0, 1, 1}}),
         Slot(EntityKind::Material, MaterialData{"Paint", {0.5f, 0, 1, 0.5f}})},
        {"far slot", far.value, std::nullopt,
         Slot(EntityKind::Edge, EdgeData{EntityId{5}, EntityId{6}, std::nullopt, EntityId{14}, 0, 1, 0})},
    };
    // Gathers every case, so that the records are also unpacked when they follow one another in a
    // single log.
    ChangeLog all;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangeLog log;
        // A log with a single record first, so that a failure points to one record form by the
        // name in the trace.
        log.slot_changes[c.id] = SlotChange{c.before, c.after};
        EXPECT_EQ(LogDifference(PackedChangeLog(log).Unpack(), log), "");
        all.slot_changes[c.id] = SlotChange{c.before, c.after};
    }

    // The parts of a log other than slots are set only on the combined log, which therefore checks
    // them next to a full set of slot records.
    all.units_change = UnitsChange{model::UnitSettings{}, model::UnitSettings{2, 1, 0}};
    // The keys change context, list and id in turn, with small and very large gaps between ids: 5
    // to 2^40 + 7 in one list, 2 to 40000 in another. Both directions of change occur, 0 to 1 and
    // 1 to 0.
    all.membership_changes[{0, 0, 5}] = {0, 1};
    all.membership_changes[{0, 0, far.value}] = {0, 1};
    all.membership_changes[{0, 2, 7}] = {1, 0};
    all.membership_changes[{3, 1, 2}] = {1, 0};
    all.membership_changes[{3, 1, 40000}] = {0, 1};
    all.created_contexts = {3, 1};
    // Equal before and after values are still a record here and must not be dropped, as with the
    // unchanged face.
    all.follow_changes[0] = {1, 1};
    all.follow_changes[3] = {1, 0};
    const PackedChangeLog packed(all);
    EXPECT_EQ(LogDifference(packed.Unpack(), all), "");
    // The copy is unpacked on its own, which shows that it carries all the data, while `packed` is
    // still used for the counts below.
    const PackedChangeLog copied = packed;
    EXPECT_EQ(LogDifference(copied.Unpack(), all), "");
    const PackedChangeLog::Counts counts = packed.GetCounts();
    EXPECT_EQ(counts.slots, std::size(cases));
    // Six of the thirteen cases have no before image: the created vertex, the edge use, the guide,
    // the arc curve, the definition and the far slot. A new case without a before image raises
    // this number.
    EXPECT_EQ(counts.created_slots, 6u);
    EXPECT_EQ(counts.memberships, 5u);
    EXPECT_EQ(counts.created_contexts, 2u);
    // With no records at all, unpacking must still end properly and give a log equal to a default
    // one.
    EXPECT_EQ(LogDifference(PackedChangeLog(ChangeLog{}).Unpack(), ChangeLog{}), "");
}

// An entry's per-context lists: none, one held inline and several on the
// heap, each kept in order through copies and moves.
TEST(CompactList, KeepsItsValuesInOrderThroughCopiesAndMoves) {
    using List = model::detail::CompactList<std::pair<std::uint64_t, std::uint8_t>>;
    // Sizes 0, 1, 2 and 4. The last one also serves below as the old content that an assignment
    // has to replace.
    const std::vector<std::vector<std::pair<std::uint64_t, std::uint8_t>>> cases = {
        {}, {{0, 9}}, {{0, 9}, {3, 1}}, {{1, 2}, {4, 8}, {7, 16}, {9, 31}}};
    for (const auto& values : cases) {
        SCOPED_TRACE(values.size());
        const List list(values);
        // Compared through the iterators as a plain vector, so this check does not depend on the
        // list's own operator==, which is used on the next lines.
        EXPECT_EQ(std::vector(list.begin(), list.end()), values);
        List copied = list;
        EXPECT_EQ(copied, list);
        // The source must be empty afterwards whichever way the values were stored, since the test
        // reads it again below.
        const List moved = std::move(copied);
        EXPECT_EQ(std::vector(moved.begin(), moved.end()), values);
        EXPECT_TRUE(copied.empty());
        // Starts with four values, so assigning a shorter list must drop the surplus: for the
        // empty case the size has to go from 4 to 0.
        List assigned(cases.back());
        assigned = moved;
        EXPECT_EQ(assigned.size(), values.size());
        EXPECT_EQ(assigned, list);
    }
    // The two lists share their first pair and differ only in length, so an equality that stopped
    // at the shorter list would fail here.
    EXPECT_NE(List(cases[2]), List(cases[1]));
}

// The whole state undo and redo restore: entity table, context lists, units.
struct Snapshot {
    // Indexed by entity id; an id for which FindSlot gives nothing is kept as an empty optional so
    // that the later positions stay right.
    std::vector<std::optional<EntitySlot>> slots;
    // Whether the context is live, and its lists written out as text.
    std::vector<std::pair<bool, std::string>> contexts;
    model::UnitSettings units;

    // Copies everything out of the state, so later edits to the model leave an earlier snapshot as
    // it was.
    static Snapshot Of(const model::Model& model) {
        const model::detail::ModelState& state = *model.GetState();
        Snapshot out;
        for (std::uint64_t id = 0; id < state.entities.size(); ++id) {
            const EntitySlot* slot = state.FindSlot(EntityId{id});
            out.slots.push_back(slot == nullptr ? std::nullopt : std::optional<EntitySlot>(*slot));
        }
        for (const auto& context : state.contexts) {
            std::string lists;
            // Each list is closed by a bar, so ids cannot slip from one list to the next
            // unnoticed: {1, 2} and {} give "1 2 ||", while {1} and {2} give "1 |2 |".
            for (const auto& list : context.lists) {
                for (const std::uint64_t id : list) lists += std::to_string(id) + ' ';
                lists += '|';
            }
            out.contexts.emplace_back(context.live, std::move(lists));
        }
        out.units = state.unit_settings;
        return out;
    }

    // Empty when `model` is in this state; slots created since must be erased.
    std::string DifferenceFrom(const model::Model& model) const {
        // The comparison is one-sided on purpose. Undo may leave the table longer than it was when
        // the snapshot was taken, so surplus slots pass if they are absent or marked deleted, but
        // a slot the snapshot knows must match exactly.
        const Snapshot now = Of(model);
        for (std::size_t id = 0; id < now.slots.size(); ++id) {
            if (id >= slots.size()) {
                if (now.slots[id] && now.slots[id]->deleted == 0) return "slot " + std::to_string(id) + " is live";
            } else if (!SameImage(now.slots[id], slots[id])) {
                return "slot " + std::to_string(id) + " differs";
            }
        }
        // A table that has shrunk is a difference, since ids held in the snapshot would have no
        // slot.
        if (now.slots.size() < slots.size()) return "entity count";
        for (std::size_t c = 0; c < now.contexts.size(); ++c) {
            // The same allowance as for slots: a context created since may remain, as long as it
            // is not live.
            if (c >= contexts.size()) {
                if (now.contexts[c].first) return "context " + std::to_string(c) + " is live";
            } else if (now.contexts[c] != contexts[c]) {
                return "lists of context " + std::to_string(c) + " differ";
            }
        }
        if (now.units != units) return "unit settings";
        return {};
    }
};

TEST(UndoHistory, UndoAndRedoOfAMixedSequencePassThroughEveryStateSlotForSlot) {
    model::ModelBuilder builder;
    model::Model model = std::move(*builder.Finish());
    const model::Entities root = model.GetEntities();
    // `states[0]` is the empty model and `states[k]` the model after the k-th history entry; the
    // undo and redo loops index by this.
    std::vector<Snapshot> states{Snapshot::Of(model)};
    // Runs one named edit as one history entry and appends the state it led to. The ASSERT macros
    // return from the enclosing function, so the lambda returns void, and a failure in it ends
    // that step only.
    const auto step = [&](const char* name, auto&& edit) {
        auto operation = model.BeginOperation(name);
        ASSERT_TRUE(operation);
        ASSERT_TRUE(edit(*operation)) << name;
        // Packing with the after images read from the state, as a commit does,
        // gives the log whose after images were captured into it.
        const model::detail::ModelState& state = *model.GetState();
        // Two copies of the open operation's log: one gets its after images captured, the other
        // only the after settings, leaving the images to be read from `state` while packing. Both
        // must be taken before Commit, while the operation is still open.
        ChangeLog captured = state.history->open_operation->log;
        ChangeLog settings_only = captured;
        state.CaptureAfterImages(captured);
        state.CaptureAfterSettings(settings_only);
        EXPECT_EQ(LogDifference(model::detail::PackedChangeLog(settings_only, state).Unpack(), captured), "") << name;
        ASSERT_TRUE(operation->Commit()) << name;
        states.push_back(Snapshot::Of(model));
    };
    // Draws four edges in the plane z = 0, counter-clockwise from (x, y). The index wraps at k =
    // 3, where the edge runs from corner 3 back to corner 0 and closes the outline. The first
    // refused edge ends the drawing with false, which fails the step.
    const auto square = [&](model::ModelOperation& operation, double x, double y, double size) {
        const Point corners[] = {{x, y, 0}, {x + size, y, 0}, {x + size, y + size, 0}, {x, y + size, 0}};
        for (int k = 0; k < 4; ++k) {
            if (!root.InsertEdge(operation, corners[k], corners[(k + 1) % 4], std::nullopt)) return false;
        }
        return true;
    };

    // The three squares touch in different ways: the second lies wholly inside the first, and the
    // third has its left side on x = 4 from y = 0 to 2, along the lower half of the outer square's
    // right side.
    step("Outer square", [&](auto& operation) { return square(operation, 0, 0, 4); });
    step("Hole", [&](auto& operation) { return square(operation, 1, 1, 1); });
    step("Beside", [&](auto& operation) { return square(operation, 4, 0, 2); });
    step("Guide", [&](auto& operation) { return root.AddGuide(operation, {1, 2, 3}, {0, 0, 1}).has_value(); });
    // The handles are fetched anew inside each step, because earlier steps add, move or erase the
    // entities that the root lists.
    step("Paint", [&](auto& operation) {
        return root.GetFaces().front().PaintColor(operation, model::Color{1, 0, 0, 1}, false).has_value();
    });
    step("Arc", [&](auto& operation) {
        std::vector<Point> circle;
        // Thirteen points 30 degrees apart on a circle of radius 1 around (10, 10), well away from
        // the squares.
        for (int k = 0; k <= 12; ++k) {
            const double angle = 2 * std::numbers::pi * k / 12;
            circle.push_back({10 + std::cos(angle), 10 + std::sin(angle), 0});
        }
        // The last point is copied from the first, so that the closing does not depend on how cos
        // and sin round at 2 pi.
        circle.back() = circle.front();
        return root.InsertCurve(operation, circle, true).has_value();
    });
    step("Group", [&](auto& operation) {
        const model::Face face = root.GetFaces().back();
        // The span needs a DrawingElement object to point at, so the face is converted into a
        // named local first.
        const model::DrawingElement element = face;
        return root.CreateGroup(operation, std::span(&element, 1)).has_value();
    });
    // Depends on the Group step before it: without a group the list would be empty and nothing
    // would move.
    step("Move group", [&](auto& operation) {
        std::vector<model::DrawingElement> groups;
        for (const model::Group& group : root.GetGroups()) groups.push_back(group);
        return root.TransformEntities(operation, groups, cgmath::Affine3<double>::Translation({0, 0, 1})).has_value();
    });
    // Moves every edge and face of the root in one operation, so a single entry holds changes to
    // many slots.
    step("Lift", [&](auto& operation) {
        std::vector<model::DrawingElement> geometry;
        for (const model::Edge& edge : root.GetEdges()) geometry.push_back(edge);
        for (const model::Face& face : root.GetFaces()) geometry.push_back(face);
        return root.TransformEntities(operation, geometry, cgmath::Affine3<double>::Translation({0, 0, 2})).has_value();
    });
    // A change to the settings rather than to an entity, which exercises the units part of the log
    // and of the snapshot.
    step("Units", [&](auto& operation) {
        return model.SetUnitSettings(operation, model::UnitSettings{2, 1, 0}).has_value();
    });
    step("Erase", [&](auto& operation) {
        const model::Edge edge = root.GetEdges().front();
        return root.EraseEdges(operation, std::span(&edge, 1)).has_value();
    });
    step("Hide", [&](auto& operation) { return root.GetEdges().back().SetHidden(operation, true).has_value(); });
    // A second edit folded into the last entry.
    {
        auto operation = model.BeginOperation("Hide more");
        ASSERT_TRUE(operation);
        ASSERT_TRUE(root.GetEdges().front().SetHidden(*operation, true));
        ASSERT_TRUE(square(*operation, 20, 20, 1));
        // Amending adds no entry, so the last snapshot is replaced instead of a new one appended.
        // One undo must then take back "Hide", "Hide more" and the extra square together.
        ASSERT_TRUE(operation->CommitAmend(model.GetRevision()));
        states.back() = Snapshot::Of(model);
    }
    // Twelve steps give thirteen states and twelve entries; the loops below need this match to
    // pair each undo with its snapshot.
    ASSERT_EQ(model.GetState()->history->entries.size(), states.size() - 1);
    EXPECT_FALSE(model::detail::ValidateModel(*model.GetState(), true).has_value());

    // Undoing entry k leads to state k - 1, so the loop stops at k = 1, having compared against
    // the empty model last.
    for (std::size_t k = states.size() - 1; k > 0; --k) {
        ASSERT_TRUE(model.Undo());
        EXPECT_EQ(states[k - 1].DifferenceFrom(model), "") << "undoing to state " << k - 1;
    }
    // Redo must bring entities back under their old ids, since the snapshots are compared by slot
    // position.
    for (std::size_t k = 1; k < states.size(); ++k) {
        ASSERT_TRUE(model.Redo());
        EXPECT_EQ(states[k].DifferenceFrom(model), "") << "redoing to state " << k;
    }
    // Turns round in mid-history: from state 12, three undos lead to state 9 and one redo to state
    // 10, the one after "Units", which is `states[13 - 3]`.
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(model.Undo());
    ASSERT_TRUE(model.Redo());
    EXPECT_EQ(states[states.size() - 3].DifferenceFrom(model), "");
    EXPECT_FALSE(model::detail::ValidateModel(*model.GetState(), true).has_value());
}

}  // namespace
