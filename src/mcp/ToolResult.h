// The answers to tool calls: the input report the application gives for a finished call,
// and the three result objects (a text, "ok" unless said otherwise, a PNG picture of the window, an error text)
// that Protocol writes as JSON-RPC success responses. A tool that cannot be carried out is
// told with "isError" inside the result, never as a JSON-RPC error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cgmath/Point.h"

namespace mcp {

// What the application reports about a finished call.
struct InputReport {
    bool handled = false;    // the tool that received the last input handled it
    bool committed = false;  // and committed a model change
    std::vector<std::string> inferences;                 // inference kind names of its point
    std::optional<cgmath::Point3<double>> model_point;   // metres
    std::uint64_t rendered_frame = 0;                    // the runtime's frame count
};

// "handled", "committed", "rendered_frame"; "inferences" only when there are any and
// "model_point" (three numbers) only when there is a point.
nlohmann::json InputReportToJson(const InputReport& report);

// RFC 4648 base64 with "=" padding and no line breaks; no bytes give "".
std::string EncodeBase64(std::span<const std::uint8_t> bytes);

// --- result objects
nlohmann::json MakeTextResult(const InputReport& report, std::string_view text = "ok");
nlohmann::json MakeImageResult(std::span<const std::uint8_t> png, const InputReport& report);
nlohmann::json MakeErrorResult(std::string_view message);  // "isError" true, no report

}  // namespace mcp
