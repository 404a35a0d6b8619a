// A DX cluster's text through zarv_spots_file: the first byte says whether
// the station's place is given, the rest is the text, with every CR made an
// LF (the oracle splits lines at LF only, the streams' rule where no CR is).
//
// The oracle: one line out per line in (LF ends a line; a last line without
// one counts; a UTF-8 byte-order mark at the start is no part of the text, as
// for every input but an ADIF log), each LF-ended. Output line k is input
// line k as it came, or a spot: input line k without its control bytes (C0
// but TAB, and DEL) and one annotation: two spaces and "[no country]", "[not
// a call sign]", "[maritime mobile]", "[aeronautical mobile]", or "[PREFIX
// NAME]" for a country, with the station "[PREFIX NAME D\u00b0 K km]" (D 0
// to 359, K a whole number). Only a line that starts "DX de " (in any case)
// or, after blanks, with a digit (a listing line's frequency) is a spot. The
// summary counts the lines read and the spots.
#include <cstring>

#include "station_fuzz.h"

namespace {

bool digits_only(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The annotation after a line, as documented.
void check_annotation(std::string_view added, bool with_station, std::size_t line) {
    if (added.substr(0, 3) != "  [" || added.back() != ']') {
        fail("line %zu: what follows the line is no annotation", line);
    }
    const std::string_view inside = added.substr(3, added.size() - 4);
    for (const char *status :
         {"no country", "not a call sign", "maritime mobile", "aeronautical mobile"}) {
        if (inside == status) {
            return;
        }
    }
    const std::size_t space = inside.find(' ');
    if (space == 0 || space == std::string_view::npos || space + 1 == inside.size()) {
        fail("line %zu: an annotation without a prefix and a name", line);
    }
    if (!with_station) {
        return;
    }
    // " D° K km" at the end.
    constexpr std::string_view km = " km", degree = "\xC2\xB0 ";
    if (inside.size() < km.size() || inside.substr(inside.size() - km.size()) != km) {
        fail("line %zu: an annotation without the distance", line);
    }
    const std::string_view rest = inside.substr(0, inside.size() - km.size());
    const std::size_t mark = rest.rfind(degree), before = rest.rfind(' ', mark);
    if (mark == std::string_view::npos || before == std::string_view::npos || before <= space ||
        !digits_only(rest.substr(mark + degree.size())) ||
        !digits_only(rest.substr(before + 1, mark - before - 1)) ||
        std::stoi(std::string(rest.substr(before + 1, mark - before - 1))) > 359) {
        fail("line %zu: an annotation without a bearing and a distance", line);
    }
}

std::string without_control_bytes(std::string_view line) {
    std::string clean;
    for (const char c : line) {
        if ((static_cast<unsigned char>(c) >= 0x20 || c == '\t') && c != 0x7f) {
            clean += c;
        }
    }
    return clean;
}

bool may_be_a_spot(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return upper(line.substr(0, 6)) == "DX DE " ||
           (first != std::string_view::npos && line[first] >= '0' && line[first] <= '9');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const bool with_station = take<std::uint8_t>(data, size) & 1;
    const std::string text = without_cr(data, size);
    const std::string in = in_scratch("cluster.txt"), out = in_scratch("answered.txt");
    put_file(in, text);
    const std::string read = without_byte_order_mark(text);

    zarv_spots_summary summary{};
    if (zarv_spots_file(fuzz_countries(), in.c_str(), out.c_str(),
                        with_station ? "JO62QM" : nullptr, 0, 6371, &summary) != ZARV_OK) {
        fail("zarv_spots_file: %s", zarv_station_error());
    }
    const std::string answered = file_bytes(out);
    if (!answered.empty() && answered.back() != '\n') {
        fail("the last line out has no LF");
    }
    const std::vector<std::string_view> lines = lf_lines(read), outs = lf_lines(answered);
    if (outs.size() != lines.size() || summary.lines != static_cast<int>(lines.size())) {
        fail("%zu lines in, %zu out, the summary says %d", lines.size(), outs.size(),
             summary.lines);
    }
    int annotated = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (outs[k] == lines[k]) {
            continue;  // passed through as it came
        }
        const std::string clean = without_control_bytes(lines[k]);
        if (outs[k].substr(0, clean.size()) != clean) {
            fail("line %zu out is neither line %zu in nor its text without control bytes",
                 k + 1, k + 1);
        }
        if (!may_be_a_spot(clean)) {
            fail("line %zu is no spot line, yet annotated", k + 1);
        }
        check_annotation(outs[k].substr(clean.size()), with_station, k + 1);
        ++annotated;
    }
    if (summary.spots != annotated) {
        fail("%d lines annotated, the summary says %d spots", annotated, summary.spots);
    }
    return 0;
}
