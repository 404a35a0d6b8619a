// The rotator's daemon, as its plain protocol has it: "P AZ EL" answered
// "RPRT n" (0 done, below 0 a Hamlib error), "p" answered by two lines, the
// azimuth and the elevation (or "RPRT n" when it fails). The range is asked
// with the extended protocol's "+\dump_caps", whose answer always ends with
// an "RPRT n" line, so its end is known without waiting for silence.
#include "rotator.h"

#include <chrono>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "core.hpp"
#include "numbers.h"

namespace zarv::station::core {

namespace {

using clock = std::chrono::steady_clock;

// The Hamlib statuses as the daemon sends them (negative), in order from -1,
// each as Hamlib's own texts and rotctld's answers describe it.
const char *const hamlib_errors[] = {
    "invalid parameter",
    "invalid configuration",
    "memory shortage",
    "function not implemented",
    "communication timed out",
    "input/output error",
    "internal Hamlib error",
    "protocol error",
    "command rejected by the rotator",
    "command performed, but an argument truncated",
    "function not available",
    "target not accessible",
    "communication bus error",
    "communication bus collision",
    "null handle or invalid pointer",
    "invalid VFO",
    "argument out of domain",
    "function deprecated",
    "security error",
    "not powered on",
};
// Twenty texts; hamlib_error_text gives code -1 the first and -20 the last, and gives the unknown
// text to 0, to any positive code and to anything below -20.
constexpr int hamlib_error_count = sizeof hamlib_errors / sizeof hamlib_errors[0];

// A daemon's line is short; one far longer is no daemon's.
constexpr std::size_t longest_reply_line = 4096;
// dump_caps is some hundred lines; a daemon that never ends it is no daemon.
constexpr int most_caps_lines = 2000;

// "RPRT n": n; nothing for any other line.
std::optional<int> rprt(const std::string &line) {
    // A line shorter than five bytes is compared whole against "RPRT " and so never matches, and
    // no substring is taken past its end.
    if (line.compare(0, 5, "RPRT ") != 0) {
        return std::nullopt;
    }
    const std::optional<double> n = numbers::parse(line.substr(5));
    // NaN fails the floor test because NaN never equals itself, infinities fail the magnitude
    // test, and "RPRT 1.5" fails as a non-integer. This keeps the cast below in int range.
    if (!n || *n != std::floor(*n) || std::fabs(*n) > 1e6) {
        return std::nullopt;
    }
    return static_cast<int>(*n);
}

// "Min Azimuth:\t\t-180.00": the number after the name, when the line has it.
std::optional<double> caps_value(const std::string &line, std::string_view name) {
    // The name must match exactly at the start, case and colon included.
    if (line.compare(0, name.size(), name) != 0) {
        return std::nullopt;
    }
    std::size_t start = name.size();
    // Skips the tabs and spaces that align the value, so "Min Azimuth:\t\t-180.00" is parsed from
    // "-180.00".
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) {
        ++start;
    }
    return numbers::parse(std::string_view(line).substr(start));
}

}  // namespace

std::string hamlib_error_text(int code) {
    // Maps -1 to index 0 and -20 to index 19.
    if (code < 0 && code >= -hamlib_error_count) {
        return hamlib_errors[-code - 1];
    }
    return "an unknown Hamlib error";
}

rotator::rotator(std::string_view address, int timeout_ms) : timeout_ms_(timeout_ms) {
    platform::net::address at;
    std::string error;
    if (!platform::net::read_address(address, "127.0.0.1", at, error)) {
        throw bad_input("the rotator's daemon '" + message_text(address) + "': " + error);
    }
    // An IPv6 host holds colons, so it is bracketed to keep the port apart: host "::1" and port
    // 4533 give "[::1]:4533".
    where_ = at.host.find(':') != std::string::npos ? "[" + at.host + "]:" + at.port
                                                    : at.host + ":" + at.port;
    if (!socket_.connect(at, timeout_ms_, error)) {
        throw std::runtime_error("rotctld: " + error);
    }
    ask_range();
}

// Every protocol failure passes through here. Closing the socket and dropping buffered bytes means
// no later call can take a stale answer for its own; later commands then throw the
// closed-connection error from send.
void rotator::fail(const std::string &what) {
    socket_.close();
    pending_.clear();
    throw std::runtime_error("rotctld at " + where_ + " " + what + "; the connection is closed");
}

void rotator::send(const std::string &command) {
    if (!socket_.is_open()) {
        throw std::runtime_error("the connection to rotctld at " + where_ + " is closed");
    }
    // Anything already come is no answer to this command: the two sides are
    // out of step, and every answer after would be taken for another's.
    char extra[64];
    std::size_t got = 0;
    std::string error;
    // A zero wait only looks at what has already arrived. Up to 64 early bytes are kept for the
    // message.
    const platform::net::outcome early = socket_.receive(extra, sizeof extra, 0, got, error);
    // Bytes left over from an earlier answer, or bytes arriving now, both mean the two sides are
    // out of step.
    if (!pending_.empty() || early == platform::net::outcome::data) {
        fail("sent '" + message_text(pending_ + std::string(extra, got)) + "' unasked");
    }
    if (early == platform::net::outcome::closed) {
        fail("closed the connection");
    }
    // The deadline is set once, before sending. Sending and every line of the answer share one
    // timeout_ms budget, so dump_caps must arrive whole within it.
    deadline_ = clock::now() + std::chrono::milliseconds(timeout_ms_);
    if (!socket_.send_all(command, timeout_ms_, error)) {
        fail("took no command: " + error);
    }
}

// Returns the next buffered line without its '\n' or a trailing '\r', receiving more until a
// newline comes. Any failure goes through fail, which throws.
std::string rotator::line() {
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string text = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!text.empty() && text.back() == '\r') {
                text.pop_back();
            }
            return text;
        }
        // This is checked only when no newline is buffered, so pending_ can pass the limit by up
        // to one buffer of 1024 bytes before failing.
        if (pending_.size() > longest_reply_line) {
            fail("sent a line longer than " + std::to_string(longest_reply_line) + " bytes");
        }
        // Once the deadline has passed, the wait is clamped to 0, so only what has already arrived
        // can still complete the line.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - clock::now());
        char buffer[1024];
        std::size_t got = 0;
        std::string error;
        switch (socket_.receive(buffer, sizeof buffer, left.count() < 0 ? 0 : int(left.count()),
                                got, error)) {
            case platform::net::outcome::data:
                pending_.append(buffer, got);
                break;
            // These cases need no break: fail never returns.
            case platform::net::outcome::quiet:
                fail("gave no answer within " + std::to_string(timeout_ms_) + " ms");
            case platform::net::outcome::closed:
                fail("closed the connection");
            case platform::net::outcome::failed:
                fail("cannot be read: " + error);
        }
    }
}

// A reply that is not "RPRT n", or has a positive n, closes the connection. A 0 or negative n is
// returned for the caller to word, with the connection still in step.
int rotator::status_of(const std::string &reply, const std::string &command) {
    const std::optional<int> status = rprt(reply);
    if (!status || *status > 0) {
        fail("answered '" + message_text(reply) + "' to " + command);
    }
    return *status;
}

void rotator::ask_range() {
    // The leading '+' selects the extended protocol, whose answer ends with an "RPRT n" line.
    send("+\\dump_caps\n");
    rotator_range found;
    bool azimuths = false, elevations = false;
    std::optional<double> min_az, max_az, min_el, max_el;
    for (int lines = 0;; ++lines) {
        if (lines == most_caps_lines) {
            fail("did not end its answer to dump_caps");
        }
        const std::string text = line();
        // The RPRT line ends the answer; the caps lines before it have already set the four
        // values.
        if (const std::optional<int> status = rprt(text)) {
            if (*status > 0) {
                fail("answered '" + message_text(text) + "' to dump_caps");
            }
            // A daemon that cannot tell its caps leaves the whole turn.
            azimuths = *status == 0 && min_az && max_az && *min_az < *max_az;
            // The elevation may be a single fixed value (min equal to max), but the azimuth needs
            // a real span. A negative status leaves both false, so the defaults of rotator_range
            // stay.
            elevations = *status == 0 && min_el && max_el && *min_el <= *max_el;
            break;
        }
        // Each line is tried against all four names. A later line with the same name overrides the
        // earlier value.
        for (auto [name, value] : {std::pair{"Min Azimuth:", &min_az},
                                   {"Max Azimuth:", &max_az},
                                   {"Min Elevation:", &min_el},
                                   {"Max Elevation:", &max_el}}) {
            if (const std::optional<double> v = caps_value(text, name)) {
                *value = v;
            }
        }
    }
    // Only the azimuth limits set from_daemon; elevation limits from the daemon leave it false.
    if (azimuths) {
        found.min_azimuth = *min_az;
        found.max_azimuth = *max_az;
        found.from_daemon = true;
    }
    if (elevations) {
        found.min_elevation = *min_el;
        found.max_elevation = *max_el;
    }
    // Assigned only once the answer has been read whole; a failure above leaves range_ as it was.
    range_ = found;
}

double rotator::azimuth_in_range(double azimuth, double elevation) const {
    if (!std::isfinite(azimuth) || !std::isfinite(elevation)) {
        throw bad_input("the azimuth and elevation must be numbers");
    }
    const rotator_range &r = range_;
    // The elevation is checked as given; unlike the azimuth, it is never shifted by a turn.
    if (elevation < r.min_elevation || elevation > r.max_elevation) {
        throw bad_input("the elevation " + numbers::fixed(elevation, 1) +
                        " is outside the rotator's range, " + numbers::fixed(r.min_elevation, 1) +
                        " to " + numbers::fixed(r.max_elevation, 1) + " degrees");
    }
    // The first form that fits wins. On a rotator of -180 to 180, 270 is tried, then -90, which
    // fits. On one of 0 to 450, 30 is returned rather than 390.
    for (const double turned : {azimuth, azimuth - 360, azimuth + 360}) {
        if (turned >= r.min_azimuth && turned <= r.max_azimuth) {
            return turned;
        }
    }
    throw bad_input("the heading " + numbers::fixed(azimuth, 1) +
                    " is outside the rotator's range, " + numbers::fixed(r.min_azimuth, 1) +
                    " to " + numbers::fixed(r.max_azimuth, 1) + " degrees");
}

double rotator::set_position(double azimuth, double elevation) {
    const double sent = azimuth_in_range(azimuth, elevation);
    // Both values have two decimals. The command without its newline is reused in the messages.
    const std::string command =
        "P " + numbers::two_decimals(sent) + " " + numbers::two_decimals(elevation);
    send(command + "\n");
    const int status = status_of(line(), command);
    // A negative status throws but keeps the connection open, since the answer was read whole and
    // the two sides stay in step.
    if (status < 0) {
        throw std::runtime_error("rotctld at " + where_ + " answered " + command + " with RPRT " +
                                 std::to_string(status) + ": " + hamlib_error_text(status));
    }
    return sent;
}

void rotator::position(double &azimuth, double &elevation) {
    send("p\n");
    const std::string first = line();
    // An RPRT as the first line means no position will follow. Even "RPRT 0" is treated as out of
    // step, since a position was expected.
    if (rprt(first)) {
        const int status = status_of(first, "p");
        if (status == 0) {
            fail("answered 'RPRT 0' to p, and no position");
        }
        throw std::runtime_error("rotctld at " + where_ + " answered p with RPRT " +
                                 std::to_string(status) + ": " + hamlib_error_text(status));
    }
    const std::string second = line();
    // Both lines must parse as numbers, else the pair is not an answer to p.
    const std::optional<double> az = numbers::parse(first), el = numbers::parse(second);
    if (!az || !el) {
        fail("answered '" + message_text(first + "\n" + second) + "' to p");
    }
    azimuth = *az;
    elevation = *el;
}

// Also run by the destructor. The goodbye gets at most 100 ms and its failure is ignored; the
// buffered bytes are dropped either way.
void rotator::close() noexcept {
    if (socket_.is_open()) {
        std::string error;
        socket_.send_all("q\n", 100, error);
        socket_.close();
    }
    pending_.clear();
}

}  // namespace zarv::station::core
