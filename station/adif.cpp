// ADIF logs in the .adi form: fields <NAME:LENGTH> or <NAME:LENGTH:TYPE>
// followed by LENGTH bytes of data, records ended by <EOR>, an optional
// header of free text and fields ended by <EOH>. Read liberally, written
// exactly: every byte of the log stays where it was but the fields added.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "numbers.h"
#include "station.hpp"

namespace zarv::station {

adif_error::adif_error(long record_number, std::size_t at, const std::string &why)
    : bad_input("record " + std::to_string(record_number) + " at byte " + std::to_string(at) +
                ": " + why),
      record(record_number),
      offset(at) {}

namespace {

// The fields this adds, in the order it adds them.
const char *const added_fields[] = {"COUNTRY", "DXCC", "CQZ", "ITUZ", "CONT", "DISTANCE"};

bool name_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// One tag and, for a field, its data.
struct tag {
    std::size_t start = 0;       // of the '<'
    std::size_t end = 0;         // after the '>' and the data
    std::string name;            // upper case
    std::size_t name_start = 0;  // where the name stands in the log
    std::size_t name_length = 0;
    std::string type;  // the type indicator, or ""
    std::size_t data_start = 0;
    std::size_t data_length = 0;
    bool has_length = false;
};

// The tag at `at` (a '<'), or nothing when the bytes there are no tag.
std::optional<tag> tag_at(std::string_view log, std::size_t at) {
    tag t;
    t.start = at;
    std::size_t i = at + 1;
    t.name_start = i;
    while (i < log.size() && name_character(log[i])) {
        ++i;
    }
    t.name_length = i - t.name_start;
    if (t.name_length == 0 || i >= log.size()) {
        return std::nullopt;
    }
    t.name = upper_case(log.substr(t.name_start, t.name_length));
    if (log[i] == '>') {
        t.end = i + 1;
        t.data_start = t.end;
        return t;
    }
    if (log[i] != ':') {
        return std::nullopt;
    }
    ++i;
    const std::size_t digits = i;
    std::size_t length = 0;
    while (i < log.size() && log[i] >= '0' && log[i] <= '9' && i - digits < 9) {
        length = length * 10 + static_cast<std::size_t>(log[i] - '0');
        ++i;
    }
    if (i == digits || i >= log.size()) {
        return std::nullopt;
    }
    if (log[i] == ':') {
        const std::size_t type_start = ++i;
        while (i < log.size() && log[i] != '>' && log[i] != '<' && i - type_start < 8) {
            ++i;
        }
        if (i >= log.size() || log[i] != '>') {
            return std::nullopt;
        }
        t.type = std::string(log.substr(type_start, i - type_start));
    }
    if (log[i] != '>') {
        return std::nullopt;
    }
    t.has_length = true;
    t.data_start = i + 1;
    t.data_length = length;
    t.end = t.data_start + length;
    return t;
}

struct field_seen {
    tag where;
    std::string value;
};

std::string field_text(const std::string &name, const std::string &value) {
    return "<" + name + ":" + std::to_string(value.size()) + ">" + value;
}

}  // namespace

adif_summary enrich_adif(const library &dll, countries &index, std::string_view log,
                         std::string &out, const adif_options &options) {
    adif_summary summary;
    out.clear();
    out.reserve(log.size() + log.size() / 4);

    // The header: everything up to an <EOH> that comes before any <EOR>. A
    // '<' in its free text that makes no tag is text.
    std::size_t at = 0;
    {
        std::size_t scan = 0;
        while ((scan = log.find('<', scan)) != std::string_view::npos) {
            const std::optional<tag> t = tag_at(log, scan);
            if (!t) {
                ++scan;
                continue;
            }
            if (t->name == "EOR" || t->end > log.size()) {
                break;
            }
            if (t->name == "EOH" && !t->has_length) {
                at = t->end;
                break;
            }
            scan = t->end;
        }
    }
    out.append(log.substr(0, at));

    long number = 0;
    while (at < log.size()) {
        // A record: text and fields up to its <EOR>.
        const std::size_t record_start = at;
        const std::size_t first_tag = log.find('<', at);
        if (first_tag == std::string_view::npos) {
            out.append(log.substr(at));  // what follows the last record
            break;
        }
        ++number;
        std::vector<field_seen> fields;
        std::size_t eor = std::string_view::npos, eor_end = 0;
        std::size_t scan = first_tag;
        while (true) {
            scan = log.find('<', scan);
            if (scan == std::string_view::npos) {
                throw adif_error(number, first_tag, "no <EOR> ends it");
            }
            const std::optional<tag> t = tag_at(log, scan);
            if (!t) {
                throw adif_error(number, scan,
                                 "'" + message_text(log.substr(scan, 20), 20) +
                                     "' is not a field <NAME:LENGTH>");
            }
            if (t->name == "EOR" && !t->has_length) {
                eor = scan;
                eor_end = t->end;
                break;
            }
            if (!t->has_length) {
                throw adif_error(number, scan,
                                 "<" + message_text(t->name) + "> has no length and is not <EOR>");
            }
            if (t->end > log.size()) {
                throw adif_error(
                    number, scan,
                    "the field " + message_text(t->name) + " runs past the end of the log");
            }
            fields.push_back({*t, std::string(log.substr(t->data_start, t->data_length))});
            scan = t->end;
        }
        ++summary.records;

        const auto find = [&](const char *name) -> field_seen * {
            for (field_seen &f : fields) {
                if (f.where.name == name) {
                    return &f;
                }
            }
            return nullptr;
        };
        // The values this record should have.
        std::vector<std::pair<std::string, std::string>> values;
        const field_seen *call_field = find("CALL");
        const std::optional<std::string> call =
            call_field ? call_sign(call_field->value) : std::nullopt;
        std::optional<position> there;
        if (const field_seen *grid = find("GRIDSQUARE")) {
            if (const auto centre = locator_centre(grid->value)) {
                there = centre;
            }
        }
        std::optional<position> here = options.from;
        if (!here) {
            if (const field_seen *grid = find("MY_GRIDSQUARE")) {
                here = locator_centre(grid->value);
            }
        }
        if (!call) {
            ++summary.without_call;
        } else {
            const resolution r = index.resolve(*call);
            if (!r) {
                ++summary.no_country;
            } else {
                const entity &c = *r.country;
                if (!c.dxcc_name.empty()) {
                    values.emplace_back("COUNTRY", c.dxcc_name);
                }
                if (c.dxcc > 0) {
                    values.emplace_back("DXCC", std::to_string(c.dxcc));
                }
                values.emplace_back("CQZ", std::to_string(r.cq_zone));
                values.emplace_back("ITUZ", std::to_string(r.itu_zone));
                values.emplace_back("CONT", c.continent);
                if (!there) {
                    there = c.where;
                }
            }
        }
        if (call && here && there) {
            const route way = measure(dll, *here, *there, options.radius_km);
            values.emplace_back("DISTANCE", numbers::fixed(way.distance, 0));
        }

        // Written: the record's bytes as they were, a field the record has
        // empty (or any, with overwrite) given its new value where it stands,
        // the fields it lacks before its <EOR>.
        std::string added;
        std::vector<std::pair<const field_seen *, std::string>> replacements;
        for (const char *name : added_fields) {
            const auto value = std::find_if(values.begin(), values.end(),
                                            [&](const auto &v) { return v.first == name; });
            if (value == values.end()) {
                continue;
            }
            const field_seen *has = find(name);
            if (has == nullptr) {
                added += field_text(name, value->second) + " ";
                ++summary.added[name];
            } else if (has->value.empty() || (options.overwrite && has->value != value->second)) {
                replacements.emplace_back(has, value->second);
                ++(has->value.empty() ? summary.added : summary.replaced)[name];
            }
        }
        std::size_t copied = record_start;
        std::sort(replacements.begin(), replacements.end(), [](const auto &a, const auto &b) {
            return a.first->where.start < b.first->where.start;
        });
        for (const auto &[f, value] : replacements) {
            const tag &t = f->where;
            out.append(log.substr(copied, t.start - copied));
            out += "<" + std::string(log.substr(t.name_start, t.name_length)) + ":" +
                   std::to_string(value.size()) + (t.type.empty() ? "" : ":" + t.type) + ">" +
                   value;
            copied = t.end;
        }
        out.append(log.substr(copied, eor - copied));
        out += added;
        out.append(log.substr(eor, eor_end - eor));
        at = eor_end;
    }
    return summary;
}

}  // namespace zarv::station
