// Error of scene building: a code and the message shown or logged.
// Code 0: the face or mesh data cannot be handled; code 1: the triangulation
// gave no usable result.
#pragma once

#include <string>
#include <utility>

namespace scene {

struct SceneError {
    int code = 0;
    std::string message;

    SceneError() = default;
    SceneError(int error_code, std::string text) : code(error_code), message(std::move(text)) {}

    friend bool operator==(const SceneError&, const SceneError&) = default;
};

}  // namespace scene
