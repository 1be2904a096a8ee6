// Writes the SketchUp reader fuzzer's seed corpus with the test writer: the
// scene table as a whole file and its parts behind each input kind.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzInput.h"
#include "SkpLegacyWriter.h"

namespace {

using skp_fuzz::InputKind;
using skp_test::Bytes;

// Turns small hand-built models and XML texts into starting inputs for the reader's fuzz target.
// main creates the folder, then hands one payload after another to WriteSeed, which puts the
// InputKind byte in front and writes the result in binary. The target takes that byte modulo 5 and
// passes the rest to FileFor, so even a whole-file seed starts with a 0 byte and is not a plain
// .skp file on disk. ModelWithEverything supplies the model data of three seeds.
void WriteSeed(const std::filesystem::path& folder, const std::string& name, InputKind kind, const Bytes& rest) {
    Bytes bytes = {static_cast<std::uint8_t>(kind)};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The ids must agree across the parts: the outer placement names definition 5 with that
// definition's GUID and layer 2 from the layer list, and the face names material 7.
Bytes ModelWithEverything() {
    using namespace skp_test;
    PlacementSpec inner;
    inner.transform = Translation(0, 2, 0);
    inner.key_id = 8;
    inner.extra_children = {Container("D007", {Record("DC05", Record("DD05", Concat({Record("B636", Text("k")),
                                                                                     Record("AD38", Text("v"))})))})};
    PlacementSpec outer;
    outer.definition_id = 5;
    outer.guid_hex = "00112233445566778899AABBCCDDEEFF";
    outer.transform = Translation(1, 0, 0);
    outer.key_id = 9;
    outer.layer_id = 2;
    // Nesting the inner placement as a child record gives the reader a placement within a
    // placement; inner must be complete by now, because its bytes are built here.
    outer.extra_children = {Placement(inner)};
    const Bytes vertex_reference = NumericContainer(
        23502, {NumericContainer(21000, {NumericRecord(21001, U32(2)),
                                         NumericRecord(21003, NumericRecord(21500, Concat({NumericRecord(21501, U32(1)),
                                                                                           NumericRecord(21502, Bytes{4, 8, 0, 0, 0})})))})});
    const Bytes dimension = NumericRecord(
        23500, Concat({NumericContainer(23501, {NumericContainer(21000, {NumericRecord(21001, U32(1)),
                                                                          NumericRecord(21002, F64s({0, 0, 0}))})}),
                       vertex_reference, NumericRecord(23503, F64s({1, 0, 0})), NumericRecord(23506, F64(2))}));
    SceneSpec scene;
    scene.name = "S";
    scene.eye = Point{1, 1, 1};
    scene.target = Point{0, 0, 0};
    scene.projection = 0;
    // Layer 2 is in the layer list below but 300 is not; 300 also needs more than one byte.
    scene.layer_ids = {2, 300};
    return ModelData({LayerList({{2, "L"}}), MaterialName(7, "M"),
                      Definition(5, "00112233445566778899AABBCCDDEEFF", "D", {Vertex(1, {0, 0, 0})}),
                      Container("F601", {Vertex(1, {1, 2, 3}), Edge(2, 1, 1, 0x19),
                                         Face(3, {{{2, false}, {2, true}}}, {0, 0, 1}, 7), Placement(outer)}),
                      SceneRecord({scene}), Record("F701", dimension)},
                     true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    using namespace skp_test;
    const std::filesystem::path folder = argv[1];
    // An ofstream does not create missing folders, so this has to come before the first seed.
    std::filesystem::create_directories(folder);
    WriteSeed(folder, "scene-table.skp", InputKind::whole_file, SceneTableZipKind());
    WriteSeed(folder, "stored.skp", InputKind::whole_file, SkpFile({{"model.dat", ModelWithEverything(), false}}));
    ZipOptions zip64;
    zip64.prefix = Header();
    zip64.zip64_end = true;
    WriteSeed(folder, "zip64.skp", InputKind::whole_file,
              Zip({{"model.dat", ModelWithEverything(), true, {}, {}, {}, {}, 0, 0, {}, false, true}}, zip64));
    WriteSeed(folder, "legacy-header.skp", InputKind::whole_file, Concat({Header("{8.0}"), Repeat(0, 32)}));
    // Three seeds per version, twelve in all: one scene table for each material count and one
    // fuller model. The major number keeps their names apart.
    for (const char* version : {"{8.0}", "{16.1}", "{17.0}", "{20.0}"}) {
        const std::string major = std::to_string(LegacyMajor(version));
        for (const int materials : {1, 2}) {
            WriteSeed(folder, "legacy-" + major + "-" + std::to_string(materials) + ".skp", InputKind::whole_file,
                      SceneTableLegacyKind(version, materials));
        }
        WriteSeed(folder, "legacy-everything-" + major + ".skp", InputKind::whole_file, LegacyWithEverything(version));
    }
    // The same model data as in stored.skp, but without the container. FileFor wraps it after
    // mutation, so changed bytes still get a matching CRC.
    WriteSeed(folder, "model-data", InputKind::model_data, ModelWithEverything());
    // The texture name matches the t.png entry that FileFor adds. The values cover entities, a red
    // above 255 and a negative green after a space.
    WriteSeed(folder, "material.xml", InputKind::material,
              Text("<?xml version='1.0'?><sk:material name='Tom &amp; Jerry &#x41;' colorRed='300' colorGreen=' -5' "
                   "colorBlue='7' useTrans='1' trans='0.25' type='2' colorizeType='1'><texture "
                   "textureFilename='t.png' xScale='2' yScale='3'/><image path='../t.png'/></sk:material>"));
    // The material element is never closed; the target accepts a standard exception as well as a
    // parse.
    WriteSeed(folder, "material-no-name.xml", InputKind::material, Text("<material><texture/><image path='./x'>"));
    // Mixes quote styles and prefixes: the second item opens without a prefix and closes with one,
    // and its variant has no type.
    WriteSeed(folder, "style.xml", InputKind::style,
              Text("<ns:Style name='S'><item id='4000'><variant type='3'>16711680</variant></item><item "
                   "id=\"4001\"><v:variant>-1</v:variant></ns:item></ns:Style>"));
    WriteSeed(folder, "units", InputKind::units, MetaUnits("Inches"));
    return 0;
}
