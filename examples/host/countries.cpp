/*
 * Turns a comma-separated country file into a sorted list of key/value entries written through
 * index_file, and reads such an index back to give a call sign's country. build reads every row
 * first, then expands each row's blank-separated items into prefix or whole-call keys. Items whose
 * position, continent or UTC overrides differ from their row get extra country rows after the
 * file's rows. It writes four "#NNN" keys per row and one key per call text. resolve and
 * every_country read one index_file::lookup::version: records_at decodes a key's two records, and
 * country_of rebuilds a country from the four keys at position 4 * row.
 */
#include "countries.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

namespace countries {

// The layout, in one index:
//   "#NNNA" to "#NNND"  country row NNN (000 to 999): A and B its name (19
//                       bytes each), C "LAT,LON" (north and east positive),
//                       D "PRIMARY,CONTINENT,DXCC,UTC". '#' sorts before
//                       every character of a call, so row NNN's keys are the
//                       keys at positions 4 * NNN to 4 * NNN + 3.
//   a call or prefix    "WWWWWWW PPPPPPP": the record of the whole call and
//                       the record of the prefix the key is, each NNNCCII
//                       (country row, CQ zone, ITU zone) or "-------". A text
//                       can be both, as EF6 is: a whole call in Spain, and the
//                       prefix of the Balearic Islands.
namespace {

// Each row takes four consecutive keys, A to D, so row r starts at key position 4 * r; country_of
// and every_country both depend on this stride.
constexpr int rows_per_country = 4;
// Row numbers are three decimal digits in both a row key and a record, so only rows 000 to 999 can
// be written.
constexpr int max_rows = 1000;
// Seven dashes, the width of a record, so every call key's value is 15 bytes: two records and a
// space, the shape records_at checks.
constexpr const char *no_record = "-------";
// The bytes of one name half, one less than index_file::value_width; the D facts must also fit in
// this many bytes.
constexpr std::size_t name_part = index_file::value_width - 1;

// Row 7 and part 'C' give "#007C"; the zero padding makes row keys sort in row order when keys
// compare as bytes.
std::string row_key(int row, char part) {
    char key[16];
    std::snprintf(key, sizeof key, "#%03d%c", row, part);
    return key;
}

// Row 12, CQ zone 14 and ITU zone 27 give "0121427", which parse_record splits 3, 2, 2; zone_text
// limits zones to two digits, so they fit.
std::string record_text(int row, int cq, int itu) {
    char text[32];
    std::snprintf(text, sizeof text, "%03d%02d%02d", row, cq, itu);
    return text;
}

// The decimal numbers of the file: digits, a point, a sign.
bool number_text(const std::string &text, double &value) {
    // The character filter rejects text that strtod would still accept, such as "inf", "nan", hex,
    // exponents and leading blanks.
    if (text.empty() || text.find_first_not_of("+-.0123456789") != std::string::npos) {
        return false;
    }
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // end must reach the terminator, so "1.2.3" or "5-" fail even though each of their characters
    // passed the filter.
    return *end == '\0' && std::isfinite(value);
}

// One or two digits with a value of at least 1: "0" and "00" fail the range check, and "007" fails
// the length check.
bool zone_text(const std::string &text, int &zone) {
    if (text.empty() || text.size() > 2 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    zone = std::atoi(text.c_str());
    return zone >= 1;
}

// Formats the position text of a C key; -0.004 prints as "-0.00" and is stored as "0.00".
std::string two_decimals(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    const std::string shown = text;
    return shown == "-0.00" ? "0.00" : shown;
}

// The position is kept as text because build compares texts, not numbers, to tell whether an
// item's overrides differ from its row, so "10.0" and "10" count as different.
struct row_data {
    std::string name, primary, continent, dxcc, utc;
    std::string latitude, longitude_west;  // as the file gives them
};

// Both records start as no_record, so a text seen only as a prefix is written as "-------
// NNNCCII".
struct records {
    std::string whole = no_record;
    std::string prefix = no_record;
};

// Returns at most `most` parts, and the last part keeps any further separators: split("a,b,c",
// ',', 2) gives "a" and "b,c". Empty text, or a `most` of 0 or 1, gives one part holding the whole
// text.
std::vector<std::string> split(const std::string &text, char separator, std::size_t most) {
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

// Accepts only non-empty text of upper-case letters, digits and '/'.
bool call_characters(const std::string &text) {
    return !text.empty() &&
           text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/") == std::string::npos;
}

}  // namespace

// Also rejects text made only of slashes, such as "/" or "//".
bool plausible_call(const std::string &call) {
    return call_characters(call) && call.find_first_not_of('/') != std::string::npos;
}

// Reads the whole file and checks every line before write_index is called. An unreadable line
// throws input_error with its line number.
build_summary build(const std::string &csv_path, const std::string &name) {
    std::ifstream in(csv_path, std::ios::binary);
    if (!in) {
        throw files::error("open", csv_path, errno);
    }
    // The file's rows first, with their prefix lists; then the items, whose
    // overrides of position, continent or UTC offset make rows of their own
    // after the file's, one for each different set.
    struct file_row {
        row_data data;
        int cq, itu;
        // The tenth field, still ending in ';', read in the second pass.
        std::string items;
        // The file line of the row, so errors raised in the second pass still name it.
        long line;
    };
    std::vector<file_row> file_rows;
    std::string line;
    long line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        // The file is read in binary mode, so a CRLF line keeps its '\r' until here; without this,
        // the ';' test on the last field would fail.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line_number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            line.erase(0, 3);
        }
        // Blank lines are skipped but still counted, so later line numbers stay those of the file.
        if (line.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        // At most ten fields, so commas inside the prefix list stay in f[9]; a line with fewer
        // fields fails the size check.
        const std::vector<std::string> f = split(line, ',', 10);
        const auto bad = [&](const std::string &why) {
            return index_file::input_error(line_number, why);
        };
        if (f.size() != 10 || f[9].empty() || f[9].back() != ';') {
            throw bad("not PRIMARY,Name,DXCC,Continent,CQ,ITU,Latitude,Longitude,UTC,PREFIXES;");
        }
        // The file's field order is PRIMARY, Name, DXCC, Continent, CQ, ITU, Latitude, Longitude,
        // UTC, prefixes, while row_data's order is name, primary, continent, dxcc, utc, latitude,
        // longitude_west. The zones are filled in just below.
        file_row row{{f[1], f[0], f[3], f[2], f[8], f[6], f[7]}, 0, 0, f[9], line_number};
        double number;
        if (!zone_text(f[4], row.cq) || !zone_text(f[5], row.itu)) {
            throw bad("the CQ zone '" + index_file::quoted(f[4]) + "' or ITU zone '" +
                      index_file::quoted(f[5]) + "' is not a number from 1 to 99");
        }
        // The position is range-checked, latitude within 90 and longitude within 180, but it is
        // stored as the file's text.
        if (!number_text(f[6], number) || std::fabs(number) > 90 || !number_text(f[7], number) ||
            std::fabs(number) > 180) {
            throw bad("the position '" + index_file::quoted(f[6] + "," + f[7]) +
                      "' is not a latitude and a longitude");
        }
        // A non-null result is put into the message as the reason.
        if (const char *altered = index_file::altered_byte(row.data.name)) {
            throw bad(std::string("the name holds ") + altered);
        }
        file_rows.push_back(std::move(row));
    }
    // An empty file, or one of blank lines only, throws here.
    if (file_rows.empty()) {
        throw index_file::input_error(line_number, "no country in the file");
    }

    build_summary summary;
    // Counts the file's rows only, before any override rows are added.
    summary.countries = static_cast<long>(file_rows.size());
    // File row n becomes row n; override rows are appended from index file_rows.size() on.
    std::vector<row_data> rows;
    for (const file_row &r : file_rows) {
        rows.push_back(r.data);
    }
    // Keyed by file row and the overridden texts. The same override set on several items of one
    // row shares one extra row, while equal sets on different rows get separate rows.
    std::map<std::tuple<std::size_t, std::string, std::string, std::string, std::string>, int>
        variants;
    // Ordered by text, so each call text gets one entry holding both its whole and prefix records.
    std::map<std::string, records> keys;
    for (std::size_t n = 0; n < file_rows.size(); ++n) {
        const file_row &row = file_rows[n];
        const auto bad = [&](const std::string &item, const std::string &why) {
            return index_file::input_error(row.line, "'" + index_file::quoted(item) + "' " + why);
        };
        // Drops the trailing ';', whose presence the first pass checked, and reads items separated
        // by blanks.
        std::istringstream items(row.items.substr(0, row.items.size() - 1));
        std::string item;
        while (items >> item) {
            // A leading '=' marks a whole call: "=EF6" is a whole call, "EF6" a prefix.
            const bool whole = item[0] == '=';
            const std::size_t start = whole ? 1 : 0;
            // base is the text between the optional '=' and the first override mark: for
            // "=K1ABC(5)[8]", start is 1, marks is 6, and base is "K1ABC".
            const std::size_t marks = item.find_first_of("([<{~");
            const std::string base =
                item.substr(start, marks == std::string::npos ? marks : marks - start);
            // An item of "=" alone, or one starting with a mark, has an empty base and throws.
            if (!call_characters(base)) {
                throw bad(item, "is not a prefix or =CALL");
            }
            int cq = row.cq, itu = row.itu;
            row_data here = row.data;
            // Overrides must follow one another directly, as in "(5)[8]". Any other character
            // after an override gives kind npos, and the item throws as cut short.
            for (std::size_t at = marks; at != std::string::npos && at < item.size();) {
                static const std::string open = "([<{~", close = ")]>}~";
                const std::size_t kind = open.find(item[at]);
                // '~' closes itself, so "~5.5~" ends at the second '~'.
                const std::size_t end =
                    kind == std::string::npos ? kind : item.find(close[kind], at + 1);
                if (end == std::string::npos) {
                    throw bad(item, "has an override that is cut short");
                }
                const std::string inside = item.substr(at + 1, end - at - 1);
                double number;
                bool ok = true;
                // (CQ) and [ITU] change zones, <LAT/LON> the position, {XX} the continent, ~H~ the
                // UTC offset. A later override of the same kind replaces an earlier one.
                if (kind == 0) {
                    ok = zone_text(inside, cq);
                } else if (kind == 1) {
                    ok = zone_text(inside, itu);
                } else if (kind == 2) {
                    // "40.4/3.7" splits at its first '/' into latitude and longitude. The
                    // longitude text is stored as longitude_west, like the row's own field.
                    const std::vector<std::string> both = split(inside, '/', 2);
                    ok = both.size() == 2 && number_text(both[0], number) &&
                         std::fabs(number) <= 90 && number_text(both[1], number) &&
                         std::fabs(number) <= 180;
                    if (ok) {
                        here.latitude = both[0];
                        here.longitude_west = both[1];
                    }
                } else if (kind == 3) {
                    ok = inside.size() == 2 && call_characters(inside);
                    here.continent = inside;
                } else {
                    ok = number_text(inside, number);
                    here.utc = inside;
                }
                if (!ok) {
                    throw bad(item, "has an override that is not right");
                }
                at = end + 1;
            }
            // The file row is used unless a position, continent or UTC text changes. Zone
            // overrides alone never add a row, because zones live in the record.
            int country_row = static_cast<int>(n);
            if (here.continent != row.data.continent || here.latitude != row.data.latitude ||
                here.longitude_west != row.data.longitude_west || here.utc != row.data.utc) {
                const auto key = std::make_tuple(n, here.continent, here.latitude,
                                                 here.longitude_west, here.utc);
                // emplace returns the existing row number when this set was seen before; a new set
                // takes the next index of rows.
                const auto known = variants.emplace(key, static_cast<int>(rows.size()));
                if (known.second) {
                    rows.push_back(here);
                }
                country_row = known.first->second;
            }
            // A base longer than index_file::key_width throws for a prefix; a whole call is
            // counted in too_long and left out.
            if (base.size() > index_file::key_width) {
                if (!whole) {
                    throw bad(item, "is a prefix longer than 6 bytes");
                }
                ++summary.too_long;
                continue;
            }
            // When a text is listed twice, only its first record of each kind is kept; a text may
            // still hold both a whole and a prefix record.
            std::string &slot = whole ? keys[base].whole : keys[base].prefix;
            if (slot != no_record) {
                ++summary.listed_twice;  // the first stays
                continue;
            }
            slot = record_text(country_row, cq, itu);
        }
    }
    summary.variants = static_cast<long>(variants.size());
    // Checked once every override row is known, because override rows also need row numbers.
    if (rows.size() > static_cast<std::size_t>(max_rows)) {
        throw std::runtime_error(std::to_string(rows.size()) + " country rows; at most " +
                                 std::to_string(max_rows) + " fit the index's row numbers");
    }

    std::vector<index_file::entry> entries;
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const row_data &r = rows[n];
        const int row = static_cast<int>(n);
        // Both texts already passed number_text while the file was read, so the return values are
        // not checked here.
        double latitude = 0, longitude_west = 0;
        number_text(r.latitude, latitude);
        number_text(r.longitude_west, longitude_west);
        // A name longer than two values is cut; none in the country file is.
        const std::string name_text = r.name.substr(0, 2 * name_part);
        // Must fit one value; country_of splits it back into exactly four parts at commas.
        const std::string facts = r.primary + "," + r.continent + "," + r.dxcc + "," + r.utc;
        if (facts.size() > name_part || index_file::altered_byte(facts) != nullptr) {
            throw std::runtime_error("country " + index_file::quoted(r.primary) +
                                     ": its prefix, continent, DXCC number and UTC offset '" +
                                     index_file::quoted(facts) + "' do not fit 19 bytes");
        }
        // The first name_part bytes go to A and up to name_part more to B; B is empty for a short
        // name.
        entries.push_back({row_key(row, 'A'), name_text.substr(0, name_part)});
        entries.push_back(
            {row_key(row, 'B'), name_text.size() > name_part ? name_text.substr(name_part) : ""});
        // Latitude, then the east-positive longitude made by negating the west-positive text: a
        // west text of 3.7 gives "-3.70".
        entries.push_back(
            {row_key(row, 'C'), two_decimals(latitude) + "," + two_decimals(-longitude_west)});
        entries.push_back({row_key(row, 'D'), facts});
    }
    // Each call text gets one key, whose value is its whole record, a space, and its prefix
    // record.
    for (const auto &[key, r] : keys) {
        summary.whole_calls += r.whole != no_record;
        summary.prefixes += r.prefix != no_record;
        entries.push_back({key, r.whole + " " + r.prefix});
    }
    // The library's key order: bytes as unsigned values, a prefix first.
    std::sort(entries.begin(), entries.end(),
              [](const index_file::entry &a, const index_file::entry &b) { return a.key < b.key; });
    summary.keys = static_cast<long>(entries.size());
    // After the sort, the '#' row keys come first in row order, which is what puts row r's keys at
    // position 4 * r.
    index_file::write_index(entries, name);
    return summary;
}

namespace {

struct record {
    int row, cq, itu;
};

// A record of a key's value, "NNNCCII", or nothing for "-------".
std::optional<record> parse_record(const std::string &text) {
    // No record of this kind for the key.
    if (text == no_record) {
        return std::nullopt;
    }
    // Anything else must be exactly seven digits, or the index counts as damaged.
    if (text.size() != 7 || text.find_first_not_of("0123456789") != std::string::npos) {
        throw std::runtime_error("country index damaged: a key's record is '" +
                                 index_file::quoted(text) + "'");
    }
    // "0121427" gives row 12, CQ zone 14 and ITU zone 27.
    return record{std::stoi(text.substr(0, 3)), std::stoi(text.substr(3, 2)),
                  std::stoi(text.substr(5, 2))};
}

struct key_records {
    std::optional<record> whole, prefix;
};

// Decodes the value at a key position, which must be 15 bytes with the space at byte 7, as build
// writes it.
key_records records_at(const index_file::lookup::version &index, long position) {
    const std::string value = index.value_at(position);
    if (value.size() != 15 || value[7] != ' ') {
        throw std::runtime_error("country index damaged: the value of key " +
                                 std::to_string(position) + " is '" + index_file::quoted(value) +
                                 "'");
    }
    return {parse_record(value.substr(0, 7)), parse_record(value.substr(8))};
}

country country_of(const index_file::lookup::version &index, const record &r) {
    // Checking the A key at 4 * row catches a record that points past the rows or an index whose
    // rows are out of step.
    const long first = static_cast<long>(r.row) * rows_per_country;
    if (index.key_at(first) != row_key(r.row, 'A')) {
        throw std::runtime_error("country index damaged: no row " + std::to_string(r.row) +
                                 " where a record points");
    }
    country c;
    // The two name halves are joined back; a short name's B value is empty.
    c.name = index.value_at(first) + index.value_at(first + 1);
    const std::vector<std::string> place = split(index.value_at(first + 2), ',', 2);
    const std::vector<std::string> facts = split(index.value_at(first + 3), ',', 4);
    if (place.size() != 2 || !number_text(place[0], c.latitude) ||
        !number_text(place[1], c.longitude) || facts.size() != 4) {
        throw std::runtime_error("country index damaged: row " + std::to_string(r.row));
    }
    c.primary = facts[0];
    c.continent = facts[1];
    // The zones come from the record rather than from the row, so an item's zone overrides show in
    // the result.
    c.cq_zone = r.cq;
    c.itu_zone = r.itu;
    return c;
}

bool ends_with(const std::string &text, const std::string &end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Tries the call as given as a whole call first. Then it drops portable designators, picks one
// part of an A/B call, and walks down to the longest prefix key the result starts with.
resolution resolve(const index_file::lookup::version &index, const std::string &call) {
    resolution result;
    // One search serves rules 1 and 4 when the call stays as it is.
    std::string searched = call;
    // The floor result gives the greatest key at or before the call: its position, its text, and
    // whether it equals the call.
    index_file::lookup::version::floor_result at = index.floor(call);
    if (at.equal) {
        if (const auto whole = records_at(index, at.position).whole) {
            result.what = resolution::found;
            result.where = country_of(index, *whole);
            return result;
        }
    }
    std::string rest = call;
    // Strips designators repeatedly: "K1ABC/P/QRP" becomes "K1ABC/P", then "K1ABC". /MM and /AM
    // are checked before each strip, so "X/MM/P" is maritime mobile.
    for (bool dropped = true; dropped;) {
        if (ends_with(rest, "/MM")) {
            result.what = resolution::maritime_mobile;
            return result;
        }
        if (ends_with(rest, "/AM")) {
            result.what = resolution::aeronautical_mobile;
            return result;
        }
        dropped = false;
        for (const char *portable : {"/P", "/M", "/QRP", "/A"}) {
            if (ends_with(rest, portable)) {
                rest.resize(rest.size() - std::char_traits<char>::length(portable));
                dropped = true;
                break;
            }
        }
    }
    // Only the first two parts are used; a third keeps any remaining slashes.
    const std::vector<std::string> parts = split(rest, '/', 3);
    if (parts.size() >= 2 && !parts[1].empty()) {
        const std::string &a = parts[0], &b = parts[1];
        // "UA9ABC/1" becomes "UA1ABC"; if the first part holds no digit, it is used unchanged.
        if (b.size() == 1 && b[0] >= '0' && b[0] <= '9') {
            rest = a;  // UA9ABC/1: the call area's digit is 1
            const std::size_t digit = rest.find_last_of("0123456789");
            if (digit != std::string::npos) {
                rest[digit] = b[0];
            }
        } else {
            // The shorter part wins: "K1ABC/VE3" gives "VE3", while "F/K1ABC" gives "F". On equal
            // lengths the first part is used.
            rest = b.size() < a.size() ? b : a;
        }
    } else {
        // No '/' left, or an empty second part: "K1ABC/" gives "K1ABC".
        rest = parts[0];
    }
    // The longest prefix key that the call starts with and that is a prefix:
    // the greatest key at or before the call either is one, or shares its
    // first L characters with the call, and no longer prefix can exist then.
    std::string target = rest;
    // Example: with keys "K" (a prefix) and "K1ABC" (a whole call only), target "K1ABD" floors to
    // "K1ABC" and shares 4 characters, so target becomes "K1AB". That floors to "K", which matches
    // in full and is a prefix. The target shrinks on each pass, so the loop ends.
    while (!target.empty()) {
        if (target != searched) {
            at = index.floor(target);
            searched = target;
        }
        // No key sorts at or before the target, so no prefix of it can exist.
        if (at.position < 0) {
            break;
        }
        std::size_t common = 0;
        while (common < at.key.size() && common < target.size() &&
               at.key[common] == target[common]) {
            ++common;
        }
        if (common == at.key.size()) {
            if (const auto prefix = records_at(index, at.position).prefix) {
                result.what = resolution::found;
                result.where = country_of(index, *prefix);
                return result;
            }
            // The key is a prefix of the target, so dropping to its length minus one shortens the
            // target and leaves the shorter keys to find.
            target.resize(at.key.size() - 1);  // a whole call only: shorter ones remain
        } else {
            // A key sorting at or before the target and diverging after `common` characters means
            // only keys of at most that length can be prefixes.
            target.resize(common);
        }
    }
    // Nothing matched: what stays none.
    return result;
}

// Walks the rows from 0 until the key at 4 * row is not that row's A key, the keys run out, or
// max_rows is reached.
std::vector<country> every_country(const index_file::lookup::version &index) {
    std::vector<country> all;
    std::vector<std::string> seen;
    for (int row = 0; row < max_rows && static_cast<long>(row) * rows_per_country < index.keys();
         ++row) {
        if (index.key_at(static_cast<long>(row) * rows_per_country) != row_key(row, 'A')) {
            break;
        }
        // No record is given here, so the zones are 0.
        country c = country_of(index, record{row, 0, 0});
        // Rows of overrides repeat their country's primary prefix after it.
        if (std::find(seen.begin(), seen.end(), c.primary) != seen.end()) {
            continue;
        }
        seen.push_back(c.primary);
        all.push_back(std::move(c));
    }
    return all;
}

}  // namespace countries
