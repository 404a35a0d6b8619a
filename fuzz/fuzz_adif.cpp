// ADIF logs through zarv_adif_enrich: the first byte chooses the options
// (the station's place or none, ZARV_ADIF_OVERWRITE,
// ZARV_ADIF_COUNTRY_DISTANCE, ZARV_ADIF_COUNTRY_FILE_NAMES), the rest is the log, byte for byte.
//
// The oracle:
// - The log is answered (ZARV_OK) or refused (ZARV_BAD_INPUT); a refusal
//   leaves the log's file as it was and no output file, nor any other file,
//   beside it, and the byte offset it names lies within the log.
// - Without ZARV_ADIF_OVERWRITE, the output minus the fields it added or
//   filled equals the log byte for byte, a byte-order mark included. An added
//   field is <NAME:LENGTH>DATA and one space, NAME one of COUNTRY, DXCC, CQZ,
//   ITUZ, CONT, DISTANCE, MY_GRIDSQUARE (upper case, in that order, each once,
//   LENGTH in plain decimal), right before an <EOR> of the log; a filled
//   field is one of those names that the log had empty, <NAME:0> or
//   <NAME:00:TYPE>, now <NAME:LENGTH:TYPE>DATA with the log's own bytes of
//   NAME and TYPE. The summary's counts of added fields are those added and
//   filled, by name.
// - The report has its header and one row of 5 fields (CSV) for each field
//   the summary counts as contradicted.
// - Enriching the output again with the same options changes nothing: the
//   second output equals the first, and nothing is added or replaced.
#include <cstring>

#include "station_fuzz.h"

namespace {

constexpr const char *added_names[ZARV_ADIF_FIELDS] = {
    "COUNTRY", "DXCC", "CQZ", "ITUZ", "CONT", "DISTANCE", "MY_GRIDSQUARE"};

// Where the station was, when the options give it one: locators of each
// length and LAT,LON.
constexpr const char *stations[] = {"JO62QM",       "FN42",       "pm95vq", "IO91WM12",
                                    "52.52,13.405", "-33.9,18.4", "JO62",   "AA00AA"};

constexpr double radius_km = 6371;

struct counts {
    long added[ZARV_ADIF_FIELDS] = {};
};

// The added field name at text[at] followed by ':', or -1.
int added_name_at(std::string_view text, std::size_t at) {
    for (int id = 0; id < ZARV_ADIF_FIELDS; ++id) {
        const std::size_t n = std::strlen(added_names[id]);
        if (text.substr(at, n) == added_names[id] && text.substr(at + n, 1) == ":") {
            return id;
        }
    }
    return -1;
}

// Digits at text[at] up to a byte that is none: their end.
std::size_t digits_end(std::string_view text, std::size_t at) {
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        ++at;
    }
    return at;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && upper(a) == upper(b);
}

bool eor_at(std::string_view text, std::size_t at) {
    return text.size() - at >= 5 && text[at] == '<' &&
           equal_ignoring_case(text.substr(at + 1, 3), "EOR") && text[at + 4] == '>';
}

// The fields added before an <EOR>: out[o] is their first '<'. Returns the
// position after them.
std::size_t skip_added(std::string_view out, std::size_t o, counts &c) {
    int last = -1;
    for (int id; o < out.size() && out[o] == '<' && (id = added_name_at(out, o + 1)) >= 0;) {
        if (id <= last) {
            fail("added fields out of order: %s after %s", added_names[id], added_names[last]);
        }
        const std::size_t digits = o + 1 + std::strlen(added_names[id]) + 1;
        const std::size_t end = digits_end(out, digits);
        if (end == digits || end - digits > 9 || (out[digits] == '0' && end - digits > 1) ||
            end >= out.size() || out[end] != '>') {
            fail("an added %s with no plain length at output byte %zu", added_names[id], o);
        }
        const std::size_t length = std::stoul(std::string(out.substr(digits, end - digits)));
        if (out.size() - (end + 1) < length + 1 || out[end + 1 + length] != ' ') {
            fail("an added %s not followed by one space at output byte %zu", added_names[id], o);
        }
        o = end + 1 + length + 1;
        ++c.added[id];
        last = id;
    }
    return o;
}

// A field of an added name that the log has empty at in[i]: its name's id,
// with the end of its digits and of the tag; -1 otherwise.
int empty_added_field(std::string_view in, std::size_t i, std::size_t &digits,
                      std::size_t &digits_stop, std::size_t &tag_end) {
    if (in[i] != '<') {
        return -1;
    }
    for (int id = 0; id < ZARV_ADIF_FIELDS; ++id) {
        const std::size_t n = std::strlen(added_names[id]);
        if (!equal_ignoring_case(in.substr(i + 1, n), added_names[id]) ||
            in.substr(i + 1 + n, 1) != ":") {
            continue;
        }
        digits = i + 1 + n + 1;
        digits_stop = digits_end(in, digits);
        if (digits_stop == digits ||
            in.substr(digits, digits_stop - digits).find_first_not_of('0') !=
                std::string_view::npos) {
            return -1;
        }
        tag_end = in.find_first_of("<>", digits_stop);
        if (tag_end == std::string_view::npos || in[tag_end] != '>') {
            return -1;
        }
        ++tag_end;
        return id;
    }
    return -1;
}

// Walks the log and the output together; every difference must be a field
// added before an <EOR> or one filled. Each step is forced: an added field's
// second byte is never the E of the <EOR> it stands before, and a filled
// field's length differs from the empty one's.
counts check_only_added(std::string_view in, std::string_view out) {
    counts c;
    std::size_t i = 0, o = 0;
    while (i < in.size() || o < out.size()) {
        if (i < in.size() && eor_at(in, i) && o < out.size() && out[o] == '<' &&
            added_name_at(out, o + 1) >= 0) {
            o = skip_added(out, o, c);
            continue;
        }
        std::size_t digits, digits_stop, tag_end;
        const int id = i < in.size() ? empty_added_field(in, i, digits, digits_stop, tag_end) : -1;
        if (id >= 0 && out.substr(o, digits - i) == in.substr(i, digits - i)) {
            const std::size_t od = o + (digits - i), od_end = digits_end(out, od);
            if (out.substr(od, od_end - od) != in.substr(digits, digits_stop - digits)) {
                const std::string_view rest = in.substr(digits_stop, tag_end - digits_stop);
                if (od_end == od || out.substr(od_end, rest.size()) != rest) {
                    fail("a filled %s whose tag changed at output byte %zu", added_names[id], o);
                }
                const std::size_t length = std::stoul(std::string(out.substr(od, od_end - od)));
                o = od_end + rest.size() + length;
                if (o > out.size()) {
                    fail("a filled %s runs past the output", added_names[id]);
                }
                i = tag_end;
                ++c.added[id];
                continue;
            }
        }
        if (i < in.size() && o < out.size() && in[i] == out[o]) {
            ++i;
            ++o;
            continue;
        }
        fail("the output differs from the log at log byte %zu, output byte %zu", i, o);
    }
    return c;
}

// The folder holds the log and nothing else of this input's.
void check_refusal(const std::string &log, std::string_view bytes) {
    if (file_bytes(log) != bytes) {
        fail("a refusal changed the log");
    }
    std::size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(scratch_folder())) {
        (void)entry;
        ++files;
    }
    if (files != 1) {
        fail("a refusal left %zu files beside the log", files - 1);
    }
    // "LOG: record N at byte B: why"
    const std::string why = zarv_station_error(), start = log + ": record ";
    const std::size_t at = why.find(" at byte ");
    if (why.compare(0, start.size(), start) != 0 || at == std::string::npos) {
        fail("a refusal that names no record of the log: %s", why.c_str());
    }
    if (std::stoul(why.substr(at + 9)) > bytes.size()) {
        fail("a refusal names a byte beyond the log: %s", why.c_str());
    }
}

// "record,call,field,log,country_file", then a row a contradiction.
void check_report(const std::string &text, const zarv_adif_summary &summary) {
    constexpr std::string_view header = "record,call,field,log,country_file\n";
    if (text.compare(0, header.size(), header) != 0) {
        fail("the report has no header");
    }
    int rows = 0, counted = 0;
    for (std::size_t at = header.size(); at < text.size(); ++rows) {
        if (csv_row(text, at).size() != 5) {
            fail("row %d of the report has not 5 fields", rows + 1);
        }
    }
    for (int id = 0; id < ZARV_ADIF_FIELDS; ++id) {
        counted += summary.contradicted[id];
    }
    if (rows != counted) {
        fail("the report has %d rows, the summary counts %d contradictions", rows, counted);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::uint8_t options = take<std::uint8_t>(data, size);
    const std::string_view log_bytes(reinterpret_cast<const char *>(data), size);
    const char *from = options & 1 ? stations[(options >> 3) % std::size(stations)] : nullptr;
    const int flags = (options & 2 ? ZARV_ADIF_OVERWRITE : 0) |
                      (options & 4 ? ZARV_ADIF_COUNTRY_DISTANCE : 0) |
                      (options & 0x80 ? ZARV_ADIF_COUNTRY_FILE_NAMES : 0);

    const std::string log = in_scratch("log.adi"), out = in_scratch("out.adi"),
                      report = in_scratch("report.csv"), again = in_scratch("again.adi");
    for (const std::string *file : {&out, &report, &again}) {
        std::filesystem::remove(*file);
    }
    put_file(log, log_bytes);

    zarv_adif_summary first{};
    const int status = zarv_adif_enrich(fuzz_countries(), log.c_str(), out.c_str(), from, flags,
                                        radius_km, report.c_str(), &first);
    if (status == ZARV_BAD_INPUT) {
        check_refusal(log, log_bytes);
        return 0;
    }
    if (status != ZARV_OK) {
        fail("zarv_adif_enrich returned %d: %s", status, zarv_station_error());
    }
    const std::string written = file_bytes(out);
    check_report(file_bytes(report), first);
    if (!(flags & ZARV_ADIF_OVERWRITE)) {
        const counts c = check_only_added(log_bytes, written);
        for (int id = 0; id < ZARV_ADIF_FIELDS; ++id) {
            if (c.added[id] != first.added[id]) {
                fail("%ld %s added or filled, the summary says %d", c.added[id], added_names[id],
                     first.added[id]);
            }
        }
    }

    zarv_adif_summary second{};
    if (zarv_adif_enrich(fuzz_countries(), out.c_str(), again.c_str(), from, flags, radius_km,
                         nullptr, &second) != ZARV_OK) {
        fail("the output cannot be enriched again: %s", zarv_station_error());
    }
    if (file_bytes(again) != written) {
        fail("enriching the output again changed it");
    }
    for (int id = 0; id < ZARV_ADIF_FIELDS; ++id) {
        if (second.added[id] != 0 || second.replaced[id] != 0) {
            fail("enriching the output again added %d and replaced %d %s", second.added[id],
                 second.replaced[id], added_names[id]);
        }
    }
    return 0;
}
