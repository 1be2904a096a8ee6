// Linear scanners standing in for the side entries' regular expressions. Each
// candidate start is tried in text order and, at a start, the alternatives in
// the pattern's own order (the namespace prefix first), so the match and its
// groups are the regex engine's. Searches that later candidates would repeat
// (the next ">", the next closing tag) are cached, as candidates only move forward.
#include "openskp/XmlScan.h"

#include "CNumbers.h"

namespace openskp {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool IsWord(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsQuote(char c) { return c == '"' || c == '\''; }

// `name` (lower case) at position p, letters compared ignoring ASCII case.
bool NameAt(std::string_view text, std::size_t p, std::string_view name) {
    if (p > text.size() || text.size() - p < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (detail::AsciiLower(text[p + i]) != detail::AsciiLower(name[i])) return false;
    }
    return true;
}

// End of a prefix `[A-Za-z_][\w.-]*:` starting at p, or npos.
std::size_t PrefixEnd(std::string_view text, std::size_t p) {
    if (p >= text.size()) return npos;
    const char first = text[p];
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_')) return npos;
    std::size_t q = p + 1;
    while (q < text.size() && (IsWord(text[q]) || text[q] == '.' || text[q] == '-')) ++q;
    return q < text.size() && text[q] == ':' ? q + 1 : npos;
}

// End of "(?:prefix)?NAME" at p, the prefixed form tried first, each form also
// passing `after` at its end; npos when neither does.
template <typename After>
std::size_t QualifiedNameEnd(std::string_view text, std::size_t p, std::string_view name, After after) {
    const std::size_t prefixed = PrefixEnd(text, p);
    if (prefixed != npos && NameAt(text, prefixed, name) && after(prefixed + name.size())) {
        return prefixed + name.size();
    }
    if (NameAt(text, p, name) && after(p + name.size())) return p + name.size();
    return npos;
}

// The first ">" at or after a position; queries must not move backwards.
class NextGreater {
public:
    explicit NextGreater(std::string_view text) : text_(text) {}
    std::size_t From(std::size_t p) {
        if (!known_ || (found_ != npos && found_ < p)) {
            found_ = text_.find('>', p);
            known_ = true;
        }
        return found_;
    }

private:
    std::string_view text_;
    std::size_t found_ = npos;
    bool known_ = false;
};

bool WordBoundaryAfterName(std::string_view text, std::size_t e) { return e >= text.size() || !IsWord(text[e]); }

// End of a closing tag "</(?:prefix)?item>" starting at q, or npos.
std::size_t ClosingItemEnd(std::string_view text, std::size_t q) {
    if (q + 1 >= text.size() || text[q] != '<' || text[q + 1] != '/') return npos;
    const auto close = [&](std::size_t e) { return e < text.size() && text[e] == '>'; };
    const std::size_t end = QualifiedNameEnd(text, q + 2, "item", close);
    return end == npos ? npos : end + 1;
}

}  // namespace

std::optional<std::string_view> find_xml_element(std::string_view text, std::string_view name, bool needs_close) {
    NextGreater next_greater(text);
    const auto boundary = [&](std::size_t e) { return WordBoundaryAfterName(text, e); };
    for (std::size_t p = text.find('<'); p != npos; p = text.find('<', p + 1)) {
        const std::size_t end = QualifiedNameEnd(text, p + 1, name, boundary);
        if (end == npos) continue;
        const std::size_t close = next_greater.From(end);
        if (close == npos) {
            if (needs_close) return std::nullopt;  // no later start finds a ">" either
            return text.substr(end);
        }
        return text.substr(end, close - end);
    }
    return std::nullopt;
}

std::optional<std::string_view> find_xml_attribute(std::string_view attributes, std::string_view name) {
    const std::string_view text = attributes;
    // The rest of the pattern after "(?:^|\s)", at q; kFailed ends the search.
    enum class Outcome { matched, no_match, failed };
    std::string_view value;
    const auto rest = [&](std::size_t q) {
        if (!NameAt(text, q, name)) return Outcome::no_match;
        std::size_t r = q + name.size();
        while (r < text.size() && IsSpace(text[r])) ++r;
        if (r >= text.size() || text[r] != '=') return Outcome::no_match;
        ++r;
        while (r < text.size() && IsSpace(text[r])) ++r;
        if (r >= text.size() || !IsQuote(text[r])) return Outcome::no_match;
        const std::size_t begin = r + 1;
        std::size_t end = begin;
        while (end < text.size() && !IsQuote(text[end])) ++end;
        // Without a closing quote no later start can have an opening one.
        if (end >= text.size()) return Outcome::failed;
        value = text.substr(begin, end - begin);
        return Outcome::matched;
    };
    for (std::size_t p = 0; p < text.size(); ++p) {
        if (p == 0) {
            const Outcome at_start = rest(0);
            if (at_start == Outcome::matched) return value;
            if (at_start == Outcome::failed) return std::nullopt;
        }
        if (IsSpace(text[p])) {
            const Outcome after_space = rest(p + 1);
            if (after_space == Outcome::matched) return value;
            if (after_space == Outcome::failed) return std::nullopt;
        }
    }
    return std::nullopt;
}

std::vector<XmlItem> find_xml_items(std::string_view text) {
    std::vector<XmlItem> items;
    NextGreater next_greater(text);
    const auto boundary = [&](std::size_t e) { return WordBoundaryAfterName(text, e); };
    // Cache of the first closing tag at or after `closing_from`.
    std::size_t closing_from = npos;
    std::size_t closing_at = npos;
    const auto first_closing = [&](std::size_t s) {
        if (closing_from == npos || s < closing_from || (closing_at != npos && closing_at < s)) {
            closing_from = s;
            closing_at = npos;
            for (std::size_t q = text.find("</", s); q != npos; q = text.find("</", q + 1)) {
                if (ClosingItemEnd(text, q) != npos) {
                    closing_at = q;
                    break;
                }
            }
        }
        return closing_at;
    };
    for (std::size_t p = text.find('<'); p != npos; p = text.find('<', p + 1)) {
        const std::size_t end = QualifiedNameEnd(text, p + 1, "item", boundary);
        if (end == npos) continue;
        const std::size_t close = next_greater.From(end);
        if (close == npos) break;
        const std::size_t body = close + 1;
        const std::size_t closing = first_closing(body);
        if (closing == npos) break;  // later starts have later bodies: none closes either
        items.push_back(XmlItem{text.substr(end, close - end), text.substr(body, closing - body)});
        p = ClosingItemEnd(text, closing) - 1;
    }
    return items;
}

std::optional<std::string_view> find_xml_variant_integer(std::string_view text) {
    NextGreater next_greater(text);
    const auto any = [](std::size_t) { return true; };
    std::size_t tried_close = npos;
    for (std::size_t p = text.find('<'); p != npos; p = text.find('<', p + 1)) {
        const std::size_t end = QualifiedNameEnd(text, p + 1, "variant", any);
        if (end == npos) continue;
        const std::size_t close = next_greater.From(end);
        if (close == npos) return std::nullopt;
        if (close == tried_close) continue;  // the tail after this ">" already failed
        tried_close = close;
        std::size_t q = close + 1;
        while (q < text.size() && IsSpace(text[q])) ++q;
        const std::size_t begin = q;
        if (q < text.size() && text[q] == '-') ++q;
        const std::size_t digits = q;
        while (q < text.size() && IsDigit(text[q])) ++q;
        if (q > digits) return text.substr(begin, q - begin);
    }
    return std::nullopt;
}

}  // namespace openskp
