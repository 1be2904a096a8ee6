// The multipart/form-data body of a feedback report: four text parts ("message",
// "email", "platform", "viewport") that are always present, then the optional file parts
// "screenshot" and "model", then the closing line. Values are sent as they are.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "feedback/Report.h"
#include "http/Request.h"

namespace feedback {

// "zeltrav-" followed by 32 random lower-case hexadecimal digits; new for every report.
std::string MakeBoundary();

// The POST to `url` with content type "multipart/form-data; boundary=<boundary>" and the
// default 60000 ms timeout. The model part's file name has every backslash, double quote
// and byte below 32 replaced by "_" ("model.skp" when empty). The boundary is not checked
// against the values (32 random digits make a clash negligible).
http::Request BuildFeedbackForm(const Report& report, std::string_view url, std::string_view boundary);

// Appends one file part: the boundary line, Content-Disposition with name and file name,
// Content-Type, a blank line, the data and CRLF.
void AppendFilePart(std::vector<std::uint8_t>& body, std::string_view boundary, std::string_view name,
                    std::string_view file_name, std::string_view content_type, std::span<const std::uint8_t> data);

}  // namespace feedback
