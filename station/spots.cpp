// DX cluster text as it arrives: a spot line gets the DX call's country and
// the beam heading to it, every other line passes through as it came.
//
//   DX de W3LPL:     14025.0  DL1ABC       cq cq                          1234Z
#include <cctype>
#include <cmath>
#include <string>
#include <unordered_map>

#include "core.hpp"
#include "log_status.h"
#include "numbers.h"
#include "text.h"

namespace zarv::station::core {

const char *const spots_header =
    "spotter,frequency,call,comment,time,entity,prefix,dxcc,continent,cq,itu,short_bearing,"
    "short_km,long_bearing,long_km,status";

namespace {

std::string_view without_blanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A time as clusters write it: four digits and a Z.
bool cluster_time(std::string_view word) {
    return word.size() == 5 && (word[4] == 'Z' || word[4] == 'z') &&
           word.find_first_not_of("0123456789") == 4;
}

}  // namespace

std::optional<spot> spot_line(std::string_view line) {
    if (line.size() < 6 || (line[0] != 'D' && line[0] != 'd') ||
        (line[1] != 'X' && line[1] != 'x') || line[2] != ' ' ||
        (line[3] != 'd' && line[3] != 'D') || (line[4] != 'e' && line[4] != 'E') ||
        line[5] != ' ') {
        return std::nullopt;
    }
    const std::size_t colon = line.find(':', 6);
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    spot s;
    s.spotter = std::string(without_blanks(line.substr(6, colon - 6)));
    std::string_view rest = line.substr(colon + 1);
    // The frequency, then the DX call, each a word.
    std::string_view words[2];
    for (std::string_view &word : words) {
        const std::size_t start = rest.find_first_not_of(" \t");
        if (start == std::string_view::npos) {
            return std::nullopt;
        }
        const std::size_t end = std::min(rest.find_first_of(" \t\r", start), rest.size());
        word = rest.substr(start, end - start);
        rest = rest.substr(end);
    }
    if (s.spotter.empty() || !numbers::parse(words[0])) {
        return std::nullopt;
    }
    s.frequency = std::string(words[0]);
    s.call = std::string(words[1]);
    // The time at the end (some clusters follow it with a locator).
    rest = without_blanks(rest);
    for (int tries = 0; tries < 2 && !rest.empty(); ++tries) {
        const std::size_t last = rest.find_last_of(" \t");
        const std::string_view word = last == std::string_view::npos ? rest : rest.substr(last + 1);
        if (cluster_time(word)) {
            s.time = std::string(word);
            rest = last == std::string_view::npos ? std::string_view() : rest.substr(0, last);
            break;
        }
        if (tries == 0 && last != std::string_view::npos && locator_centre(word)) {
            const std::string_view before = without_blanks(rest.substr(0, last));
            const std::size_t time_at = before.find_last_of(" \t");
            const std::string_view time =
                time_at == std::string_view::npos ? before : before.substr(time_at + 1);
            if (cluster_time(time)) {
                s.time = std::string(time);
                rest = time_at == std::string_view::npos ? std::string_view()
                                                         : before.substr(0, time_at);
            }
            break;
        }
        break;
    }
    s.comment = std::string(without_blanks(rest));
    return s;
}

struct spot_list::kept {
    const library &dll;
    countries &index;
    std::optional<position> from;
    double radius_km;
    bool csv;
    log_lookup log;       // empty: no log
    bool needed = false;  // with a log: only spots of a new-* status
    // Per entity: what follows the DX call's answer ("[DL Fed. Rep. of
    // Germany 235° 287 km]"), or its CSV columns.
    std::unordered_map<const entity *, std::string> made;

    const std::string &answer_of(const entity &c) {
        const auto found = made.find(&c);
        if (found != made.end()) {
            return found->second;
        }
        std::string text;
        std::optional<paths> p;
        if (from) {
            p = beam_paths(dll, *from, c.where, radius_km);
        }
        const std::string prefix = !c.primary.empty() && c.primary[0] == '*'
                                       ? c.primary.substr(1)
                                       : c.primary;
        if (csv) {
            add_csv_field(text, c.name);
            text += ',';
            add_csv_field(text, c.primary);
            text += ',' + (c.dxcc > 0 ? std::to_string(c.dxcc) : std::string()) + ',';
            add_csv_field(text, c.continent);
        } else {
            text = "[" + prefix + " " + c.name;
            if (p) {
                const long degrees = std::lround(p->short_bearing) % 360;
                text += " " + std::to_string(degrees) + "\xC2\xB0 " +
                        numbers::fixed(p->short_km, 0) + " km";
            }
            text += "]";
        }
        return made.emplace(&c, std::move(text)).first->second;
    }

    std::string paths_columns(const entity &c) {
        if (!from) {
            return ",,,";
        }
        const paths p = beam_paths(dll, *from, c.where, radius_km);
        return bearing_text(p.short_bearing) + ',' + numbers::fixed(p.short_km, 0) + ',' +
               bearing_text(p.long_bearing) + ',' + numbers::fixed(p.long_km, 0);
    }
};

spot_list::spot_list(const library &dll, countries &index, std::optional<position> from,
                     double radius_km, bool csv)
    : kept_(std::make_unique<kept>(kept{dll, index, from, radius_km, csv, {}, false, {}})) {}

spot_list::~spot_list() = default;

bool spot_list::passes_through() const { return !kept_->csv; }

void spot_list::use_log(log_lookup lookup, bool needed) {
    kept_->log = std::move(lookup);
    kept_->needed = needed;
}

namespace {

// A spot's status against the log: its band from the frequency (kHz), its
// mode group from its comment or the band plan.
std::optional<heard_status> status_of_spot(const log_lookup &log, const std::string &call,
                                           const spot &s) {
    const double khz = numbers::parse(s.frequency).value_or(0);
    return log(call, spot_band(khz), spot_mode(s.comment, khz));
}

// " NEW ONE", " WORKED DUPE": what goes at the end of the annotation.
std::string status_words(const heard_status &h) {
    std::string words = std::string(" ") + log_status_names[h.status];
    for (char &c : words) {
        c = c == '-' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return h.dupe ? words + " DUPE" : words;
}

}  // namespace

calls_row::kind spot_list::answer(std::string_view line, std::string &text) {
    text.clear();
    line = without_line_end(line);
    // A line too long to be a spot is not looked through (its end may not
    // even have been read).
    const std::optional<spot> s = line.size() > longest_line ? std::nullopt : spot_line(line);
    if (!s) {
        if (!kept_->csv) {
            text.append(line.data(), line.size());
            text += '\n';
        }
        return calls_row::skipped;
    }
    const std::optional<std::string> call = call_sign(s->call);
    calls_row::kind what = calls_row::not_a_call;
    resolution r;
    if (call) {
        r = kept_->index.resolve(*call);
        what = r                                           ? calls_row::found
               : r.what == resolution::maritime_mobile     ? calls_row::maritime_mobile
               : r.what == resolution::aeronautical_mobile ? calls_row::aeronautical_mobile
                                                           : calls_row::no_country;
    }
    static const char *const statuses[] = {"", "found", "no country", "not a call sign",
                                           "maritime mobile", "aeronautical mobile"};
    std::optional<heard_status> heard;
    if (kept_->log && what == calls_row::found) {
        heard = status_of_spot(kept_->log, *call, *s);
    }
    if (kept_->log && kept_->needed &&
        (!heard || heard->status > static_cast<int>(log_status::new_slot))) {
        return what;  // not needed: nothing written
    }
    if (kept_->csv) {
        for (const std::string *field : {&s->spotter, &s->frequency, &s->call, &s->comment,
                                         &s->time}) {
            add_csv_field(text, *field);
            text += ',';
        }
        if (what == calls_row::found) {
            text += kept_->answer_of(*r.country);
            text += ',' + std::to_string(r.cq_zone) + ',' + std::to_string(r.itu_zone) + ',';
            text += kept_->paths_columns(*r.country);
        } else {
            text += ",,,,,,,,,";
        }
        text += ',';
        if (kept_->log) {
            text += heard ? log_status_names[heard->status] : "";
            text += ',';
        }
        text += statuses[what];
        text += '\n';
        return what;
    }
    text.append(line.data(), line.size());
    text += "  ";
    text += what == calls_row::found ? kept_->answer_of(*r.country)
                                     : "[" + std::string(statuses[what]) + "]";
    if (heard) {
        text.insert(text.size() - 1, status_words(*heard));
    }
    text += '\n';
    return what;
}

}  // namespace zarv::station::core
