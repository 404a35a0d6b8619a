// A list of calls through zarv_calls_file: the first byte says whether the
// station's place is given, the rest is the list, with every CR made an LF
// (the oracle splits lines at LF only, the streams' rule where no CR is).
//
// The oracle: the header, then one CSV row (RFC 4180) per line (LF ends a
// line; a UTF-8 byte-order mark at the start is no part of the list) that is
// neither blank (only spaces, tabs, form feeds, vertical tabs) nor a comment
// (its first byte after them '#'), in order, and nothing else. Each row has
// the header's 16 fields; its status, the last, is "found", "no country",
// "maritime mobile", "aeronautical mobile" or "not a call sign". A line that
// is a call sign (trimmed and upper-cased: A-Z, 0-9 and '/', a letter or digit
// among them) has it as its first field and any status but the last, with an
// entity exactly when found; any other line has the last status and its text
// as zarv_message_text shows it. The summary's counts are the rows'.
#include "station_fuzz.h"

namespace {

std::string shown(std::string_view typed) {
    char text[256];
    if (zarv_message_text(typed.data(), static_cast<int>(typed.size()), 40, text, sizeof text) !=
        ZARV_OK) {
        fail("zarv_message_text: %s", zarv_station_error());
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const bool with_station = take<std::uint8_t>(data, size) & 1;
    const std::string text = without_cr(data, size);
    const std::string in = in_scratch("calls.txt"), out = in_scratch("answered.csv");
    put_file(in, text);
    const std::string read = without_byte_order_mark(text);

    zarv_calls_summary summary{};
    if (zarv_calls_file(fuzz_countries(), in.c_str(), out.c_str(),
                        with_station ? "JO62QM" : nullptr, 6371, &summary) != ZARV_OK) {
        fail("zarv_calls_file: %s", zarv_station_error());
    }
    const std::string answered = file_bytes(out);
    const std::string header = std::string(zarv_calls_header()) + "\n";
    if (answered.compare(0, header.size(), header) != 0) {
        fail("no header");
    }
    std::size_t at = header.size();
    int rows = 0, found = 0, no_country = 0, not_calls = 0;
    for (std::string_view line : lf_lines(read)) {
        const std::string_view typed = without_blanks(line);
        if (typed.empty() || typed[0] == '#') {
            continue;
        }
        if (at == answered.size()) {
            fail("no row for line '%s'", shown(line).c_str());
        }
        const std::vector<std::string> row = csv_row(answered, at);
        ++rows;
        if (row.size() != 16) {
            fail("row %d has %zu fields", rows, row.size());
        }
        const std::string &status = row.back();
        if (!is_call_sign(typed)) {
            if (status != "not a call sign" || row[0] != shown(typed)) {
                fail("row %d: '%s' is not a call sign, answered as '%s', %s", rows,
                     shown(typed).c_str(), row[0].c_str(), status.c_str());
            }
            ++not_calls;
            continue;
        }
        if (row[0] != upper(typed)) {
            fail("row %d: the call '%s' answered as '%s'", rows, shown(typed).c_str(),
                 row[0].c_str());
        }
        if (status == "found") {
            ++found;
        } else if (status == "no country" || status == "maritime mobile" ||
                   status == "aeronautical mobile") {
            ++no_country;
        } else {
            fail("row %d: the status '%s'", rows, status.c_str());
        }
        if (row[1].empty() != (status != "found")) {
            fail("row %d: the entity '%s' with the status %s", rows, row[1].c_str(),
                 status.c_str());
        }
    }
    if (at != answered.size()) {
        fail("rows after the last line's");
    }
    if (summary.calls != rows || summary.found != found || summary.no_country != no_country ||
        summary.not_calls != not_calls) {
        fail(
            "the summary says %d calls, %d found, %d no country, %d not calls; the rows %d, %d, "
            "%d, %d",
            summary.calls, summary.found, summary.no_country, summary.not_calls, rows, found,
            no_country, not_calls);
    }
    return 0;
}
