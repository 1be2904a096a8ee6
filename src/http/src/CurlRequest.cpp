/*
 * Sends one HTTP POST through libcurl and gives back the status code of the response or an error
 * text. SendCurlRequest checks the address before it touches the network, sets up an easy handle,
 * and lets PerformWatched drive it on a multi handle, so that the transfer can be looked at
 * between steps and ended when it stalls. The response body is thrown away. InitializeNetwork must
 * have succeeded before CreateTransport gives out a transport; the two share one flag.
 */
#include "http/CurlRequest.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include <curl/curl.h>

#include "http/Transport.h"

namespace http {
namespace {

constexpr const char* kInvalidUrl = "the address is not a valid URL";
constexpr const char* kNeedsHttps = "the address must use https";
// Plain http is accepted for this host only, where the tests run their servers.
constexpr std::string_view kLocalTestHost = "127.0.0.1";
using Clock = std::chrono::steady_clock;

std::atomic<bool> network_ready{false};

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Copies the part into a string so that libcurl's own allocation can be freed here; a part the URL
// lacks gives nullopt.
std::optional<std::string> UrlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

// Parses without guessing a scheme and applies the https rule; nothing touches the network.
std::expected<UrlHandle, std::string> CheckUrl(const std::string& text) {
    UrlHandle url(curl_url());
    if (!url) return std::unexpected(std::string(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
    // c_str() ends at the first zero byte, so libcurl would check only the front of a text that
    // holds one.
    if (text.empty() || text.find('\0') != std::string::npos ||
        curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        return std::unexpected(std::string(kInvalidUrl));
    }
    const auto scheme = UrlPart(url.get(), CURLUPART_SCHEME);
    const auto host = UrlPart(url.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty() || (*scheme != "http" && *scheme != "https")) {
        return std::unexpected(std::string(kInvalidUrl));
    }
    // libcurl also reads "http:/host" and "http:///host" as "http://host"; an address must
    // name its host right after "scheme://".
    const std::string_view rest = std::string_view(text).substr(scheme->size());
    if (!rest.starts_with("://") || rest.size() == 3 || rest[3] == '/' || rest[3] == '\\') {
        return std::unexpected(std::string(kInvalidUrl));
    }
    if (*scheme == "http" && *host != kLocalTestHost) return std::unexpected(std::string(kNeedsHttps));
    return url;
}

// Trims line ends and full stops, so "Failed.\r\n" becomes "Failed". When nothing is left, the
// number shown is the CURLcode, not an HTTP status.
std::string ErrorText(std::string text, CURLcode code) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
    if (text.empty()) return "HTTP error " + std::to_string(static_cast<unsigned>(code));
    return text;
}

// Claims every byte as consumed; a smaller count would make libcurl fail the transfer, and without
// a callback it would write the body to standard output.
std::size_t DiscardBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// How often a running transfer is looked at for the stall rule.
constexpr int kWatchIntervalMs = 100;

// Bytes moved so far in either direction, headers included.
curl_off_t BytesMoved(CURL* handle) {
    curl_off_t sent = 0;
    curl_off_t received = 0;
    long header_bytes = 0;
    curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &sent);
    curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curl_easy_getinfo(handle, CURLINFO_HEADER_SIZE, &header_bytes);
    return sent + received + header_bytes;
}

// The pretransfer time stays 0 until name lookup, connection and TLS handshake are done, so those
// phases count as not connected.
bool IsConnected(CURL* handle) {
    curl_off_t connected_at = 0;
    curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &connected_at);
    return connected_at > 0;
}

// Runs the prepared transfer to its end. While connecting the connect timeout applies;
// once connected, a transfer that moves no byte in either direction for the stall time
// is abandoned with "Timeout was reached". (libcurl's own low-speed check averages over
// several seconds and would let a silent server hold on far longer.)
std::expected<void, std::string> PerformWatched(CURL* handle, Clock::duration stall_limit, const char* error_buffer) {
    const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) return std::unexpected(std::string(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
    if (const CURLMcode added = curl_multi_add_handle(multi.get(), handle); added != CURLM_OK) {
        return std::unexpected(std::string(curl_multi_strerror(added)));
    }
    std::expected<void, std::string> outcome;
    // No byte count is negative, so the first sample always differs and starts the stall clock.
    curl_off_t last_moved = -1;
    Clock::time_point last_change = Clock::now();
    for (bool finished = false; !finished;) {
        int running = 0;
        if (const CURLMcode performed = curl_multi_perform(multi.get(), &running); performed != CURLM_OK) {
            outcome = std::unexpected(std::string(curl_multi_strerror(performed)));
            break;
        }
        int queued = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            finished = true;
            if (const CURLcode code = message->data.result; code != CURLE_OK) {
                // The buffer holds libcurl's specific message when it wrote one; otherwise the
                // general text for the code is used.
                const std::string detail(error_buffer);
                outcome = std::unexpected(ErrorText(detail.empty() ? curl_easy_strerror(code) : detail, code));
            }
        }
        if (finished || running == 0) break;
        const curl_off_t moved = BytesMoved(handle);
        const Clock::time_point now = Clock::now();
        // Until connected, each pass restarts the clock, leaving that phase to the connect
        // timeout. Afterwards only a changed byte count does: with a limit of 2 s and the last
        // byte seen at 5.0 s, the first pass at or after 7.0 s gives up.
        if (!IsConnected(handle) || moved != last_moved) {
            last_moved = moved;
            last_change = now;
        } else if (now - last_change >= stall_limit) {
            outcome = std::unexpected(std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)));
            break;
        }
        // Returns early on socket activity; the bounded wait makes the stall check run even when
        // the server is silent.
        curl_multi_poll(multi.get(), nullptr, 0, kWatchIntervalMs, nullptr);
    }
    // Every break arrives here, so the easy handle is detached before the multi handle is
    // destroyed and before the caller cleans it up.
    curl_multi_remove_handle(multi.get(), handle);
    return outcome;
}

}  // namespace

// An HTTP error such as 404 is still a success here and comes back as its status; the error text
// is for addresses refused and transfers that failed.
Outcome SendCurlRequest(const Request& request) {
    auto url = CheckUrl(request.url);
    if (!url) return std::unexpected(std::move(url.error()));

    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return std::unexpected(std::string(curl_easy_strerror(CURLE_FAILED_INIT)));
    CURL* handle = easy.get();

    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    const auto add_header = [&headers](const std::string& line) {
        // On failure the old list is untouched and still owned by headers. On success the result
        // is usually the same head pointer, so ownership is released first; reset alone would free
        // the list it had just taken.
        curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
        if (longer == nullptr) return false;
        static_cast<void>(headers.release());
        headers.reset(longer);
        return true;
    };
    // "Name;" is libcurl's way to send a header with an empty value; "Expect:" removes
    // the 100-continue handshake it would add for larger bodies.
    const std::string content_type =
        request.content_type.empty() ? "Content-Type;" : "Content-Type: " + request.content_type;
    if (!add_header(content_type) || !add_header("Accept: application/json") || !add_header("Expect:")) {
        return std::unexpected(std::string(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
    }

    // A connect timeout of 0 would select libcurl's long default instead of a short one.
    const long timeout_ms = std::max<long>(request.timeout_ms, 1);
    // Rounds up to whole seconds, so 1500 ms gives 2 s and 1 ms gives 1 s; the limit is never 0.
    const auto stall_limit = std::chrono::seconds((timeout_ms + 999) / 1000);
    static const char kEmptyBody[] = "";
    // libcurl does not copy the body, so it must stay alive until the transfer ends. A null
    // pointer would make libcurl ask a read callback for the data.
    const void* body = request.body.empty() ? static_cast<const void*>(kEmptyBody) : request.body.data();

    std::array<char, CURL_ERROR_SIZE> error_buffer{};
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer.data());
    // Keeps libcurl from using signals for timeouts, which do not mix with requests run on worker
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Hands over the very handle CheckUrl parsed, so the address checked is the address requested.
    curl_easy_setopt(handle, CURLOPT_CURLU, url->get());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // A redirect comes back as its 3xx status; following it would reach an address that CheckUrl
    // has not seen.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Zeltrav");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, DiscardBody);
    // Limits the connection phase only. No total time is set, so a slow transfer may go on as long
    // as bytes keep moving.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);

    if (auto performed = PerformWatched(handle, stall_limit, error_buffer.data()); !performed) {
        return std::unexpected(std::move(performed.error()));
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

bool InitializeNetwork() {
    // The static initialiser runs once even with several threads calling, and later calls repeat
    // its result, a failure included.
    static const bool ready = [] {
        const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        network_ready = initialised;
        return initialised;
    }();
    return ready;
}

std::unique_ptr<Transport> CreateTransport() {
    // Callers must expect null when InitializeNetwork has not run or has failed.
    if (!network_ready) return nullptr;
    return std::make_unique<ThreadedTransport>(SendCurlRequest);
}

}  // namespace http
