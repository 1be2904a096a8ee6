// Turning legacy references into the raw entities of one definition.
#include "LegacyTestSupport.h"

namespace skp_test {
namespace {

using openskp::LegacyObject;
using openskp::LegacyRef;

// Builds a slot map by hand, so that collection can be tested without parsing an archive.
class Slots {
public:
    // The returned object is the one the map holds, so fields set after this call are seen through
    // the map and through any Ref. Adding a slot twice replaces its entry.
    std::shared_ptr<LegacyObject> Add(std::uint64_t slot, const std::string& kind) {
        auto v = std::make_shared<LegacyObject>();
        v->kind = kind;
        map[slot] = openskp::LegacySlot{false, "C" + kind, 0, v};
        return v;
    }
    // Throws std::out_of_range for a slot that was not added, so a wrong number in a test shows at
    // once.
    LegacyRef Ref(std::uint64_t slot) const { return LegacyRef{map.at(slot).object, map.at(slot).class_name, slot}; }
    openskp::LegacySlotMap map;
};

// A triangle face at slot 40 over edges 20, 21, 22 (vertices 10, 11, 12); edge
// 21 used reversed, and a use of edge 29 that is not in the slot map.
Slots Triangle() {
    Slots s;
    for (std::uint64_t v = 10; v < 13; ++v) s.Add(v, "vertex")->position = {double(v), 0, 0};
    for (std::uint64_t e = 20; e < 23; ++e) {
        auto edge = s.Add(e, "edge");
        edge->start_vertex = 10 + (e - 20);
        // Edge 20 ends at 10 + 1 % 3 = 11, edge 21 at 12, and edge 22 at 10 + 3 % 3 = 10, which
        // closes the triangle.
        edge->end_vertex = 10 + (e - 19) % 3;
    }
    auto face = s.Add(40, "face");
    face->plane = {0, 0, 1, -2};
    face->back_material = 7;
    auto loop = std::make_shared<LegacyObject>();
    for (const auto& [edge, reversed] : {std::pair<std::uint64_t, bool>{20, false}, {21, true}, {29, false}, {22, false}}) {
        auto use = std::make_shared<LegacyObject>();
        use->edge = edge;
        use->reversed = reversed;
        loop->edge_uses.push_back(use);
    }
    face->loops = {loop, std::make_shared<LegacyObject>()};
    return s;
}

TEST(LegacyCollect, FacesBringTheirEdges) {
    Slots s = Triangle();
    openskp::RawEntities entities;
    // Only the face is a usable reference. The other two have no object, one of them despite its
    // class name and slot, and both are passed over.
    openskp::collect_legacy_entities({s.Ref(40), LegacyRef{}, LegacyRef{nullptr, "premodel", 3}}, s.map, entities);
    // Edges 20 to 22 were not passed in; they and their vertices are found through the slot map
    // from the face's loops.
    EXPECT_EQ(entities.edges.size(), 3u);
    EXPECT_EQ(entities.vertices.size(), 3u);
    const auto& face = entities.faces.at(40);
    // The loop without uses is kept as an empty loop, so the loop count matches the legacy object.
    ASSERT_EQ(face.loops.size(), 2u);
    EXPECT_TRUE(face.loops[1].empty());
    std::vector<std::pair<std::int64_t, std::int64_t>> uses;
    for (const auto& use : face.loops[0]) uses.emplace_back(use.edge_id, use.orientation);
    // The use of edge 29 has no object in the map and is dropped without an error; the reversed
    // use of edge 21 becomes -1.
    EXPECT_EQ(uses, (std::vector<std::pair<std::int64_t, std::int64_t>>{{20, 1}, {21, -1}, {22, 1}}));
    EXPECT_EQ(face.normal, (openskp::Triple{0, 0, 1}));
    // The triangle sets only a back material, and the front one stays unset.
    EXPECT_FALSE(face.front_material_id);
    EXPECT_EQ(face.back_material_id, 7);
    EXPECT_FALSE(face.front_texture);
}

// A face naming one loop many times, or many faces naming it, cannot expand a small file
// into billions of uses: collection stops at the parse's budget.
TEST(LegacyCollect, LoopUsesStopAtTheBudget) {
    Slots s = Triangle();  // face 40: loops of 4 and 0 uses
    const auto loop = s.map.at(40).object->loops[0];
    s.map.at(40).object->loops = std::vector<std::shared_ptr<LegacyObject>>(10, loop);  // 40 uses
    struct Case {
        std::uint64_t limit;
        bool collected;
    };
    // A budget that is met exactly is enough, and one use less is refused. With a limit of 80,
    // used still ends at 40, so it counts uses and not the limit.
    for (const Case c : {Case{40, true}, Case{39, false}, Case{80, true}}) {
        SCOPED_TRACE(c.limit);
        openskp::RawEntities entities;
        openskp::LoopUseBudget budget{c.limit, 0};
        if (c.collected) {
            openskp::collect_legacy_entities({s.Ref(40)}, s.map, entities, budget);
            EXPECT_EQ(entities.faces.at(40).loops.size(), 10u);
            // Ten loops of four uses make 40, so the use of the missing edge 29 is charged
            // although it is not stored.
            EXPECT_EQ(budget.used, 40u);
        } else {
            try {
                openskp::collect_legacy_entities({s.Ref(40)}, s.map, entities, budget);
                ADD_FAILURE() << "collected past the budget";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "legacy loop uses exceed the 39-use budget of this file");
            }
        }
    }
    // The budget spans definitions: a second collection with the rest of it fails.
    openskp::LoopUseBudget shared{60, 0};
    openskp::RawEntities first, second;
    openskp::collect_legacy_entities({s.Ref(40)}, s.map, first, shared);
    // The first collection takes 40 of the 60, and the 20 left cannot cover another 40. The caller
    // must therefore pass the same budget object for every definition.
    EXPECT_THROW(openskp::collect_legacy_entities({s.Ref(40)}, s.map, second, shared), std::runtime_error);
    // The limit is four times the argument plus 1,048,576, which gives 1,052,576 for 1000.
    EXPECT_EQ(openskp::legacy_loop_use_limit(1000), 4000u + (1u << 20));
    // Four times this value would wrap round to a small limit, so the result stays at the maximum.
    EXPECT_EQ(openskp::legacy_loop_use_limit(UINT64_MAX), UINT64_MAX);
}

TEST(LegacyCollect, FaceTextureCoordinatesAndRepeatedSlots) {
    Slots s = Triangle();
    auto container = s.Add(50, "attrs");
    auto first = s.Add(51, "ftc");
    // Each list is filled with its own number, so the first element tells below which record it
    // came from.
    first->front_texture_coords = std::vector<double>(9, 1.0);
    first->back_texture_coords = std::vector<double>(9, 2.0);
    first->front_texture_flag = true;
    auto second = s.Add(52, "ftc");
    second->front_texture_coords = std::vector<double>(9, 3.0);
    second->back_texture_coords = std::vector<double>(8, 4.0);  // not nine: the first's stay
    // The order matters: the records are applied one after the other, and slot 52 overrides slot
    // 51 where it has nine values.
    container->children = {s.Ref(51), s.Ref(52)};
    // The attributes are named by slot number, so the container at 50 and its records must be in
    // the map.
    s.map.at(40).object->attributes = 50;
    s.map.at(40).object->material = 5;

    openskp::RawEntities entities;
    // A copy, so that the object in the slot map keeps its own flag and only the second reference
    // is hidden.
    auto replaced = std::make_shared<LegacyObject>(*s.map.at(40).object);
    replaced->element_flag = 1;
    openskp::collect_legacy_entities({s.Ref(40), LegacyRef{replaced, "CFace", 40}}, s.map, entities);
    const auto& face = entities.faces.at(40);
    EXPECT_EQ(face.front_texture->front(), 3.0);
    EXPECT_EQ(face.back_texture->front(), 2.0);
    EXPECT_FALSE(face.front_texture_flag);  // the second record's flags win
    EXPECT_EQ(face.front_material_id, 5);
    EXPECT_TRUE(face.hidden);  // the second occurrence of slot 40
}

TEST(LegacyCollect, PlacementsAndAnnotations) {
    Slots s;
    auto image = s.Add(1, "image");
    image->layer = 3;
    image->definition = 9;
    image->guid = "AB";
    image->transform = std::vector<double>(12, 1.0);
    auto plain = s.Add(2, "instance");
    plain->definition = 8;
    plain->name = "Door";
    auto negative = s.Add(3, "instance");
    negative->layer = -2;
    negative->material = 4;
    negative->attributes = 10;
    auto other = s.Add(4, "instance");
    other->attributes = 20;
    auto attributes = s.Add(10, "attrs");
    // Only a dictionary named "dynamic_attributes" becomes properties; the one at slot 21 has
    // another name and is ignored.
    auto dynamic = s.Add(11, "dict");
    dynamic->name = "dynamic_attributes";
    dynamic->dictionary = {{"a", "1"}, {"b", "2"}};
    // The null child comes first to show that it is skipped and does not end the search.
    attributes->children = {LegacyRef{}, s.Ref(11)};
    auto other_attributes = s.Add(20, "attrs");
    auto other_dict = s.Add(21, "dict");
    other_dict->name = "something";
    other_dict->dictionary = {{"x", "y"}};
    other_attributes->children = {s.Ref(21)};
    auto plane = s.Add(5, "sectionplane");
    // A plane needs four numbers. With three the section plane is kept, but with the default plane
    // {0, 0, 1, 0} and not a padded {1, 2, 3, 0}.
    plane->plane = {1, 2, 3};
    plane->name = "Cut";
    auto text = s.Add(6, "text");
    text->text = "note";
    text->element_flag = 1;
    auto dimension = s.Add(7, "dimension");
    dimension->text = "12\"";
    // A curve gives no entity of its own here, and the check on edges at the end confirms that it
    // adds none.
    s.Add(12, "curve");

    openskp::RawEntities entities;
    openskp::collect_legacy_entities({s.Ref(1), s.Ref(2), s.Ref(3), s.Ref(4), s.Ref(5), s.Ref(6), s.Ref(7), s.Ref(12)},
                                     s.map, entities);
    // The image and the three instances all become instances, in the order of the references.
    ASSERT_EQ(entities.instances.size(), 4u);
    const auto& i = entities.instances;
    EXPECT_EQ(i[0].layer, "3");
    EXPECT_EQ(i[0].definition_guid, "AB");
    EXPECT_EQ(i[0].definition_id, 9);
    // Twelve values are kept as they are, whereas the entity walker leaves a 12-value transform
    // empty.
    EXPECT_EQ(i[0].transform.size(), 12u);
    // No layer gives an empty string; a negative one keeps its sign in the text, as "-2" does
    // below.
    EXPECT_EQ(i[1].layer, "");
    EXPECT_EQ(i[1].name, "Door");
    EXPECT_TRUE(i[1].definition_guid.empty());
    EXPECT_FALSE(i[1].material_id);
    EXPECT_EQ(i[2].layer, "-2");
    EXPECT_EQ(i[2].material_id, 4);
    EXPECT_EQ(i[2].properties, (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
    EXPECT_TRUE(i[3].properties.empty());
    ASSERT_EQ(entities.section_planes.size(), 1u);
    EXPECT_EQ(entities.section_planes[0].plane, (std::array<double, 4>{0, 0, 1, 0}));
    EXPECT_EQ(entities.section_planes[0].name, "Cut");
    ASSERT_EQ(entities.texts.size(), 1u);
    EXPECT_TRUE(entities.texts[0].hidden);
    ASSERT_EQ(entities.dimensions.size(), 1u);
    EXPECT_EQ(entities.dimensions[0].text, "12\"");
    EXPECT_FALSE(entities.dimensions[0].start);
    EXPECT_TRUE(entities.edges.empty());
}

}  // namespace
}  // namespace skp_test
