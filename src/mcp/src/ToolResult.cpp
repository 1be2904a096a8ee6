/*
 * Shapes the outcome of a tool call as result JSON: text or a PNG image together with the input
 * report, or an error message alone. The text and image results both embed the report through
 * InputReportToJson, whose fields must agree with InputReportSchema.
 */
#include "mcp/ToolResult.h"

namespace mcp {

using nlohmann::json;

json InputReportToJson(const InputReport& report) {
    json object = {{"handled", report.handled},
                   {"committed", report.committed},
                   {"rendered_frame", report.rendered_frame}};
    if (!report.inferences.empty()) object["inferences"] = report.inferences;
    if (report.model_point) {
        object["model_point"] = json::array({report.model_point->x, report.model_point->y, report.model_point->z});
    }
    return object;
}

std::string EncodeBase64(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t at = 0;
    // Adding to the index avoids computing size minus 3, which would wrap around for fewer than
    // three bytes.
    for (; at + 3 <= bytes.size(); at += 3) {
        // Three bytes make 24 bits, cut into four 6-bit indices: 0x4D 0x61 0x6E gives 19, 22, 5,
        // 46, which is "TWFu".
        const std::uint32_t group = (std::uint32_t{bytes[at]} << 16) | (std::uint32_t{bytes[at + 1]} << 8) | bytes[at + 2];
        text += kAlphabet[(group >> 18) & 0x3F];
        text += kAlphabet[(group >> 12) & 0x3F];
        text += kAlphabet[(group >> 6) & 0x3F];
        text += kAlphabet[group & 0x3F];
    }
    const std::size_t rest = bytes.size() - at;
    if (rest > 0) {
        // Missing bytes count as zero and padding completes the four characters: 0x4D alone gives
        // "TQ==", 0x4D 0x61 gives "TWE=".
        std::uint32_t group = std::uint32_t{bytes[at]} << 16;
        if (rest == 2) group |= std::uint32_t{bytes[at + 1]} << 8;
        text += kAlphabet[(group >> 18) & 0x3F];
        text += kAlphabet[(group >> 12) & 0x3F];
        text += rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        text += '=';
    }
    return text;
}

json MakeTextResult(const InputReport& report, std::string_view text) {
    return {{"resultType", "complete"},
            {"content", json::array({{{"type", "text"}, {"text", std::string(text)}}})},
            {"structuredContent", InputReportToJson(report)}};
}

json MakeImageResult(std::span<const std::uint8_t> png, const InputReport& report) {
    return {{"resultType", "complete"},
            {"content", json::array({{{"type", "image"}, {"data", EncodeBase64(png)}, {"mimeType", "image/png"}}})},
            {"structuredContent", InputReportToJson(report)}};
}

// resultType stays "complete" here too, so isError is what marks the failure; no report is
// attached.
json MakeErrorResult(std::string_view message) {
    return {{"resultType", "complete"},
            {"content", json::array({{{"type", "text"}, {"text", std::string(message)}}})},
            {"isError", true}};
}

}  // namespace mcp
