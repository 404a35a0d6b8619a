// Text as the station's input files hold it: lines, fields, blanks.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zarv::station::core {

// What a byte is, from a table of the 256 made once by the compiler: a
// call's characters are checked with one look-up each, not a search of a
// set for each.
namespace bytes {
enum kind : unsigned char {
    capital = 1,  // A-Z
    small = 2,    // a-z
    digit = 4,    // 0-9
    slash = 8,    // '/'
    blank = 16,   // space, tab, CR, LF, FF, VT
    call = capital | digit | slash,
};

constexpr std::array<unsigned char, 256> kinds = [] {
    std::array<unsigned char, 256> made{};
    for (int c = 'A'; c <= 'Z'; ++c) {
        made[c] = capital;
        made[c - 'A' + 'a'] = small;
    }
    for (int c = '0'; c <= '9'; ++c) {
        made[c] = digit;
    }
    made['/'] = slash;
    for (const char c : {' ', '\t', '\r', '\n', '\f', '\v'}) {
        made[static_cast<unsigned char>(c)] = blank;
    }
    return made;
}();

constexpr bool is(char c, unsigned char kind) {
    return (kinds[static_cast<unsigned char>(c)] & kind) != 0;
}

// Whether text holds at least one byte and only bytes of the kind.
constexpr bool only(std::string_view text, unsigned char kind) {
    for (const char c : text) {
        if (!is(c, kind)) {
            return false;
        }
    }
    return !text.empty();
}

// Whether text holds a byte of the kind.
constexpr bool any(std::string_view text, unsigned char kind) {
    for (const char c : text) {
        if (is(c, kind)) {
            return true;
        }
    }
    return false;
}
}  // namespace bytes

// text without the blanks (spaces and tabs) around it.
inline std::string trimmed(const std::string &text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Whether text is one or more ASCII digits and nothing else.
inline bool all_digits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return !text.empty();
}

// Whether name is the name of a file and nothing more: not empty, not "." or
// "..", and without a folder separator of any system ('/', '\\', ':'), so
// that it names a file in the folder it is looked for in and nowhere else.
inline bool plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string_view::npos;
}

// The parts of text between separators, at most `most`: the last part keeps
// the separators after it.
inline std::vector<std::string> split(const std::string &text, char separator,
                                      std::size_t most = std::string::npos) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (parts.size() + 1 < most) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            break;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The parts of text between separators that hold anything.
inline std::vector<std::string> nonempty_parts(const std::string &text, char separator) {
    std::vector<std::string> parts;
    for (std::string &part : split(text, separator)) {
        if (!part.empty()) {
            parts.push_back(std::move(part));
        }
    }
    return parts;
}

// The lines of a file, line k - 1 holding line k, without their LF or CR LF.
// A last line needs no line end; after one there is an empty line.
inline std::vector<std::string> file_lines(const std::string &text) {
    std::vector<std::string> all = split(text, '\n');
    for (std::string &line : all) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
    }
    return all;
}

// line without one line end at its end (CR LF, LF CR, CR or LF).
inline std::string_view without_line_end(std::string_view line) {
    if (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        const char last = line.back();
        line.remove_suffix(1);
        if (!line.empty() && (line.back() == '\n' || line.back() == '\r') && line.back() != last) {
            line.remove_suffix(1);
        }
    }
    return line;
}

// Appends text to a line of CSV as one field (RFC 4180): quoted where it
// holds a comma, a quote or a line end, its quotes doubled.
inline void add_csv_field(std::string &line, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        line.append(text.data(), text.size());
        return;
    }
    line += '"';
    for (char c : text) {
        line += c;
        if (c == '"') {
            line += '"';
        }
    }
    line += '"';
}

// A count with its noun, one or many: "1 entity", "2 entities".
inline std::string counted(long long count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// text without a UTF-8 byte-order mark at its start, as some editors save.
inline std::string without_byte_order_mark(std::string text) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    return text;
}

}  // namespace zarv::station::core
