// Error value of document and session work: a code and the text shown or
// logged. Code 2: the document is unavailable; code 4: a tool step failed;
// code 5: a refused target or a failed model or file step.
#pragma once

#include <string>

namespace document {

struct DocumentError {
    int code = 0;
    std::string message;

    friend bool operator==(const DocumentError&, const DocumentError&) = default;
};

}  // namespace document
