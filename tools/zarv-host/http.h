// One HTTP GET for zarv-host's countries --update: the command line's own
// business, never the library's. The build compiles one of http_curl.cpp
// (libcurl), http_winhttp.cpp (Windows' WinHTTP) or http_none.cpp (a build
// without an HTTP library). Redirects are not followed here: the caller
// follows them, so that every address is checked by one rule.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace zarv_host::http {

// The network failed: no connection, a timeout, a certificate refused, a
// body over the limit. what() is one line.
class failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct request {
    std::string url;            // http:// or https://, already checked by the caller
    std::string etag;           // sent as If-None-Match when not empty
    std::string last_modified;  // sent as If-Modified-Since when not empty
    double timeout_seconds = 30;
    std::size_t most_bytes = 16u << 20;  // a longer body is a failure
};

struct response {
    long status = 0;            // 200, 304, 404, ...
    std::string body;           // the body of a 2xx answer
    std::string location;       // a redirect's Location, as the server sent it
    std::string etag;           // the answer's ETag, or ""
    std::string last_modified;  // the answer's Last-Modified, or ""
};

// Whether this build can download at all (http_none.cpp: false).
bool available();

// One GET, certificates checked against the system's store (Linux: the file
// SSL_CERT_FILE names in its place, when set). Throws failure.
response get(const request &r);

}  // namespace zarv_host::http
