// The feedback form's bytes: the exact layout of the text parts, the file parts and the
// sanitised model file name, a round trip through Python's MIME parser, and the boundary.
#include <cstdio>
#include <regex>

#include <gtest/gtest.h>

#include "feedback/Form.h"
#include "http_support/ScratchFolder.h"

namespace {

using nettest::ScratchFolder;

// Built from a byte range, so zero bytes in a file part survive.
std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
// A plain literal passed here ends at its first zero byte, so data containing zeros needs a
// std::string with an explicit length.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Spells out the wire format by hand for the boundary B: delimiter, header, empty line, value,
// line break. It does not call the code under test, so a layout mistake there cannot cancel out.
std::string TextPart(const std::string& name, const std::string& value) {
    return "--B\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

TEST(FeedbackForm, TextPartsAreExactAndAlwaysPresent) {
    feedback::Report report;
    report.message = "m";
    report.platform = "linux";
    const http::Request request = feedback::BuildFeedbackForm(report, "https://service.test/api/feedback", "B");
    EXPECT_EQ(request.url, "https://service.test/api/feedback");
    EXPECT_EQ(request.content_type, "multipart/form-data; boundary=B");
    EXPECT_EQ(request.timeout_ms, 60000);
    // The email and the viewport were never set, yet their parts are sent, as an empty value and
    // as 0x0. The screenshot and model parts are left out while their data is empty.
    EXPECT_EQ(Text(request.body), TextPart("message", "m") + TextPart("email", "") + TextPart("platform", "linux") +
                                      TextPart("viewport", "0x0") + "--B--\r\n");
}

TEST(FeedbackForm, FilePartsFollowTheTextParts) {
    feedback::Report report;
    // The line break inside the message must arrive as it is; only the delimiter ends a part.
    report.message = "line one\r\nline two";
    report.email = "bob@x";
    report.platform = "linux";
    report.viewport_width = 960;
    report.viewport_height = 640;
    report.screenshot_png = Bytes("PNGDATA");
    // The length 6 keeps the zero byte and the line break after it. Without it the data would end
    // after three bytes, and the test would miss a body built with C string functions.
    report.model_file = Bytes(std::string("SKP\0\r\n", 6));
    report.model_file_name = "house.skp";
    const std::string body = Text(feedback::BuildFeedbackForm(report, "u", "B").body);
    EXPECT_EQ(body, TextPart("message", "line one\r\nline two") + TextPart("email", "bob@x") +
                        TextPart("platform", "linux") + TextPart("viewport", "960x640") +
                        "--B\r\nContent-Disposition: form-data; name=\"screenshot\"; filename=\"screenshot.png\"\r\n"
                        "Content-Type: image/png\r\n\r\nPNGDATA\r\n"
                        "--B\r\nContent-Disposition: form-data; name=\"model\"; filename=\"house.skp\"\r\n"
                        "Content-Type: application/octet-stream\r\n\r\n" +
                        std::string("SKP\0\r\n", 6) + "\r\n--B--\r\n");
}

TEST(FeedbackForm, ModelFileNamesAreSanitised) {
    struct Case {
        const char* name;
        std::string file_name;
        std::string sent;
    };
    // Quotes, backslashes and control bytes below a space each turn into one underscore, so they
    // cannot end or break the quoted header value. Bytes from 0x80 up and 0x7f are kept. The
    // fallback name is for an empty name only: two control bytes become two underscores.
    const std::vector<Case> cases = {
        {"quote, backslash and tab", "a\"b\\c\t", "a_b_c_"},
        {"empty", "", "model.skp"},
        {"control bytes only", "\x01\x02", "__"},
        {"multi-byte UTF-8", "\xc3\xa9.skp", "\xc3\xa9.skp"},
        {"delete stays", "a\x7f", "a\x7f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        feedback::Report report;
        // The model part is sent only when there is file data, so one byte is needed to see the
        // name.
        report.model_file = Bytes("x");
        report.model_file_name = c.file_name;
        const std::string body = Text(feedback::BuildFeedbackForm(report, "u", "B").body);
        // The search includes the closing quote and line break, so extra characters after the
        // expected name would fail.
        EXPECT_NE(body.find("name=\"model\"; filename=\"" + c.sent + "\"\r\n"), std::string::npos) << body;
    }
}

TEST(FeedbackForm, BoundariesAreRandomAndWellFormed) {
    // Lower case hex only, and anchored at both ends.
    const std::regex shape("^zeltrav-[0-9a-f]{32}$");
    const std::string first = feedback::MakeBoundary();
    const std::string second = feedback::MakeBoundary();
    EXPECT_TRUE(std::regex_match(first, shape)) << first;
    EXPECT_TRUE(std::regex_match(second, shape)) << second;
    // 32 hex digits allow 2^128 values, so two equal results point to a fixed or reseeded
    // generator, not to chance.
    EXPECT_NE(first, second);
}

// Python's MIME parser, given the content type and the body, recovers every field and
// every byte of both files.
TEST(FeedbackForm, PythonMimeParserRecoversEveryField) {
    feedback::Report report;
    report.message = "It broke \xc3\xa9\r\nsecond line";
    report.email = "bob@example.test";
    report.platform = "linux";
    report.viewport_width = 7;
    report.viewport_height = 5;
    // Contains each byte value once, including zero, carriage return and line feed, so a text
    // conversion on the way would show.
    for (int i = 0; i < 256; ++i) report.screenshot_png.push_back(static_cast<std::uint8_t>(i));
    // 37 is odd, so i * 37 runs through all 256 values before it repeats; the 1000 bytes cover
    // them in a mixed order.
    for (int i = 0; i < 1000; ++i) report.model_file.push_back(static_cast<std::uint8_t>((i * 37) % 256));
    report.model_file_name = "house.skp";
    const std::string boundary = feedback::MakeBoundary();
    const http::Request request = feedback::BuildFeedbackForm(report, "u", boundary);

    ScratchFolder folder;
    // The parser learns the boundary from a Content-Type header, so the request's header is
    // written in front of the body as a mail message would have it.
    nettest::WriteBytes(folder / "form.bin", "Content-Type: " + request.content_type + "\r\n\r\n" + Text(request.body));
    // Prints one line per part: field name, file name, content type and the payload in hex. Hex
    // keeps line breaks and zero bytes in the data from disturbing the line format.
    const std::string script =
        "import sys, email, email.policy\n"
        "m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.HTTP)\n"
        "for p in m.iter_parts():\n"
        "    d = p.get_payload(decode=True)\n"
        "    print(p.get_param('name', header='content-disposition'), p.get_filename(), p.get_content_type(), "
        "d.hex())\n";
    nettest::WriteBytes(folder / "parse.py", script);
    const std::string command = "/usr/bin/python3 " + (folder / "parse.py").string() + " " + (folder / "form.bin").string();
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof(buffer), pipe)) output.append(buffer, got);
    // Called after the output is read to its end; a status other than 0 means that the script
    // itself failed, for example on a body it could not parse.
    EXPECT_EQ(::pclose(pipe), 0);

    // Lower case and two digits per byte, as Python's bytes.hex() prints: 0xc3 becomes c3.
    const auto hex = [](const std::vector<std::uint8_t>& bytes) {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (const std::uint8_t b : bytes) (text += digits[b >> 4]) += digits[b & 15];
        return text;
    };
    // Text parts carry no file name and no type of their own, so Python reports None and its
    // default, text/plain. The order of the lines also checks the order of the parts.
    const std::string expected = "message None text/plain " + hex(Bytes(report.message)) + "\n" +
                                 "email None text/plain " + hex(Bytes(report.email)) + "\n" +
                                 "platform None text/plain " + hex(Bytes("linux")) + "\n" +
                                 "viewport None text/plain " + hex(Bytes("7x5")) + "\n" +
                                 "screenshot screenshot.png image/png " + hex(report.screenshot_png) + "\n" +
                                 "model house.skp application/octet-stream " + hex(report.model_file) + "\n";
    EXPECT_EQ(output, expected);
}

}  // namespace
