// ADIF logs in the .adi form: fields <NAME:LENGTH> or <NAME:LENGTH:TYPE>
// followed by LENGTH bytes of data, records ended by <EOR>, an optional
// header of free text and fields ended by <EOH>, and after the last record
// perhaps a tag that ends the file (<APP_LoTW_EOF>). Read liberally, record
// by record as the log comes, and written exactly: every byte of the log
// (a byte-order mark too) stays where it was but the fields added.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "adif_records.h"
#include "core.hpp"
#include "log_status.h"
#include "numbers.h"
#include "streams.h"

namespace zarv::station::core {

adif_error::adif_error(long record_number, std::size_t at, const std::string &why)
    : bad_input("record " + std::to_string(record_number) + " at byte " + std::to_string(at) +
                ": " + why),
      record(record_number),
      offset(at) {}

namespace {

// A name is any run of characters but these (a user-defined field's may
// hold spaces); a run longer than this is taken for text, not a tag.
bool name_character(char c) {
    return c != ',' && c != ':' && c != '<' && c != '>' && c != '{' && c != '}';
}
constexpr std::size_t longest_name = 256;

// One tag and, for a field, where its data lies (offsets in the buffer).
struct tag {
    std::size_t start = 0;  // of the '<'
    std::size_t end = 0;    // after the '>' and the data
    std::string name;       // upper case
    std::size_t name_start = 0;
    std::size_t name_length = 0;
    std::size_t type_start = 0;
    std::size_t type_length = 0;
    std::size_t data_start = 0;
    std::size_t data_length = 0;
    bool has_length = false;
};

enum class scanned { tag, not_a_tag, more };

// The tag at `at` (a '<') of text; `more` when text ends before it does.
scanned scan_tag(std::string_view text, std::size_t at, tag &t) {
    t = tag();
    t.start = at;
    std::size_t i = at + 1;
    t.name_start = i;
    while (i < text.size() && name_character(text[i]) && i - t.name_start <= longest_name) {
        ++i;
    }
    if (i >= text.size()) {
        return i - t.name_start > longest_name ? scanned::not_a_tag : scanned::more;
    }
    t.name_length = i - t.name_start;
    if (t.name_length == 0 || t.name_length > longest_name) {
        return scanned::not_a_tag;
    }
    t.name = upper_case(text.substr(t.name_start, t.name_length));
    if (text[i] == '>') {
        t.end = t.data_start = i + 1;
        return scanned::tag;
    }
    if (text[i] != ':') {
        return scanned::not_a_tag;
    }
    ++i;
    const std::size_t digits = i;
    std::size_t length = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digits < 9) {
        length = length * 10 + static_cast<std::size_t>(text[i] - '0');
        ++i;
    }
    if (i >= text.size()) {
        return scanned::more;
    }
    if (i == digits) {
        return scanned::not_a_tag;
    }
    if (text[i] == ':') {
        t.type_start = ++i;
        while (i < text.size() && text[i] != '>' && text[i] != '<' && i - t.type_start < 8) {
            ++i;
        }
        if (i >= text.size()) {
            return scanned::more;
        }
        if (text[i] != '>') {
            return scanned::not_a_tag;
        }
        t.type_length = i - t.type_start;
    }
    if (text[i] != '>') {
        return scanned::not_a_tag;
    }
    t.has_length = true;
    t.data_start = i + 1;
    t.data_length = length;
    t.end = t.data_start + length;
    return scanned::tag;
}

// A tag with no length after the last record that names an end of file.
bool end_of_file_tag(const tag &t) {
    return !t.has_length &&
           (t.name == "EOF" || (t.name.size() > 4 && t.name.compare(t.name.size() - 4, 4, "_EOF") == 0));
}

// A position as ADIF writes one, "XDDD MM.MMM" (N52 31.2 will do): X one of
// N, S (latitude) or E, W (longitude).
std::optional<double> adif_coordinate(std::string_view text, bool latitude) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    if (text.size() < 4) {
        return std::nullopt;
    }
    const char side = static_cast<char>(text[0] & ~0x20);
    const bool negative = latitude ? side == 'S' : side == 'W';
    if (!(latitude ? side == 'N' || side == 'S' : side == 'E' || side == 'W')) {
        return std::nullopt;
    }
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    const auto degrees = numbers::parse(text.substr(1, space - 1));
    const auto minutes = numbers::parse(text.substr(space + 1));
    if (!degrees || !minutes || *degrees < 0 || *degrees != std::floor(*degrees) ||
        *minutes < 0 || *minutes >= 60 || *degrees > (latitude ? 90 : 180)) {
        return std::nullopt;
    }
    const double value = *degrees + *minutes / 60;
    if (value > (latitude ? 90 : 180)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string trimmed_upper(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return upper_case(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// Whether what a log holds says the same as the country file: names and
// continents in any case, numbers by their value. COUNTRY is compared by
// entity: `also` is the entity's other name (ADIF's or the country file's).
bool same_value(const std::string &field, std::string_view logged, const std::string &file,
                const std::string &also = {}) {
    if (field == "DXCC" || field == "CQZ" || field == "ITUZ") {
        const auto a = numbers::parse(trimmed_upper(logged));
        const auto b = numbers::parse(file);
        return a && b && *a == *b;
    }
    const std::string name = trimmed_upper(logged);
    return name == upper_case(file) || (!also.empty() && name == upper_case(also));
}

// The log as it comes: bytes read into a buffer and consumed from its
// front; positions are counted from the first byte not consumed. What is
// written of the new log goes out before a read that would wait (a live
// source), so that whoever reads it has each record as soon as it is whole.
class log_reader {
public:
    log_reader(streams::input &in, streams::output &out) : in_(in), out_(out) {}

    std::string_view text() const { return std::string_view(buffer_).substr(start_); }
    // Reads more; false at the end of the log.
    bool more() {
        // What is consumed goes once it is half the buffer: each byte is
        // moved at most once on average.
        if (start_ > 0 && start_ >= buffer_.size() / 2) {
            buffer_.erase(0, start_);
            start_ = 0;
        }
        out_.before_reading(in_);
        try {
            return in_.read_more(buffer_);
        } catch (const std::runtime_error &e) {
            throw unreadable_log(e.what());
        }
    }
    // Makes at least `end` bytes there if the log has them.
    bool reach(std::size_t end) {
        while (text().size() < end) {
            if (!more()) {
                return false;
            }
        }
        return true;
    }
    // The next '<' at or after `from`, reading on as needed; npos at the end.
    std::size_t find_tag_start(std::size_t from) {
        for (;;) {
            const std::size_t at = text().find('<', from);
            if (at != std::string_view::npos) {
                return at;
            }
            from = text().size();
            if (!more()) {
                return std::string::npos;
            }
        }
    }
    // The tag at `at`, reading on while the buffer ends inside it: tag, or
    // not_a_tag (also where the log ends inside it).
    scanned tag_at(std::size_t at, tag &t) {
        for (;;) {
            const scanned s = scan_tag(text(), at, t);
            if (s != scanned::more) {
                return s;
            }
            if (!more()) {
                return scanned::not_a_tag;
            }
        }
    }
    // Drops the first `count` bytes, which are written.
    void consume(std::size_t count) {
        start_ += count;
        offset_ += count;
    }
    // The byte offset in the log's file of position `at`.
    std::size_t file_offset(std::size_t at) const { return in_.skipped() + offset_ + at; }

private:
    streams::input &in_;
    streams::output &out_;
    std::string buffer_;
    std::size_t start_ = 0;
    std::size_t offset_ = 0;
};

// The end of a header: after an <EOH> that comes before any <EOR>, or 0.
std::size_t header_end(log_reader &log) {
    std::size_t scan = 0;
    for (;;) {
        scan = log.find_tag_start(scan);
        if (scan == std::string::npos) {
            return 0;
        }
        tag t;
        if (log.tag_at(scan, t) != scanned::tag) {
            ++scan;
            continue;
        }
        if (t.name == "EOR") {
            return 0;
        }
        if (t.name == "EOH" && !t.has_length) {
            return t.end;
        }
        if (!log.reach(t.end)) {
            return 0;
        }
        scan = t.end;
    }
}

// The fields a record is read for: those it is enriched with first, at
// their numbers (adif_field), then those that say where and who.
enum field_id {
    country_field = adif_country,
    dxcc_field = adif_dxcc,
    cqz_field = adif_cqz,
    ituz_field = adif_ituz,
    cont_field = adif_cont,
    distance_field = adif_distance,
    my_gridsquare_field = adif_my_gridsquare,
    call_field,
    gridsquare_field,
    lat_field,
    lon_field,
    my_lat_field,
    my_lon_field,
    known_fields
};
const char *const known_names[known_fields] = {
    "COUNTRY", "DXCC", "CQZ", "ITUZ", "CONT", "DISTANCE", "MY_GRIDSQUARE",
    "CALL",    "GRIDSQUARE", "LAT", "LON", "MY_LAT", "MY_LON"};

int field_of(const std::string &name) {
    static const std::size_t lengths[known_fields] = {7, 4, 3, 4, 4, 8, 13, 4, 10, 3, 3, 6, 6};
    for (int id = 0; id < known_fields; ++id) {
        if (name.size() == lengths[id] && name[0] == known_names[id][0] &&
            name.compare(known_names[id]) == 0) {
            return id;
        }
    }
    return -1;
}

struct field_seen {
    tag where;
    std::string_view value;  // in the log reader's buffer, once the record is whole
};

// One record as read: its number, its fields, the first of each known name,
// and where its <EOR> stands.
struct record {
    long number = 0;  // from 1
    std::vector<field_seen> fields;
    int first[known_fields];
    std::size_t eor = 0, eor_end = 0;

    const field_seen *find(int id) const { return first[id] < 0 ? nullptr : &fields[first[id]]; }
};

// Reads the fields of record `number` from its first tag to its <EOR>;
// throws adif_error for what cannot be read.
void read_record(log_reader &log, long number, std::size_t first_tag, record &r) {
    r.number = number;
    r.fields.clear();
    std::fill(std::begin(r.first), std::end(r.first), -1);
    std::size_t scan = first_tag;
    for (;;) {
        scan = log.find_tag_start(scan);
        if (scan == std::string::npos) {
            throw adif_error(number, log.file_offset(first_tag), "no <EOR> ends it");
        }
        tag t;
        if (log.tag_at(scan, t) != scanned::tag) {
            throw adif_error(number, log.file_offset(scan),
                             "'" + message_text(log.text().substr(scan, 20), 20) +
                                 "' is not a field <NAME:LENGTH>");
        }
        if (t.name == "EOR" && !t.has_length) {
            r.eor = scan;
            r.eor_end = t.end;
            // The buffer stays as it is now until the record is written.
            const std::string_view text = log.text();
            for (field_seen &f : r.fields) {
                f.value = text.substr(f.where.data_start, f.where.data_length);
            }
            return;
        }
        if (!t.has_length) {
            throw adif_error(number, log.file_offset(scan),
                             "<" + message_text(log.text().substr(t.name_start, t.name_length)) +
                                 "> has no length and is not <EOR>");
        }
        if (!log.reach(t.end)) {
            throw adif_error(number, log.file_offset(scan),
                             "the field " + message_text(t.name) + " runs past the end of the log");
        }
        const int id = field_of(t.name);
        if (id >= 0 && r.first[id] < 0) {
            r.first[id] = static_cast<int>(r.fields.size());
        }
        r.fields.push_back({t, {}});
        scan = t.end;
    }
}

std::string field_text(const char *name, const std::string &value) {
    return std::string("<") + name + ":" + std::to_string(value.size()) + ">" + value;
}

// Where a record puts a station: its locator field, else its latitude and
// longitude fields. Nothing when it has none; `unusable` when it has one that
// is no place.
struct place_of_record {
    std::optional<position> where;
    bool unusable = false;
};
place_of_record record_place(const record &r, int grid, int lat, int lon) {
    place_of_record p;
    const field_seen *g = r.find(grid);
    if (g != nullptr && !g->value.empty()) {
        p.where = locator_centre(trimmed_upper(g->value));
        p.unusable = !p.where;
        return p;
    }
    const field_seen *a = r.find(lat), *o = r.find(lon);
    if ((a != nullptr && !a->value.empty()) || (o != nullptr && !o->value.empty())) {
        const auto latitude = a ? adif_coordinate(a->value, true) : std::nullopt;
        const auto longitude = o ? adif_coordinate(o->value, false) : std::nullopt;
        if (latitude && longitude) {
            p.where = position{*latitude, *longitude};
        } else {
            p.unusable = true;
        }
    }
    return p;
}

// The next record, read whole into r (its number `number`); false where
// the log ends: after its last record, or at an end-of-file tag there,
// which is kept in end_tag. What follows the last record is written as it
// stands.
bool next_record(log_reader &log, streams::output &out, long number, record &r,
                 std::string &end_tag) {
    const std::size_t first_tag = log.find_tag_start(0);
    if (first_tag == std::string::npos) {
        out.write(log.text());
        return false;
    }
    tag first;
    if (log.tag_at(first_tag, first) == scanned::tag && end_of_file_tag(first)) {
        // The end of the file: it and whatever follows it stay as they are.
        end_tag = std::string(log.text().substr(first.start, first.end - first.start));
        do {
            out.write(log.text());
            log.consume(log.text().size());
        } while (log.more());
        return false;
    }
    read_record(log, number, first_tag, r);
    return true;
}

// What a record should hold: its call sign, and the value of each added
// field that the country file and the places give.
struct wanted {
    std::optional<std::string> call;
    std::optional<std::string> values[adif_fields];
    std::string other_country_name;  // the entity's name not written, "" for none
};

// The fields a call's country gives. COUNTRY is ADIF's name of the entity
// where its DXCC code is one of ADIF's table, else (or with
// country_file_names) the country file's.
void country_values(const resolution &found, bool country_file_names, wanted &w) {
    const entity &c = *found.country;
    const adif_entity *adif = entity_of_code(c.dxcc);
    if (adif != nullptr && !country_file_names) {
        w.values[country_field] = adif->name;
        w.other_country_name = c.dxcc_name;
    } else if (!c.dxcc_name.empty()) {
        w.values[country_field] = c.dxcc_name;
        w.other_country_name = adif != nullptr ? adif->name : "";
    }
    if (c.dxcc > 0) {
        w.values[dxcc_field] = std::to_string(c.dxcc);
    }
    w.values[cqz_field] = std::to_string(found.cq_zone);
    w.values[ituz_field] = std::to_string(found.itu_zone);
    w.values[cont_field] = c.continent;
}

// The values record r should have; counts it in summary where it has no
// call sign or its call no country.
wanted wanted_values(const library &dll, countries &index, const record &r,
                     const adif_options &options, adif_summary &summary) {
    wanted w;
    const field_seen *call_seen = r.find(call_field);
    w.call = call_seen ? heard_call(call_seen->value) : std::nullopt;
    std::optional<position> there = record_place(r, gridsquare_field, lat_field, lon_field).where;
    const place_of_record own = record_place(r, my_gridsquare_field, my_lat_field, my_lon_field);
    std::optional<position> here = own.where;
    bool from_option = false;
    if (!here && !own.unusable && options.from) {
        // Measured from where the record will say it was logged: the
        // centre of the square written as MY_GRIDSQUARE, so that the log
        // enriched again measures alike (a LAT,LON station is written as
        // its square).
        here = locator_centre(options.from->locator).value_or(options.from->where);
        from_option = true;
    }
    if (!w.call) {
        ++summary.without_call;
    } else if (const resolution found = index.resolve(*w.call); !found) {
        ++summary.no_country;
    } else {
        country_values(found, options.country_file_names, w);
        if (!there && options.country_distance) {
            there = found.country->where;
        }
    }
    if (w.call && here && there) {
        const route way = measure(dll, *here, *there, options.radius_km);
        w.values[distance_field] = numbers::fixed(way.distance, 0);
        if (from_option) {
            w.values[my_gridsquare_field] = options.from->locator;
        }
    }
    return w;
}

// How a record is written: the fields it lacks, added before its <EOR>,
// and the fields it has that take their new value where they stand, in the
// log's order.
struct changes {
    std::string added;
    std::vector<std::pair<const field_seen *, std::string>> replaced;
};

// The changes that give record r the values it should have: a field it has
// empty (or any, with overwrite) is replaced, one it lacks added, one that
// says otherwise than the country file kept and told to contradiction.
// Counts each in summary.
void plan_changes(const record &r, const wanted &w, bool overwrite, adif_summary &summary,
                  const std::function<void(const adif_contradiction &)> &contradiction,
                  changes &plan) {
    plan.added.clear();
    plan.replaced.clear();
    for (int id = 0; id < adif_fields; ++id) {
        if (!w.values[id]) {
            continue;
        }
        const std::string &value = *w.values[id];
        const char *name = known_names[id];
        const field_seen *has = r.find(id);
        if (has == nullptr) {
            plan.added += field_text(name, value) + " ";
            ++summary.added[id];
        } else if (has->value.empty() || (overwrite && has->value != value)) {
            plan.replaced.emplace_back(has, value);
            ++(has->value.empty() ? summary.added : summary.replaced)[id];
        } else if (id < distance_field &&
                   !same_value(name, has->value, value,
                               id == country_field ? w.other_country_name : std::string())) {
            ++summary.contradicted[id];
            if (contradiction) {
                contradiction({r.number, *w.call, name, std::string(has->value), value});
            }
        }
    }
    std::sort(plan.replaced.begin(), plan.replaced.end(), [](const auto &a, const auto &b) {
        return a.first->where.start < b.first->where.start;
    });
}

// Writes record r, its bytes as they were but for the changes, up to the
// end of its <EOR>, which is then consumed.
void write_record(log_reader &log, streams::output &out, const record &r, const changes &plan) {
    std::size_t copied = 0;
    const std::string_view text = log.text();
    for (const auto &[f, value] : plan.replaced) {
        const tag &t = f->where;
        out.write(text.substr(copied, t.start - copied));
        out.write("<");
        out.write(text.substr(t.name_start, t.name_length));
        out.write(":" + std::to_string(value.size()));
        if (t.type_length > 0) {
            out.write(":");
            out.write(text.substr(t.type_start, t.type_length));
        }
        out.write(">" + value);
        copied = t.end;
    }
    out.write(text.substr(copied, r.eor - copied));
    out.write(plan.added);
    out.write(text.substr(r.eor, r.eor_end - r.eor));
    log.consume(r.eor_end);
}

}  // namespace

adif_summary enrich_adif(const library &dll, countries &index, streams::input &in,
                         streams::output &out, const adif_options &options,
                         const std::function<void(const adif_contradiction &)> &contradiction) {
    adif_summary summary;
    log_reader log(in, out);
    const std::size_t header = header_end(log);
    // A byte-order mark is skipped for reading only: the new log starts as
    // the log did.
    out.write(in.dropped());
    out.write(log.text().substr(0, header));
    log.consume(header);

    record r;
    changes plan;
    while (next_record(log, out, summary.records + 1, r, summary.end_tag)) {
        ++summary.records;
        const wanted w = wanted_values(dll, index, r, options, summary);
        plan_changes(r, w, options.overwrite, summary, contradiction, plan);
        write_record(log, out, r, plan);
    }
    return summary;
}

namespace {

// The offset after the next <EOR> at or after `from`, reading on; npos when
// the log ends first.
std::size_t after_next_eor(log_reader &log, std::size_t from) {
    for (;;) {
        const std::size_t at = log.find_tag_start(from);
        if (at == std::string::npos) {
            return at;
        }
        tag t;
        if (log.tag_at(at, t) == scanned::tag && t.name == "EOR" && !t.has_length) {
            return t.end;
        }
        from = at + 1;
    }
}

// Whether the log holds an <EOH>, or an <EOR> before one: whether what it
// begins with is known to be a header or not. A log being written whose
// first bytes are neither yet may be a header half written.
bool header_decided(log_reader &log) {
    for (std::size_t scan = 0;;) {
        scan = log.find_tag_start(scan);
        if (scan == std::string::npos) {
            return false;
        }
        tag t;
        if (log.tag_at(scan, t) != scanned::tag) {
            ++scan;
            continue;
        }
        if (t.name == "EOR" || (t.name == "EOH" && !t.has_length)) {
            return true;
        }
        if (!log.reach(t.end)) {
            return false;
        }
        scan = t.end;
    }
}

// Whether record `first_tag` could not be read whole because the log ends
// inside it (a record being written still), read as read_record reads it:
// not a fault of its own.
bool ends_inside(log_reader &log, std::size_t first_tag) {
    for (std::size_t scan = first_tag;;) {
        const std::size_t at = log.find_tag_start(scan);
        if (at == std::string::npos) {
            return true;
        }
        tag t;
        if (log.tag_at(at, t) != scanned::tag) {
            return scan_tag(log.text(), at, t) == scanned::more;
        }
        if (t.name == "EOR" || !t.has_length) {
            return false;
        }
        if (!log.reach(t.end)) {
            return true;
        }
        scan = t.end;
    }
}

}  // namespace

std::uint64_t read_adif_records(streams::input &in, bool header, long first_number,
                                std::uint64_t base,
                                const std::function<void(const adif_record &)> &each,
                                const adif_reading &reading) {
    // Nothing is written: an output to standard output that is never
    // written to stays untouched.
    streams::output nowhere("-");
    log_reader log(in, nowhere);
    // Where reading goes on: the start while nothing is read whole (a
    // byte-order mark and a header half written are read again with the
    // rest), then after the header and after each record.
    std::uint64_t done = base;
    const bool undecided = header && !header_decided(log);
    if (header) {
        const std::size_t length = header_end(log);
        log.consume(length);
        done = length > 0 ? base + log.file_offset(0) : base;
    }
    long number = first_number - 1;
    record r;
    std::vector<adif_record_field> fields;
    for (;;) {
        const std::size_t first_tag = log.find_tag_start(0);
        if (first_tag == std::string::npos) {
            return done;
        }
        tag first;
        if (log.tag_at(first_tag, first) == scanned::tag && end_of_file_tag(first)) {
            return done;
        }
        ++number;
        try {
            read_record(log, number, first_tag, r);
        } catch (const adif_error &e) {
            // The same error, its byte counted from the file's start.
            const std::string said = e.what();
            const std::size_t reason = said.find(": ");
            const adif_error error(e.record, static_cast<std::size_t>(base + e.offset),
                                   said.substr(reason == std::string::npos ? 0 : reason + 2));
            const bool cut = undecided || ends_inside(log, first_tag);
            const std::size_t after = cut ? std::string::npos : after_next_eor(log, first_tag + 1);
            if (reading.broken) {
                reading.broken(error, after == std::string::npos);
            }
            if (after == std::string::npos) {
                return done;
            }
            log.consume(after);
            done = base + log.file_offset(0);
            continue;
        }
        fields.clear();
        for (const field_seen &f : r.fields) {
            fields.push_back({f.where.name, f.value});
        }
        adif_record seen;
        seen.number = number;
        seen.start = base + log.file_offset(first_tag);
        seen.end = base + log.file_offset(r.eor_end);
        seen.fields = fields.data();
        seen.count = fields.size();
        each(seen);
        log.consume(r.eor_end);
        done = base + log.file_offset(0);
    }
}

}  // namespace zarv::station::core
