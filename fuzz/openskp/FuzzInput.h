// How the SketchUp reader's fuzz target reads its input: the first byte picks
// what the rest is, so that mutations reach the model data and the XML
// entries behind the container's CRC checks. Shared with the seed writer.
#pragma once

#include <cstdint>

#include "SkpTestWriter.h"

namespace skp_fuzz {

enum class InputKind : std::uint8_t {
    whole_file = 0,  // the rest is a .skp file as it is
    model_data = 1,  // the rest is model.dat of a stored ZIP-kind file
    material = 2,    // the rest is a material XML entry (with one texture beside it)
    style = 3,       // the rest is a style XML entry
    units = 4,       // the rest is meta/meta.dat
};
inline constexpr std::uint8_t kInputKinds = 5;

// The .skp file the reader is given for `rest` of kind `kind`.
inline skp_test::Bytes FileFor(InputKind kind, const skp_test::Bytes& rest) {
    using skp_test::ZipEntry;
    switch (kind) {
        case InputKind::whole_file:
            return rest;
        case InputKind::model_data:
            return skp_test::SkpFile({{"model.dat", rest, false}});
        case InputKind::material:
            return skp_test::SkpFile({{"model.dat", {}, false},
                                      {"materials/Fuzz/material.xml", rest, false},
                                      {"materials/Fuzz/t.png", skp_test::Text("png"), false}});
        case InputKind::style:
            return skp_test::SkpFile({{"model.dat", {}, false}, {"styles/Fuzz/style.xml", rest, false}});
        case InputKind::units:
            return skp_test::SkpFile({{"model.dat", {}, false}, {"meta/meta.dat", rest, false}});
    }
    return rest;
}

}  // namespace skp_fuzz
