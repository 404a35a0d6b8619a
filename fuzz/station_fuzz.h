// What the station's targets share. They reach the station as a host does,
// through its C face: zarv_dll is loaded at run time from beside the program,
// and the country index (data/countries.idx, which the build puts
// beside the targets) is the default one, opened once per process. Files go
// into the process's scratch folder.
#pragma once

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "scratch_file.h"
#include "zarv_station.h"

// Ends the run with what the oracle saw; libFuzzer keeps the input.
[[noreturn]] inline void fail(const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fputs("oracle: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputs("\n", stderr);
    va_end(args);
    std::abort();
}

inline std::string in_scratch(const std::string &name) { return scratch_folder() + "/" + name; }

inline bool file_exists(const std::string &path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

inline std::string file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail("cannot read %s", path.c_str());
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void put_file(const std::string &path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        fail("cannot write %s", path.c_str());
    }
}

// The default country index, as a host opens it for a run over a file.
inline zarv_countries *fuzz_countries() {
    static zarv_countries *const opened = [] {
        zarv_countries *c = zarv_countries_open(nullptr, ZARV_SNAPSHOT);
        if (c == nullptr) {
            fail("no country index beside the target: %s", zarv_station_error());
        }
        return c;
    }();
    return opened;
}

// The text with every CR made an LF. The targets of line-by-line answers keep
// their input free of CR: their oracles split lines at LF only, which is the
// streams' rule wherever no CR is in the text.
inline std::string without_cr(const std::uint8_t *data, std::size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    for (char &c : text) {
        if (c == '\r') {
            c = '\n';
        }
    }
    return text;
}

// The text as the station reads every input but an ADIF log: without a UTF-8
// byte-order mark at its start.
inline std::string without_byte_order_mark(std::string text) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    return text;
}

// The lines of a text without CR: LF ends a line, and a last line without
// one counts; "" has none.
inline std::vector<std::string_view> lf_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The text without the blanks around it that a list's line and a call sign
// drop (spaces, tabs, line ends, form feeds, vertical tabs).
inline std::string_view without_blanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A call sign as docs/countries.md says: once upper-cased, only A-Z, 0-9 and
// '/', with a letter or digit among them.
inline bool is_call_sign(std::string_view trimmed) {
    bool letter_or_digit = false;
    for (char c : trimmed) {
        const bool alnum =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum && c != '/') {
            return false;
        }
        letter_or_digit = letter_or_digit || alnum;
    }
    return letter_or_digit;
}

inline std::string upper(std::string_view text) {
    std::string out(text);
    for (char &c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// The fields of the CSV row at text[at], and where the next begins; fails
// where the text is no row.
inline std::vector<std::string> csv_row(std::string_view text, std::size_t &at) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        std::string &field = fields.back();
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (text.substr(at + 1, 1) == "\"") {
                field += '"';
                ++at;
            } else {
                quoted = false;
                if (at + 1 < text.size() && text[at + 1] != ',' && text[at + 1] != '\n') {
                    fail("a quoted field with text after its quote");
                }
            }
        } else if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '\n') {
            ++at;
            return fields;
        } else if (c == '"' || c == '\r') {
            fail("a field with %s unquoted", c == '"' ? "a quote" : "a CR");
        } else {
            field += c;
        }
    }
    fail("a row without its LF");
}
