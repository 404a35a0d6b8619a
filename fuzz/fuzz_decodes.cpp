// FT8/FT4 decodes through the C face: the first byte says whether the rest
// is a datagram of the decoder's protocol (zarv_decode_datagram) or a line
// (zarv_decode_parse, cut at its first NUL).
//
// The oracle: a datagram is read from a copy of exactly its size (a read past
// its end is one past the allocation), and is ZARV_OK or ZARV_BAD_INPUT,
// never anything else; one that is read starts with the magic number and
// schema 2. A line is ZARV_FOUND or ZARV_BLANK. A decode's texts each end
// inside their field; its message is no empty text; its caller and addressee,
// where it has them, stand in the message in capitals (a hashed one inside <>), and a CQ's
// message starts with "CQ"; a line's message is no empty text.
#include <cstring>
#include <memory>

#include "station_fuzz.h"

namespace {

template <std::size_t width>
std::string_view field(const char (&text)[width], const char *what) {
    const void *end = std::memchr(text, '\0', width);
    if (end == nullptr) {
        fail("the %s does not end inside its field", what);
    }
    return std::string_view(text, static_cast<const char *>(end) - text);
}

void check_decode(const zarv_decode &d, bool from_line) {
    field(d.time, "time");
    field(d.mode, "mode");
    field(d.grid, "grid");
    field(d.report, "report");
    field(d.cq_modifier, "CQ modifier");
    const std::string_view message = field(d.message, "message");
    if (from_line && message.empty()) {
        fail("a line's decode without a message");
    }
    std::string capitals(message);
    for (char &c : capitals) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    for (const std::string_view call :
         {field(d.caller, "caller"), field(d.addressee, "addressee")}) {
        if (!call.empty() && capitals.find(call) == std::string::npos) {
            fail("the call %.*s is not in the message", static_cast<int>(call.size()), call.data());
        }
    }
    if (d.cq != 0 && message.substr(0, 2) != "CQ") {
        fail("a CQ whose message does not start with CQ");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const bool datagram = take<std::uint8_t>(data, size) & 1;
    zarv_decode d;
    if (datagram) {
        const std::unique_ptr<char[]> exact(new char[size + (size == 0)]);
        std::memcpy(exact.get(), data, size);
        int kind = -1;
        zarv_decoder_status s;
        const int status = zarv_decode_datagram(exact.get(), static_cast<int>(size), &kind, &d, &s);
        if (status != ZARV_OK && status != ZARV_BAD_INPUT) {
            fail("zarv_decode_datagram: %d, %s", status, zarv_station_error());
        }
        if (status == ZARV_OK &&
            (size < 12 || std::memcmp(exact.get(), "\xad\xbc\xcb\xda\0\0\0\x02", 8) != 0)) {
            fail("a datagram read without the magic number and schema 2");
        }
        if (status == ZARV_OK && kind == ZARV_DATAGRAM_DECODE) {
            check_decode(d, false);
        }
        return 0;
    }
    const std::string line(reinterpret_cast<const char *>(data), size);
    const int status = zarv_decode_parse(line.c_str(), &d);
    if (status == ZARV_FOUND) {
        check_decode(d, true);
    } else if (status != ZARV_BLANK) {
        fail("zarv_decode_parse: %d, %s", status, zarv_station_error());
    }
    return 0;
}
