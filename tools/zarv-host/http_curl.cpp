// HTTP through libcurl (Debian's libcurl4-openssl-dev): one GET, redirects
// left to the caller, certificates always checked.
#include <curl/curl.h>

#include <cstdlib>
#include <memory>

#include "http.h"

namespace zarv_host::http {

namespace {

// Both libcurl callbacks receive a pointer to the same transfer, so the body, the headers and the
// size flag collect in one place; too_large lets get tell a refused body from any other aborted
// transfer.
struct transfer {
    response answer;
    std::size_t most_bytes = 0;
    bool too_large = false;
};

// libcurl hands over size * count bytes per call; returning anything but that count makes
// curl_easy_perform fail, and too_large marks the reason. With most_bytes 100, a body of 90 bytes
// and a chunk of 20 is refused, while a body that ends exactly at 100 is kept.
std::size_t take_body(char *bytes, std::size_t size, std::size_t count, void *to) {
    transfer &t = *static_cast<transfer *>(to);
    const std::size_t n = size * count;
    if (t.answer.body.size() + n > t.most_bytes) {
        t.too_large = true;
        return 0;  // ends the transfer
    }
    t.answer.body.append(bytes, n);
    return n;
}

// A header line "Name: value\r\n": the value when the name is `name`, in any
// case.
bool header_value(const std::string &line, const char *name, std::string &value) {
    // The colon must follow the name at once, so "ETag : x" and "ETagged: x" are not matched;
    // curl_strnequal makes "etag:" match too.
    const std::string wanted = name;
    if (line.size() <= wanted.size() || line[wanted.size()] != ':' ||
        !curl_strnequal(line.c_str(), wanted.c_str(), wanted.size())) {
        return false;
    }
    // Blanks after the colon and blanks, CR and LF at the end are cut. For "ETag: \r\n", start
    // lands on '\r' while end lands on ':', which is before start, so the value is "".
    const std::size_t start = line.find_first_not_of(" \t", wanted.size() + 1);
    const std::size_t end = line.find_last_not_of(" \t\r\n");
    value = start == std::string::npos || end < start ? "" : line.substr(start, end - start + 1);
    return true;
}

// libcurl calls this once per header line, the status line and the closing blank line included.
// The || chain stops at the first name that matches, and returning the full count keeps the
// transfer going.
std::size_t take_header(char *bytes, std::size_t size, std::size_t count, void *to) {
    response &r = static_cast<transfer *>(to)->answer;
    const std::string line(bytes, size * count);
    header_value(line, "ETag", r.etag) || header_value(line, "Last-Modified", r.last_modified) ||
        header_value(line, "Location", r.location);
    return size * count;
}

using easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using list = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// Only http and https are allowed, and redirects are not followed, so a 3xx comes back with its
// Location. MAXFILESIZE lets libcurl refuse a body that announces a size over the limit before any
// of it arrives. VERIFYHOST 2 checks that the certificate names the host.
void set_options(CURL *c, const request &r, transfer &t, curl_slist *headers) {
    curl_easy_setopt(c, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(r.timeout_seconds * 1000));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.most_bytes));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // SSL_CERT_FILE, as OpenSSL's own programs take it: a file of CA
    // certificates in place of the system's store (still checked).
    if (const char *ca = std::getenv("SSL_CERT_FILE"); ca != nullptr && *ca != '\0') {
        curl_easy_setopt(c, CURLOPT_CAINFO, ca);
        // The CA path is cleared so that only the named file is searched.
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(c, CURLOPT_USERAGENT, "zarv-host");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, take_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, take_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
}

}  // namespace

bool available() { return true; }

response get(const request &r) {
    // A function-local static runs libcurl's global start once per process. A failed start is
    // kept, so every later call throws the same failure.
    static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (started != CURLE_OK) {
        throw failure(std::string("libcurl cannot start: ") + curl_easy_strerror(started));
    }
    easy c(curl_easy_init(), curl_easy_cleanup);
    if (!c) {
        throw failure("libcurl cannot start a transfer");
    }
    // The headers are gathered in a plain list and only then handed to the owning pointer, which
    // keeps them alive until curl_easy_perform has returned.
    curl_slist *raw = nullptr;
    if (!r.etag.empty()) {
        raw = curl_slist_append(raw, ("If-None-Match: " + r.etag).c_str());
    }
    if (!r.last_modified.empty()) {
        raw = curl_slist_append(raw, ("If-Modified-Since: " + r.last_modified).c_str());
    }
    const list headers(raw, curl_slist_free_all);
    transfer t;
    t.most_bytes = r.most_bytes;
    set_options(c.get(), r, t, headers.get());
    const CURLcode done = curl_easy_perform(c.get());
    if (t.too_large || done == CURLE_FILESIZE_EXCEEDED) {
        throw failure(r.url + ": larger than " + std::to_string(r.most_bytes >> 20) + " MB");
    }
    if (done != CURLE_OK) {
        throw failure(r.url + ": " + curl_easy_strerror(done));
    }
    // The status is read only after a successful transfer; a 304 or a 404 comes back as a
    // response, not as a failure.
    curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &t.answer.status);
    return std::move(t.answer);
}

}  // namespace zarv_host::http
