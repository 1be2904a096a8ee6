// Conversions through strtol_l / strtoll_l / strtod_l with one "C" locale
// handle, created once and kept for the process.
#include "CNumbers.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <limits>

namespace openskp::detail {
namespace {

locale_t CLocale() {
    // A function-local static is initialized once even when several threads call at the same time.
    static const locale_t handle = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return handle;
}

}  // namespace

std::optional<std::int32_t> ToInt32(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // The C functions set errno on failure but never reset it, so a stale ERANGE would reject a
    // valid number.
    errno = 0;
    const long value = ::strtol_l(begin, &end, 10, CLocale());
    if (end == begin || errno == ERANGE) return std::nullopt;
    // Where long has 64 bits, 3000000000 converts without ERANGE, so the 32-bit range needs its
    // own test.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::optional<std::int64_t> ToInt64(const std::string& text, bool* out_of_range) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = ::strtoll_l(begin, &end, 10, CLocale());
    // The flag is written on every call that passes one, so text without digits sets it to false
    // and callers can tell the two failures apart.
    if (out_of_range) *out_of_range = end != begin && errno == ERANGE;
    if (end == begin || errno == ERANGE) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::optional<double> ToDouble(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = ::strtod_l(begin, &end, CLocale());
    // An overflowing text such as 1e400 gives none here, not infinity.
    if (end == begin || errno == ERANGE) return std::nullopt;
    return value;
}

}  // namespace openskp::detail
