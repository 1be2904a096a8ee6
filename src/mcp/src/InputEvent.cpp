#include "mcp/InputEvent.h"

#include <array>
#include <string>
#include <utility>

namespace mcp {
namespace {

// Keys named by their single character.
constexpr std::string_view kPunctuation = " ',-./;=[\\]`";  // codes 1 to 12

constexpr std::array<std::pair<std::string_view, std::uint32_t>, 20> kNamedKeys{{
    {"space", 1},     {"escape", 60},   {"enter", 61},    {"tab", 62},       {"backspace", 63},
    {"insert", 64},   {"delete", 65},   {"right", 66},    {"left", 67},      {"down", 68},
    {"up", 69},       {"pageup", 70},   {"pagedown", 71}, {"home", 72},      {"end", 73},
    {"shift", 100},   {"control", 101}, {"ctrl", 101},    {"alt", 102},      {"super", 103},
}};
constexpr std::uint32_t kCommandKey = 103;  // "command" names super as well

constexpr std::uint32_t kFirstDigit = 20;
constexpr std::uint32_t kFirstLetter = 30;
constexpr std::uint32_t kFirstFunctionKey = 80;  // F1

std::optional<std::uint32_t> SingleCharacterKey(char c) {
    if (const auto at = kPunctuation.find(c); at != std::string_view::npos) return static_cast<std::uint32_t>(at) + 1;
    if (c >= '0' && c <= '9') return kFirstDigit + static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'z') return kFirstLetter + static_cast<std::uint32_t>(c - 'a');
    return std::nullopt;
}

std::optional<std::uint32_t> FunctionKey(std::string_view name) {
    if (name.size() < 2 || name.size() > 3 || name[0] != 'f') return std::nullopt;
    std::uint32_t number = 0;
    for (const char c : name.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (name[1] == '0' || number < 1 || number > 12) return std::nullopt;
    return kFirstFunctionKey + number - 1;
}

}  // namespace

KeyCode KeyCodeFromName(std::string_view name) {
    std::string lowered(name);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lowered.size() == 1) {
        const auto code = SingleCharacterKey(lowered[0]);
        return code ? static_cast<KeyCode>(*code) : KeyCode::kNone;
    }
    for (const auto& [key_name, code] : kNamedKeys) {
        if (key_name == lowered) return static_cast<KeyCode>(code);
    }
    if (lowered == "command") return static_cast<KeyCode>(kCommandKey);
    if (const auto code = FunctionKey(lowered)) return static_cast<KeyCode>(*code);
    return KeyCode::kNone;
}

std::optional<std::vector<std::uint32_t>> DecodeUtf8(std::string_view bytes) {
    std::vector<std::uint32_t> code_points;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[at]);
        std::size_t length = 0;
        std::uint32_t value = 0;
        std::uint32_t smallest = 0;  // below it the form is overlong
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1Fu;
            smallest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0Fu;
            smallest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            length = 4;
            value = lead & 0x07u;
            smallest = 0x10000;
        } else {
            return std::nullopt;
        }
        if (bytes.size() - at < length) return std::nullopt;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<std::uint8_t>(bytes[at + i]);
            if (next < 0x80 || next > 0xBF) return std::nullopt;
            value = (value << 6) | (next & 0x3Fu);
        }
        if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
        code_points.push_back(value);
        at += length;
    }
    return code_points;
}

}  // namespace mcp
