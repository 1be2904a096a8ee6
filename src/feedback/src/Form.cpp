/*
 * Builds the request body for a feedback report by appending pieces of text and raw bytes to one
 * buffer. BuildFeedbackForm writes the text parts first, then the files that have data, then the
 * closing line. The same boundary must go into the content type and each part, so the caller makes
 * it once with MakeBoundary and passes it in.
 */
#include "feedback/Form.h"

#include <random>

namespace feedback {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kDefaultModelName = "model.skp";

void Append(std::vector<std::uint8_t>& body, std::string_view text) { body.insert(body.end(), text.begin(), text.end()); }

void AppendTextPart(std::vector<std::uint8_t>& body, std::string_view boundary, std::string_view name,
                    std::string_view value) {
    // The first line break after the name ends the header line and the second makes the blank line
    // that separates headers from the value.
    for (const std::string_view piece :
         {std::string_view("--"), boundary, kCrLf, std::string_view("Content-Disposition: form-data; name=\""), name,
          std::string_view("\""), kCrLf, kCrLf, value, kCrLf}) {
        Append(body, piece);
    }
}

std::string SanitizedFileName(std::string_view name) {
    std::string safe(name);
    for (char& c : safe) {
        // The cast matters where char is signed: bytes of 128 and above in UTF-8 names would be
        // negative, count as below 32 and be replaced. A name such as a"b.skp becomes a_b.skp.
        if (c == '\\' || c == '"' || static_cast<unsigned char>(c) < 32) c = '_';
    }
    return safe.empty() ? std::string(kDefaultModelName) : safe;
}

}  // namespace

std::string MakeBoundary() {
    constexpr char kHex[] = "0123456789abcdef";
    std::random_device device;
    std::string boundary = "zeltrav-";
    // Masking keeps the low four bits, a value from 0 to 15, so the index stays within the 16
    // digits and each is equally likely if the device is uniform.
    for (int i = 0; i < 32; ++i) boundary += kHex[device() & 0x0F];
    return boundary;
}

void AppendFilePart(std::vector<std::uint8_t>& body, std::string_view boundary, std::string_view name,
                    std::string_view file_name, std::string_view content_type, std::span<const std::uint8_t> data) {
    for (const std::string_view piece :
         {std::string_view("--"), boundary, kCrLf, std::string_view("Content-Disposition: form-data; name=\""), name,
          std::string_view("\"; filename=\""), file_name, std::string_view("\""), kCrLf,
          std::string_view("Content-Type: "), content_type, kCrLf, kCrLf}) {
        Append(body, piece);
    }
    // File data goes in as raw bytes, so zeros and line breaks inside it are kept.
    body.insert(body.end(), data.begin(), data.end());
    Append(body, kCrLf);
}

http::Request BuildFeedbackForm(const Report& report, std::string_view url, std::string_view boundary) {
    http::Request request;
    request.url = url;
    request.content_type = "multipart/form-data; boundary=" + std::string(boundary);
    std::vector<std::uint8_t>& body = request.body;
    // The 1024 is room for headers, boundaries and the short values; it is just a reservation, and
    // the body still grows if they need more.
    body.reserve(report.screenshot_png.size() + report.model_file.size() + report.message.size() + 1024);
    AppendTextPart(body, boundary, "message", report.message);
    AppendTextPart(body, boundary, "email", report.email);
    AppendTextPart(body, boundary, "platform", report.platform);
    AppendTextPart(body, boundary, "viewport",
                   std::to_string(report.viewport_width) + "x" + std::to_string(report.viewport_height));
    if (!report.screenshot_png.empty()) {
        AppendFilePart(body, boundary, "screenshot", "screenshot.png", "image/png", report.screenshot_png);
    }
    if (!report.model_file.empty()) {
        AppendFilePart(body, boundary, "model", SanitizedFileName(report.model_file_name), "application/octet-stream",
                       report.model_file);
    }
    // The two dashes after the boundary mark the end of the form; without them a parser would
    // expect another part.
    for (const std::string_view piece : {std::string_view("--"), boundary, std::string_view("--"), kCrLf}) {
        Append(body, piece);
    }
    return request;
}

}  // namespace feedback
