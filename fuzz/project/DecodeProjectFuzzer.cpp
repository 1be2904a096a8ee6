// libFuzzer target for the project decoder: any bytes must decode or be
// refused with a message, never crash, leak or overrun. A file that decodes
// must encode again, and those bytes must decode too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "project/ProjectCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = project::DecodeProject(std::span(data, size));
    if (!decoded) return 0;
    const auto encoded = project::EncodeProject(decoded->model, decoded->camera);
    if (!encoded) {
        std::fprintf(stderr, "a decoded project did not encode: %s\n", encoded.error().c_str());
        std::abort();
    }
    const auto again = project::DecodeProject(*encoded);
    if (!again) {
        std::fprintf(stderr, "a re-encoded project did not decode: %s\n", again.error().c_str());
        std::abort();
    }
    return 0;
}
