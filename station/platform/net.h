// The station's network connections: a TCP connection to a service (a DX
// cluster node, a rotator's daemon) and a UDP socket that datagrams come to
// (a decoder program's messages). net_posix.cpp and net_win32.cpp (Winsock)
// each implement all of it; the build compiles one of them. Every wait has
// a limit, so no call here waits longer than it is told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarv::station::platform::net {

// Where a service is: a host name or address and a port, as the user wrote
// them.
struct address {
    std::string host;
    std::string port;
};

// Reads "HOST:PORT", "[IPV6]:PORT" or, when default_host is given, a bare
// "PORT". False, with what is wrong in `error`, for anything else: an empty
// host or port, a port that is no number from 1 to 65535.
bool read_address(std::string_view text, const char *default_host, address &found,
                  std::string &error);

// What a wait for bytes ended with.
enum class outcome {
    data,    // bytes came (or, for can_send, there is room)
    quiet,   // nothing before the time was up
    closed,  // the other side closed the connection
    failed,  // the system reported a failure (the text says which)
};

// One socket of the system's, closed when it ends.
class socket {
public:
    socket() noexcept = default;
    ~socket() { close(); }
    socket(socket &&other) noexcept
        : raw_(other.raw_), datagrams_(other.datagrams_), started_(other.started_) {
        other.raw_ = none;
        other.started_ = false;
    }
    socket &operator=(socket &&other) noexcept {
        if (this != &other) {
            close();
            raw_ = other.raw_;
            datagrams_ = other.datagrams_;
            started_ = other.started_;
            other.raw_ = none;
            other.started_ = false;
        }
        return *this;
    }
    socket(const socket &) = delete;
    socket &operator=(const socket &) = delete;

    bool is_open() const noexcept { return raw_ != none; }
    void close() noexcept;

    // Connects over TCP to each address the name has in turn, until one
    // answers, within timeout_ms in all. False, with the reason (refused,
    // no such host, no answer in time) in `error`.
    bool connect(const address &to, int timeout_ms, std::string &error);

    // Binds a UDP socket to the address (an empty host: every local
    // address) for datagrams to come to. False with the reason in `error`.
    bool listen_udp(const address &at, std::string &error);

    // Sends every byte, waiting at most timeout_ms for room.
    bool send_all(std::string_view bytes, int timeout_ms, std::string &error);

    // Waits at most timeout_ms (-1: as long as it takes) for bytes, then
    // reads what is there, up to `room`, into `into`: outcome::data with
    // `got` set, quiet, closed (TCP), or failed with the reason in `error`.
    // A datagram comes whole (its rest past `room` is dropped); an empty one
    // is data with `got` 0.
    outcome receive(char *into, std::size_t room, int timeout_ms, std::size_t &got,
                    std::string &error);

private:
    static constexpr std::intptr_t none = -1;
    bool start() noexcept;  // Winsock's start for this socket (POSIX: nothing)
    std::intptr_t raw_ = none;
    bool datagrams_ = false;
    bool started_ = false;
};

}  // namespace zarv::station::platform::net
