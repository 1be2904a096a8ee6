// Checks the encoder and the decoder share: the structure verifier with its
// limits, the material colour rule, and the contents checks that follow the
// version (unit settings, materials, every context, the definition graph).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "project/project_generated.h"

namespace project::detail {

// Runs the FlatBuffers verifier over a whole size-prefixed buffer of `size`
// bytes (at most 2,147,483,646, starting on an 8-byte boundary): identifier
// "ZELT", root Project, depth 64, alignment checked, and at most
// max(1,000,000, size / 4) table visits (every table takes at least 4 bytes,
// so any file the encoder writes stays under the limit). Then requires the
// elements of every non-empty vector of f64 values or Vec3 structs on an
// 8-byte boundary, and no more elements and name bytes, counted once per
// reference as the later passes visit them, than the file has bytes: so
// shared tables cannot make validating and building grow faster than the file.
bool VerifyProjectStructure(const std::uint8_t* data, std::size_t size);

// Each component zero (of either sign) or a positive finite value up to 1.
bool IsValidMaterialColor(const schema::Color& color);

// The decoder's checks after the version, in its order: unit settings,
// materials (name, then colour), the root context, each definition (name,
// then context), the definition graph. The first message, or nothing.
std::optional<std::string> ValidateProjectContents(const schema::Project& project);

}  // namespace project::detail
