// FT8 and FT4 decodes read: the decoder's console lines, the all-decodes
// file's lines, and the standard messages they carry.
//
//   000001 -12 -0.0 1500 ~  CQ DL1ABC JO62
//   261215_120000    14.074 Rx FT8    -10  0.1 2100 CQ DX VP8LP GD18
#include "decodes.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "numbers.h"
#include "text.h"

namespace zarv::station::core {

namespace {

constexpr unsigned char letter = bytes::capital | bytes::small;
constexpr unsigned char alnum = letter | bytes::digit;

// The blank-separated words of a text, and where each starts: at most
// `most` of them, the rest of the text left unread. Looked through byte by
// byte, without a search for each (a million lines go through here).
struct word_at {
    std::string_view word;
    std::size_t at;
};
struct words {
    static constexpr std::size_t room = 8;
    word_at list[room];
    std::size_t count = 0;
    std::size_t size() const { return count; }
    const word_at &operator[](std::size_t i) const { return list[i]; }
};
constexpr bool blank(char c) { return c == ' ' || c == '\t'; }
words words_of(std::string_view text, std::size_t most) {
    words w;
    most = std::min(most, words::room);
    std::size_t i = 0;
    while (w.count < most) {
        while (i < text.size() && blank(text[i])) {
            ++i;
        }
        if (i == text.size()) {
            break;
        }
        const std::size_t start = i;
        while (i < text.size() && !blank(text[i])) {
            ++i;
        }
        w.list[w.count++] = {text.substr(start, i - start), start};
    }
    return w;
}

std::string_view trimmed_view(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A whole number with a sign perhaps, of at most 9 digits.
std::optional<int> whole_number(std::string_view word) {
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) {
        const std::optional<int> n = whole_number(word.substr(1));
        return n && word[0] == '-' ? std::optional<int>(-*n) : n;
    }
    if (word.empty() || word.size() > 9 || !all_digits(word)) {
        return std::nullopt;
    }
    int n = 0;
    for (const char c : word) {
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string mode_of_mark(std::string_view mark) {
    return mark == "~" ? "FT8" : mark == "+" ? "FT4" : std::string(mark);
}

// The message: what follows the word at `from`, blanks around it dropped.
bool take_message(std::string_view line, std::size_t from, decode &d) {
    const std::string_view message = trimmed_view(line.substr(from));
    if (message.empty()) {
        return false;
    }
    d.message = std::string(message);
    parse_message(d);
    return true;
}

// "HHMMSS SNR DT FREQ MARK  MESSAGE" (HHMM for the long periods).
std::optional<decode> console_line(std::string_view line, const words &w) {
    decode d;
    const std::string_view time = w[0].word, mark = w[4].word;
    const std::optional<int> snr = whole_number(w[1].word), audio = whole_number(w[3].word);
    const std::optional<double> dt = numbers::parse(w[2].word);
    if ((time.size() != 6 && time.size() != 4) || !all_digits(time) || !snr || !dt || !audio ||
        mark.size() != 1 || bytes::is(mark[0], alnum)) {
        return std::nullopt;
    }
    d.time = std::string(time);
    d.snr = *snr;
    d.dt = *dt;
    d.audio_hz = *audio;
    d.mode = mode_of_mark(mark);
    if (!take_message(line, w[4].at + 1, d)) {
        return std::nullopt;
    }
    return d;
}

// "YYMMDD_HHMMSS MHZ Rx MODE SNR DT AF MESSAGE".
std::optional<decode> file_line(std::string_view line, const words &w) {
    decode d;
    const std::string_view time = w[0].word, mode = w[3].word;
    const std::optional<double> mhz = numbers::parse(w[1].word), dt = numbers::parse(w[5].word);
    const std::optional<int> snr = whole_number(w[4].word), audio = whole_number(w[6].word);
    if (time.size() != 13 || time[6] != '_' || !all_digits(time.substr(0, 6)) ||
        !all_digits(time.substr(7)) || w[2].word != "Rx" || !mhz || *mhz <= 0 || !snr || !dt ||
        !audio || mode.empty() || !bytes::only(mode, alnum)) {
        return std::nullopt;
    }
    d.time = std::string(time);
    d.dial_mhz = *mhz;
    d.mode = std::string(mode);
    d.snr = *snr;
    d.dt = *dt;
    d.audio_hz = *audio;
    if (!take_message(line, w[6].at + w[6].word.size(), d)) {
        return std::nullopt;
    }
    return d;
}

// A call of a message: a call sign with a letter and a digit, or a hashed
// one in brackets; "<...>", a call the decoder could not recover, is "".
std::optional<std::string> message_call(std::string_view word) {
    if (word.size() >= 2 && word.front() == '<' && word.back() == '>') {
        word = word.substr(1, word.size() - 2);
        if (word == "...") {
            return std::string();
        }
    }
    if (word.size() > 13 || !bytes::any(word, bytes::digit) || !bytes::any(word, letter)) {
        return std::nullopt;
    }
    return heard_call(word);
}

// A 4-character locator; RR73, a valid square, is the message's sign-off.
bool grid_word(std::string_view word) {
    return word.size() == 4 && word != "RR73" && locator_centre(word).has_value();
}

// RRR, RR73, 73, or a signal report (-12, +05, R-12, R+05).
bool report_word(std::string_view word) {
    if (word == "RRR" || word == "RR73" || word == "73") {
        return true;
    }
    if (!word.empty() && word[0] == 'R') {
        word.remove_prefix(1);
    }
    return word.size() == 3 && (word[0] == '-' || word[0] == '+') && all_digits(word.substr(1));
}

// A grid as the station keeps it: in capitals.
std::string grid_of(std::string_view word) {
    std::string grid(word);
    for (char &c : grid) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return grid;
}

// What follows the calls: a grid (perhaps after R), or a report.
void tail_words(decode &d, const words &w, std::size_t from) {
    if (from < w.size() && w[from].word == "R" && from + 1 < w.size() &&
        grid_word(w[from + 1].word)) {
        ++from;
    }
    if (from < w.size() && grid_word(w[from].word)) {
        d.grid = grid_of(w[from].word);
    } else if (from < w.size() && report_word(w[from].word)) {
        d.report = std::string(w[from].word);
    }
}

}  // namespace

std::optional<decode> decode_line(std::string_view line) {
    line = without_line_end(line);
    const words w = words_of(line, 8);
    if (w.size() >= 8 && w[0].word.size() == 13) {
        return file_line(line, w);
    }
    if (w.size() >= 6) {
        return console_line(line, w);
    }
    return std::nullopt;
}

void parse_message(decode &d) {
    d.caller.clear();
    d.grid.clear();
    d.addressee.clear();
    d.report.clear();
    d.cq_modifier.clear();
    d.cq = false;
    const words w = words_of(d.message, 6);
    if (w.size() < 2 || w.size() > 5) {
        return;
    }
    if (w[0].word == "CQ" || w[0].word == "QRZ" || w[0].word == "DE") {
        // CQ [DX|NA|EU|POTA|TEST|290 ...] CALL [GRID]
        std::size_t at = 1;
        if (w.size() >= 3 && !message_call(w[1].word)) {
            if (w[1].word.size() > 4 || !bytes::only(w[1].word, alnum)) {
                return;
            }
            at = 2;
        }
        const std::optional<std::string> caller = message_call(w[at].word);
        if (!caller || w.size() > at + 2) {
            return;
        }
        d.cq = w[0].word == "CQ";
        d.cq_modifier = at == 2 ? std::string(w[1].word) : std::string();
        d.caller = *caller;
        if (at + 1 < w.size() && grid_word(w[at + 1].word)) {
            d.grid = grid_of(w[at + 1].word);
        }
        return;
    }
    // CALL1 CALL2 [R] GRID|REPORT|RRR|RR73|73
    const std::optional<std::string> to = message_call(w[0].word), from = message_call(w[1].word);
    if (!to || !from || w.size() > 4) {
        return;
    }
    d.addressee = *to;
    d.caller = *from;
    tail_words(d, w, 2);
}

namespace {

// A datagram read field by field (big-endian, as Qt's data streams write);
// each read first checks that the field is there.
class datagram_reader {
public:
    explicit datagram_reader(std::string_view bytes) : bytes_(bytes) {}
    bool at_end() const { return at_ == bytes_.size(); }
    std::uint64_t number(std::size_t size, const char *what) {
        need(size, what);
        std::uint64_t n = 0;
        for (std::size_t i = 0; i < size; ++i) {
            n = n << 8 | static_cast<unsigned char>(bytes_[at_++]);
        }
        return n;
    }
    std::uint32_t u32(const char *what) { return static_cast<std::uint32_t>(number(4, what)); }
    bool boolean(const char *what) { return number(1, what) != 0; }
    double real(const char *what) {
        const std::uint64_t bits = number(8, what);
        double value;
        static_assert(sizeof value == sizeof bits, "a double is 8 bytes");
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A UTF-8 text: its length, then its bytes; 0xffffffff a null text.
    std::string text(const char *what) {
        const std::uint32_t size = u32(what);
        if (size == 0xffffffffu) {
            return {};
        }
        need(size, what);
        const std::string text(bytes_.substr(at_, size));
        at_ += size;
        return text;
    }

private:
    void need(std::size_t size, const char *what) const {
        if (bytes_.size() - at_ < size) {
            throw bad_input("a datagram of " + std::to_string(bytes_.size()) +
                            " bytes ends inside its " + what);
        }
    }
    std::string_view bytes_;
    std::size_t at_ = 0;
};

constexpr std::uint32_t datagram_magic = 0xadbccbdau;
constexpr std::uint32_t datagram_schema = 2;

std::string time_of_day(std::uint32_t ms) {
    if (ms >= 24u * 3600 * 1000) {
        return {};
    }
    char text[8];
    const unsigned seconds = ms / 1000;
    std::snprintf(text, sizeof text, "%02u%02u%02u", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

void read_decode(datagram_reader &in, decode &d) {
    d = decode();
    in.boolean("new flag");
    d.time = time_of_day(in.u32("time"));
    d.snr = static_cast<std::int32_t>(in.u32("SNR"));
    d.dt = in.real("DT");
    const std::uint32_t audio = in.u32("audio frequency");
    d.audio_hz = audio > 1000000 ? 0 : static_cast<int>(audio);
    d.mode = mode_of_mark(in.text("mode"));
    d.message = std::string(trimmed_view(in.text("message")));
    if (std::isnan(d.dt) || std::isinf(d.dt) || std::fabs(d.dt) > 1e6) {
        throw bad_input("a decode's DT that is no time");
    }
    parse_message(d);
}

}  // namespace

datagram_kind read_datagram(std::string_view bytes, decode &d, decoder_status &s) {
    datagram_reader in(bytes);
    if (in.u32("magic number") != datagram_magic) {
        throw bad_input("a datagram that is not the decoder's (another magic number)");
    }
    const std::uint32_t schema = in.u32("schema");
    if (schema != datagram_schema) {
        throw bad_input("a datagram of schema " + std::to_string(schema) + ", not 2");
    }
    const std::uint32_t type = in.u32("message type");
    in.text("id");
    if (type == 2) {
        read_decode(in, d);
        return datagram_kind::decode;
    }
    if (type == 1) {
        const std::uint64_t hz = in.number(8, "dial frequency");
        s.mode = in.text("mode");
        s.dial_mhz = hz > 1000000000000ull ? 0 : static_cast<double>(hz) / 1e6;
        return datagram_kind::status;
    }
    return datagram_kind::other;
}

std::string decode_console_line(const decode &d) {
    const char *mark = d.mode == "FT8" ? "~" : d.mode == "FT4" ? "+" : d.mode.c_str();
    char head[64];
    std::snprintf(head, sizeof head, "%4d%5s%5d %s  ", d.snr, numbers::fixed(d.dt, 1).c_str(),
                  d.audio_hz, std::string(mark).substr(0, 4).c_str());
    std::string line = (d.time.empty() ? std::string("000000") : d.time) + head + d.message;
    return line;
}

}  // namespace zarv::station::core
