// A client of Hamlib's rotator daemon (rotctld): its plain text protocol over
// TCP, one command a line and its answer read before the next goes. Every
// answer has a time limit; an answer that does not come in time, or one that
// is not what the command answers, closes the connection, since the bytes
// still on their way would be taken for the next command's answer.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/net.h"

namespace zarv::station::core {

// The text of a Hamlib status (the n of "RPRT n", negative): "invalid
// parameter"; "an unknown Hamlib error" for a number it does not have.
std::string hamlib_error_text(int code);

// Where the rotator can turn: the daemon's own limits when it tells them,
// else a whole turn (0 to 360) and 0 to 90 above the horizon.
struct rotator_range {
    double min_azimuth = 0, max_azimuth = 360;
    double min_elevation = 0, max_elevation = 90;
    bool from_daemon = false;
};

class rotator {
public:
    // The daemon at "[HOST:]PORT" (127.0.0.1 when only the port is given),
    // each wait at most timeout_ms. Asks the rotator's range at once.
    // Throws bad_input for an address that is none, std::runtime_error
    // when it cannot be reached or does not answer as a daemon does.
    rotator(std::string_view address, int timeout_ms);
    ~rotator() { close(); }
    rotator(const rotator &) = delete;
    rotator &operator=(const rotator &) = delete;

    const rotator_range &range() const noexcept { return range_; }
    bool is_open() const noexcept { return socket_.is_open(); }

    // The azimuth as the rotator's range has it: itself, else a whole turn
    // less or more (270 is -90 to a rotator of -180 to 180). bad_input when
    // no form of it is in the range, or the elevation is outside it.
    double azimuth_in_range(double azimuth, double elevation) const;

    // Sends "P AZ EL" (the azimuth in range, as above) and reads its
    // "RPRT n": returns the azimuth sent. A negative n throws, naming the
    // Hamlib error.
    double set_position(double azimuth, double elevation);

    // Sends "p" and reads its two lines, azimuth and elevation.
    void position(double &azimuth, double &elevation);

    // Says goodbye ("q") and closes; nothing once closed.
    void close() noexcept;

private:
    void ask_range();
    void send(const std::string &command);
    std::string line();
    [[noreturn]] void fail(const std::string &what);
    int status_of(const std::string &reply, const std::string &command);

    platform::net::socket socket_;
    std::string where_;    // HOST:PORT, for messages
    std::string pending_;  // bytes received past the last line read
    int timeout_ms_;
    std::chrono::steady_clock::time_point deadline_;  // of the answer awaited
    rotator_range range_;
};

}  // namespace zarv::station::core
