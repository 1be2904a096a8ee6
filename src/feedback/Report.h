// One bug report or piece of feedback as the feedback form hands it to the client. The
// report owns its data; a fresh one is built for every send.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace feedback {

struct Report {
    std::string message;                      // UTF-8, trimmed and not blank
    std::string email;                        // trimmed; may be empty
    std::string platform;                     // "linux"
    std::int32_t viewport_width = 0;          // size of the window capture; 0 x 0 without one
    std::int32_t viewport_height = 0;
    std::vector<std::uint8_t> screenshot_png;  // the annotated screenshot; empty when left out
    std::vector<std::uint8_t> model_file;      // the attached model file's bytes; empty when none
    std::string model_file_name;              // last component of its path, UTF-8
};

}  // namespace feedback
