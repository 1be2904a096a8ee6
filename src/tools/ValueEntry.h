// The text a tool collects in the value field while it waits for its next
// click, with the model's unit settings that parse and format it. Characters
// arrive one by one from text events; Backspace removes the last one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "model/UnitSettings.h"

namespace tools {

// Character codes 32 to 126.
bool IsPrintableAscii(std::uint32_t character);

struct ValueEntry {
    std::string text;  // the characters typed so far
    // The model's settings once the tool copies them; metres, 3 decimals,
    // suffix shown until then.
    model::UnitSettings units;

    // --- typing ---
    // Printable ASCII only. The first character must start a value: a sign, a
    // digit or a decimal point; after it every printable character is accepted.
    bool AcceptsCharacter(std::uint32_t character) const;
    // Appends a printable ASCII character and ignores every other code; the
    // first-character rule is the caller's (ask AcceptsCharacter first).
    void Append(std::uint32_t character);
    // Removes the last character; nothing on an empty text.
    void Backspace();

    // --- values (empty on any parse error; see LengthParsing.h) ---
    std::optional<double> ParseLength() const;
    std::optional<double> ParsePositiveLength() const;
    std::optional<std::pair<double, double>> ParseLengthPair() const;

    // Metres in the entry's unit settings, as the model formats lengths.
    std::string FormatLength(double metres) const;
};

}  // namespace tools
