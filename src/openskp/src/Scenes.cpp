// Scene records.
#include "openskp/Scenes.h"

#include "openskp/Dimensions.h"

#include "NumericFields.h"

namespace openskp {
namespace {

// Reads the scenes out of the "0702" node by splitting nested numeric records level by level:
// scene lists, a list, then the single scenes. Within a scene, the name and the camera each sit
// one holder record deeper, while the layer ids are packed directly in one payload. The first
// record with a given tag is the one used. A scene reaches the result only if its camera supplied
// both an eye and a target.
enum Tag : std::uint16_t {
    kSceneLists = 28000,
    kSceneList = 28001,
    kScene = 29000,
    kNameList = 28500,
    kName = 28501,
    kCameraList = 29002,
    kCamera = 13500,
    kEye = 13501,
    kTarget = 13502,
    kUp = 13503,
    kProjection = 13506,
    kOrthographicHeight = 13507,
    kFieldOfView = 13508,
    kLayerIds = 29008,
};

// Leaves the scene untouched when either the holder or the camera record is missing; read_scenes
// then drops that scene for want of an eye and a target.
void ReadCamera(const std::vector<NumericTlv>& scene_list, RawScene& scene) {
    const auto holder = detail::FirstNumeric(scene_list, kCameraList);
    if (!holder) return;
    const auto camera_entry = detail::FirstNumeric(split_numeric_tlv(holder->payload), kCamera);
    if (!camera_entry) return;
    const auto camera = split_numeric_tlv(camera_entry->payload);
    scene.eye = detail::TripleOf(detail::FirstNumeric(camera, kEye));
    scene.target = detail::TripleOf(detail::FirstNumeric(camera, kTarget));
    scene.up = detail::TripleOf(detail::FirstNumeric(camera, kUp));
    // A missing or unreadable number keeps the value the scene already had.
    scene.field_of_view = detail::NumberOf(detail::FirstNumeric(camera, kFieldOfView)).value_or(scene.field_of_view);
    scene.orthographic_height = detail::NumberOf(detail::FirstNumeric(camera, kOrthographicHeight)).value_or(scene.orthographic_height);
    const auto projection = detail::FirstNumeric(camera, kProjection);
    // Orthographic takes a projection record whose first byte is 0; an absent or empty record
    // means it is not.
    scene.orthographic = projection.has_value() && !projection->payload.empty() && projection->payload[0] == 0;
}

// The payload is a run of ids, each preceded by one byte giving its size. For five bytes starting
// with size 1, with a size of 2 at index 2, it reads one byte at index 1 and two at index 3, then
// ends at 5. A zero size, or one that runs past the payload, stops the loop and keeps the ids read
// so far.
std::vector<std::uint64_t> ReadLayerIds(ByteView payload) {
    std::vector<std::uint64_t> ids;
    std::uint64_t u = 0;
    while (u + 1 <= payload.size()) {
        const std::uint64_t n = payload[u];
        if (n == 0 || n > payload.size() - u - 1) break;
        ids.push_back(read_varint(payload, u + 1, n));
        u += 1 + n;
    }
    return ids;
}

}  // namespace

// Tests the node itself first, because find_tlv looks just at the list it is given and what lies
// below.
const TlvNode* find_scene_node(const TlvNode& node) {
    if (node.tag == "0702") return &node;
    return find_tlv(node.children, "0702");
}

std::vector<RawScene> read_scenes(const TlvNode* node) {
    std::vector<RawScene> scenes;
    // A model without a scene node simply has no scenes.
    if (node == nullptr) return scenes;
    for (const NumericTlv& lists : split_numeric_tlv(node->payload)) {
        if (lists.tag != kSceneLists) continue;
        for (const NumericTlv& list : split_numeric_tlv(lists.payload)) {
            if (list.tag != kSceneList) continue;
            for (const NumericTlv& entry : split_numeric_tlv(list.payload)) {
                if (entry.tag != kScene) continue;
                const auto scene_list = split_numeric_tlv(entry.payload);
                if (scene_list.empty()) continue;
                RawScene scene;
                if (const auto names = detail::FirstNumeric(scene_list, kNameList)) {
                    if (const auto name = detail::FirstNumeric(split_numeric_tlv(names->payload), kName)) {
                        scene.name.assign(name->payload.begin(), name->payload.end());
                    }
                }
                ReadCamera(scene_list, scene);
                if (const auto layers = detail::FirstNumeric(scene_list, kLayerIds)) scene.layer_ids = ReadLayerIds(layers->payload);
                // The scene is moved, so this has to stay the last use of it.
                if (scene.eye && scene.target) scenes.push_back(std::move(scene));
            }
        }
    }
    return scenes;
}

}  // namespace openskp
