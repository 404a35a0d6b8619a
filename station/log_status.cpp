// The status table of a log: every QSO read once, with the record reader of
// station/adif.cpp, into fixed arrays by entity, zone and continent (a byte
// per band) and one set of the calls worked with their bands, so that a
// status is a few array reads and one hash look-up.
#include "log_status.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "adif_records.h"
#include "files.h"
#include "numbers.h"
#include "streams.h"

namespace zarv::station::core {

namespace {

#include "adif_tables.inc"

static_assert(sizeof adif_bands / sizeof adif_bands[0] == log_bands,
              "log_bands is the number of bands of data/adif/bands.csv");

// Returns the text without leading and trailing blanks, tabs, CR or LF; text that is empty or all
// blanks gives an empty view, so callers can test `.empty()` for a field that is absent or blank.
std::string_view trimmed_view(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Folds only `a` to upper case and compares it with `b` as it stands, so `b` has to be upper case
// already, as the band names of the table are. For example, "20m" matches "20M", but nothing
// matches a lower-case `b`.
bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
        if (x != b[i]) {
            return false;
        }
    }
    return true;
}

// The modes of the DXCC award's phone group: SSB with its submodes, AM, FM,
// and the voice modes (DIGITALVOICE, and VOI, C4FM and DSTAR, which older
// logs write as modes). CW with its submode PCW is the CW group; every other
// mode of the table is digital.
int group_of_mode(std::string_view mode) {
    static const std::string_view phone[] = {"SSB", "AM",   "FM",   "DIGITALVOICE",
                                             "VOI", "C4FM", "DSTAR"};
    if (mode == "CW" || mode == "PCW") {
        return cw_group;
    }
    return std::find(std::begin(phone), std::end(phone), mode) != std::end(phone) ? phone_group
                                                                                  : digital_group;
}

// Each mode and submode of the table, upper case, with its group.
const std::map<std::string, int, std::less<>> &groups() {
    // Built once on first use. A row with a submode is keyed by the submode, a mode's own row by
    // the mode. Either way the group comes from the row's mode, so a submode falls into its parent
    // mode's group.
    static const std::map<std::string, int, std::less<>> all = [] {
        std::map<std::string, int, std::less<>> made;
        for (const adif_mode &m : adif_modes) {
            made.emplace(m.submode[0] == '\0' ? m.mode : m.submode, group_of_mode(m.mode));
        }
        return made;
    }();
    return all;
}

// Folds the name to upper case and trims it before the look-up, so " usb " and "USB" find the same
// entry. A name missing from the table gives -1.
int group_named(std::string_view text) {
    const std::string name = upper_case(trimmed_view(text));
    const auto &all = groups();
    const auto found = all.find(name);
    return found == all.end() ? -1 : found->second;
}

// Only a single Y or V counts as confirmed, in either case and with blanks around it. "N", "YES"
// and an empty field all give false.
bool confirmed_value(std::string_view value) {
    value = trimmed_view(value);
    return value.size() == 1 &&
           (value[0] == 'Y' || value[0] == 'y' || value[0] == 'V' || value[0] == 'v');
}

// A whole number of the record (DXCC, CQZ), or -1.
int whole_number(std::string_view text) {
    text = trimmed_view(text);
    // Texts longer than six characters are refused, so at most six digits are ever read and `value
    // * 10` stays far below the int range. A sign or any other non-digit also gives -1; for
    // example, "+3" gives -1 and "014" gives 14.
    if (text.empty() || text.size() > 6) {
        return -1;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

constexpr std::array<std::string_view, 7> continent_names = {"AF", "AN", "AS", "EU",
                                                             "NA", "OC", "SA"};
int continent_index(std::string_view text) {
    const std::string name = upper_case(trimmed_view(text));
    for (std::size_t i = 0; i < continent_names.size(); ++i) {
        if (name == continent_names[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The highest DXCC code in the entity table. Each vector indexed by code is sized to this plus
// one, so every code of the table is a valid index.
int most_code() {
    int most = 0;
    for (const adif_entity &e : adif_entities) {
        most = std::max(most, e.code);
    }
    return most;
}

// The calls worked, each with a bit for each band it was worked on: the
// calls' bytes one after another and a table of open addressing over them,
// which a log of 100,000 QSOs fills without a node or a string apiece.
class call_set {
public:
    void clear() {
        bytes_.clear();
        calls_.clear();
        slots_.assign(1024, 0);
    }
    // Grows before inserting whenever one more call would fill more than half the slots. The table
    // therefore always keeps an empty slot, and `find` always stops. A new call appends its bytes
    // and an entry; the slot then stores the entry's index plus one, because 0 marks an empty
    // slot. The returned reference is only valid until the next insertion reallocates `calls_`.
    std::uint32_t &bands(std::string_view call) {
        if ((calls_.size() + 1) * 2 > slots_.size()) {
            grow();
        }
        std::uint32_t &slot = slots_[find(call)];
        if (slot == 0) {
            calls_.push_back({static_cast<std::uint32_t>(bytes_.size()),
                              static_cast<std::uint32_t>(call.size()), 0});
            bytes_.append(call);
            slot = static_cast<std::uint32_t>(calls_.size());
        }
        return calls_[slot - 1].bands;
    }
    // The bands of a call, or nothing when it was never worked.
    std::optional<std::uint32_t> find_bands(std::string_view call) const {
        // Before the first `clear()` there are no slots, so nothing is found and no masking is
        // done on an empty vector.
        const std::uint32_t slot = slots_.empty() ? 0 : slots_[find(call)];
        return slot == 0 ? std::nullopt : std::optional<std::uint32_t>(calls_[slot - 1].bands);
    }

private:
    struct entry {
        std::uint32_t at, length, bands;
    };
    // Mixes each byte by xor and multiply, then folds the high bits down. This matters because
    // `find` keeps only the low bits through its mask.
    static std::size_t hash(std::string_view call) {
        std::uint64_t h = 14695981039346656037u;
        for (const char c : call) {
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
        }
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
    // The slot of call, or the empty one where it would go.
    std::size_t find(std::string_view call) const {
        // The slot count starts at 1024 and only ever doubles, so it is a power of two and `&
        // mask` is a cheap modulo. Collisions are resolved by linear probing to the next slot.
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash(call) & mask;; i = (i + 1) & mask) {
            const std::uint32_t slot = slots_[i];
            if (slot == 0) {
                return i;
            }
            const entry &e = calls_[slot - 1];
            if (std::string_view(bytes_).substr(e.at, e.length) == call) {
                return i;
            }
        }
    }
    // Rehashes every occupied slot into a table twice the size. The entries and bytes stay where
    // they are; only their positions in the slots change.
    void grow() {
        std::vector<std::uint32_t> old;
        old.swap(slots_);
        slots_.assign(old.size() * 2, 0);
        for (const std::uint32_t slot : old) {
            if (slot != 0) {
                const entry &e = calls_[slot - 1];
                slots_[find(std::string_view(bytes_).substr(e.at, e.length))] = slot;
            }
        }
    }
    std::string bytes_;
    std::vector<entry> calls_;
    std::vector<std::uint32_t> slots_;
};

// The fields of a record the table reads.
enum log_field {
    call_f,
    dxcc_f,
    band_f,
    freq_f,
    mode_f,
    submode_f,
    qsl_f,
    lotw_f,
    eqsl_f,
    cqz_f,
    cont_f,
    log_fields
};
// These names have to stay in the order of `log_field`, because `place` maps each record field to
// the slot of the same index.
constexpr std::string_view log_field_names[log_fields] = {
    "CALL",     "DXCC",          "BAND",          "FREQ", "MODE", "SUBMODE",
    "QSL_RCVD", "LOTW_QSL_RCVD", "EQSL_QSL_RCVD", "CQZ",  "CONT"};

}  // namespace

const char *const mode_group_names[mode_groups] = {"CW", "PHONE", "DIGITAL"};
const char *const log_status_names[6] = {"new-one",  "new-band", "new-mode",
                                         "new-slot", "worked",   "confirmed"};

const adif_band &band_at(int band) { return adif_bands[band]; }

int band_named(std::string_view name) {
    name = trimmed_view(name);
    for (int b = 0; b < log_bands; ++b) {
        if (same_text(name, adif_bands[b].name)) {
            return b;
        }
    }
    return -1;
}

int band_of_frequency(double mhz) {
    for (int b = 0; b < log_bands; ++b) {
        if (mhz >= adif_bands[b].lower_mhz && mhz <= adif_bands[b].upper_mhz) {
            return b;
        }
    }
    return -1;
}

const adif_entity *entity_of_code(int code) {
    static const std::vector<const adif_entity *> by_code = [] {
        // A direct table from DXCC code to entity, with null for every code that the table lacks.
        std::vector<const adif_entity *> made(static_cast<std::size_t>(most_code()) + 1);
        for (const adif_entity &e : adif_entities) {
            made[static_cast<std::size_t>(e.code)] = &e;
        }
        return made;
    }();
    // Code 0, negative codes and codes above the highest one all give nullptr. Callers use this
    // both to check a code and to find its entity.
    return code > 0 && static_cast<std::size_t>(code) < by_code.size()
               ? by_code[static_cast<std::size_t>(code)]
               : nullptr;
}

// The SUBMODE is consulted only when MODE is blank or names no mode of the table. For example,
// MODE "XYZ" with SUBMODE "USB" gets the group of USB, if USB is in the table; a known MODE
// decides the group whatever the SUBMODE says.
int mode_group_of(std::string_view mode, std::string_view submode) {
    const int by_mode = trimmed_view(mode).empty() ? -1 : group_named(mode);
    return by_mode >= 0 || trimmed_view(submode).empty() ? by_mode : group_named(submode);
}

// The three group names are tried first, and only then the mode table. For example, "phone" gives
// 1.
int mode_group_named(std::string_view text) {
    const std::string name = upper_case(trimmed_view(text));
    for (int g = 0; g < mode_groups; ++g) {
        if (name == mode_group_names[g]) {
            return g;
        }
    }
    return group_named(name);
}

// ---------------------------------------------------------------------------

struct log_table::state {
    std::string path;
    log_options options;
    log_summary summary;
    std::vector<log_slots> entities;  // by DXCC code
    // Indexed directly by CQ zone from 1 to 40; index 0 is never marked.
    log_slots zones[41];
    log_slots continents[continent_names.size()];
    call_set calls;

    // Where a followed log was left: its file, its size and time then, the
    // offset after its last whole record and the next record's number.
    files::identity seen;
    std::string seen_file;
    std::uint64_t offset = 0;
    long next_number = 1;
    bool read_once = false;

    // Empties the table for a whole read but keeps the running totals of reads and bytes. Those
    // counters describe every read of the log, not just the latest one.
    void clear() {
        const long reads = summary.reads;
        const std::uint64_t bytes = summary.bytes_read;
        summary = log_summary();
        summary.reads = reads;
        summary.bytes_read = bytes;
        entities.assign(static_cast<std::size_t>(most_code()) + 1, log_slots());
        std::fill(std::begin(zones), std::end(zones), log_slots());
        std::fill(std::begin(continents), std::end(continents), log_slots());
        calls.clear();
        offset = 0;
        next_number = 1;
    }
    // The group of the last MODE and SUBMODE seen: a log repeats a few.
    std::string last_mode, last_submode;
    int last_group = -1;
    // Computes the group again only when MODE or SUBMODE differs from the previous record's. Logs
    // repeat a few combinations, so most records skip the table look-up.
    int group_of(std::string_view mode, std::string_view submode) {
        if (mode != last_mode || submode != last_submode) {
            last_mode = mode;
            last_submode = submode;
            last_group = mode_group_of(mode, submode);
        }
        return last_group;
    }
    void read(bool to_follow);
    void place(const adif_record &r);
    // Counts every unusable record but keeps the number, offset and message of the first one only.
    void unusable(log_unusable &kind, const adif_record &r, const std::string &why) {
        if (kind.count++ == 0) {
            kind.first_record = r.number;
            kind.first_offset = r.start;
            kind.reason = adif_error(r.number, static_cast<std::size_t>(r.start), why).what();
        }
    }
};

namespace {

void mark(log_slots &slots, int band, int mode, bool confirmed) {
    // A known group sets bit 1 << group (1, 2 or 4), and an unknown mode sets `mode_unknown` (8).
    // For example, a phone QSO on band 5 sets bit 2 in `worked[5]` and in `modes_worked`. A QSO
    // without a band sets only the mode-wide bytes.
    const std::uint8_t bit = mode >= 0 ? static_cast<std::uint8_t>(1u << mode) : mode_unknown;
    ++slots.qsos;
    slots.modes_worked |= bit;
    if (band >= 0) {
        slots.worked[band] |= bit;
    }
    if (confirmed) {
        slots.any_confirmed = true;
        slots.modes_confirmed |= bit;
        if (band >= 0) {
            slots.confirmed[band] |= bit;
        }
    }
}

// The band of a record: BAND, else FREQ in MHz; -1 with neither, -2 for
// one that names no band of the table.
int record_band(const std::string_view *field) {
    bool given = false;
    // BAND is tried first, and FREQ is the fallback. A BAND of no known band still lets a good
    // FREQ decide: BAND "99M" with FREQ "14.074" gives the band that holds 14.074 MHz. Only when
    // every field that was given fails does the result become -2.
    if (!trimmed_view(field[band_f]).empty()) {
        given = true;
        const int band = band_named(field[band_f]);
        if (band >= 0) {
            return band;
        }
    }
    if (!trimmed_view(field[freq_f]).empty()) {
        given = true;
        const auto mhz = numbers::parse(trimmed_view(field[freq_f]));
        const int band = mhz ? band_of_frequency(*mhz) : -1;
        if (band >= 0) {
            return band;
        }
    }
    return given ? -2 : -1;
}

}  // namespace

void log_table::state::place(const adif_record &r) {
    ++summary.records;
    std::string_view field[log_fields];
    // Keeps the first value of each field that the table reads. A repeated field name is skipped
    // once its slot is filled.
    for (std::size_t i = 0; i < r.count; ++i) {
        const std::string_view name = r.fields[i].name;
        for (int f = 0; f < log_fields; ++f) {
            if (field[f].data() == nullptr && name == log_field_names[f]) {
                field[f] = r.fields[i].value;
                break;
            }
        }
    }
    const std::optional<std::string> call = heard_call(field[call_f]);
    if (!call) {
        unusable(summary.no_call, r, "no call sign");
        return;
    }
    const int band = record_band(field);
    if (band == -2) {
        unusable(summary.unknown_band, r,
                 "no band of the ADIF table: BAND '" + message_text(field[band_f]) + "', FREQ '" +
                     message_text(field[freq_f]) + "'");
        return;
    }
    // The country file is asked only for what the record lacks.
    const int logged = whole_number(field[dxcc_f]);
    const int zone_logged = whole_number(field[cqz_f]);
    const int continent_logged = continent_index(field[cont_f]);
    resolution found;
    // The country index is asked only when DXCC, CQZ or CONT is missing or invalid. A record that
    // carries all three costs no look-up.
    if (options.index != nullptr && (entity_of_code(logged) == nullptr || zone_logged < 1 ||
                                     zone_logged > 40 || continent_logged < 0)) {
        found = options.index->resolve(*call);
    }
    // A valid DXCC field wins over the call's entity. When the DXCC field is invalid, the call's
    // entity is used, and only if it is a code of the table.
    int dxcc = entity_of_code(logged) != nullptr ? logged : 0;
    if (dxcc == 0 && found && entity_of_code(found.country->dxcc) != nullptr) {
        dxcc = found.country->dxcc;
        ++summary.from_call;
    } else if (dxcc != 0) {
        ++summary.from_dxcc;
    } else {
        unusable(summary.no_entity, r,
                 "no DXCC entity: DXCC '" + message_text(field[dxcc_f]) + "', and the call " +
                     *call + (options.index ? " has none" : " is not looked up"));
        return;
    }
    // A logged zone outside 1 to 40 falls back to the resolved zone, and failing that to 0. Zone 0
    // is not marked.
    const int zone = zone_logged >= 1 && zone_logged <= 40 ? zone_logged
                     : found                               ? found.cq_zone
                                                           : 0;
    const int continent = continent_logged >= 0 ? continent_logged
                          : found               ? continent_index(found.country->continent)
                                                : -1;
    const int mode = group_of(field[mode_f], field[submode_f]);
    // A record counts as confirmed if any source chosen in the options says Y or V. With the
    // default of card and LoTW, an eQSL confirmation alone leaves the record worked.
    const bool confirmed =
        ((options.confirmed_by & card_source) && confirmed_value(field[qsl_f])) ||
        ((options.confirmed_by & lotw_source) && confirmed_value(field[lotw_f])) ||
        ((options.confirmed_by & eqsl_source) && confirmed_value(field[eqsl_f]));
    ++summary.qsos;
    summary.without_band += band < 0;
    summary.without_mode += mode < 0;
    summary.confirmed += confirmed;
    mark(entities[static_cast<std::size_t>(dxcc)], band, mode, confirmed);
    if (zone >= 1 && zone <= 40) {
        mark(zones[zone], band, mode, confirmed);
    }
    if (continent >= 0) {
        mark(continents[continent], band, mode, confirmed);
    }
    // Every placed call is added to the set, even without a band. In that case its bits stay as
    // they were, and the call is still known as worked.
    std::uint32_t &bands = calls.bands(*call);
    bands |= band >= 0 ? std::uint32_t{1} << band : 0;
}

// Reads the log from `offset` (its start: the header too) to its end.
void log_table::state::read(bool to_follow) {
    streams::input in(path);
    // A follow-up read resumes after the last whole record and skips the header. Only a read from
    // the start counts as a whole read.
    if (offset > 0) {
        in.start_at(offset);
    } else {
        ++summary.reads;
    }
    const std::uint64_t from = offset;
    adif_reading reading;
    long last = next_number - 1;
    // In follow mode, an unreadable record at the end of the file is ignored and is not counted.
    // `offset` stays before it, so the next look reads it again once it has been written
    // completely.
    reading.broken = [&](const adif_error &error, bool at_end) {
        if (at_end && to_follow) {
            return;  // being written still: read again at the next look
        }
        ++summary.records;
        last = error.record;
        if (summary.broken.count++ == 0) {
            summary.broken.first_record = error.record;
            summary.broken.first_offset = error.offset;
            summary.broken.reason = error.what();
        }
    };
    // `offset == 0` tells the reader to expect the header. Record numbers continue from
    // `next_number`, so record numbers stay unique across reads that each pick up where the last
    // stopped.
    offset = read_adif_records(
        in, offset == 0, next_number, offset,
        [&](const adif_record &r) {
            place(r);
            last = r.number;
        },
        reading);
    // `last` follows both good and broken records, so the next read numbers its records after
    // every record counted so far.
    next_number = last + 1;
    summary.bytes_read += offset - from;
}

log_table::log_table(std::string path, const log_options &options)
    : state_(std::make_unique<state>()) {
    state_->path = std::move(path);
    state_->options = options;
    // The check rejects standard input for follow mode before anything is read.
    const bool standard = state_->path == "-" || state_->path == "/dev/stdin";
    if (options.follow && standard) {
        throw bad_input("standard input cannot be followed: name the log's file");
    }
    state_->clear();
    if (options.follow) {
        look();
    } else {
        state_->read(false);
    }
}

log_table::~log_table() = default;

bool log_table::look() {
    state &s = *state_;
    if (!s.options.follow) {
        return false;
    }
    // The identity taken here holds the size and modification time. When it matches the one from
    // the previous look, nothing is read and the method returns false.
    const files::identity now = files::regular_file(s.path, "the log");
    if (s.read_once && now == s.seen) {
        return false;
    }
    const std::string file = files::file_identity(s.path);
    // Any of these conditions restarts from an empty table: the first look, another file at the
    // path, a shorter file, or the same size with a new modification time. Otherwise only the
    // bytes after `offset` are read. For example, a log grown from 1000 to 1200 bytes reads just
    // the new 200.
    const bool again = !s.read_once || file != s.seen_file || now.size < s.seen.size ||
                       (now.size == s.seen.size && now.modified_ns != s.seen.modified_ns);
    if (again) {
        s.clear();
    }
    // Taken before reading: a change while it reads is seen at the next look.
    s.seen = now;
    s.seen_file = file;
    s.read_once = true;
    s.read(true);
    return true;
}

log_answer log_table::status_of_entity(int dxcc, int band, int mode) const {
    const adif_entity *entity = entity_of_code(dxcc);
    if (entity == nullptr) {
        throw bad_input(std::to_string(dxcc) + " is no DXCC entity's code");
    }
    const log_slots &e = state_->entities[static_cast<std::size_t>(dxcc)];
    log_answer a;
    a.dxcc = dxcc;
    a.deleted = entity->deleted != 0;
    a.band = band;
    a.mode = mode;
    const unsigned bit = mode >= 0 ? 1u << mode : 0;
    // The checks run from the broadest status to the narrowest. For example, take an entity worked
    // only as CW on 20M and phone on 40M. Asking about 20M phone passes the band and mode checks
    // and ends as new_slot. Asking about 15M gives new_band.
    if (e.qsos == 0) {
        a.status = log_status::new_one;
    } else if (band >= 0 && e.worked[band] == 0) {
        a.status = log_status::new_band;
    } else if (mode >= 0 && (e.modes_worked & bit) == 0) {
        a.status = log_status::new_mode;
    } else if (band >= 0 && mode >= 0 && (e.worked[band] & bit) == 0) {
        a.status = log_status::new_slot;
    } else {
        // An unknown band looks at confirmations over every band, and an unknown mode at any mode
        // bit.
        const unsigned confirmed = band >= 0 ? e.confirmed[band] : e.modes_confirmed;
        a.status = (mode >= 0 ? confirmed & bit : confirmed) != 0 ? log_status::confirmed
                                                                  : log_status::worked;
    }
    return a;
}

std::optional<log_answer> log_table::status_of_call(std::string_view typed, int band,
                                                    int mode) const {
    const std::optional<std::string> call = call_sign(typed);
    if (!call) {
        throw bad_input("'" + message_text(typed) + "' is not a call sign");
    }
    if (state_->options.index == nullptr) {
        throw bad_input("a call's entity needs a country index; the log has none");
    }
    const resolution found = state_->options.index->resolve(*call);
    if (!found || entity_of_code(found.country->dxcc) == nullptr) {
        return std::nullopt;
    }
    log_answer a = status_of_entity(found.country->dxcc, band, mode);
    const std::optional<std::uint32_t> worked = state_->calls.find_bands(*call);
    // An unknown band (-1) makes the answer a dupe if the call was worked on any band at all.
    // Otherwise the call's bit for that band decides.
    a.dupe = worked && (band < 0 || (*worked & (std::uint32_t{1} << band)) != 0);
    return a;
}

const log_summary &log_table::summary() const { return state_->summary; }

std::vector<std::pair<int, const log_slots *>> log_table::entities() const {
    std::vector<std::pair<int, const log_slots *>> worked;
    // Only entities with at least one QSO are listed, in order of their code.
    for (std::size_t code = 0; code < state_->entities.size(); ++code) {
        if (state_->entities[code].qsos > 0) {
            worked.emplace_back(static_cast<int>(code), &state_->entities[code]);
        }
    }
    return worked;
}

std::vector<std::pair<int, const log_slots *>> log_table::zones() const {
    std::vector<std::pair<int, const log_slots *>> worked;
    for (int zone = 1; zone <= 40; ++zone) {
        if (state_->zones[zone].qsos > 0) {
            worked.emplace_back(zone, &state_->zones[zone]);
        }
    }
    return worked;
}

std::vector<std::pair<std::string, const log_slots *>> log_table::continents() const {
    std::vector<std::pair<std::string, const log_slots *>> worked;
    for (std::size_t i = 0; i < continent_names.size(); ++i) {
        if (state_->continents[i].qsos > 0) {
            worked.emplace_back(std::string(continent_names[i]), &state_->continents[i]);
        }
    }
    return worked;
}

}  // namespace zarv::station::core
