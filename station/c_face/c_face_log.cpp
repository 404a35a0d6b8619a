// The C face of a log's status table: a handle over log_table, which threads
// share by taking turns (a status is a few array reads; a followed log is
// read on under the same lock, so nobody sees a table half read).
#include <cstring>

#include "c_face.h"
#include "lock.h"
#include "log_status.h"
#include "text.h"

using namespace zarv::station::core;
using namespace zarv::station::core::c_face;

// The handle the C functions pass around as zarv_log*; every use of table in this document first
// takes turns and then calls look(), so a followed log is read on by one caller at a time and
// nobody reads the table while it grows.
struct zarv_log {
    // The table is built here from the path and the checked options, so a log that cannot be
    // opened or read throws out of this constructor and zarv_log_open reports it.
    zarv_log(const std::string &path, const log_options &options, zarv_countries *given)
        : countries(given), table(path, options) {}
    zarv_countries *countries;  // the host's, kept open while the log lives
    lock turns;
    log_table table;
};

namespace zarv::station::core::c_face {

// The returned callable holds the log by reference, so it must not be called after zarv_log_close.
// Each call takes the log's turn itself and calls look() first, so a followed log answers with
// what was written since the last call; it gives nullopt whenever status_of_call finds no answer.
log_lookup lookup_of(zarv_log &log) {
    if (log.countries == nullptr) {
        throw bad_input("the log was opened without a country index, which a call's status needs");
    }
    return [&log](std::string_view call, int band, int mode) -> std::optional<heard_status> {
        const held turn(log.turns);
        log.table.look();
        const std::optional<log_answer> a = log.table.status_of_call(call, band, mode);
        if (!a) {
            return std::nullopt;
        }
        return heard_status{static_cast<int>(a->status), a->dupe};
    };
}

}  // namespace zarv::station::core::c_face

namespace {

// Null means the library's defaults as they are. A confirmed_by of 0 also keeps the default rather
// than clearing it, and follow must be exactly 0 or 1, so a value such as 2 is refused rather than
// read as true.
log_options options_of(const zarv_log_options *given) {
    log_options options;
    if (given == nullptr) {
        return options;
    }
    const int sources = ZARV_LOG_LOTW | ZARV_LOG_CARD | ZARV_LOG_EQSL;
    if ((given->confirmed_by & ~sources) != 0) {
        throw bad_input("confirmed_by " + std::to_string(given->confirmed_by) +
                        " is not of ZARV_LOG_LOTW, ZARV_LOG_CARD and ZARV_LOG_EQSL");
    }
    if (given->follow != 0 && given->follow != 1) {
        throw bad_input("follow is 0 or 1, not " + std::to_string(given->follow));
    }
    // Since the header's flags equal the library's sources, the cast below copies the bits
    // unchanged.
    static_assert(ZARV_LOG_LOTW == lotw_source && ZARV_LOG_CARD == card_source &&
                      ZARV_LOG_EQSL == eqsl_source,
                  "the header's sources are the library's");
    if (given->confirmed_by != 0) {
        options.confirmed_by = static_cast<unsigned>(given->confirmed_by);
    }
    options.follow = given->follow == 1;
    // Only the index is taken here; zarv_log_open keeps the countries handle itself, which
    // lookup_of and zarv_log_awards need later.
    options.index = given->countries == nullptr ? nullptr : &given->countries->index;
    return options;
}

// A band given as a name or a frequency in MHz; -1 for none given.
int band_of(const char *text) {
    // Text that is blank after trimming means no band, -1, rather than an error.
    const std::string given = trimmed(std::string(text_in(text)));
    if (given.empty()) {
        return -1;
    }
    // A band name is tried before a number, so text that could be read as both counts as a name;
    // only when no name matches is it read as a frequency in MHz.
    int band = band_named(given);
    if (band < 0) {
        if (const auto mhz = decimal_number(given)) {
            band = band_of_frequency(*mhz);
        }
    }
    if (band < 0) {
        throw bad_input("'" + message_text(given) +
                        "' is no band of the ADIF table nor a frequency in one");
    }
    return band;
}

// Unlike band_of there is no second reading: the text must name a mode group or a mode, or
// bad_input is thrown; blank gives -1.
int mode_of(const char *text) {
    const std::string given = trimmed(std::string(text_in(text)));
    if (given.empty()) {
        return -1;
    }
    const int group = mode_group_named(given);
    if (group < 0) {
        throw bad_input("'" + message_text(given) +
                        "' is no mode group (CW, PHONE, DIGITAL) nor a mode of the ADIF table");
    }
    return group;
}

// These checks let row_of copy log_bands entries into the header's per-band arrays, and let mode
// groups pass to C callers as plain ints.
static_assert(log_bands == ZARV_LOG_BANDS, "the header counts the bands of the table");
static_assert(ZARV_LOG_CW == cw_group && ZARV_LOG_PHONE == phone_group &&
                  ZARV_LOG_DIGITAL == digital_group && ZARV_LOG_NO_MODE == mode_unknown,
              "the header's mode groups are the library's");

// The row is zeroed first so unused bytes of name and any padding reach the caller as zeros. Only
// entity rows can be marked deleted, by looking up their code; zone and continent rows always get
// deleted 0.
void row_of(int kind, int code, std::string_view name, const log_slots &slots, zarv_log_row &row) {
    std::memset(&row, 0, sizeof row);
    row.kind = kind;
    row.code = code;
    put_field(name, row.name, "a name");
    const adif_entity *entity = kind == ZARV_LOG_ENTITY ? entity_of_code(code) : nullptr;
    row.deleted = entity != nullptr && entity->deleted != 0 ? 1 : 0;
    row.qsos = static_cast<int>(slots.qsos);
    for (int b = 0; b < log_bands; ++b) {
        row.worked[b] = slots.worked[b];
        row.confirmed[b] = slots.confirmed[b];
    }
    row.modes_worked = slots.modes_worked;
    row.modes_confirmed = slots.modes_confirmed;
}

// The summary is zeroed first, then each count is narrowed to int and each byte offset is widened
// to double for the C struct.
void summary_of(const log_table &table, zarv_log_summary &out) {
    const log_summary &s = table.summary();
    std::memset(&out, 0, sizeof out);
    out.records = static_cast<int>(s.records);
    out.qsos = static_cast<int>(s.qsos);
    out.from_dxcc = static_cast<int>(s.from_dxcc);
    out.from_call = static_cast<int>(s.from_call);
    out.without_band = static_cast<int>(s.without_band);
    out.without_mode = static_cast<int>(s.without_mode);
    out.confirmed = static_cast<int>(s.confirmed);
    out.entities = static_cast<int>(table.entities().size());
    out.zones = static_cast<int>(table.zones().size());
    out.continents = static_cast<int>(table.continents().size());
    const auto put_kind = [](const log_unusable &kind, int &count, int &record, double &offset) {
        count = static_cast<int>(kind.count);
        record = static_cast<int>(kind.first_record);
        offset = static_cast<double>(kind.first_offset);
    };
    put_kind(s.no_call, out.no_call, out.no_call_record, out.no_call_offset);
    put_kind(s.broken, out.broken, out.broken_record, out.broken_offset);
    put_kind(s.unknown_band, out.unknown_band, out.unknown_band_record, out.unknown_band_offset);
    put_kind(s.no_entity, out.no_entity, out.no_entity_record, out.no_entity_offset);
    // A reason too long for its field is shown cut: it only describes. Its
    // bytes are shown already (message_text), so they are not again.
    std::string reason = s.broken.reason;
    // Cut to 3 bytes short of the field, plus "..."; with a 128-byte field, a reason of 128 bytes
    // or more becomes 124 bytes and "...", 127 in all, leaving one byte for the terminator.
    if (reason.size() >= sizeof out.broken_reason) {
        reason.resize(sizeof out.broken_reason - 4);
        reason += "...";
    }
    put_field(reason, out.broken_reason, "a reason");
    out.reads = static_cast<int>(s.reads);
    out.bytes_read = static_cast<double>(s.bytes_read);
}

}  // namespace

extern "C" {

// An empty path is refused before the options are checked. The countries pointer from the options
// goes into the handle as it is, so it must stay open while the log lives.
zarv_log *ZARV_STATION_CALL zarv_log_open(const char *path,
                                          const zarv_log_options *options) noexcept {
    return made<zarv_log>([&] {
        if (path == nullptr || *path == '\0') {
            throw bad_input("no log named");
        }
        const log_options chosen = options_of(options);
        // adif_error and bad_input are caught first so they leave unchanged; only other
        // std::runtime_error reasons, from opening or reading the file, are recast as bad_input.
        try {
            return new zarv_log(path, chosen, options == nullptr ? nullptr : options->countries);
        } catch (const adif_error &) {
            throw;
        } catch (const bad_input &) {
            throw;
        } catch (const std::runtime_error &e) {
            // A log that cannot be opened or read.
            throw bad_input(e.what());
        }
    });
}

// Deleting null does nothing, so closing a null handle is allowed.
void ZARV_STATION_CALL zarv_log_close(zarv_log *log) noexcept { delete log; }

// On success out holds the status, dupe flag, entity and its name. The candidate is either a DXCC
// code in digits or a call sign, and the band and mode are optional texts that band_of and mode_of
// read.
int ZARV_STATION_CALL zarv_log_status(zarv_log *log, const char *candidate, const char *band,
                                      const char *mode, zarv_log_answer *out) noexcept {
    return guarded([&] {
        zarv_log &l = handle_of(log, "log");
        if (out == nullptr) {
            throw std::runtime_error("no answer to write (null)");
        }
        // out is zeroed with status -1 before band and mode are parsed, so a bad band or mode, a
        // non-call or an unknown country leaves status -1.
        std::memset(out, 0, sizeof *out);
        out->status = -1;
        const int b = band_of(band);
        const int m = mode_of(mode);
        const std::string given = trimmed(std::string(text_in(candidate)));
        // The band, mode and candidate are read before the turn is taken, so bad input fails
        // without waiting on another caller.
        const held turn(l.turns);
        l.table.look();
        std::optional<log_answer> a;
        // All digits is read as an entity code; more than six digits is sent as code 0 instead of
        // reaching stoi, so "1234567" looks up entity 0 while "291" looks up 291.
        if (!given.empty() && all_digits(given)) {
            a = l.table.status_of_entity(given.size() > 6 ? 0 : std::stoi(given), b, m);
        } else {
            if (!call_sign(given)) {
                return failed(ZARV_NOT_A_CALL, "'" + message_text(given) + "' is not a call sign");
            }
            a = l.table.status_of_call(given, b, m);
            // A call with no country gives ZARV_NO_COUNTRY and leaves out with status -1.
            if (!a) {
                return ZARV_NO_COUNTRY;
            }
        }
        out->status = static_cast<int>(a->status);
        out->dupe = a->dupe ? 1 : 0;
        out->dxcc = a->dxcc;
        out->deleted = a->deleted ? 1 : 0;
        out->band = a->band;
        out->mode = a->mode;
        put_field(entity_of_code(a->dxcc)->name, out->entity, "an entity's name");
        return ZARV_FOUND;
    });
}

// count and summary are written before room is checked, so a caller can pass room 0 and out null
// to learn how many rows there are, then call again. Rows come as entities, then zones, then
// continents; with 40, 30 and 6 that is 76 rows. A followed log can grow between the two calls.
int ZARV_STATION_CALL zarv_log_table(zarv_log *log, zarv_log_row *out, int room, int *count,
                                     zarv_log_summary *summary) noexcept {
    return guarded([&] {
        zarv_log &l = handle_of(log, "log");
        // out may be null only when room is 0.
        if (room < 0 || (out == nullptr && room > 0)) {
            throw std::runtime_error("a negative room, or no rows to write");
        }
        const held turn(l.turns);
        l.table.look();
        // The three lists are taken under the turn, so the count, the summary and the rows all
        // describe the same reading of the table.
        const auto entities = l.table.entities();
        const auto zones = l.table.zones();
        const auto continents = l.table.continents();
        const std::size_t rows = entities.size() + zones.size() + continents.size();
        if (count != nullptr) {
            *count = static_cast<int>(rows);
        }
        if (summary != nullptr) {
            summary_of(l.table, *summary);
        }
        // A result that is too small writes no row at all, but count and summary are already
        // filled in.
        if (rows > static_cast<std::size_t>(room)) {
            return failed(ZARV_TOO_SMALL, "room for " + std::to_string(room) +
                                              " rows, the table has " + std::to_string(rows));
        }
        std::size_t i = 0;
        for (const auto &[code, slots] : entities) {
            row_of(ZARV_LOG_ENTITY, code, entity_of_code(code)->name, *slots, out[i++]);
        }
        for (const auto &[zone, slots] : zones) {
            // A zone row carries the zone number as its code and no name; a continent row carries
            // code 0 and the continent as its name.
            row_of(ZARV_LOG_ZONE, zone, "", *slots, out[i++]);
        }
        for (const auto &[continent, slots] : continents) {
            row_of(ZARV_LOG_CONTINENT, 0, continent, *slots, out[i++]);
        }
        return ZARV_OK;
    });
}

// Each line of the awards report goes to write with context, in order, after the log's turn is
// released.
int ZARV_STATION_CALL zarv_log_awards(zarv_log *log, const char *from, double radius_km, int flags,
                                      zarv_note_fn write, void *context) noexcept {
    return guarded([&] {
        zarv_log &l = handle_of(log, "log");
        if (write == nullptr) {
            throw std::runtime_error("no writer (null)");
        }
        // Only the CSV and needed flags are known, so any other bit set is refused.
        if ((flags & ~(ZARV_LOG_AWARDS_CSV | ZARV_LOG_AWARDS_NEEDED)) != 0) {
            throw bad_input("award flags " + std::to_string(flags) + " are not all known");
        }
        awards_options options;
        const std::string station(text_in(from));
        // An empty station leaves options.from as awards_options has it; otherwise place_of reads
        // the station's place.
        if (!station.empty()) {
            options.from = place_of(station).where;
        }
        options.radius_km = checked_radius(radius_km);
        options.csv = (flags & ZARV_LOG_AWARDS_CSV) != 0;
        options.needed = (flags & ZARV_LOG_AWARDS_NEEDED) != 0;
        // Without a country index the options keep their own index and dll.
        if (l.countries != nullptr) {
            options.index = &l.countries->index;
            options.dll = l.countries->dll.get();
        }
        // The lines are made under the log's turn and written after it, so
        // a writer that calls back into the log does not wait on itself.
        std::vector<std::string> lines;
        {
            const held turn(l.turns);
            l.table.look();
            write_awards(l.table, options, [&](const std::string &line) { lines.push_back(line); });
        }
        for (const std::string &line : lines) {
            write(context, line.c_str());
        }
        return ZARV_OK;
    });
}

// Bands are numbered 0 to log_bands - 1, the same numbering as the per-band arrays of a
// zarv_log_row.
int ZARV_STATION_CALL zarv_log_band_name(int band, char *out, int size) noexcept {
    return guarded([&] {
        if (band < 0 || band >= log_bands) {
            throw bad_input(std::to_string(band) + " is no band: 0 to " +
                            std::to_string(log_bands - 1));
        }
        return put(band_at(band).name, out, size);
    });
}

int ZARV_STATION_CALL zarv_map_write_log(zarv_countries *countries, zarv_log *log, const char *from,
                                         const char *call, const char *to, int paper, int flags,
                                         double radius_km, const char *land, const char *date,
                                         const char *out, zarv_map_summary *summary,
                                         zarv_map_log_summary *log_summary) noexcept {
    return guarded([&] {
        // log_summary is zeroed first, so it reads all zeros when no log is given or when
        // map_write throws.
        if (log_summary != nullptr) {
            std::memset(log_summary, 0, sizeof *log_summary);
        }
        const map_texts texts = {from, call, to, land, date, out};
        // With no log the map is drawn with no table and no counts, and log_summary stays zero.
        if (log == nullptr) {
            map_write(countries, nullptr, texts, paper, flags, radius_km, summary, nullptr);
            return ZARV_OK;
        }
        // The log's turn while its table colours the map: a followed log is
        // not read on halfway through.
        const held turn(log->turns);
        log->table.look();
        map_counts counts;
        map_write(countries, &log->table, texts, paper, flags, radius_km, summary, &counts);
        if (log_summary != nullptr) {
            log_summary->confirmed = static_cast<int>(counts.confirmed);
            log_summary->worked = static_cast<int>(counts.worked);
            log_summary->not_worked = static_cast<int>(counts.not_worked);
            log_summary->qsos = static_cast<int>(counts.qsos);
        }
        return ZARV_OK;
    });
}

}  // extern "C"
