/*
 * Turns the key names an agent writes into key codes. KeyCodeFromName lowers the name, then tries
 * a single character, the table of names, "command" and the function keys in turn; the first match
 * wins.
 */
#include "mcp/InputEvent.h"

#include <array>
#include <optional>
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

// The position in kPunctuation plus one is the code, so ';' at index 6 gives 7; '7' gives 27 and
// 'c' gives 32. Expects a lowered letter.
std::optional<std::uint32_t> SingleCharacterKey(char c) {
    if (const auto at = kPunctuation.find(c); at != std::string_view::npos) return static_cast<std::uint32_t>(at) + 1;
    if (c >= '0' && c <= '9') return kFirstDigit + static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'z') return kFirstLetter + static_cast<std::uint32_t>(c - 'a');
    return std::nullopt;
}

std::optional<std::uint32_t> FunctionKey(std::string_view name) {
    // At most two digits follow the 'f', so the number cannot overflow.
    if (name.size() < 2 || name.size() > 3 || name[0] != 'f') return std::nullopt;
    std::uint32_t number = 0;
    for (const char c : name.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // Refuses a leading zero, as in "f05", and numbers past 12; "f12" gives 80 + 12 - 1 = 91.
    if (name[1] == '0' || number < 1 || number > 12) return std::nullopt;
    return kFirstFunctionKey + number - 1;
}

}  // namespace

KeyCode KeyCodeFromName(std::string_view name) {
    std::string lowered(name);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // Counts bytes, so a character of several UTF-8 bytes goes on to the name tables. A lone "f"
    // is the letter, code 35, and never reaches FunctionKey.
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

}  // namespace mcp
