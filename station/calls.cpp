// A list of calls answered, one line of CSV a call.
#include <cstdio>
#include <string>
#include <vector>

#include "numbers.h"
#include "station.hpp"

namespace zarv::station {

const char *const calls_header =
    "call,entity,prefix,dxcc,continent,cq,itu,utc,lat,lon,locator,short_bearing,short_km,"
    "long_bearing,long_km";

namespace {

constexpr int columns = 15;

// RFC 4180: a field that holds a comma, a quote or a line end is quoted, its
// quotes doubled.
std::string field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted_field = "\"";
    for (char c : text) {
        quoted_field += c;
        if (c == '"') {
            quoted_field += '"';
        }
    }
    return quoted_field + "\"";
}

// The call, then the fields given, then empty fields up to the last column.
std::string row(const std::vector<std::string> &fields) {
    std::string line;
    for (int i = 0; i < columns; ++i) {
        if (i > 0) {
            line += ',';
        }
        if (static_cast<std::size_t>(i) < fields.size()) {
            line += fields[static_cast<std::size_t>(i)];
        }
    }
    return line + "\n";
}

}  // namespace

calls_row answer_line(const library &dll, countries &index, std::string_view line,
                      const std::optional<position> &from, double radius_km) {
    calls_row answer;
    const std::size_t first = line.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos || line[first] == '#') {
        return answer;  // a blank line or a comment
    }
    const std::string_view text =
        line.substr(first, line.find_last_not_of(" \t\r\n\f\v") - first + 1);
    const std::optional<std::string> call = call_sign(text);
    if (!call) {
        answer.what = calls_row::not_a_call;
        answer.text =
            row({field(message_text(text)), field("not a call sign: letters, digits and '/'")});
        return answer;
    }
    const resolution r = index.resolve(*call);
    if (!r) {
        answer.what = r.what == resolution::maritime_mobile       ? calls_row::maritime_mobile
                      : r.what == resolution::aeronautical_mobile ? calls_row::aeronautical_mobile
                                                                  : calls_row::no_country;
        answer.text = row({field(*call)});
        return answer;
    }
    const entity &c = *r.country;
    std::vector<std::string> fields = {field(*call),
                                       field(c.name),
                                       field(c.primary),
                                       c.dxcc > 0 ? std::to_string(c.dxcc) : std::string(),
                                       field(c.continent),
                                       std::to_string(r.cq_zone),
                                       std::to_string(r.itu_zone),
                                       utc_text(c.utc_offset).substr(3),
                                       numbers::two_decimals(c.where.latitude),
                                       numbers::two_decimals(c.where.longitude),
                                       locator(c.where, 6)};
    if (from) {
        const paths p = beam_paths(dll, *from, c.where, radius_km);
        fields.push_back(bearing_text(p.short_bearing));
        fields.push_back(numbers::fixed(p.short_km, 0));
        fields.push_back(bearing_text(p.long_bearing));
        fields.push_back(numbers::fixed(p.long_km, 0));
    }
    answer.what = calls_row::found;
    answer.text = row(fields);
    return answer;
}

}  // namespace zarv::station
