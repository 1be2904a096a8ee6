// The hand-written XML scanners against the regular expressions they stand
// in for, run through std::regex (ECMAScript, case-insensitive but for the
// entity pattern) on a table of short inputs and on random short inputs from
// a fixed seed. Inputs stay short: std::regex recurses per character.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "SkpTestSupport.h"
#include "openskp/MaterialXml.h"
#include "openskp/XmlScan.h"

namespace skp_test {
namespace {

// Uses std::regex as the reference for the hand-written scanners and demands equal results on
// every input tried. CompareAll runs each scanner and its pattern on one text, with RegexGroup and
// Owned bringing both sides to the same optional string. RegexDecode plays the same part for
// entities. The table covers chosen edge cases, the random test joins tag fragments, and the last
// test gives long inputs to the scanners alone. The prefix group does not capture, so attributes
// stay group 1.
const std::string kPrefix = "(?:[A-Za-z_][\\w.-]*:)?";
constexpr auto kIcase = std::regex::ECMAScript | std::regex::icase;

// Returns the group of the first match anywhere in the text. No match gives nullopt and an empty
// group gives an empty string, so a missing tag and a tag without attributes stay distinct.
std::optional<std::string> RegexGroup(const std::regex& pattern, const std::string& text, int group = 1) {
    std::smatch match;
    if (!std::regex_search(text, match, pattern)) return std::nullopt;
    return match[group].str();
}

// Copies the view into a string so that it compares with a regex result, and keeps nullopt apart
// from an empty view.
std::optional<std::string> Owned(const std::optional<std::string_view>& view) {
    return view ? std::optional<std::string>(std::string(*view)) : std::nullopt;
}

// Entity decoding as a regex walk with the conversions of the material reader.
std::string RegexDecode(const std::string& text) {
    // Without the icase flag &LT; is no entity and stays as it is, while both x and X may open a
    // hex number.
    static const std::regex pattern("&(lt|gt|amp|apos|quot|#[0-9]+|#[xX][0-9a-fA-F]+);", std::regex::ECMAScript);
    std::string out;
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        // Copies the text between the previous entity and this one, then moves past the entity.
        out.append(last, (*it)[0].first);
        last = (*it)[0].second;
        const std::string name = (*it)[1].str();
        if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "amp") out += '&';
        else if (name == "apos") out += '\'';
        else if (name == "quot") out += '"';
        else {
            const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            // Skips "#" or "#x": "#65" leaves 65 and "#x42" leaves 42, which is 4 * 16 + 2 = 66.
            const std::string digits = name.substr(hex ? 2 : 1);
            unsigned long long value = 0;
            bool fits = true;
            for (const char c : digits) {
                // Reading one digit in base 16 also suits decimal numbers, since the pattern lets
                // only 0 to 9 through in them.
                value = value * (hex ? 16 : 10) + static_cast<unsigned>(std::stoi(std::string(1, c), nullptr, 16));
                // Stopping at the first value above 32 bits keeps the 64-bit sum from overflowing,
                // however many digits follow. So 4294967295 is converted, while 4294967296 stays
                // in the output as written.
                if (value > 0xFFFFFFFFull) {
                    fits = false;
                    break;
                }
            }
            if (!fits) {
                out += (*it)[0].str();
            } else {
                // The reader's UTF-8 writer is checked on its own; here a marker keeps positions comparable.
                out += openskp::decode_xml_entities("&#" + std::to_string(value) + ";");
            }
        }
    }
    out.append(last, text.cend());
    return out;
}

// The patterns define the expected behaviour, so a change to a scanner's rules needs the same
// change here. The word boundary rejects "<materials". The variant pattern has none, so
// "<variants>5" does give 5. An attribute name must start the text or follow white space, which
// rules out "xname", and either quote character may close the value.
struct Patterns {
    std::regex material{"<" + kPrefix + "material\\b([^>]*)>", kIcase};
    std::regex texture{"<" + kPrefix + "texture\\b([^>]*)>", kIcase};
    std::regex image{"<" + kPrefix + "image\\b([^>]*)", kIcase};
    std::regex style{"<" + kPrefix + "style\\b([^>]*)>", kIcase};
    // The body is lazy and ends at the first closing tag, whose prefix need not match that of the
    // opening tag.
    std::regex item{"<" + kPrefix + "item\\b([^>]*)>([\\s\\S]*?)</" + kPrefix + "item>", kIcase};
    std::regex variant{"<" + kPrefix + "variant[^>]*>\\s*(-?\\d+)", kIcase};
    std::regex name_attribute{"(?:^|\\s)name\\s*=\\s*[\"']([^\"']*)[\"']", kIcase};
    std::regex id_attribute{"(?:^|\\s)id\\s*=\\s*[\"']([^\"']*)[\"']", kIcase};
};

void CompareAll(const Patterns& p, const std::string& text) {
    SCOPED_TRACE("input: [" + text + "]");
    EXPECT_EQ(Owned(openskp::find_xml_element(text, "material", true)), RegexGroup(p.material, text));
    EXPECT_EQ(Owned(openskp::find_xml_element(text, "texture", true)), RegexGroup(p.texture, text));
    // The image pattern does not ask for ">", hence the false: an "<image" that is cut off still
    // matches.
    EXPECT_EQ(Owned(openskp::find_xml_element(text, "image", false)), RegexGroup(p.image, text));
    EXPECT_EQ(Owned(openskp::find_xml_element(text, "style", true)), RegexGroup(p.style, text));
    EXPECT_EQ(Owned(openskp::find_xml_variant_integer(text)), RegexGroup(p.variant, text));
    EXPECT_EQ(Owned(openskp::find_xml_attribute(text, "name")), RegexGroup(p.name_attribute, text));
    EXPECT_EQ(Owned(openskp::find_xml_attribute(text, "id")), RegexGroup(p.id_attribute, text));
    std::vector<std::pair<std::string, std::string>> expected_items;
    // Each search resumes after the last match, so items never overlap.
    // "<item><item>x</item></item>" gives one item with the body "<item>x".
    for (std::sregex_iterator it(text.begin(), text.end(), p.item), end; it != end; ++it) {
        expected_items.emplace_back((*it)[1].str(), (*it)[2].str());
    }
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& item : openskp::find_xml_items(text)) {
        items.emplace_back(std::string(item.attributes), std::string(item.body));
    }
    EXPECT_EQ(items, expected_items);
    EXPECT_EQ(openskp::decode_xml_entities(text), RegexDecode(text));
}

TEST(XmlScanners, AgreeWithTheRegularExpressionsOnATable) {
    const Patterns patterns;
    // Many rows are near misses. "<a:b:material>" fails because only one prefix is allowed, and
    // "<9:material>" because a prefix cannot start with a digit. In "<variant>-<variant>4" the
    // first tag has no digits, so the search goes on to the second and finds 4.
    const std::vector<std::string> inputs = {
        "",
        "<material>",
        "<material name='a'>",
        "<MATERIAL NAME=\"b\">",
        "<sk:material name='c'>",
        "<material:material x>",
        "<a:b:material>",
        "<materials><material id='2'>",
        "<_x.y-z:material>",
        "<9:material>",
        "<material",
        "<image path='a.png'",
        "<image",
        "<imagery><image>",
        "<style name='s'><item id='4000'><variant>255</variant></item></style>",
        "<item id='4000'>a</item><item id='4001'>b</ns:ITEM>",
        "<item><item>x</item></item>",
        "<item></item:x></x:item>",
        "<item>no close",
        "<item id=1>",
        "<variant> -12",
        "<variants>5",
        "<v:variant type='x'>\n\t-7abc",
        "<variant>-",
        "<variant>-<variant>4",
        " name='x' xname='y'",
        "name = \"q'",
        "\tname='",
        "id='1' id='2'",
        "&amp;&lt;&gt;&apos;&quot;&#65;&#x42;&#X43;&LT;&#;&#x;&amp",
        "&#4294967295;&#4294967296;&#00000000065;",
        "&#0x41;&#12a;",
    };
    for (const std::string& input : inputs) CompareAll(patterns, input);
}

TEST(XmlScanners, AgreeWithTheRegularExpressionsOnRandomInputs) {
    const Patterns patterns;
    // Pieces of tags and attributes, so that many inputs hold (near) matches.
    const std::vector<std::string> tokens = {
        "<material", "<sk:Material", "<materials", "<texture", "<image", "<style", "<ns:Style", "<item", "<ITEM",
        "<a:item", "<a:b:item", "</item>", "</x:ITEM>", "</item", "<variant", "<v:variant", "<variants", ">", ">",
        " ", "\t", "\n", "name", "=", "'", "\"", "id", "'4000'", "\"4001\"", "-", "12", "16711680", "&amp;",
        "&#65;", "&#x4a;", "&lt", ";", "x", ":", "_", ".", "/", "9", "<", "&", "#"};
    // The seed fixes the engine's numbers, but the standard leaves the distributions' method to
    // the library, so another standard library may produce other inputs.
    std::mt19937 random(20);
    std::uniform_int_distribution<std::size_t> length(0, 16);
    int matched_items = 0;
    // Both bounds are inclusive, hence the - 1. A length of 0 is possible too and gives an empty
    // text.
    std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::size_t count = length(random);
        for (std::size_t i = 0; i < count; ++i) text += tokens[pick(random)];
        CompareAll(patterns, text);
        matched_items += static_cast<int>(openskp::find_xml_items(text).size());
        // One differing input is enough; stopping here keeps the log readable.
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(matched_items, 200);  // the generator reaches the interesting paths
}

TEST(XmlScanners, HugeInputsStayLinear) {
    // A 50 MiB opening without ">" and a 10 MiB item body: the regex engine
    // would recurse per character; the scanners walk them once.
    const std::string open = "<material " + std::string(50u << 20, 'a');
    EXPECT_FALSE(openskp::find_xml_element(open, "material", true));
    const std::string many_opens = [] {
        // None of the 200,000 items is closed. Searching for the closing tag anew from each
        // opening would walk about 1.6 MB every time, so the failed search must not be repeated.
        std::string text;
        for (int i = 0; i < 200000; ++i) text += "<item x>";
        return text;
    }();
    EXPECT_TRUE(openskp::find_xml_items(many_opens).empty());
    const std::string body = "<style><item id='4000'>" + std::string(10u << 20, ' ') + "<variant>16711680</variant></item>";
    const auto style = openskp::find_xml_items(body);
    ASSERT_EQ(style.size(), 1u);
    EXPECT_EQ(openskp::find_xml_variant_integer(style[0].body), "16711680");
}

}  // namespace
}  // namespace skp_test
