// A list of calls answered, one line of CSV a call.
#include <string>
#include <unordered_map>
#include <vector>

#include "core.hpp"
#include "log_status.h"
#include "numbers.h"
#include "text.h"

namespace zarv::station::core {

// The columns answer writes, in the same order; with_log_status adds log_status before the last
// column when a log is in use.
const char *const calls_header =
    "call,entity,prefix,dxcc,continent,cq,itu,utc,lat,lon,locator,short_bearing,short_km,"
    "long_bearing,long_km,status";

namespace {

// Any kind not listed here, no_country among them, reads "no country".
const char *status_text(calls_row::kind what) {
    switch (what) {
    case calls_row::found:
        return "found";
    case calls_row::maritime_mobile:
        return "maritime mobile";
    case calls_row::aeronautical_mobile:
        return "aeronautical mobile";
    case calls_row::not_a_call:
        return "not a call sign";
    default:
        return "no country";
    }
}

// Commas that leave the columns between the call and the status empty.
constexpr std::string_view empty_columns = ",,,,,,,,,,,,,,";

}  // namespace

// State shared by the answers of one list. made caches the text for each entity by its address, so
// the entities must not move while the list lives.
struct call_list::kept {
    const library &dll;
    countries &index;
    std::optional<position> from;
    double radius_km;
    // Per entity: the columns after the call up to the zones
    // (",entity,prefix,dxcc,continent,") and those after the zones
    // (",utc,lat,lon,locator[,paths]").
    struct columns {
        std::string before_zones, after_zones;
    };
    std::unordered_map<const entity *, columns> made;
    log_lookup log;  // empty: no log

    // The first call for an entity builds both parts; later calls return the cached parts, so
    // bearings and distances are worked out once per entity.
    const columns &columns_of(const entity &c) {
        const auto found = made.find(&c);
        if (found != made.end()) {
            return found->second;
        }
        columns cols;
        std::string &a = cols.before_zones;
        a += ',';
        add_csv_field(a, c.name);
        a += ',';
        add_csv_field(a, c.primary);
        a += ',';
        // A dxcc of 0 or less leaves its field empty.
        if (c.dxcc > 0) {
            a += std::to_string(c.dxcc);
        }
        a += ',';
        add_csv_field(a, c.continent);
        a += ',';
        std::string &b = cols.after_zones;
        b += ',';
        // The first three characters of utc_text are dropped, leaving only the offset.
        b += utc_text(c.utc_offset).substr(3);
        b += ',';
        b += numbers::two_decimals(c.where.latitude);
        b += ',';
        b += numbers::two_decimals(c.where.longitude);
        b += ',';
        b += locator(c.where, 6);
        // With no station place the four path columns stay empty.
        if (from) {
            const paths p = beam_paths(dll, *from, c.where, radius_km);
            b += ',' + bearing_text(p.short_bearing) + ',' + numbers::fixed(p.short_km, 0) + ',' +
                 bearing_text(p.long_bearing) + ',' + numbers::fixed(p.long_km, 0);
        } else {
            b += ",,,,";
        }
        return made.emplace(&c, std::move(cols)).first->second;
    }
};

call_list::call_list(const library &dll, countries &index, std::optional<position> from,
                     double radius_km)
    : kept_(std::make_unique<kept>(kept{dll, index, from, radius_km, {}, {}})) {}

// An empty lookup means no log, and then no log_status column is written.
void call_list::use_log(log_lookup lookup) { kept_->log = std::move(lookup); }

// The new column goes before the last comma, so "call,status" becomes "call,log_status,status".
std::string with_log_status(const char *header) {
    const std::string text = header;
    const std::size_t last = text.rfind(',');
    return text.substr(0, last) + ",log_status" + text.substr(last);
}

call_list::~call_list() = default;

// Returns the kind of line and writes it as one CSV line ending in a newline; a blank or comment
// line returns skipped with text left empty.
calls_row::kind call_list::answer(std::string_view line, std::string &text) {
    text.clear();
    // A line too long to be a call is not looked through (its end may not
    // even have been read): whatever it holds, it is no call.
    const bool too_long = line.size() > longest_line;
    // The first non-blank character is only looked for when the line is short enough; a too-long
    // line skips the blank and comment checks.
    const std::size_t first = too_long ? 0 : line.find_first_not_of(" \t\r\n\f\v");
    if (!too_long && (first == std::string_view::npos || line[first] == '#')) {
        return calls_row::skipped;  // a blank line or a comment
    }
    const std::string_view typed =
        too_long ? line : line.substr(first, line.find_last_not_of(" \t\r\n\f\v") - first + 1);
    const std::optional<std::string> call = too_long ? std::nullopt : call_sign(typed);
    // A line that is no call gets its text, trimmed, in the call column, the reason in the entity
    // column, empty columns after, and an empty log_status column when a log is in use.
    if (!call) {
        add_csv_field(text, message_text(typed));
        text += ',';
        add_csv_field(text, too_long ? "not a call sign: a line longer than " +
                                           std::to_string(longest_line) + " bytes"
                                     : std::string("not a call sign: letters, digits and '/'"));
        text += ",,,,,,,,,,,,,,";
        text += kept_->log ? "," : "";
        text += status_text(calls_row::not_a_call);
        text += '\n';
        return calls_row::not_a_call;
    }
    const resolution r = kept_->index.resolve(*call);
    add_csv_field(text, *call);
    calls_row::kind what = calls_row::found;
    // An unresolved call keeps its call column and leaves the following columns empty, and its
    // status tells whether it was maritime or aeronautical mobile.
    if (!r) {
        what = r.what == resolution::maritime_mobile       ? calls_row::maritime_mobile
               : r.what == resolution::aeronautical_mobile ? calls_row::aeronautical_mobile
                                                           : calls_row::no_country;
        text += empty_columns;
    } else {
        const kept::columns &cols = kept_->columns_of(*r.country);
        text += cols.before_zones;
        text += std::to_string(r.cq_zone);
        text += ',';
        text += std::to_string(r.itu_zone);
        text += cols.after_zones;
    }
    text += ',';
    if (kept_->log) {
        // The log is asked only for a resolved call, with -1 for both band and mode; no answer
        // leaves the log_status column empty.
        if (const auto heard = r ? kept_->log(*call, -1, -1) : std::nullopt) {
            text += log_status_names[heard->status];
        }
        text += ',';
    }
    text += status_text(what);
    text += '\n';
    return what;
}

}  // namespace zarv::station::core
