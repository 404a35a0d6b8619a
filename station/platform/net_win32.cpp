// The network layer on Windows: Winsock, started for each socket and ended
// with it (Winsock counts its starts), non-blocking while connecting,
// select() for every wait: it reports a refused connection on every Windows
// version, where WSAPoll did not.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>

#include "net.h"
#include "platform.h"

namespace zarv::station::platform::net {

namespace {

using clock = std::chrono::steady_clock;

// Milliseconds left, never below 0, so a deadline already past makes select return at once instead
// of being given a negative time.
int left_of(clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// select() on one socket: 1 when it is ready (for `writing`: connected, or
// failed to, see SO_ERROR), 0 when the time was up, -1 on a failure
// (WSAGetLastError says which).
int wait_for(SOCKET s, bool writing, int timeout_ms) {
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    // 1500 ms becomes 1 s and 500000 µs; for a negative timeout this value is built but not
    // passed, and a null limit waits without end.
    timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    const int n = select(0, writing ? nullptr : &ready, writing ? &ready : nullptr,
                         writing ? &failed : nullptr, timeout_ms < 0 ? nullptr : &limit);
    return n == SOCKET_ERROR ? -1 : n;
}

// Winsock's getaddrinfo returns Winsock error codes, so they go through error_text like other
// socket errors.
std::string resolve_error(const address &a, int code) {
    return "cannot find " + a.host + ": " + error_text(code);
}

struct address_list {
    ADDRINFOA *first = nullptr;
    ~address_list() {
        if (first != nullptr) {
            freeaddrinfo(first);
        }
    }
};

SOCKET try_connect(const ADDRINFOA &at, clock::time_point end, int &code) {
    const SOCKET s = ::socket(at.ai_family, at.ai_socktype, at.ai_protocol);
    if (s == INVALID_SOCKET) {
        code = WSAGetLastError();
        return INVALID_SOCKET;
    }
    u_long on = 1;
    // Non-blocking, so connect returns WSAEWOULDBLOCK at once and the wait is bounded; the socket
    // stays so afterwards, which is why send_all handles WSAEWOULDBLOCK.
    ioctlsocket(s, FIONBIO, &on);
    if (::connect(s, at.ai_addr, static_cast<int>(at.ai_addrlen)) != 0) {
        code = WSAGetLastError();
        if (code != WSAEWOULDBLOCK) {
            closesocket(s);
            return INVALID_SOCKET;
        }
        const int ready = wait_for(s, true, left_of(end));
        int size = sizeof code;
        code = 0;
        // Time up gives WSAETIMEDOUT; otherwise SO_ERROR holds the connect's result, 0 when
        // connected, for example WSAECONNREFUSED when refused.
        if (ready <= 0) {
            code = ready == 0 ? WSAETIMEDOUT : WSAGetLastError();
        } else if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&code), &size) !=
                   0) {
            code = WSAGetLastError();
        }
        if (code != 0) {
            closesocket(s);
            return INVALID_SOCKET;
        }
    }
    return s;
}

}  // namespace

// Each socket starts Winsock itself; started_ makes sure one successful WSAStartup is matched by
// exactly one WSACleanup in close, and a failed start is tried again on the next call.
bool socket::start() noexcept {
    if (!started_) {
        WSADATA data;
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    return started_;
}

// The socket is closed before WSACleanup, while this socket's start still keeps Winsock running.
void socket::close() noexcept {
    if (raw_ != none) {
        closesocket(static_cast<SOCKET>(raw_));
        raw_ = none;
    }
    if (started_) {
        WSACleanup();
        started_ = false;
    }
    datagrams_ = false;
}

bool socket::connect(const address &to, int timeout_ms, std::string &error) {
    // Closing first also ends the earlier start, so each connect pairs a fresh WSAStartup with its
    // own socket.
    close();
    if (!start()) {
        error = "the system's network (Winsock) did not start";
        return false;
    }
    ADDRINFOA hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    address_list found;
    if (const int code = getaddrinfo(to.host.c_str(), to.port.c_str(), &hints, &found.first)) {
        error = resolve_error(to, code);
        return false;
    }
    const auto end = clock::now() + std::chrono::milliseconds(timeout_ms);
    // WSAETIMEDOUT until an attempt says otherwise, so a timeout of 0, which tries no address,
    // reports no answer in time; otherwise the last attempt's code is reported.
    int code = WSAETIMEDOUT;
    for (const ADDRINFOA *at = found.first; at != nullptr && left_of(end) > 0; at = at->ai_next) {
        const SOCKET s = try_connect(*at, end, code);
        if (s != INVALID_SOCKET) {
            raw_ = static_cast<std::intptr_t>(s);
            return true;
        }
    }
    error = "cannot connect to " + to.host + ":" + to.port + ": " +
            (code == WSAETIMEDOUT ? std::string("no answer in time") : error_text(code));
    return false;
}

bool socket::listen_udp(const address &at, std::string &error) {
    close();
    if (!start()) {
        error = "the system's network (Winsock) did not start";
        return false;
    }
    ADDRINFOA hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    hints.ai_flags = AI_PASSIVE;
    address_list found;
    const char *host = at.host.empty() ? nullptr : at.host.c_str();
    if (const int code = getaddrinfo(host, at.port.c_str(), &hints, &found.first)) {
        error = resolve_error(at, code);
        return false;
    }
    int code = 0;
    for (const ADDRINFOA *a = found.first; a != nullptr; a = a->ai_next) {
        const SOCKET s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET) {
            code = WSAGetLastError();
            continue;
        }
        if (bind(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
            raw_ = static_cast<std::intptr_t>(s);
            datagrams_ = true;
            return true;
        }
        code = WSAGetLastError();
        closesocket(s);
    }
    error = "cannot listen on UDP port " + at.port + ": " + error_text(code);
    return false;
}

bool socket::send_all(std::string_view bytes, int timeout_ms, std::string &error) {
    const auto end = clock::now() + std::chrono::milliseconds(timeout_ms);
    const SOCKET s = static_cast<SOCKET>(raw_);
    while (!bytes.empty()) {
        // send takes an int length, so at most 65536 bytes go per call: 200000 bytes take at least
        // four calls, three of 65536 and then 3392.
        const int piece = bytes.size() > 65536 ? 65536 : static_cast<int>(bytes.size());
        const int sent = ::send(s, bytes.data(), piece, 0);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        const int code = WSAGetLastError();
        // On the non-blocking socket from connect this means the send buffer is full; the wait
        // uses whatever is left of the one deadline.
        if (sent == SOCKET_ERROR && code == WSAEWOULDBLOCK) {
            const int ready = wait_for(s, true, left_of(end));
            if (ready > 0) {
                continue;
            }
            error = ready == 0 ? "no room to send in time" : error_text(WSAGetLastError());
            return false;
        }
        error = error_text(code);
        return false;
    }
    return true;
}

outcome socket::receive(char *into, std::size_t room, int timeout_ms, std::size_t &got,
                        std::string &error) {
    got = 0;
    const SOCKET s = static_cast<SOCKET>(raw_);
    // -1 passes through to a null limit, so it waits without end.
    const int ready = wait_for(s, false, timeout_ms);
    if (ready == 0) {
        return outcome::quiet;
    }
    if (ready < 0) {
        error = error_text(WSAGetLastError());
        return outcome::failed;
    }
    // recv takes an int length, so `room` is capped at 65536.
    const int asked = room > 65536 ? 65536 : static_cast<int>(room);
    const int n = ::recv(s, into, asked, 0);
    if (n > 0) {
        got = static_cast<std::size_t>(n);
        return outcome::data;
    }
    if (n == 0) {
        return datagrams_ ? outcome::data : outcome::closed;
    }
    const int code = WSAGetLastError();
    if (code == WSAEWOULDBLOCK) {
        return outcome::quiet;
    }
    // A datagram longer than the buffer fails with WSAEMSGSIZE though the buffer is filled and the
    // rest dropped: with `room` 512 and 1000 bytes sent, `got` is 512, as on POSIX.
    if (code == WSAEMSGSIZE && datagrams_) {
        got = static_cast<std::size_t>(asked);  // the datagram's first `room` bytes
        return outcome::data;
    }
    if (code == WSAECONNRESET && datagrams_) {
        return outcome::quiet;  // an ICMP "port unreachable" for an earlier send
    }
    // A reset or abort on TCP ends the connection like a close.
    if (code == WSAECONNRESET || code == WSAECONNABORTED) {
        return outcome::closed;
    }
    error = error_text(code);
    return outcome::failed;
}

}  // namespace zarv::station::platform::net
