// The network layer on POSIX: BSD sockets, non-blocking while connecting,
// poll() for every wait.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "net.h"
#include "platform.h"

namespace zarv::station::platform::net {

namespace {

#ifdef MSG_NOSIGNAL
constexpr int send_flags = MSG_NOSIGNAL;  // a closed peer is an error, not SIGPIPE
#else
constexpr int send_flags = 0;
#endif

using clock = std::chrono::steady_clock;

// Milliseconds until `end`, never below 0: a deadline already past gives poll a zero wait that
// returns at once, where a negative one would mean no limit.
int left_of(clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// poll() for one event, tried again when a signal cuts it short: 1 when it
// came, 0 when the time was up, -1 (errno set) when poll failed.
int wait_for(int fd, short event, int timeout_ms) {
    // The deadline is fixed once, so a poll cut short by a signal resumes with only the time left
    // rather than the whole timeout again; a negative timeout means no limit and `end` goes
    // unused.
    const auto end = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        pollfd one{fd, event, 0};
        const int n = poll(&one, 1, timeout_ms < 0 ? -1 : left_of(end));
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

// getaddrinfo reports its failures with its own codes, not errno values, so they are turned into
// text with gai_strerror.
std::string resolve_error(const address &a, int code) {
    return "cannot find " + a.host + ": " + gai_strerror(code);
}

struct address_list {
    addrinfo *first = nullptr;
    ~address_list() {
        if (first != nullptr) {
            freeaddrinfo(first);
        }
    }
};

// One attempt at one address, within the time left: the socket, or -1 with
// errno's number in `code`.
int try_connect(const addrinfo &at, clock::time_point end, int &code) {
    const int fd = ::socket(at.ai_family, at.ai_socktype | SOCK_CLOEXEC, at.ai_protocol);
    if (fd < 0) {
        code = errno;
        return -1;
    }
    // Non-blocking so that connect returns at once and the wait is bounded by poll; the socket
    // stays non-blocking afterwards, which is why send_all handles EAGAIN.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (::connect(fd, at.ai_addr, at.ai_addrlen) != 0) {
        // EINTR leaves the connection going on in the background, so it is waited for like
        // EINPROGRESS.
        if (errno != EINPROGRESS && errno != EINTR) {
            code = errno;
            ::close(fd);
            return -1;
        }
        const int ready = wait_for(fd, POLLOUT, left_of(end));
        socklen_t size = sizeof code;
        code = 0;
        // Writable means the attempt ended, not that it succeeded: SO_ERROR holds its result, 0
        // when connected, ECONNREFUSED and the like when not.
        if (ready <= 0) {
            code = ready == 0 ? ETIMEDOUT : errno;
        } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &size) != 0) {
            code = errno;
        }
        if (code != 0) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

}  // namespace

bool socket::start() noexcept { return true; }

void socket::close() noexcept {
    if (raw_ != none) {
        ::close(static_cast<int>(raw_));
        raw_ = none;
    }
    datagrams_ = false;
}

bool socket::connect(const address &to, int timeout_ms, std::string &error) {
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    address_list found;
    if (const int code = getaddrinfo(to.host.c_str(), to.port.c_str(), &hints, &found.first)) {
        error = resolve_error(to, code);
        return false;
    }
    const auto end = clock::now() + std::chrono::milliseconds(timeout_ms);
    // Starts as ETIMEDOUT so that when no address is tried at all, as with timeout_ms 0, the
    // message says no answer in time; otherwise the last attempt's code is reported.
    int code = ETIMEDOUT;
    for (const addrinfo *at = found.first; at != nullptr && left_of(end) > 0; at = at->ai_next) {
        const int fd = try_connect(*at, end, code);
        if (fd >= 0) {
            raw_ = fd;
            return true;
        }
    }
    error = "cannot connect to " + to.host + ":" + to.port + ": " +
            (code == ETIMEDOUT ? std::string("no answer in time") : error_text(code));
    return false;
}

bool socket::listen_udp(const address &at, std::string &error) {
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_PASSIVE;
    address_list found;
    const char *host = at.host.empty() ? nullptr : at.host.c_str();
    if (const int code = getaddrinfo(host, at.port.c_str(), &hints, &found.first)) {
        error = resolve_error(at, code);
        return false;
    }
    int code = 0;
    for (const addrinfo *a = found.first; a != nullptr; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            code = errno;
            continue;
        }
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // The first address that binds is kept; later ones in the list are never tried.
        if (bind(fd, a->ai_addr, a->ai_addrlen) == 0) {
            raw_ = fd;
            datagrams_ = true;
            return true;
        }
        code = errno;
        ::close(fd);
    }
    error = "cannot listen on UDP port " + at.port + ": " + error_text(code);
    return false;
}

// Partial sends are normal: each moves the view past what went, and the loop goes on until nothing
// is left or the one deadline for all waits passes.
bool socket::send_all(std::string_view bytes, int timeout_ms, std::string &error) {
    const auto end = clock::now() + std::chrono::milliseconds(timeout_ms);
    const int fd = static_cast<int>(raw_);
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), send_flags);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        // On the non-blocking socket from connect, EAGAIN means the send buffer is full, so it
        // waits for room with whatever time is left.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int ready = wait_for(fd, POLLOUT, left_of(end));
            if (ready > 0) {
                continue;
            }
            error = ready == 0 ? "no room to send in time" : error_text(errno);
            return false;
        }
        error = error_text(errno);
        return false;
    }
    return true;
}

outcome socket::receive(char *into, std::size_t room, int timeout_ms, std::size_t &got,
                        std::string &error) {
    got = 0;
    const int fd = static_cast<int>(raw_);
    // timeout_ms goes to wait_for unchanged, so -1 waits without limit; a peer's close also wakes
    // poll, and recv then reports it.
    const int ready = wait_for(fd, POLLIN, timeout_ms);
    if (ready == 0) {
        return outcome::quiet;
    }
    if (ready < 0) {
        error = error_text(errno);
        return outcome::failed;
    }
    for (;;) {
        // On a UDP socket one recv takes one datagram, and bytes past `room` are discarded.
        const ssize_t n = ::recv(fd, into, room, 0);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return outcome::data;
        }
        if (n == 0) {
            // 0 bytes is an orderly close on TCP but an empty datagram on UDP.
            return datagrams_ ? outcome::data : outcome::closed;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return outcome::quiet;
        }
        // A reset by the peer ends the connection like a close rather than counting as a failure.
        if (errno == ECONNRESET) {
            return outcome::closed;
        }
        error = error_text(errno);
        return outcome::failed;
    }
}

}  // namespace zarv::station::platform::net
