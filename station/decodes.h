// FT8 and FT4 decodes as the decoder gives them: its console lines, the
// all-decodes file's lines and its UDP datagrams, read into one decode whose
// message is parsed for the station that sent it; and a run of them
// annotated with that station's country, beam heading and distance.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core.hpp"

namespace zarv::station::core {

// One decode. The message's words: `caller` is the transmitting station
// (the CQ caller, or the second call of a directed message), `addressee`
// the first call of a directed message; a hashed call comes without its
// brackets, "<...>" as no call.
struct decode {
    std::string time;  // HHMMSS, or YYMMDD_HHMMSS from the all-decodes file
    int snr = 0;
    double dt = 0;
    int audio_hz = 0;
    std::string mode;     // FT8, FT4, the file's mode word; "" for another mark
    double dial_mhz = 0;  // 0 where the source does not say
    std::string message;
    std::string caller, grid, addressee, report;
    bool cq = false;
    std::string cq_modifier;  // DX, NA, EU, POTA, TEST ... after CQ
};

// The decode a line is ("HHMMSS SNR DT FREQ ~  MESSAGE", or the all-decodes
// file's "YYMMDD_HHMMSS MHZ Rx MODE SNR DT AF MESSAGE"), or nothing (the
// decoder's other lines; the file's Tx lines, the station's own sending).
std::optional<decode> decode_line(std::string_view line);

// Fills the message's words (caller, grid, addressee, report, cq) from
// d.message; a message of no standard form leaves them empty.
void parse_message(decode &d);

// The decoder's Status: its dial frequency and mode.
struct decoder_status {
    double dial_mhz = 0;
    std::string mode;
};

// What a datagram of the decoder's protocol was.
enum class datagram_kind { decode, status, other };

// One datagram (schema 2): a Decode into d (its mode the mark's mode, no
// dial), a Status into s, anything else only looked at. Throws bad_input
// for one that is short, of another magic or schema, or whose fields run
// past its end; nothing past `bytes` is read.
datagram_kind read_datagram(std::string_view bytes, decode &d, decoder_status &s);

// A decode as the decoder's console line writes it.
std::string decode_console_line(const decode &d);

// The columns of the CSV form of decodes answered.
extern const char *const decodes_header;

// Decodes answered one by one: a decode line gets, after two spaces, its
// transmitting station, that station's prefix and entity and, from `from`,
// the short path's bearing and distance, to its grid square where the
// message carries one, else to its country's point ("  [DL1ABC: DL Fed. Rep.
// of Germany 235\u00b0 287 km]"); a message with no station passes as it
// came; every other line too. In the CSV form a decode is a row, other lines
// none.
class decode_list {
public:
    decode_list(const library &dll, countries &index, std::optional<position> from,
                double radius_km, bool csv, bool cq_only);
    ~decode_list();
    decode_list(const decode_list &) = delete;
    decode_list &operator=(const decode_list &) = delete;
    // A line read: returns what the transmitting station was (skipped for a
    // line that is no decode, or a decode left out).
    calls_row::kind answer(std::string_view line, std::string &text);
    // A decode had otherwise (a datagram), `line` its console line.
    calls_row::kind answer(const decode &d, std::string_view line, std::string &text);
    bool passes_through() const;
    // The dial frequency for decodes that do not say theirs (0: none).
    void use_dial(double mhz);
    // Each decode's status against a log, on the dial's band, digital modes;
    // needed: only stations of a new-* status.
    void use_log(log_lookup lookup, bool needed);
    // What the decodes answered so far were.
    struct counts {
        long decodes = 0;  // decodes read
        long found = 0;    // of which the station has a country
        long shown = 0;    // of which written (not left out by cq_only, needed)
    };
    const counts &counted() const;

private:
    struct kept;
    std::unique_ptr<kept> kept_;
};

}  // namespace zarv::station::core
