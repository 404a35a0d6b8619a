// DX cluster text as it arrives: a spot line gets the DX call's country and
// the beam heading to it, every other line passes through as it came.
//
//   DX de W3LPL:     14025.0  DL1ABC       cq cq                          1234Z
#include <algorithm>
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
    "short_km,long_bearing,long_km,band,mode,status";

namespace {

// Blanks between a spot's words (a CR too, at the end of a line read whole).
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view without_blanks(std::string_view text) {
    std::size_t first = 0, end = text.size();
    while (first < end && blank(text[first])) {
        ++first;
    }
    while (end > first && blank(text[end - 1])) {
        --end;
    }
    return text.substr(first, end - first);
}

// A time as clusters write it: four digits and a Z.
bool cluster_time(std::string_view word) {
    return word.size() == 5 && (word[4] == 'Z' || word[4] == 'z') &&
           word.find_first_not_of("0123456789") == 4;
}

// The next word of rest (blanks before it dropped), rest left after it.
std::string_view next_word(std::string_view &rest) {
    std::size_t start = 0;
    while (start < rest.size() && blank(rest[start])) {
        ++start;
    }
    std::size_t end = start;
    while (end < rest.size() && !blank(rest[end])) {
        ++end;
    }
    const std::string_view word = rest.substr(start, end - start);
    rest = rest.substr(end);
    return word;
}

// Where the last word of text (without blanks at its end) starts.
std::size_t last_word_at(std::string_view text) {
    std::size_t at = text.size();
    while (at > 0 && !blank(text[at - 1])) {
        --at;
    }
    return at;
}

// A listing's date: 4-Dec-2023 or 04-Dec-2023.
bool listing_date(std::string_view word) {
    const std::size_t dash = word.find('-');
    if (dash < 1 || dash > 2 || word.size() != dash + 9 || word[dash + 4] != '-') {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        const bool ok = i < dash || i > dash + 4     ? std::isdigit(c) != 0
                        : i == dash || i == dash + 4 ? true
                                                     : std::isalpha(c) != 0;
        if (!ok) {
            return false;
        }
    }
    return true;
}

// "   14222.0  9L5M        04-Dec-2023 1655Z  TNX      <EB1DJ>"
std::optional<spot> listing_line(std::string_view line) {
    line = without_blanks(line);
    const std::size_t open = line.rfind('<');
    if (line.empty() || line.back() != '>' || open == std::string_view::npos) {
        return std::nullopt;
    }
    spot s;
    s.spotter = std::string(line.substr(open + 1, line.size() - open - 2));
    std::string_view rest = line.substr(0, open);
    const std::string_view frequency = next_word(rest);
    const std::string_view call = next_word(rest);
    const std::string_view date = next_word(rest);
    const std::string_view time = next_word(rest);
    if (s.spotter.empty() || s.spotter.find_first_of(" \t<") != std::string::npos ||
        !numbers::parse(frequency) || call.empty() || !listing_date(date) || !cluster_time(time)) {
        return std::nullopt;
    }
    s.frequency = std::string(frequency);
    s.call = std::string(call);
    s.date = std::string(date);
    s.time = std::string(time);
    s.comment = std::string(without_blanks(rest));
    return s;
}

bool dx_de(std::string_view line) {
    return line.size() >= 6 && (line[0] == 'D' || line[0] == 'd') &&
           (line[1] == 'X' || line[1] == 'x') && line[2] == ' ' &&
           (line[3] == 'd' || line[3] == 'D') && (line[4] == 'e' || line[4] == 'E') &&
           line[5] == ' ';
}

// The time at the end of what follows a spot line's call (some clusters
// follow it with a locator), taken off rest; "" when there is none.
std::string_view time_at_end(std::string_view &rest) {
    rest = without_blanks(rest);
    const std::size_t last = last_word_at(rest);
    const std::string_view word = rest.substr(last);
    if (cluster_time(word)) {
        rest = rest.substr(0, last);
        return word;
    }
    if (last == 0 || !locator_centre(word)) {
        return {};
    }
    const std::string_view before = without_blanks(rest.substr(0, last));
    const std::size_t time_at = last_word_at(before);
    const std::string_view time = before.substr(time_at);
    if (!cluster_time(time)) {
        return {};
    }
    rest = before.substr(0, time_at);
    return time;
}

std::optional<spot> spot_of_clean_line(std::string_view line) {
    if (!dx_de(line)) {
        return listing_line(line);
    }
    const std::size_t colon = line.find(':', 6);
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    spot s;
    s.spotter = std::string(without_blanks(line.substr(6, colon - 6)));
    std::string_view rest = line.substr(colon + 1);
    const std::string_view frequency = next_word(rest);
    const std::string_view call = next_word(rest);
    const std::string_view time = time_at_end(rest);
    if (s.spotter.empty() || !numbers::parse(frequency) || call.empty() || time.empty()) {
        return std::nullopt;
    }
    s.frequency = std::string(frequency);
    s.call = std::string(call);
    s.time = std::string(time);
    s.comment = std::string(without_blanks(rest));
    return s;
}

bool control_byte(char c) {
    return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f;
}

bool has_control_byte(std::string_view line) {
    for (const char c : line) {
        if (control_byte(c)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string without_control_bytes(std::string_view line) {
    std::string clean;
    clean.reserve(line.size());
    for (const char c : line) {
        if (!control_byte(c)) {
            clean += c;
        }
    }
    return clean;
}

std::optional<spot> spot_line(std::string_view line) {
    if (!has_control_byte(line)) {
        return spot_of_clean_line(line);
    }
    return spot_of_clean_line(without_control_bytes(line));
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
    // Per DX call and band: the minute of the day it was last shown.
    std::unordered_map<std::string, int> shown;
    std::size_t prune_at = 4096;
    std::string clean;  // the line being answered without its control bytes
    std::string key;    // a DX call and band of shown, as it is looked up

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
        if (csv) {
            add_entity_csv(text, c);
        } else {
            text = "[" + shown_prefix(c) + " " + c.name;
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

std::string shown_prefix(const entity &c) {
    return !c.primary.empty() && c.primary[0] == '*' ? c.primary.substr(1) : c.primary;
}

void add_entity_csv(std::string &text, const entity &c) {
    add_csv_field(text, c.name);
    text += ',';
    add_csv_field(text, c.primary);
    text += ',' + (c.dxcc > 0 ? std::to_string(c.dxcc) : std::string()) + ',';
    add_csv_field(text, c.continent);
}

spot_list::spot_list(const library &dll, countries &index, std::optional<position> from,
                     double radius_km, bool csv)
    : kept_(std::make_unique<kept>(
          kept{dll, index, from, radius_km, csv, {}, false, {}, {}, 4096, {}, {}})) {}

spot_list::~spot_list() = default;

bool spot_list::passes_through() const { return !kept_->csv; }

void spot_list::use_log(log_lookup lookup, bool needed) {
    kept_->log = std::move(lookup);
    kept_->needed = needed;
}

namespace {

// A spot's status against the log: its band from the frequency (kHz), its
// mode group from its comment or the band plan.
std::optional<heard_status> status_of_spot(const log_lookup &log, const std::string &call, int band,
                                           const std::string &mode) {
    return log(call, band, spot_mode_group(mode));
}

// " NEW ONE", " WORKED DUPE": what goes at the end of the annotation.
std::string status_words(const heard_status &h) {
    std::string words = std::string(" ") + log_status_names[h.status];
    for (char &c : words) {
        c = c == '-' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return h.dupe ? words + " DUPE" : words;
}

// The minute of the day of a cluster's time (1234Z).
int minute_of(const std::string &time) {
    return ((time[0] - '0') * 10 + (time[1] - '0')) * 60 + (time[2] - '0') * 10 + (time[3] - '0');
}

// Minutes between two minutes of the day, either way round midnight.
int minutes_apart(int a, int b) {
    const int d = a > b ? a - b : b - a;
    return std::min(d, 1440 - d);
}

// The continent of a spotter's call (its -2 or -# of a node dropped), or "".
std::string spotter_continent(countries &index, const std::string &spotter) {
    const std::optional<std::string> call = heard_call(spotter.substr(0, spotter.find('-')));
    if (!call) {
        return {};
    }
    const resolution r = index.resolve(*call);
    return r ? r.country->continent : std::string();
}

const char *const statuses[] = {
    "", "found", "no country", "not a call sign", "maritime mobile", "aeronautical mobile"};

}  // namespace

// Whether the DX call was shown on the band within the filter's minutes:
// then it is not shown again; else it counts as shown now. What is older
// than the window is forgotten now and then, so the memory stays that of
// the calls of the last minutes.
bool spot_list::repeated(const std::string &call, int band, const std::string &time, int window) {
    if (window <= 0) {
        return false;
    }
    const int now = minute_of(time);
    std::unordered_map<std::string, int> &shown = kept_->shown;
    std::string &key = kept_->key;
    key.assign(call);
    key += static_cast<char>(' ' + 1 + band);  // after the call: its band, one byte
    const auto last = shown.find(key);
    if (last != shown.end()) {
        if (minutes_apart(last->second, now) < window) {
            return true;
        }
        last->second = now;
        return false;
    }
    // Forgotten once the memory has doubled since the last time: each call
    // is looked at a few times at most, however busy the cluster.
    std::size_t &prune_at = kept_->prune_at;
    if (shown.size() >= prune_at) {
        for (auto at = shown.begin(); at != shown.end();) {
            at = minutes_apart(at->second, now) >= window ? shown.erase(at) : std::next(at);
        }
        prune_at = std::max<std::size_t>(4096, 2 * shown.size());
    }
    shown.emplace(key, now);
    return false;
}

calls_row::kind spot_list::answer(std::string_view line, std::string &text) {
    return answer(line, text, spot_filter{});
}

calls_row::kind spot_list::answer(std::string_view line, std::string &text,
                                  const spot_filter &filter) {
    text.clear();
    line = without_line_end(line);
    // A line too long to be a spot is not looked through (its end may not
    // even have been read).
    const bool too_long = line.size() > longest_line;
    std::string_view clean = line;
    if (!too_long && has_control_byte(line)) {
        kept_->clean = without_control_bytes(line);
        clean = kept_->clean;
    }
    const std::optional<spot> s = too_long ? std::nullopt : spot_of_clean_line(clean);
    if (!s) {
        if (!kept_->csv) {
            text.append(line.data(), line.size());
            text += '\n';
        }
        return calls_row::skipped;
    }
    const std::optional<std::string> call = heard_call(s->call);
    calls_row::kind what = calls_row::not_a_call;
    resolution r;
    if (call) {
        r = kept_->index.resolve(*call);
        what = r                                           ? calls_row::found
               : r.what == resolution::maritime_mobile     ? calls_row::maritime_mobile
               : r.what == resolution::aeronautical_mobile ? calls_row::aeronautical_mobile
                                                           : calls_row::no_country;
    }
    const double khz = numbers::parse(s->frequency).value_or(0);
    const int band = spot_band(khz);
    // The mode only where something shows it or asks for it.
    const std::string mode = kept_->csv || kept_->log || !filter.modes.empty()
                                 ? spot_mode_name(s->comment, khz)
                                 : std::string();
    if (!filter.admits(band, mode,
                       filter.by_spotter() ? spotter_continent(kept_->index, s->spotter) : "")) {
        return what;
    }
    std::optional<heard_status> heard;
    if (kept_->log && what == calls_row::found) {
        heard = status_of_spot(kept_->log, *call, band, mode);
    }
    if (kept_->log && (kept_->needed || filter.needed) &&
        (!heard || heard->status > static_cast<int>(log_status::new_slot))) {
        return what;  // not needed: nothing written
    }
    if (repeated(call ? *call : s->call, band, s->time, filter.dupe_minutes)) {
        return what;
    }
    if (kept_->csv) {
        csv_row(*s, what, r, band, mode, heard, text);
        return what;
    }
    text.assign(clean.data(), clean.size());
    text += "  ";
    text += what == calls_row::found ? kept_->answer_of(*r.country)
                                     : "[" + std::string(statuses[what]) + "]";
    if (heard) {
        text.insert(text.size() - 1, status_words(*heard));
    }
    text += '\n';
    return what;
}

void spot_list::csv_row(const spot &s, calls_row::kind what, const resolution &r, int band,
                        const std::string &mode, const std::optional<heard_status> &heard,
                        std::string &text) {
    for (const std::string *field : {&s.spotter, &s.frequency, &s.call, &s.comment, &s.time}) {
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
    if (band >= 0) {
        std::string name = band_at(band).name;
        for (char &c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        text += name;
    }
    text += ',' + mode + ',';
    if (kept_->log) {
        text += heard ? log_status_names[heard->status] : "";
        text += ',';
    }
    text += statuses[what];
    text += '\n';
}

}  // namespace zarv::station::core
