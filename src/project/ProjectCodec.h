// Turns a model and the saving view's camera into the bytes of a project file
// and back. The encoder reads the model only through its accessors and never
// hands out bytes that the decoder would refuse; the decoder trusts nothing in
// the bytes and builds the model through the model builder only after every
// check has passed. Disk access is in ProjectFiles.h.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drawing/Camera.h"
#include "model/Model.h"

namespace project {

// The one format version this program writes and reads.
inline constexpr std::uint32_t kProjectVersion = 1;

struct DecodedProject {
    model::Model model;
    // Present exactly when the file stores a camera.
    std::optional<drawing::Camera> camera;
};

// The whole file (size prefix, "ZELT" identifier and data). Refusals, no bytes
// returned: "Cannot save an invalid camera" (checked before anything else);
// "Cannot save a material name with invalid UTF-8"; "Cannot save a definition
// name with invalid UTF-8"; a reference outside its drawing context or model
// list: "Could not encode project: " and what is missing; then the check of
// the finished bytes: "Project contains invalid unit settings", "Project
// contains invalid material color" and the geometry and graph rules'
// messages (ProjectValidation.h) unchanged.
std::expected<std::vector<std::uint8_t>, std::string> EncodeProject(const model::Model& model,
                                                                    const std::optional<drawing::Camera>& camera);

// Checks, in this order, returning the first message: the size (12 bytes to
// 2,147,483,646, the prefix equal to size - 4: "Invalid project size; the file
// may be truncated"); the structure ("Invalid ZELT project structure or
// identifier", also for more than max(1,000,000, size / 4) tables); the version
// ("Unsupported project version <n>; update Zeltrav"); the unit settings; each
// material's name and colour; the root context; each definition's name and
// context; the definition graph; the camera ("Project contains an invalid
// camera"). Then builds the model; the builder's final validation failing gives
// "Invalid project geometry: " and its message. Reads in place when `bytes`
// starts on an 8-byte boundary, else decodes an aligned copy.
std::expected<DecodedProject, std::string> DecodeProject(std::span<const std::uint8_t> bytes);

}  // namespace project
