// The blocking POST behind the transport, on libcurl. HTTPS with certificate and host
// verification always on; plain http only to the host 127.0.0.1 (local test servers).
// No redirects are followed; proxies come from the environment (http_proxy, https_proxy,
// all_proxy, no_proxy; there is no automatic proxy discovery). Nothing is logged.
#pragma once

#include "http/Request.h"

namespace http {

// One POST of the request: "User-Agent: Zeltrav", "Content-Type: <content_type>" and
// "Accept: application/json", the body without a copy; the answer's body is discarded.
// `timeout_ms` (at least 1) bounds the connection (name resolution, TCP, TLS); once
// connected, a transfer that moves no byte for ceil(timeout_ms / 1000) s is abandoned
// ("Timeout was reached"); there is no total cap, so a large upload on a slow link ends.
// Errors, all before any network activity for the first two:
//   "the address is not a valid URL": not an absolute http or https URL with a host;
//   "the address must use https": an http URL whose host is not exactly 127.0.0.1;
//   otherwise libcurl's text without trailing line breaks or periods, or "HTTP error <code>".
// Runs on any thread once InitializeNetwork has succeeded.
Outcome SendCurlRequest(const Request& request);

}  // namespace http
