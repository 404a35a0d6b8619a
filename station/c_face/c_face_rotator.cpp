// The C face of the rotator's daemon: a handle over one connection, whose
// commands take turns (one answer read before the next command goes).
#include <cstring>

#include "c_face.h"
#include "lock.h"
#include "rotator.h"

using namespace zarv::station::core;
using namespace zarv::station::core::c_face;

// One handle per connection to the daemon; every command that talks to the daemon takes turns, so
// one caller's answer is read before another caller's command is sent.
struct zarv_rotator {
    zarv_rotator(std::string_view address, int timeout_ms) : daemon(address, timeout_ms) {}
    lock turns;
    rotator daemon;
};

namespace {

// 0 given to zarv_rotator_open means this; 600000 ms, ten minutes, is the most it accepts.
constexpr int default_timeout_ms = 5000;
constexpr int longest_timeout_ms = 600000;

}  // namespace

// The timeout is checked before the address, so 0 becomes 5000 ms, 600000 is accepted, and 600001
// or -1 is refused whatever the address is.
zarv_rotator *ZARV_STATION_CALL zarv_rotator_open(const char *address, int timeout_ms) noexcept {
    return made<zarv_rotator>([&] {
        if (timeout_ms < 0 || timeout_ms > longest_timeout_ms) {
            throw bad_input("the timeout is 1 to " + std::to_string(longest_timeout_ms) +
                            " ms (0 for " + std::to_string(default_timeout_ms) + "), not " +
                            std::to_string(timeout_ms));
        }
        if (address == nullptr || *address == '\0') {
            throw bad_input("no address of a rotator's daemon");
        }
        return new zarv_rotator(address, timeout_ms == 0 ? default_timeout_ms : timeout_ms);
    });
}

// sent is optional and receives whatever set_position returns.
int ZARV_STATION_CALL zarv_rotator_turn(zarv_rotator *rotator, double azimuth, double elevation,
                                        double *sent) noexcept {
    return guarded([&] {
        zarv_rotator &r = handle_of(rotator, "rotator");
        const held turn(r.turns);
        const double went = r.daemon.set_position(azimuth, elevation);
        if (sent != nullptr) {
            *sent = went;
        }
        return ZARV_OK;
    });
}

int ZARV_STATION_CALL zarv_rotator_position(zarv_rotator *rotator, double *azimuth,
                                            double *elevation) noexcept {
    return guarded([&] {
        if (azimuth == nullptr || elevation == nullptr) {
            throw std::runtime_error("no azimuth or elevation to write (null)");
        }
        *azimuth = *elevation = 0;
        zarv_rotator &r = handle_of(rotator, "rotator");
        const held turn(r.turns);
        double az = 0, el = 0;
        r.daemon.position(az, el);
        *azimuth = az;
        *elevation = el;
        return ZARV_OK;
    });
}

// out is zeroed first; from_daemon reaches the caller as 0 or 1.
int ZARV_STATION_CALL zarv_rotator_range_of(zarv_rotator *rotator,
                                            zarv_rotator_range *out) noexcept {
    return guarded([&] {
        if (out == nullptr) {
            throw std::runtime_error("no range to write (null)");
        }
        std::memset(out, 0, sizeof *out);
        const rotator_range &r = handle_of(rotator, "rotator").daemon.range();
        out->min_azimuth = r.min_azimuth;
        out->max_azimuth = r.max_azimuth;
        out->min_elevation = r.min_elevation;
        out->max_elevation = r.max_elevation;
        out->from_daemon = r.from_daemon ? 1 : 0;
        return ZARV_OK;
    });
}

void ZARV_STATION_CALL zarv_rotator_close(zarv_rotator *rotator) noexcept { delete rotator; }

int ZARV_STATION_CALL zarv_hamlib_error_text(int code, char *out, int size) noexcept {
    return guarded([&] {
        // Only negative codes are Hamlib errors; for 0 or above out is emptied first, so the
        // caller does not read stale text next to the error.
        if (code >= 0) {
            if (out != nullptr && size > 0) {
                out[0] = '\0';
            }
            throw bad_input("a Hamlib error is below 0, not " + std::to_string(code));
        }
        return put(hamlib_error_text(code), out, size);
    });
}
