#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

#include "numbers.h"
#include "reader.h"
#include "text.h"

namespace zarv::station::core {

// The layout, in one index (docs/countries.md):
//   "!CTY2"             key 0: says what the index is; its value is the
//                       release of the country file, or empty.
//   "#NNNA" to "#NNNE"  country row NNN (000 to 999) at keys 1 + 5 * NNN to
//                       1 + 5 * NNN + 4: A and B its name (19 bytes each),
//                       C "LAT,LON" (north and east positive), D
//                       "PRIMARY,CONTINENT,DXCC,UTC" (DXCC "-" when not
//                       known, UTC as the file gives it, west positive), E
//                       the row of its DXCC entity ("---" when not known).
//                       '!' and '#' sort before every character of a call.
//   a call or prefix    of up to 6 bytes: "WWWWWWW PPPPPPP", the record of
//                       the whole call and the record of the prefix the key
//                       is, each NNNCCII (country row, CQ zone, ITU zone) or
//                       "-------". A text can be both, as EF6 is: a whole
//                       call in Spain and the prefix of the Balearic Islands.
//   a longer whole call "~", its first 4 bytes and one character '!' to '~'
//                       that counts the whole calls of those first 4 bytes
//                       in their order: "NNNCCII" and the rest of the call.
//                       '~' sorts after every character of a call, so these
//                       keys lie after the calls' and never lengthen their
//                       searches, nor equal a call that is looked up.
namespace {

constexpr std::size_t longest_whole_call = 16;
constexpr const char *marker = "!CTY2";
constexpr const char *older_marker = "#000A";  // key 0 of the layout before
constexpr int rows_per_country = 5;
constexpr int max_rows = max_entity_rows;
constexpr const char *no_record = "-------";
constexpr std::size_t record_width = 7;
constexpr std::size_t name_part = layout::value_width - 1;
constexpr char long_calls = '~';            // the first byte of a long call's key
constexpr std::size_t group_width = 4;      // first bytes of a long call in its key
constexpr char first_number = '!';          // numbers of long calls: '!' to '~'
constexpr long group_size = '~' - '!' + 1;  // long calls one group can number

std::string row_key(int row, char part) {
    char key[16];
    std::snprintf(key, sizeof key, "#%03d%c", row, part);
    return key;
}

long row_position(int row) { return 1 + static_cast<long>(row) * rows_per_country; }

std::string record_text(int row, int cq, int itu) {
    char text[32];
    std::snprintf(text, sizeof text, "%03d%02d%02d", row, cq, itu);
    return text;
}

std::string long_call_key(const std::string &group, long n) {
    return long_calls + group + static_cast<char>(first_number + n);
}

// The decimal numbers of the file: digits, a point, a sign.
bool number_text(const std::string &text, double &value) {
    if (text.empty() || text.size() > 12 ||
        text.find_first_not_of("+-.0123456789") != std::string::npos) {
        return false;
    }
    const auto number = numbers::parse(text);
    value = number.value_or(0);
    return number.has_value();
}

bool zone_text(const std::string &text, int &zone) {
    if (text.empty() || text.size() > 2 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    zone = std::atoi(text.c_str());
    return zone >= 1;
}

bool continent_text(const std::string &text) {
    static const char *const known[] = {"AF", "AN", "AS", "EU", "NA", "OC", "SA"};
    return std::find(std::begin(known), std::end(known), text) != std::end(known);
}

bool utc_text_of_file(const std::string &text) {
    double hours;
    return text.size() <= 6 && number_text(text, hours) && std::fabs(hours) <= 24;
}

bool dxcc_text(const std::string &text) {
    return !text.empty() && text.size() <= 3 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// A primary prefix: a '*' for an entity that is no DXCC entity, then call
// characters, and the file's marks after a '/' in lower case (3D2/r).
bool primary_text(const std::string &text) {
    const std::size_t start = !text.empty() && text[0] == '*' ? 1 : 0;
    return text.size() > start && text.size() <= 8 &&
           text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/abcdefghijklmnopqrstuvwxyz",
                                  start) == std::string::npos;
}

bool call_characters(std::string_view text) { return bytes::only(text, bytes::call); }

bool only_letters(std::string_view text) { return bytes::only(text, bytes::capital); }

// ---------------------------------------------------------------------------
// The country file, in either format.

struct item {
    std::string text;  // as the file gives it: =CALL or PREFIX, with overrides
    long line;
};

struct file_entity {
    std::string name, primary, continent, utc, dxcc;
    std::string latitude, longitude_west;  // as the file gives them
    int cq = 0, itu = 0;
    long line = 0;
    std::vector<item> items;
};

struct country_file {
    std::string format;
    std::vector<file_entity> entities;
    long first_line = 0;  // the first that holds anything: it tells the format
};

std::string read_whole(const std::string &path, const std::string &what) {
    std::string text = without_byte_order_mark(files::read_bytes(path, what));
    while (!text.empty() && text.back() == '\x1a') {
        text.pop_back();  // an end-of-file mark of old DOS tools
    }
    return text;
}

// The fields every entity has, checked; `bad` makes the error for its line.
template <class Bad>
void check_entity(file_entity &e, const std::string &cq, const std::string &itu, Bad bad) {
    if (!zone_text(cq, e.cq) || !zone_text(itu, e.itu)) {
        throw bad("the CQ zone '" + message_text(cq) + "' or ITU zone '" + message_text(itu) +
                  "' is not a number from 1 to 99");
    }
    double number;
    if (!number_text(e.latitude, number) || std::fabs(number) > 90 ||
        !number_text(e.longitude_west, number) || std::fabs(number) > 180) {
        throw bad("the position '" + message_text(e.latitude + "," + e.longitude_west) +
                  "' is not a latitude and a longitude");
    }
    if (!continent_text(e.continent)) {
        throw bad("the continent '" + message_text(e.continent) +
                  "' is not AF, AN, AS, EU, NA, OC or SA");
    }
    if (!utc_text_of_file(e.utc)) {
        throw bad("the UTC offset '" + message_text(e.utc) +
                  "' is not a number of hours from -24 to 24");
    }
    if (!primary_text(e.primary)) {
        throw bad("the primary prefix '" + message_text(e.primary) +
                  "' is not a prefix of at most 8 bytes");
    }
    if (e.name.empty()) {
        throw bad("the entity has no name");
    }
    if (const char *altered = altered_byte(e.name)) {
        throw bad(std::string("the name holds ") + altered);
    }
}

// cty.csv: PRIMARY,Name,DXCC,Continent,CQ,ITU,Latitude,Longitude,UTC,PREFIXES;
// one entity a line, the items separated by spaces.
country_file read_csv(const std::string &text) {
    country_file file{"cty.csv", {}};
    const std::vector<std::string> lines = file_lines(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string &line = lines[n];
        const long line_number = static_cast<long>(n + 1);
        if (trimmed(line).empty()) {
            continue;
        }
        const auto bad = [&](const std::string &why) { return input_error(line_number, why); };
        const std::vector<std::string> f = split(line, ',', 10);
        if (f.size() != 10 || f[9].empty() || f[9].back() != ';') {
            throw bad("not PRIMARY,Name,DXCC,Continent,CQ,ITU,Latitude,Longitude,UTC,PREFIXES;");
        }
        file_entity e;
        e.primary = f[0];
        e.name = f[1];
        e.dxcc = f[2];
        e.continent = f[3];
        e.latitude = f[6];
        e.longitude_west = f[7];
        e.utc = f[8];
        e.line = line_number;
        check_entity(e, f[4], f[5], bad);
        if (!dxcc_text(e.dxcc)) {
            throw bad("the DXCC number '" + message_text(e.dxcc) +
                      "' is not a number of 1 to 3 digits");
        }
        std::istringstream items(f[9].substr(0, f[9].size() - 1));
        std::string text_item;
        while (items >> text_item) {
            e.items.push_back({text_item, line_number});
        }
        file.entities.push_back(std::move(e));
    }
    return file;
}

// cty.dat, the CT format: a header line "Name: CQ: ITU: Cont: Lat: Lon: UTC:
// Primary:" per entity, then its items separated by ',' and ended by ';',
// over as many lines as it takes.
country_file read_dat(const std::string &text) {
    country_file file{"cty.dat", {}};
    const std::vector<std::string> lines = file_lines(text);
    bool in_items = false;
    long last_line = 0;  // the last that held anything
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const long line_number = static_cast<long>(n + 1);
        if (!trimmed(lines[n]).empty()) {
            last_line = line_number;
        }
        const auto bad = [&](const std::string &why) { return input_error(line_number, why); };
        std::string rest = lines[n];
        if (!in_items) {
            if (trimmed(rest).empty()) {
                continue;
            }
            const std::vector<std::string> f = split(rest, ':', 9);
            if (f.size() != 9) {
                throw bad(
                    "not an entity's line Name: CQ: ITU: Continent: Latitude: Longitude: "
                    "UTC: Primary:");
            }
            file_entity e;
            e.name = trimmed(f[0]);
            e.continent = trimmed(f[3]);
            e.latitude = trimmed(f[4]);
            e.longitude_west = trimmed(f[5]);
            e.utc = trimmed(f[6]);
            e.primary = trimmed(f[7]);
            e.line = line_number;
            check_entity(e, trimmed(f[1]), trimmed(f[2]), bad);
            file.entities.push_back(std::move(e));
            in_items = true;
            rest = f[8];
        }
        const std::size_t end = rest.find(';');
        if (end != std::string::npos) {
            if (!trimmed(rest.substr(end + 1)).empty()) {
                throw bad("text after the ';' that ends an entity's prefixes");
            }
            rest.resize(end);
            in_items = false;
        }
        for (const std::string &part : split(rest, ',', std::string::npos)) {
            const std::string text_item = trimmed(part);
            if (!text_item.empty()) {
                file.entities.back().items.push_back({text_item, line_number});
            }
        }
    }
    if (in_items) {
        throw input_error(last_line, "the file ends before the ';' that ends the prefixes of " +
                                         message_text(file.entities.back().name));
    }
    return file;
}

// Either format, told apart by the first line that holds anything: an entity
// line of cty.dat has a ':' before any ','.
country_file read_country_file(const std::string &path, const std::string &what) {
    const std::string text = read_whole(path, what);
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    const std::size_t colon = text.find(':', start);
    const std::size_t comma = text.find(',', start);
    const std::size_t line_end = text.find('\n', start);
    const bool dat = start != std::string::npos && colon != std::string::npos && colon < comma &&
                     colon < line_end;
    country_file file = dat ? read_dat(text) : read_csv(text);
    file.first_line =
        1 + static_cast<long>(std::count(
                text.begin(),
                text.begin() + static_cast<std::ptrdiff_t>(start == std::string::npos ? 0 : start),
                '\n'));
    if (file.entities.empty()) {
        throw input_error(static_cast<long>(file_lines(text).size()), "no entity in the file");
    }
    return file;
}

// The release a file names with a whole call =VER and eight digits.
std::string release_of(const country_file &file) {
    for (const file_entity &e : file.entities) {
        for (const item &i : e.items) {
            if (i.text.size() == 12 && i.text.compare(0, 4, "=VER") == 0 &&
                i.text.find_first_not_of("0123456789", 4) == std::string::npos) {
                return i.text.substr(1);
            }
        }
    }
    return "";
}

// The primary prefix without its '*' and its '/x' mark.
std::string plain_prefix(const std::string &primary) {
    std::string plain = primary[0] == '*' ? primary.substr(1) : primary;
    const std::size_t mark = plain.find('/');
    return mark == std::string::npos ? plain : plain.substr(0, mark);
}

// The DXCC entity of each entity of the file, as a position in the file:
// its own for a DXCC entity; for one that is none, the DXCC entity of the
// same DXCC number, or without numbers the DXCC entity whose plain prefix is
// the longest that begins its own (IT9: I), or -1.
std::vector<int> dxcc_entities(const std::vector<file_entity> &entities) {
    std::vector<int> of(entities.size(), -1);
    for (std::size_t n = 0; n < entities.size(); ++n) {
        const file_entity &e = entities[n];
        if (e.primary[0] != '*') {
            of[n] = static_cast<int>(n);
            continue;
        }
        std::size_t longest = 0;
        for (std::size_t m = 0; m < entities.size(); ++m) {
            const file_entity &d = entities[m];
            if (d.primary[0] == '*') {
                continue;
            }
            if (!e.dxcc.empty()) {
                if (d.dxcc == e.dxcc) {
                    of[n] = static_cast<int>(m);
                    break;
                }
                continue;
            }
            const std::string theirs = plain_prefix(d.primary), mine = plain_prefix(e.primary);
            if (theirs.size() > longest && mine.compare(0, theirs.size(), theirs) == 0) {
                longest = theirs.size();
                of[n] = static_cast<int>(m);
            }
        }
    }
    return of;
}

struct row_data {
    std::string name, primary, continent, dxcc, utc;
    std::string latitude, longitude_west;  // as the file gives them
    int dxcc_entity = -1;                  // a row
};

struct listing {
    std::string record;
    std::size_t entity;
};

// Row D of a row: "PRIMARY,CONTINENT,DXCC,UTC".
std::string facts_text(const row_data &r) {
    return r.primary + "," + r.continent + "," + (r.dxcc.empty() ? "-" : r.dxcc) + "," + r.utc;
}

// Why a row's facts do not fit one value, though each fits alone; "" when
// they fit.
std::string facts_too_long(const row_data &r) {
    const std::string facts = facts_text(r);
    if (facts.size() <= name_part) {
        return "";
    }
    return "the primary prefix, continent, DXCC number and UTC offset together, '" +
           message_text(facts) + "', take " + std::to_string(facts.size()) +
           " bytes; the index holds " + std::to_string(name_part) + " for them";
}

// The country file with its DXCC numbers: a cty.dat takes them from the
// cty.csv of the same release (dxcc_csv), matched by primary prefix. Every
// entity must get a row of its own, numbered with 3 digits.
country_file read_numbered_file(const std::string &path, const std::string &dxcc_csv) {
    const auto in_file = [](const std::string &file, const input_error &e) {
        return input_error(file, e);
    };
    country_file file;
    try {
        file = read_country_file(path, "the country file");
    } catch (const input_error &e) {
        throw in_file(path, e);
    }
    if (!dxcc_csv.empty()) {
        if (file.format != "cty.dat") {
            throw input_error(path, input_error(file.first_line,
                                                "the DXCC numbers of --dxcc go with a cty.dat; "
                                                "this file is a cty.csv, which has its own"));
        }
        country_file numbers;
        try {
            numbers = read_country_file(dxcc_csv, "the DXCC numbers' file");
        } catch (const input_error &e) {
            throw in_file(dxcc_csv, e);
        }
        if (numbers.format != "cty.csv") {
            throw input_error(dxcc_csv,
                              input_error(numbers.first_line,
                                          "--dxcc takes a cty.csv, this is a " + numbers.format));
        }
        std::map<std::string, std::string> by_primary;
        for (const file_entity &e : numbers.entities) {
            by_primary.emplace(e.primary, e.dxcc);
        }
        for (file_entity &e : file.entities) {
            const auto found = by_primary.find(e.primary);
            if (found != by_primary.end()) {
                e.dxcc = found->second;
            }
        }
    }
    if (file.entities.size() > static_cast<std::size_t>(max_rows)) {
        throw input_error(path, input_error(file.entities[max_rows].line,
                                            "more than " + std::to_string(max_rows) +
                                                " entities; the index numbers its rows with 3 "
                                                "digits"));
    }
    return file;
}

// The rows of the file's entities, in its order.
std::vector<row_data> entity_rows(const country_file &file, const std::vector<int> &dxcc_of,
                                  const std::string &path, country_build &summary) {
    std::vector<row_data> rows;
    for (std::size_t n = 0; n < file.entities.size(); ++n) {
        const file_entity &e = file.entities[n];
        summary.dxcc_numbers += !e.dxcc.empty();
        rows.push_back({e.name, e.primary, e.continent, e.dxcc, e.utc, e.latitude, e.longitude_west,
                        dxcc_of[n]});
        const std::string too_long = facts_too_long(rows.back());
        if (!too_long.empty()) {
            throw input_error(path, input_error(e.line, too_long));
        }
    }
    return rows;
}

// What an item of an entity overrides of the entity's facts, as the file
// gives it.
struct item_overrides {
    std::optional<int> cq, itu;
    std::optional<std::string> latitude, longitude_west, continent, utc;
};

// An item, read: a prefix, or a whole call (=CALL), and its overrides.
struct parsed_item {
    std::string why;  // what makes the text no item ("is not a prefix or =CALL"), or ""
    bool whole = false;
    std::string call;  // the prefix or whole call, without '=' and overrides
    item_overrides overrides;
};

// One item's text: a prefix or =CALL of call characters, then overrides
// (CQ) [ITU] <LAT/LON> {CONTINENT} ~UTC~, each checked as the entity's own
// field is; of one kind given twice, the last counts. Depends on nothing but
// the text.
parsed_item parse_item(const std::string &text) {
    parsed_item parsed;
    parsed.whole = !text.empty() && text[0] == '=';
    const std::size_t start = parsed.whole ? 1 : 0;
    const std::size_t marks = text.find_first_of("([<{~");
    parsed.call = text.substr(start, marks == std::string::npos ? marks : marks - start);
    if (!call_characters(parsed.call)) {
        parsed.why = "is not a prefix or =CALL";
        return parsed;
    }
    item_overrides &o = parsed.overrides;
    for (std::size_t at = marks; at != std::string::npos && at < text.size();) {
        static const std::string open = "([<{~", close = ")]>}~";
        const std::size_t kind = open.find(text[at]);
        const std::size_t end = kind == std::string::npos ? kind : text.find(close[kind], at + 1);
        if (end == std::string::npos) {
            parsed.why = "has an override that is cut short";
            return parsed;
        }
        const std::string inside = text.substr(at + 1, end - at - 1);
        double number;
        int zone = 0;
        bool ok = true;
        if (kind == 0 || kind == 1) {
            ok = zone_text(inside, zone);
            (kind == 0 ? o.cq : o.itu) = zone;
        } else if (kind == 2) {
            const std::vector<std::string> both = split(inside, '/', 2);
            ok = both.size() == 2 && number_text(both[0], number) && std::fabs(number) <= 90 &&
                 number_text(both[1], number) && std::fabs(number) <= 180;
            if (ok) {
                o.latitude = both[0];
                o.longitude_west = both[1];
            }
        } else if (kind == 3) {
            ok = continent_text(inside);
            o.continent = inside;
        } else {
            ok = utc_text_of_file(inside);
            o.utc = inside;
        }
        if (!ok) {
            parsed.why = "has an override that is not right";
            return parsed;
        }
        at = end + 1;
    }
    return parsed;
}

// The error for an item of the file: the file, the item's line and text,
// then why.
struct item_fault {
    const std::string &path;
    const item &i;
    input_error operator()(const std::string &why) const {
        return input_error(path, input_error(i.line, "'" + message_text(i.text) + "' " + why));
    }
};

// The keys the index will have, counted as the items come, so that the item
// that makes too many is the one named: the release's key, five a row, one
// for each call or prefix of up to 6 bytes (a text that is both shares it),
// one for each longer call, and at most a group's numbers of longer calls
// with the same first bytes.
class key_budget {
public:
    explicit key_budget(std::size_t rows) : keys_(1 + rows_per_country * static_cast<long>(rows)) {}

    void add_row() { keys_ += rows_per_country; }

    void add_key(const item_fault &bad) {
        if (++keys_ > layout::max_keys) {
            throw bad("makes more than " + std::to_string(layout::max_keys) +
                      " keys, the most an index holds");
        }
    }

    void add_long_call(const std::string &group, const item_fault &bad) {
        if (++long_calls_of_[group] > group_size) {
            throw bad("makes " + std::to_string(long_calls_of_[group]) +
                      " whole calls begin with " + group + "; the index holds at most " +
                      std::to_string(group_size) + " a beginning");
        }
        add_key(bad);
    }

    long keys() const { return keys_; }

private:
    long keys_;
    std::map<std::string, long> long_calls_of_;  // by their first bytes
};

// What the items of the file put into the index, gathered item by item.
struct index_contents {
    explicit index_contents(std::vector<row_data> entity_rows)
        : rows(std::move(entity_rows)), keys(rows.size()) {}

    // The file's entities', then a row for each different set of overrides
    // of position, continent or UTC offset an entity's items make.
    std::vector<row_data> rows;
    std::map<std::tuple<std::size_t, std::string, std::string, std::string, std::string>, int>
        variants;
    std::map<std::string, std::string> prefixes;  // the record of each
    std::map<std::string, listing> whole;         // the listing of each whole call
    key_budget keys;
};

// The row of entity n that an item with these facts (here) answers with: the
// entity's own, or one of overrides, made when it is the first of its set.
int row_of(index_contents &c, std::size_t n, const file_entity &e, const row_data &here,
           const item_fault &bad) {
    if (here.continent == e.continent && here.latitude == e.latitude &&
        here.longitude_west == e.longitude_west && here.utc == e.utc) {
        return static_cast<int>(n);
    }
    const auto key =
        std::make_tuple(n, here.continent, here.latitude, here.longitude_west, here.utc);
    const auto known = c.variants.emplace(key, static_cast<int>(c.rows.size()));
    if (known.second) {
        if (c.rows.size() >= static_cast<std::size_t>(max_rows)) {
            throw bad("makes more than " + std::to_string(max_rows) +
                      " rows of entities and overrides; the index numbers its rows "
                      "with 3 digits");
        }
        c.rows.push_back(here);
        c.keys.add_row();
        const std::string too_long = facts_too_long(here);
        if (!too_long.empty()) {
            throw bad("makes a row where " + too_long);
        }
    }
    return known.first->second;
}

// A prefix: the first listing of it stays.
void list_prefix(index_contents &c, const std::string &prefix, const std::string &record,
                 country_build &summary, const item_fault &bad) {
    if (prefix.size() > layout::key_width) {
        throw bad("is a prefix longer than 6 bytes");
    }
    if (!c.prefixes.emplace(prefix, record).second) {
        ++summary.listed_twice;
    } else if (c.whole.count(prefix) == 0) {
        c.keys.add_key(bad);
    }
}

// A whole call of up to 16 bytes (a longer one is left out), listed by
// entity n.
void list_whole_call(index_contents &c, const std::string &call, const listing &here,
                     const country_file &file, const std::vector<int> &dxcc_of,
                     country_build &summary, const item_fault &bad) {
    if (call.size() > longest_whole_call) {
        ++summary.too_long;
        return;
    }
    const auto listed = c.whole.emplace(call, here);
    if (listed.second && call.size() > layout::key_width) {
        c.keys.add_long_call(call.substr(0, group_width), bad);
    } else if (listed.second && c.prefixes.count(call) == 0) {
        c.keys.add_key(bad);
    }
    if (!listed.second) {
        // A call listed under a DXCC entity and under an entity of the file
        // within it that is none (Scotland and the Shetland Islands) answers
        // with the smaller one: its DXCC entity is the other. Otherwise the
        // first listing stays.
        ++summary.listed_twice;
        listing &first = listed.first->second;
        if (file.entities[here.entity].primary[0] == '*' &&
            dxcc_of[here.entity] == static_cast<int>(first.entity)) {
            first = here;
        }
    }
}

// Every item of every entity, in the file's order.
index_contents gather_items(const country_file &file, const std::vector<int> &dxcc_of,
                            std::vector<row_data> rows, const std::string &path,
                            country_build &summary) {
    index_contents c(std::move(rows));
    for (std::size_t n = 0; n < file.entities.size(); ++n) {
        const file_entity &e = file.entities[n];
        for (const item &i : e.items) {
            const item_fault bad{path, i};
            const parsed_item parsed = parse_item(i.text);
            if (!parsed.why.empty()) {
                throw bad(parsed.why);
            }
            const item_overrides &o = parsed.overrides;
            row_data here = c.rows[n];
            here.latitude = o.latitude.value_or(here.latitude);
            here.longitude_west = o.longitude_west.value_or(here.longitude_west);
            here.continent = o.continent.value_or(here.continent);
            here.utc = o.utc.value_or(here.utc);
            const std::string record =
                record_text(row_of(c, n, e, here, bad), o.cq.value_or(e.cq), o.itu.value_or(e.itu));
            if (parsed.whole) {
                list_whole_call(c, parsed.call, listing{record, n}, file, dxcc_of, summary, bad);
            } else {
                list_prefix(c, parsed.call, record, summary, bad);
            }
        }
    }
    return c;
}

// The five keys of each row: its name in two parts, its place, its facts and
// the row of its DXCC entity.
void add_row_entries(std::vector<entry> &entries, const std::vector<row_data> &rows) {
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const row_data &r = rows[n];
        const int row = static_cast<int>(n);
        double latitude = 0, longitude_west = 0;
        number_text(r.latitude, latitude);
        number_text(r.longitude_west, longitude_west);
        // A name longer than two values is cut; none in the country file is.
        const std::string name_text = r.name.substr(0, 2 * name_part);
        const std::string facts = facts_text(r);
        entries.push_back({row_key(row, 'A'), name_text.substr(0, name_part)});
        entries.push_back(
            {row_key(row, 'B'), name_text.size() > name_part ? name_text.substr(name_part) : ""});
        entries.push_back({row_key(row, 'C'), numbers::two_decimals(latitude) + "," +
                                                  numbers::two_decimals(-longitude_west)});
        entries.push_back({row_key(row, 'D'), facts});
        char dxcc_row[16] = "---";
        if (r.dxcc_entity >= 0) {
            std::snprintf(dxcc_row, sizeof dxcc_row, "%03d", r.dxcc_entity);
        }
        entries.push_back({row_key(row, 'E'), dxcc_row});
    }
}

// Every key of the index and its value, unsorted: the release's, the rows',
// the calls' and prefixes' of up to 6 bytes, the longer calls'.
std::vector<entry> index_entries(const index_contents &c, const std::string &release,
                                 country_build &summary) {
    std::vector<entry> entries;
    entries.push_back({marker, release});
    add_row_entries(entries, c.rows);
    std::map<std::string, std::pair<std::string, std::string>> short_keys;  // whole, prefix
    for (const auto &[key, record] : c.prefixes) {
        short_keys[key] = {no_record, record};
    }
    std::map<std::string, std::vector<std::string>> groups;  // long calls by first bytes
    for (const auto &[call, l] : c.whole) {
        if (call.size() > layout::key_width) {
            groups[call.substr(0, group_width)].push_back(call);
            continue;
        }
        auto &slot = short_keys.emplace(call, std::make_pair(no_record, no_record)).first->second;
        slot.first = l.record;
    }
    for (const auto &[key, records] : short_keys) {
        summary.whole_calls += records.first != no_record;
        summary.prefixes += records.second != no_record;
        entries.push_back({key, records.first + " " + records.second});
    }
    for (const auto &[group, calls] : groups) {
        for (std::size_t n = 0; n < calls.size(); ++n) {
            entries.push_back({long_call_key(group, static_cast<long>(n)),
                               c.whole.at(calls[n]).record + calls[n].substr(group_width)});
        }
        summary.whole_calls += static_cast<long>(calls.size());
        summary.long_calls += static_cast<long>(calls.size());
    }
    return entries;
}

// What the file gave was checked where it was read; this holds the layout to
// what was checked.
void check_entries(const std::vector<entry> &entries, long counted) {
    if (static_cast<long>(entries.size()) != counted) {
        throw std::logic_error("the country index has " + std::to_string(entries.size()) +
                               " keys, " + std::to_string(counted) + " were counted");
    }
    for (const entry &e : entries) {
        if (e.value.size() > name_part || altered_byte(e.value) != nullptr) {
            throw std::logic_error("the value of " + message_text(e.key) + ", '" +
                                   message_text(e.value) + "', does not fit 19 bytes");
        }
    }
}

}  // namespace

country_file_facts read_country_facts(const std::string &path) {
    country_file file;
    try {
        file = read_country_file(path, "the country file");
    } catch (const input_error &e) {
        throw input_error(path, e);
    }
    country_file_facts facts;
    facts.format = file.format;
    facts.release = release_of(file);
    facts.countries = static_cast<long>(file.entities.size());
    return facts;
}

country_build build_countries(const std::string &path, const std::string &dxcc_csv,
                              const std::string &name, const build_notes &note,
                              double wait_seconds) {
    const country_file file = read_numbered_file(path, dxcc_csv);
    country_build summary;
    summary.format = file.format;
    summary.release = release_of(file);
    summary.countries = static_cast<long>(file.entities.size());
    const std::vector<int> dxcc_of = dxcc_entities(file.entities);
    const index_contents contents =
        gather_items(file, dxcc_of, entity_rows(file, dxcc_of, path, summary), path, summary);
    summary.variants = static_cast<long>(contents.rows.size() - file.entities.size());
    std::vector<entry> entries = index_entries(contents, summary.release, summary);
    check_entries(entries, contents.keys.keys());
    // The library's key order: bytes as unsigned values, a prefix first.
    std::sort(entries.begin(), entries.end(),
              [](const entry &a, const entry &b) { return a.key < b.key; });
    summary.keys = static_cast<long>(entries.size());
    write_index(entries, name, note, wait_seconds);
    return summary;
}

// ---------------------------------------------------------------------------
// Reading.

namespace {

struct record {
    int row, cq, itu;
};

std::runtime_error damaged(const version &index, const std::string &what) {
    return std::runtime_error("country index " + index.path() + " damaged: " + what);
}

int number_of(std::string_view digits) {
    int n = 0;
    for (char c : digits) {
        n = n * 10 + (c - '0');
    }
    return n;
}

// A record of a key's value, "NNNCCII", or nothing for "-------".
std::optional<record> parse_record(const version &index, std::string_view text) {
    if (text == no_record) {
        return std::nullopt;
    }
    if (text.size() != record_width || !all_digits(text)) {
        throw damaged(index, "a key's record is '" + message_text(text) + "'");
    }
    return record{number_of(text.substr(0, 3)), number_of(text.substr(3, 2)),
                  number_of(text.substr(5, 2))};
}

// The parts of a call between its '/'s, as many as fit (a call has few).
struct call_parts {
    static constexpr std::size_t most = 8;
    std::string_view part[most];
    std::size_t count = 0;
};
call_parts split_view(std::string_view text, char separator) {
    call_parts parts;
    for (std::size_t start = 0; parts.count < call_parts::most;) {
        const std::size_t at = text.find(separator, start);
        parts.part[parts.count++] =
            text.substr(start, at == std::string_view::npos ? at : at - start);
        if (at == std::string_view::npos) {
            break;
        }
        start = at + 1;
    }
    return parts;
}

}  // namespace

// The entities a countries object has made, from every version it read: an
// entity is made once and lives as long as the object, so that an answer
// stays good while other threads go on (a rebuild that leaves a row as it
// was gives back the entity made before).
struct countries::kept {
    std::multimap<int, std::unique_ptr<const entity>> made;
    std::vector<const entity *> by_serial;

    const entity *keep(entity e) {
        const auto same = [&](const entity &k) {
            return k.name == e.name && k.primary == e.primary && k.continent == e.continent &&
                   k.where.latitude == e.where.latitude &&
                   k.where.longitude == e.where.longitude && k.utc_offset == e.utc_offset &&
                   k.dxcc == e.dxcc && k.dxcc_name == e.dxcc_name &&
                   k.dxcc_primary == e.dxcc_primary;
        };
        const auto rows = made.equal_range(e.row);
        for (auto at = rows.first; at != rows.second; ++at) {
            if (same(*at->second)) {
                return at->second.get();
            }
        }
        const int row = e.row;
        e.serial = static_cast<int>(by_serial.size()) + 1;
        by_serial.push_back(
            made.emplace(row, std::make_unique<const entity>(std::move(e)))->second.get());
        return by_serial.back();
    }
};

namespace {

// One version of a country index, as the look-ups read it, with the
// entities made from its rows.
class reader {
public:
    reader(version &index, countries::kept &made) : index_(index), made_(made) {}

    // Throws when the index is not a country index of this layout. An answer
    // that found a country needs no such check: its row's key, "#NNNA" at
    // 1 + 5 * NNN, is in no other index.
    void check_layout() const {
        const std::string_view first = index_.keys() > 0 ? index_.key_at(0) : std::string_view();
        if (first == older_marker) {
            throw std::runtime_error(index_.path() +
                                     " is a country index of an older layout: make it again "
                                     "with zarv-host countries");
        }
        if (first != marker) {
            throw std::runtime_error(index_.path() +
                                     " is not a country index: make one from a country file "
                                     "with zarv-host countries");
        }
    }

    // The record of a whole call of the file equal to call.
    std::optional<record> whole_call(std::string_view call) const {
        if (call.size() > layout::key_width) {
            return long_whole_call(call);
        }
        const auto at = index_.floor(call);
        return at.equal ? records_at(at.position).first : std::nullopt;
    }

    // Whether text is exactly a prefix of the file.
    bool is_prefix(std::string_view text) const {
        if (text.empty() || text.size() > layout::key_width) {
            return false;
        }
        const auto at = index_.floor(text);
        return at.equal && records_at(at.position).second.has_value();
    }

    // The record of the longest prefix of the file that call starts with.
    std::optional<record> longest_prefix(std::string_view call) const {
        // The greatest key at or before the call either is its longest prefix
        // key, or shares only its first L characters with the call: a longer
        // prefix would sort between that key and the call.
        std::string_view target = call.substr(0, std::min(call.size(), layout::key_width));
        while (!target.empty()) {
            const auto at = index_.floor(target);
            if (at.position < 0) {
                break;
            }
            std::size_t common = 0;
            while (common < at.key.size() && common < target.size() &&
                   at.key[common] == target[common]) {
                ++common;
            }
            if (common == at.key.size()) {
                if (const auto prefix = records_at(at.position).second) {
                    return prefix;
                }
                target = target.substr(0, at.key.size() - 1);  // a whole call only
            } else {
                target = target.substr(0, common);
            }
        }
        return std::nullopt;
    }

    // The entity of row r, made once per version and kept with it.
    const entity *entity_at(int r) const {
        if (const entity *kept = index_.entity_row(r)) {
            return kept;
        }
        if (reading_kept_only()) {
            throw not_kept();
        }
        const row facts = row_at(r);
        entity made;
        made.row = r;
        made.name = facts.name;
        made.primary = facts.primary;
        made.continent = facts.continent;
        made.where = facts.where;
        made.utc_offset = facts.utc_east;
        if (facts.dxcc_row >= 0) {
            const row dxcc = facts.dxcc_row == r ? facts : row_at(facts.dxcc_row);
            made.dxcc = dxcc.dxcc;
            made.dxcc_name = dxcc.name;
            made.dxcc_primary = dxcc.primary;
        }
        const entity *kept = made_.keep(std::move(made));
        index_.keep_entity_row(r, kept);
        return kept;
    }

    // The rows of the file's entities, in its order.
    std::vector<const entity *> every_country() const {
        check_layout();
        std::vector<const entity *> all;
        std::vector<std::string> seen;
        for (int r = 0; r < max_rows && row_position(r) < index_.keys(); ++r) {
            if (index_.key_at(row_position(r)) != row_key(r, 'A')) {
                break;
            }
            const entity *e = entity_at(r);
            // Rows of overrides repeat their entity's primary prefix after it.
            if (std::find(seen.begin(), seen.end(), e->primary) != seen.end()) {
                continue;
            }
            seen.push_back(e->primary);
            all.push_back(e);
        }
        return all;
    }

    std::string release() const {
        check_layout();
        return std::string(index_.value_at(0));
    }

private:
    struct row {
        std::string name, primary, continent;
        position where;
        double utc_east = 0;
        int dxcc = 0, dxcc_row = -1;
    };

    std::pair<std::optional<record>, std::optional<record>> records_at(long position) const {
        const std::string_view value = index_.value_at(position);
        if (value.size() != 2 * record_width + 1 || value[record_width] != ' ') {
            throw damaged(index_, "the value of key " + std::to_string(position) + " is '" +
                                      message_text(value) + "'");
        }
        return {parse_record(index_, value.substr(0, record_width)),
                parse_record(index_, value.substr(record_width + 1))};
    }

    std::optional<record> long_whole_call(std::string_view call) const {
        if (call.size() > longest_whole_call) {
            return std::nullopt;
        }
        const std::string start = long_calls + std::string(call.substr(0, group_width));
        // After the group's last key and before the next group's.
        const auto last = index_.floor(start + '\x7f');
        if (last.position < 0 || last.key.size() != start.size() + 1 ||
            last.key.substr(0, start.size()) != start || last.key.back() < first_number ||
            last.key.back() > '~') {
            return std::nullopt;
        }
        const long count = last.key.back() - first_number + 1;
        long low = last.position - count + 1, high = last.position;
        if (low < 0 || index_.key_at(low) != start + first_number) {
            throw damaged(index_, "the whole calls that begin with " + start.substr(1) +
                                      " are not all there");
        }
        const std::string_view rest = call.substr(group_width);
        while (low <= high) {
            const long middle = low + (high - low) / 2;
            const std::string_view value = index_.value_at(middle);
            if (value.size() <= record_width) {
                throw damaged(index_, "the value of key " + std::to_string(middle) + " is '" +
                                          message_text(value) + "'");
            }
            const int order = rest.compare(value.substr(record_width));
            if (order == 0) {
                const auto found = parse_record(index_, value.substr(0, record_width));
                if (!found) {
                    throw damaged(index_, "a long call's record is empty");
                }
                return found;
            }
            if (order < 0) {
                high = middle - 1;
            } else {
                low = middle + 1;
            }
        }
        return std::nullopt;
    }

    row row_at(int r) const {
        const long first = row_position(r);
        if (r < 0 || first + rows_per_country > index_.keys() ||
            index_.key_at(first) != row_key(r, 'A')) {
            throw damaged(index_, "no row " + std::to_string(r) + " where a record points");
        }
        row facts;
        facts.name = std::string(index_.value_at(first)) + std::string(index_.value_at(first + 1));
        const std::vector<std::string> place =
            split(std::string(index_.value_at(first + 2)), ',', 2);
        const std::vector<std::string> d = split(std::string(index_.value_at(first + 3)), ',', 4);
        const std::string_view dxcc_row = index_.value_at(first + 4);
        double west = 0;
        if (place.size() != 2 || !number_text(place[0], facts.where.latitude) ||
            !number_text(place[1], facts.where.longitude) || d.size() != 4 || d[0].empty() ||
            !(d[2] == "-" || dxcc_text(d[2])) || !number_text(d[3], west) ||
            !(dxcc_row == "---" || (dxcc_row.size() == 3 && all_digits(dxcc_row)))) {
            throw damaged(index_, "row " + std::to_string(r));
        }
        facts.primary = d[0];
        facts.continent = d[1];
        facts.dxcc = d[2] == "-" ? 0 : number_of(d[2]);
        facts.utc_east = west == 0 ? 0.0 : -west;
        facts.dxcc_row = dxcc_row == "---" ? -1 : number_of(dxcc_row);
        return facts;
    }

    version &index_;
    countries::kept &made_;
};

// A call of the United States' blocks: K, N, W, and AA to AL.
bool united_states_block(std::string_view call) {
    if (call.empty()) {
        return false;
    }
    return call[0] == 'K' || call[0] == 'N' || call[0] == 'W' ||
           (call.size() > 1 && call[0] == 'A' && call[1] >= 'A' && call[1] <= 'L');
}

// A call of Canada's blocks: VA to VG, VO, VY, CF to CK, XJ to XO.
bool canadian_block(std::string_view call) {
    if (call.size() < 2) {
        return false;
    }
    const char first = call[0], second = call[1];
    return (first == 'V' && ((second >= 'A' && second <= 'G') || second == 'O' || second == 'Y')) ||
           (first == 'C' && second >= 'F' && second <= 'K') ||
           (first == 'X' && second >= 'J' && second <= 'O');
}

// The postal codes of the United States' states and the District of
// Columbia, and of Canada's provinces and territories.
bool state_or_province(std::string_view part) {
    static const char *const codes[] = {
        "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "HI", "ID",
        "IL", "IN", "IA", "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO",
        "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA",
        "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY", "AB",
        "BC", "MB", "NB", "NL", "NS", "NT", "NU", "ON", "PE", "QC", "SK", "YT"};
    return part.size() == 2 &&
           std::find(std::begin(codes), std::end(codes), part) != std::end(codes);
}

// Designators operators put after a call that say how, not where: a single
// letter (/P, /M, /A, /B, /R, /J, ...), QRP, QRPP, LH, BCN, letters that are
// no prefix of the file (/YOTA, /JOTA), two digits or more (an event's or a
// department's number: /33, /75), and a state or province after a call of
// the United States or Canada (W4XYZ/VA, VE3ABC/ON), even where the file has
// those letters as another country's prefix. An empty part says nothing.
bool designator(const reader &index, std::string_view part, std::string_view call) {
    if (part.empty() || part == "QRP" || part == "QRPP" || part == "LH" || part == "BCN") {
        return true;
    }
    if (part.size() >= 2 && all_digits(part)) {
        return true;
    }
    if (state_or_province(part) && (united_states_block(call) || canadian_block(call))) {
        return true;
    }
    return only_letters(part) && (part.size() == 1 || !index.is_prefix(part));
}

// KG4 and two letters is Guantanamo Bay; KG4 and one or three letters is a
// call of the United States' 4th call area. The file's prefix KG4 cannot
// tell them apart; its whole calls come first.
bool mainland_kg4(std::string_view call) {
    return (call.size() == 4 || call.size() == 6) && call.substr(0, 3) == "KG4" &&
           only_letters(call.substr(3));
}

// The answer for a call the index has a record for.
resolution found_at(const reader &r, const record &where) {
    resolution result;
    result.what = resolution::found;
    result.country = r.entity_at(where.row);
    result.cq_zone = where.cq;
    result.itu_zone = where.itu;
    return result;
}

// Drops the parts after the call that say how, not where (designator()),
// from the last: an answer when a part dropped says maritime or aeronautical
// mobile, or when the call without the parts dropped so far is a whole call
// of the file. parts keeps what is left.
std::optional<resolution> without_designators(const reader &r, std::string_view call,
                                              call_parts &parts) {
    // The call without the parts dropped so far: a prefix of the call.
    std::string_view rest = call;
    while (parts.count > 1) {
        const std::string_view last = parts.part[parts.count - 1];
        if (last == "MM" || last == "AM") {
            resolution result;
            result.what =
                last == "MM" ? resolution::maritime_mobile : resolution::aeronautical_mobile;
            return result;
        }
        if (!designator(r, last, parts.part[0])) {
            break;
        }
        --parts.count;
        rest = rest.substr(0, rest.size() - last.size() - 1);
        if (const auto whole = r.whole_call(rest)) {
            return found_at(r, *whole);
        }
    }
    return std::nullopt;
}

// A call and a call area after it (call/digit): the United States keep their
// calls wherever the operator is; elsewhere the digit replaces the call's
// own. An answer, or target set to the text whose longest prefix answers.
std::optional<resolution> in_call_area(const reader &r, std::string_view call,
                                       std::string_view area, std::string &target) {
    if (united_states_block(call)) {
        target = "K" + std::string(area);
        return std::nullopt;
    }
    // The call's last digit is a call area only where the text before it is
    // a prefix of the file or begins with one (UA9ABC: U, 7N1PRD: 7N, EA3CW:
    // EA); where none is (S5AB: S, A4AB: A), the digit belongs to the
    // country's prefix, and a new one would name another country. The call
    // moves only to a prefix of the file; otherwise the home call stands, as
    // the whole call or the prefix it is.
    target = std::string(call);
    std::size_t digit = std::string::npos;  // the last
    for (std::size_t i = target.size(); i > 0 && digit == std::string::npos; --i) {
        if (bytes::is(target[i - 1], bytes::digit)) {
            digit = i - 1;
        }
    }
    if (digit != std::string::npos && digit > 0 && r.longest_prefix(call.substr(0, digit))) {
        target[digit] = area[0];
        if (const auto moved = r.longest_prefix(target)) {
            return found_at(r, *moved);
        }
        target = std::string(call);
    }
    if (const auto whole = r.whole_call(call)) {
        return found_at(r, *whole);
    }
    return std::nullopt;
}

// Of two parts (a/b), the one that is a place; when both are or neither is,
// the shorter (IK/DL7JOM: a foreign prefix goes first), the first when as
// long.
std::string place_part(const reader &r, std::string_view a, std::string_view b) {
    const auto holds_digit = [](std::string_view t) { return bytes::any(t, bytes::digit); };
    const bool a_place = r.is_prefix(a) || (holds_digit(a) && a.size() < b.size());
    const bool b_place = r.is_prefix(b) || (holds_digit(b) && b.size() < a.size());
    if (a_place != b_place) {
        return std::string(a_place ? a : b);
    }
    return std::string(b.size() < a.size() ? b : a);
}

// A call's country, by the rules of docs/countries.md ("Resolving a call") in
// their order: the whole call as given; /MM, /AM and designators from the
// end; a call area or the part that is a place; the longest prefix.
resolution resolve_in(const reader &r, std::string_view call) {
    if (const auto whole = r.whole_call(call)) {
        return found_at(r, *whole);
    }
    call_parts parts = split_view(call, '/');
    if (const auto answer = without_designators(r, call, parts)) {
        return *answer;
    }
    std::string target(parts.part[0]);
    if (parts.count > 1) {
        const std::string_view a = parts.part[0], b = parts.part[1];
        if (b.size() == 1 && b[0] >= '0' && b[0] <= '9') {
            if (const auto answer = in_call_area(r, a, b, target)) {
                return *answer;
            }
        } else {
            target = place_part(r, a, b);
        }
    }
    if (mainland_kg4(target)) {
        target = "K4";
    }
    if (const auto prefix = r.longest_prefix(target)) {
        return found_at(r, *prefix);
    }
    return resolution();
}

}  // namespace

countries::countries(const library &dll, std::string index_path, mode how)
    : index_(dll, std::move(index_path), how), kept_(std::make_unique<kept>()) {}

countries::~countries() = default;

resolution countries::resolve(std::string_view call) {
    index::state &s = *index_.state_;
    return s.read([&](version &v) {
        const reader r(v, *kept_);
        resolution result;
        try {
            result = resolve_in(r, call);
        } catch (const std::runtime_error &) {
            r.check_layout();  // another index read as a country index looks damaged
            throw;
        }
        if (result.what != resolution::found) {
            r.check_layout();
        }
        return result;
    });
}

std::vector<const entity *> countries::every_country() {
    index::state &s = *index_.state_;
    return s.read([&](version &v) { return reader(v, *kept_).every_country(); });
}

std::string countries::release() {
    index::state &s = *index_.state_;
    return s.read([&](version &v) { return reader(v, *kept_).release(); });
}

int countries::key_reads() const { return index_.key_reads(); }

std::string countries::path() const { return index_.path(); }

void countries::follow(std::string place) { index_.follow(std::move(place)); }

bool countries::replaced() const { return index_.replaced(); }

const entity *countries::made(int serial) const {
    // Entities are made under the index's lock.
    const held taken(index_.state_->lock);
    return serial >= 1 && static_cast<std::size_t>(serial) <= kept_->by_serial.size()
               ? kept_->by_serial[static_cast<std::size_t>(serial) - 1]
               : nullptr;
}

std::optional<std::string> call_sign(std::string_view typed) {
    while (!typed.empty() && bytes::is(typed.front(), bytes::blank)) {
        typed.remove_prefix(1);
    }
    while (!typed.empty() && bytes::is(typed.back(), bytes::blank)) {
        typed.remove_suffix(1);
    }
    std::string call(typed);
    bool letter_or_digit = false;
    for (char &c : call) {
        if (bytes::is(c, bytes::small)) {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (!bytes::is(c, bytes::call)) {
            return std::nullopt;
        }
        letter_or_digit = letter_or_digit || c != '/';
    }
    if (!letter_or_digit) {
        return std::nullopt;
    }
    return call;
}

std::optional<std::string> heard_call(std::string_view text) {
    std::optional<std::string> call = call_sign(text);
    // Every station's call has a digit and a letter: a word without either
    // (TEST, CQ, 599, a prefix alone) is none.
    if (call && (call->find_first_of("0123456789") == std::string::npos ||
                 call->find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos)) {
        return std::nullopt;
    }
    return call;
}

std::string utc_text(double hours_east) {
    std::string shown = numbers::fixed(hours_east == 0 ? 0.0 : hours_east, 2);
    if (shown[0] != '-') {
        shown.insert(0, "+");
    }
    while (shown.back() == '0') {
        shown.pop_back();
    }
    if (shown.back() == '.') {
        shown.pop_back();
    }
    return "UTC" + shown;
}

}  // namespace zarv::station::core
