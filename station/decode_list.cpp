// Decodes annotated as they come: the transmitting station's country, and
// the beam heading and distance to its grid square (else its country).
#include <cctype>
#include <cmath>
#include <string>
#include <unordered_map>

#include "decodes.h"
#include "log_status.h"
#include "numbers.h"
#include "text.h"

namespace zarv::station::core {

// Annotates decodes as they come, either as the decoder's own line followed by a bracketed note or
// as one CSV row. answer(line) parses a raw line. It echoes a non-decode line in text form and
// drops it in CSV form, then passes each decode to answer(decode). That overload resolves the
// caller against the country index, optionally looks the station up in a log, and appends its
// entity, zones and beam path. The kept state caches entity names and paths so that a station
// heard again costs no new lookup. use_dial and use_log affect only decodes answered after them.
const char *const decodes_header =
    "time,snr,dt,audio_hz,mode,dial_mhz,message,call,grid,to,report,cq,entity,prefix,dxcc,"
    "continent,cq_zone,itu_zone,short_bearing,short_km,long_bearing,long_km,status";

// State behind the pimpl; it holds the library and index by reference, so both must outlive the
// decode_list.
struct decode_list::kept {
    kept(const library &d, countries &i, std::optional<position> f, double r, bool c, bool q)
        : dll(d), index(i), from(f), radius_km(r), csv(c), cq_only(q) {}
    const library &dll;
    countries &index;
    std::optional<position> from;
    double radius_km;
    bool csv;
    bool cq_only;
    double dial_mhz = 0;
    log_lookup log;
    bool needed = false;
    counts counted;
    // Per entity: "DL Fed. Rep. of Germany", or its CSV columns.
    std::unordered_map<const entity *, std::string> made;
    // The short path's " 236° 198 km" (text) or the paths' columns (CSV),
    // per grid square (at most 32 400 of them) and per entity without one.
    std::unordered_map<std::string, std::string> to_square;
    std::unordered_map<const entity *, std::string> to_entity;

    // Needs `from` to hold a position, which every caller checks first. The CSV form gives both
    // paths as four columns, while the text form gives the short path only, its bearing rounded
    // and wrapped so that 359.6 shows as 0°.
    std::string path_text(const position &to) const {
        const paths p = beam_paths(dll, *from, to, radius_km);
        if (csv) {
            return bearing_text(p.short_bearing) + ',' + numbers::fixed(p.short_km, 0) + ',' +
                   bearing_text(p.long_bearing) + ',' + numbers::fixed(p.long_km, 0);
        }
        return " " + std::to_string(std::lround(p.short_bearing) % 360) + "\xC2\xB0 " +
               numbers::fixed(p.short_km, 0) + " km";
    }

    // The path to the station: to its grid square where the decode has one.
    const std::string &path_to(const decode &d, const entity &c) {
        const std::optional<position> square =
            d.grid.empty() ? std::nullopt : locator_centre(d.grid);
        // operator[] inserts an empty string, and empty means not yet computed; path_text never
        // returns an empty string, since the text form starts with a blank and the CSV form has
        // commas.
        auto &kept = square ? to_square[d.grid] : to_entity[&c];
        if (kept.empty()) {
            kept = path_text(square ? *square : c.where);
        }
        // Returning a reference is fine because unordered_map keeps references to its elements
        // valid when later inserts rehash it.
        return kept;
    }

    const std::string &name_of(const entity &c) {
        const auto found = made.find(&c);
        if (found != made.end()) {
            return found->second;
        }
        std::string text;
        if (csv) {
            add_entity_csv(text, c);
        } else {
            text = shown_prefix(c) + " " + c.name;
        }
        return made.emplace(&c, std::move(text)).first->second;
    }
};

decode_list::decode_list(const library &dll, countries &index, std::optional<position> from,
                         double radius_km, bool csv, bool cq_only)
    : kept_(std::make_unique<kept>(dll, index, from, radius_km, csv, cq_only)) {}

decode_list::~decode_list() = default;

// True in the text form, where lines that are not decodes are echoed back.
bool decode_list::passes_through() const { return !kept_->csv; }

const decode_list::counts &decode_list::counted() const { return kept_->counted; }

void decode_list::use_dial(double mhz) { kept_->dial_mhz = mhz; }

void decode_list::use_log(log_lookup lookup, bool needed) {
    kept_->log = std::move(lookup);
    kept_->needed = needed;
}

calls_row::kind decode_list::answer(std::string_view line, std::string &text) {
    text.clear();
    line = without_line_end(line);
    // A line longer than longest_line is not parsed and is handled like any other non-decode line.
    const std::optional<decode> d = line.size() > longest_line ? std::nullopt : decode_line(line);
    if (!d) {
        if (!kept_->csv) {
            text.append(line.data(), line.size());
            text += '\n';
        }
        return calls_row::skipped;
    }
    return answer(*d, line, text);
}

namespace {

// " NEW ONE", " WORKED DUPE": what goes at the end of the annotation.
std::string status_words(const heard_status &h) {
    // Dashes become spaces and letters capitals, so a hyphenated status name reads as separate
    // upper-case words.
    std::string words = std::string(" ") + log_status_names[h.status];
    for (char &c : words) {
        c = c == '-' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return h.dupe ? words + " DUPE" : words;
}

calls_row::kind kind_of(const std::string &caller, const resolution &r) {
    // The order matters: an empty caller wins, then a resolution that tests true, and only then
    // does its `what` pick the kind of failure.
    return caller.empty()                              ? calls_row::not_a_call
           : r                                         ? calls_row::found
           : r.what == resolution::maritime_mobile     ? calls_row::maritime_mobile
           : r.what == resolution::aeronautical_mobile ? calls_row::aeronautical_mobile
                                                       : calls_row::no_country;
}

// The decode's own columns of the CSV form.
void decode_columns(const decode &d, std::string &text) {
    text += d.time + ',' + std::to_string(d.snr) + ',' + numbers::fixed(d.dt, 1) + ',' +
            std::to_string(d.audio_hz) + ',';
    add_csv_field(text, d.mode);
    // An empty field when the decode carries no dial frequency of its own.
    text += ',' + (d.dial_mhz > 0 ? numbers::shortest(d.dial_mhz) : std::string()) + ',';
    for (const std::string *field : {&d.message, &d.caller, &d.grid, &d.addressee, &d.report}) {
        add_csv_field(text, *field);
        text += ',';
    }
    text += d.cq ? (d.cq_modifier.empty() ? "CQ" : "CQ " + d.cq_modifier) : std::string();
    text += ',';
}

}  // namespace

calls_row::kind decode_list::answer(const decode &d, std::string_view line, std::string &text) {
    kept &k = *kept_;
    text.clear();
    // Counted before the cq_only filter, so `decodes` includes decodes that are then skipped.
    ++k.counted.decodes;
    if (k.cq_only && !d.cq) {
        return calls_row::skipped;
    }
    resolution r;
    if (!d.caller.empty()) {
        r = k.index.resolve(d.caller);
    }
    const calls_row::kind what = kind_of(d.caller, r);
    k.counted.found += what == calls_row::found;
    std::optional<heard_status> heard;
    if (k.log && what == calls_row::found) {
        // The decode's own dial wins over use_dial; with neither, the log is asked with band -1.
        const double mhz = d.dial_mhz > 0 ? d.dial_mhz : k.dial_mhz;
        heard = k.log(d.caller, mhz > 0 ? band_of_frequency(mhz) : -1, digital_group);
    }
    // With `needed` set, a decode is left out when the log gave no status (no country found) or a
    // status ordered after new_slot.
    if (k.log && k.needed && (!heard || heard->status > static_cast<int>(log_status::new_slot))) {
        return calls_row::skipped;
    }
    ++k.counted.shown;
    const std::string *path =
        k.from && what == calls_row::found ? &k.path_to(d, *r.country) : nullptr;
    if (k.csv) {
        decode_columns(d, text);
        // Indexed by the kind, so the entries must follow the order of calls_row::kind's
        // enumerators.
        static const char *const statuses[] = {"",        "found",           "no country",
                                               "no call", "maritime mobile", "aeronautical mobile"};
        if (what == calls_row::found) {
            text += k.name_of(*r.country) + ',' + std::to_string(r.cq_zone) + ',' +
                    std::to_string(r.itu_zone) + ',';
            text += path ? *path : std::string(",,,");
        } else {
            // Empty fields stand in for the entity, zone and path columns, keeping every row the
            // same width.
            text += ",,,,,,,,,";
        }
        text += ',';
        if (k.log) {
            // This status column is written only when a log is in use.
            text += heard ? log_status_names[heard->status] : "";
            text += ',';
        }
        text += statuses[what];
        text += '\n';
        return what;
    }
    text.append(line.data(), line.size());
    // A message with no transmitting station is echoed without a bracketed note.
    if (what == calls_row::not_a_call) {
        text += '\n';
        return what;
    }
    static const char *const statuses[] = {
        "", "", "no country", "", "maritime mobile", "aeronautical mobile"};
    text += "  [" + d.caller + ": ";
    text += what == calls_row::found ? k.name_of(*r.country) : statuses[what];
    if (path) {
        text += *path;
    }
    if (heard) {
        text += status_words(*heard);
    }
    text += "]\n";
    return what;
}

}  // namespace zarv::station::core
