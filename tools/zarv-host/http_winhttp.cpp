// HTTP through Windows' own WinHTTP: one GET, redirects left to the caller,
// certificates checked against the system's store.
#include "http.h"

#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <string>

namespace zarv_host::http {

namespace {

// Each HINTERNET frees itself when its handle goes out of scope. In get, the request, the
// connection and the session close in the reverse order of their creation.
struct closer {
    void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using handle = std::unique_ptr<void, closer>;

// UTF-8 never gives more UTF-16 units than it has bytes, so the byte count is room enough; a
// failed conversion gives "".
std::wstring wide(const std::string &text) {
    std::wstring out(text.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      &out[0], static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

std::string narrow(const std::wstring &text) {
    std::string out;
    for (wchar_t c : text) {
        // Each unit at or above 0x80 becomes '?', so L"W/\"é\"" becomes "W/\"?\"".
        out += c < 0x80 ? static_cast<char>(c) : '?';  // header values are ASCII
    }
    return out;
}

failure failed(const std::string &url, const char *step) {
    // GetLastError must be read right after the WinHTTP call that failed, before anything else can
    // overwrite it. The result is returned, and the caller throws it.
    const DWORD code = GetLastError();
    const char *why = code == ERROR_WINHTTP_TIMEOUT             ? "timed out"
                      : code == ERROR_WINHTTP_SECURE_FAILURE    ? "certificate refused"
                      : code == ERROR_WINHTTP_CANNOT_CONNECT    ? "cannot connect"
                      : code == ERROR_WINHTTP_NAME_NOT_RESOLVED ? "host not found"
                                                                : "failed";
    return failure(url + ": " + step + " " + why + " (error " + std::to_string(code) + ")");
}

// A header of the answer, or "".
std::string header(HINTERNET from, DWORD which) {
    wchar_t value[2048];
    DWORD size = sizeof value;
    // Both a missing header and one longer than the 2048-character buffer fail this call and give
    // "". On success, size holds the bytes written without the terminator.
    if (!WinHttpQueryHeaders(from, which, WINHTTP_HEADER_NAME_BY_INDEX, value, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return {};
    }
    return narrow(std::wstring(value, size / sizeof(wchar_t)));
}

void read_body(HINTERNET from, const request &r, response &answer) {
    for (;;) {
        char chunk[65536];
        DWORD got = 0;
        if (!WinHttpReadData(from, chunk, sizeof chunk, &got)) {
            throw failed(r.url, "reading");
        }
        if (got == 0) {
            return;
        }
        // The limit is checked before appending, so the body never grows past most_bytes; a body
        // of exactly most_bytes is accepted.
        if (answer.body.size() + got > r.most_bytes) {
            throw failure(r.url + ": larger than " + std::to_string(r.most_bytes >> 20) + " MB");
        }
        answer.body.append(chunk, got);
    }
}

handle open_request(HINTERNET connection, const URL_COMPONENTS &parts, const request &r) {
    // lpszUrlPath points into the cracked URL and the query follows it directly, so the sum of the
    // two lengths takes "/a/b?x=1" as one path.
    const std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength + parts.dwExtraInfoLength);
    const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    handle req(WinHttpOpenRequest(connection, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                  WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!req) {
        throw failed(r.url, "opening");
    }
    // Without this, WinHTTP would follow redirects itself; with it, a 3xx reaches the caller with
    // its Location.
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(req.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    std::wstring extra;
    if (!r.etag.empty()) {
        extra += L"If-None-Match: " + wide(r.etag) + L"\r\n";
    }
    if (!r.last_modified.empty()) {
        extra += L"If-Modified-Since: " + wide(r.last_modified) + L"\r\n";
    }
    if (!extra.empty()) {
        // A length of -1 means the header text ends at its terminator.
        WinHttpAddRequestHeaders(req.get(), extra.c_str(), static_cast<DWORD>(-1),
                                 WINHTTP_ADDREQ_FLAG_ADD);
    }
    return req;
}

}  // namespace

bool available() { return true; }

response get(const request &r) {
    const std::wstring url = wide(r.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 makes WinHttpCrackUrl return pointers into url instead of copies, so parts is
    // only valid while url lives.
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
        static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) {
        throw failure(r.url + ": not an address WinHTTP takes");
    }
    handle session(WinHttpOpen(L"zarv-host", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        throw failed(r.url, "starting");
    }
    const int ms = static_cast<int>(r.timeout_seconds * 1000);
    // Each of the four phases (resolve, connect, send, receive) gets the whole timeout on its own,
    // so the request as a whole can take longer than timeout_seconds.
    WinHttpSetTimeouts(session.get(), ms, ms, ms, ms);
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    handle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) {
        throw failed(r.url, "connecting");
    }
    const handle req = open_request(connection.get(), parts, r);
    if (!WinHttpSendRequest(req.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                            0, 0) ||
        !WinHttpReceiveResponse(req.get(), nullptr)) {
        throw failed(r.url, "the request");
    }
    response answer;
    DWORD status = 0, size = sizeof status;
    // If the status cannot be read, it stays 0.
    WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    answer.status = static_cast<long>(status);
    answer.etag = header(req.get(), WINHTTP_QUERY_ETAG);
    answer.last_modified = header(req.get(), WINHTTP_QUERY_LAST_MODIFIED);
    answer.location = header(req.get(), WINHTTP_QUERY_LOCATION);
    // The body is read only for a 2xx answer, so any other answer returns an empty body.
    if (status >= 200 && status < 300) {
        read_body(req.get(), r, answer);
    }
    return answer;
}

}  // namespace zarv_host::http
