// The C face of FT8 and FT4 decodes: a line or a datagram read into a
// zarv_decode, and a run over the decoder's datagrams as they come.
#include <cstring>

#include "c_face.h"
#include "decodes.h"
#include "platform/net.h"
#include "streams.h"

using namespace zarv::station::core;
using namespace zarv::station::core::c_face;

namespace {

// A decode as the C face gives it; false where a text does not fit its
// field (no decoder writes such a one).
bool put_decode(const decode &d, zarv_decode &out) {
    // Zeroing first leaves out all zeros when a text does not fit, since that return comes before
    // any field is written.
    std::memset(&out, 0, sizeof out);
    // A field needs room for the NUL too: a text exactly as long as the field does not fit.
    const auto fits = [](const std::string &text, std::size_t width) {
        return text.size() < width;
    };
    // Every text is checked before any is written, so the put_field calls below cannot throw and
    // out is never half filled.
    if (!fits(d.time, sizeof out.time) || !fits(d.mode, sizeof out.mode) ||
        !fits(d.message, sizeof out.message) || !fits(d.caller, sizeof out.caller) ||
        !fits(d.addressee, sizeof out.addressee) || !fits(d.grid, sizeof out.grid) ||
        !fits(d.report, sizeof out.report) || !fits(d.cq_modifier, sizeof out.cq_modifier)) {
        return false;
    }
    out.dt = d.dt;
    out.dial_mhz = d.dial_mhz;
    out.snr = d.snr;
    out.audio_hz = d.audio_hz;
    out.cq = d.cq ? 1 : 0;
    put_field(d.time, out.time, "time");
    put_field(d.mode, out.mode, "mode");
    put_field(d.message, out.message, "message");
    put_field(d.caller, out.caller, "caller");
    put_field(d.addressee, out.addressee, "addressee");
    put_field(d.grid, out.grid, "grid");
    put_field(d.report, out.report, "report");
    put_field(d.cq_modifier, out.cq_modifier, "CQ modifier");
    return true;
}

// Receiving waits at most this long, so while nothing arrives the stop callback is asked about
// every 200 ms.
constexpr int quiet_ms = 200;  // how often a run over datagrams asks whether to stop

// One datagram of a run: a Status kept, a Decode answered and written.
void take_datagram(std::string_view bytes, decode_list &list, streams::output &sink,
                   decoder_status &status, const decodes_run &run, zarv_decodes_summary &s) {
    decode d;
    datagram_kind kind;
    // A datagram read_datagram refuses is counted and noted, and the run goes on with the next
    // one.
    try {
        kind = read_datagram(bytes, d, status);
    } catch (const bad_input &e) {
        ++s.refused;
        if (run.note != nullptr) {
            run.note(run.context, (std::string("a datagram refused: ") + e.what()).c_str());
        }
        return;
    }
    // A Status only updates the list's dial; status itself lives across datagrams in
    // decodes_from_udp, so its mode and dial serve the decodes that follow.
    if (kind == datagram_kind::status) {
        list.use_dial(status.dial_mhz);
        return;
    }
    // Datagrams of any other kind are dropped without a count beyond datagrams.
    if (kind != datagram_kind::decode) {
        return;
    }
    // A decode whose mode is empty or one character takes the last Status's mode, once a Status
    // has given one.
    if (!status.mode.empty() && d.mode.size() <= 1) {
        d.mode = status.mode;
    }
    // The dial always comes from the last Status, or from decoder_status's starting value before
    // any Status arrives.
    d.dial_mhz = status.dial_mhz;
    std::string text;
    // An empty answer means the list shows nothing for this decode, so no line is written.
    list.answer(d, decode_console_line(d), text);
    if (!text.empty()) {
        sink.write(text);
        sink.end_line();
    }
}

}  // namespace

namespace zarv::station::core::c_face {

void decodes_from_udp(const std::string &at, decode_list &list, streams::output &sink,
                      const decodes_run &run, zarv_decodes_summary &s) {
    namespace net = platform::net;
    net::address address;
    std::string error;
    if (!net::read_address(at, "127.0.0.1", address, error)) {
        throw bad_input("--udp '" + message_text(at) + "': " + error);
    }
    net::socket socket;
    if (!socket.listen_udp(address, error)) {
        throw std::runtime_error(message_text(at) + ": " + error);
    }
    if (run.note != nullptr) {
        run.note(run.context, ("listening on " + address.host + ":" + address.port).c_str());
    }
    decoder_status status;
    // The buffer is made once and reused; it holds a datagram of up to 65536 bytes.
    std::string buffer(65536, '\0');
    for (;;) {
        // The run ends only when stop sets a nonzero value or the socket fails; with no stop
        // callback it never ends by itself.
        int stop = 0;
        if (run.stop != nullptr) {
            run.stop(run.context, &stop);
        }
        if (stop != 0) {
            return;
        }
        std::size_t got = 0;
        // An outcome that is neither failed nor data, such as the wait running out, just goes
        // round to ask about stopping again.
        const net::outcome o = socket.receive(&buffer[0], buffer.size(), quiet_ms, got, error);
        if (o == net::outcome::failed) {
            throw std::runtime_error("the datagrams at " + message_text(at) + ": " + error);
        }
        if (o == net::outcome::data) {
            ++s.datagrams;
            take_datagram(std::string_view(buffer.data(), got), list, sink, status, run, s);
        }
    }
}

}  // namespace zarv::station::core::c_face

extern "C" {

// Returns ZARV_FOUND with out filled, or ZARV_BLANK with out all zeros; only null arguments are an
// error.
int ZARV_STATION_CALL zarv_decode_parse(const char *line, zarv_decode *out) noexcept {
    return guarded([&] {
        if (line == nullptr || out == nullptr) {
            throw bad_input("no line, or no decode to fill (null)");
        }
        std::memset(out, 0, sizeof *out);
        const std::string_view text(line);
        // A line longer than longest_line is blank without being parsed.
        const std::optional<decode> d =
            text.size() > longest_line ? std::nullopt : decode_line(text);
        if (!d || !put_decode(*d, *out)) {
            std::memset(out, 0, sizeof *out);
            return ZARV_BLANK;
        }
        return ZARV_FOUND;
    });
}

// A null bytes pointer is allowed with size 0; decode_out and status_out may be null when that
// part is not wanted.
int ZARV_STATION_CALL zarv_decode_datagram(const char *bytes, int size, int *kind,
                                           zarv_decode *decode_out,
                                           zarv_decoder_status *status_out) noexcept {
    return guarded([&] {
        if (size < 0 || (bytes == nullptr && size > 0) || kind == nullptr) {
            throw bad_input("a negative size, no bytes or no kind to fill (null)");
        }
        *kind = ZARV_DATAGRAM_OTHER;
        decode d;
        decoder_status s;
        const datagram_kind what = read_datagram(std::string_view(bytes, std::size_t(size)), d, s);
        if (what == datagram_kind::decode && decode_out != nullptr && !put_decode(d, *decode_out)) {
            throw bad_input("a decode whose message is longer than 79 bytes");
        }
        if (what == datagram_kind::status && status_out != nullptr) {
            std::memset(status_out, 0, sizeof *status_out);
            // Checking the length here makes an overlong mode ZARV_BAD_INPUT; left to put_field,
            // its runtime_error would become ZARV_FAILED.
            if (s.mode.size() >= sizeof status_out->mode) {
                throw bad_input("a Status whose mode is longer than 15 bytes");
            }
            status_out->dial_mhz = s.dial_mhz;
            put_field(s.mode, status_out->mode, "mode");
        }
        *kind = what == datagram_kind::decode   ? ZARV_DATAGRAM_DECODE
                : what == datagram_kind::status ? ZARV_DATAGRAM_STATUS
                                                : ZARV_DATAGRAM_OTHER;
        return ZARV_OK;
    });
}

// The returned text is the library's own and is not freed by the host.
const char *ZARV_STATION_CALL zarv_decodes_header(void) noexcept { return decodes_header; }

}  // extern "C"
