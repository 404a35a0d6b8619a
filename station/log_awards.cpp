// The awards a log's status table counts: DXCC (in total, by band, by mode
// group, by both), the DXCC Challenge, WAZ and WAC, and the entities not
// worked yet. docs/log.md says what each counts.
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "log_status.h"
#include "numbers.h"
#include "text.h"

namespace zarv::station::core {

namespace {

// The bands shown even when nothing was worked on them, 160M to 6M (8M,
// hardly an amateur band, only where worked), and those of the DXCC
// Challenge: the same without 60M.
bool always_shown(const std::string &band) {
    // Eleven bands, kept in a set for lookup by name; a band outside it (8M, say) gets a row only
    // when some entity was worked there.
    static const std::set<std::string> bands = {"160M", "80M", "60M", "40M", "30M", "20M",
                                                "17M",  "15M", "12M", "10M", "6M"};
    return bands.count(band) != 0;
}
// The Challenge uses the same set minus 60M, so it spans ten bands.
bool challenge_band(const std::string &band) { return always_shown(band) && band != "60M"; }

// Worked and confirmed, counted over rows.
struct tally {
    int worked = 0, confirmed = 0;
    // A confirmation counts only with a contact: add(false, true) leaves both totals unchanged, so
    // confirmed never exceeds worked.
    void add(bool w, bool c) {
        worked += w ? 1 : 0;
        confirmed += w && c ? 1 : 0;
    }
};

// The bands vector holds band indices, and by_band and by_both are indexed by position in it, not
// by band index. If 8M is not shown, by_band[i] is not band i.
struct counts {
    std::vector<int> bands;  // shown, from the longest wave up
    tally all, challenge;
    std::vector<tally> by_band, by_mode;  // by_mode: the three groups
    std::vector<std::vector<tally>> by_both;
    std::set<int> zones_worked, zones_confirmed;
    std::set<std::string> continents_worked, continents_confirmed;
};

counts counted(const log_table &table) {
    counts c;
    const auto entities = table.entities();
    // A band is kept if it is always shown or any entity has a nonzero worked mask on it. The
    // vector therefore follows band index order.
    for (int b = 0; b < log_bands; ++b) {
        bool worked = always_shown(band_at(b).name);
        for (const auto &e : entities) {
            worked = worked || e.second->worked[b] != 0;
        }
        if (worked) {
            c.bands.push_back(b);
        }
    }
    c.by_band.resize(c.bands.size());
    c.by_mode.resize(mode_groups);
    c.by_both.assign(c.bands.size(), std::vector<tally>(mode_groups));
    // Each entity in the table counts as worked in the total; it counts as confirmed when any of
    // its contacts is.
    for (const auto &[code, s] : entities) {
        c.all.add(true, s->any_confirmed);
        for (int g = 0; g < mode_groups; ++g) {
            // The mode group masks give bit g for group g; an entity worked in CW and digital adds
            // one to each of those two groups.
            c.by_mode[g].add((s->modes_worked >> g) & 1, (s->modes_confirmed >> g) & 1);
        }
        for (std::size_t i = 0; i < c.bands.size(); ++i) {
            const int b = c.bands[i];
            c.by_band[i].add(s->worked[b] != 0, s->confirmed[b] != 0);
            for (int g = 0; g < mode_groups; ++g) {
                // worked[b] and confirmed[b] are per-band masks of the same bits, so a nonzero
                // mask on its own counts toward the band-wide tally.
                c.by_both[i][g].add((s->worked[b] >> g) & 1, (s->confirmed[b] >> g) & 1);
            }
            // The Challenge counts entities that can still be worked.
            if (challenge_band(band_at(b).name) && !entity_of_code(code)->deleted) {
                c.challenge.add(s->worked[b] != 0, s->confirmed[b] != 0);
            }
        }
    }
    // Every zone the table lists counts as worked; it counts as confirmed if any of its contacts
    // is.
    for (const auto &[zone, s] : table.zones()) {
        c.zones_worked.insert(zone);
        if (s->any_confirmed) {
            c.zones_confirmed.insert(zone);
        }
    }
    for (const auto &[continent, s] : table.continents()) {
        // Antarctica is skipped in both sets, so the counts can reach at most six.
        if (continent != "AN") {  // WAC's six leave Antarctica out
            c.continents_worked.insert(continent);
            if (s->any_confirmed) {
                c.continents_confirmed.insert(continent);
            }
        }
    }
    return c;
}

// The bearing stays empty unless both a starting position and the DLL are given.
struct needed_entity {
    int dxcc;
    std::string prefix, name;
    std::optional<double> bearing;
};

// The entities of the country file (else of the ADIF table) not worked, by
// DXCC code; deleted ones never.
std::vector<needed_entity> not_worked(const log_table &table, const awards_options &options) {
    std::set<int> worked;
    for (const auto &e : table.entities()) {
        worked.insert(e.first);
    }
    std::map<int, needed_entity> needed;
    // A country file may list one DXCC code under several entries. The needed.count check keeps
    // the first and drops the rest. Entries not in the ADIF table, or deleted there, are dropped
    // as well.
    if (options.index != nullptr) {
        for (const entity *c : options.index->every_country()) {
            const adif_entity *known = entity_of_code(c->dxcc);
            if (!c->is_dxcc_entity() || known == nullptr || known->deleted ||
                worked.count(c->dxcc) != 0 || needed.count(c->dxcc) != 0) {
                continue;
            }
            needed_entity n{c->dxcc, c->primary, c->name, std::nullopt};
            if (options.from && options.dll != nullptr) {
                n.bearing = beam_paths(*options.dll, *options.from, c->where, options.radius_km)
                                .short_bearing;
            }
            needed.emplace(c->dxcc, std::move(n));
        }
    } else {
        // Without a country file, codes 1 to 999 are scanned in the ADIF table; those entries have
        // no prefix and no bearing.
        for (int code = 1; code < 1000; ++code) {
            const adif_entity *known = entity_of_code(code);
            if (known != nullptr && !known->deleted && worked.count(code) == 0) {
                needed.emplace(code, needed_entity{code, "", known->name, std::nullopt});
            }
        }
    }
    // The map is keyed by DXCC code, so the list comes out in ascending code order whichever
    // branch filled it.
    std::vector<needed_entity> list;
    for (auto &n : needed) {
        list.push_back(std::move(n.second));
    }
    return list;
}

// The band and mode fields are written without quoting, unlike the names in write_needed.
std::string csv_row(const char *award, const std::string &band, const std::string &mode,
                    const tally &t) {
    return std::string(award) + ',' + band + ',' + mode + ',' + std::to_string(t.worked) + ',' +
           std::to_string(t.confirmed) + '\n';
}

void write_csv(const counts &c, const std::function<void(const std::string &)> &put) {
    put("award,band,mode,worked,confirmed\n");
    put(csv_row("DXCC", "all", "all", c.all));
    for (std::size_t i = 0; i < c.bands.size(); ++i) {
        put(csv_row("DXCC", band_at(c.bands[i]).name, "all", c.by_band[i]));
    }
    for (int g = 0; g < mode_groups; ++g) {
        put(csv_row("DXCC", "all", mode_group_names[g], c.by_mode[g]));
    }
    for (std::size_t i = 0; i < c.bands.size(); ++i) {
        for (int g = 0; g < mode_groups; ++g) {
            put(csv_row("DXCC", band_at(c.bands[i]).name, mode_group_names[g], c.by_both[i][g]));
        }
    }
    put(csv_row("CHALLENGE", "all", "all", c.challenge));
    // WAZ and WAC have no tally of their own; the braces build one from the two set sizes.
    put(csv_row(
        "WAZ", "all", "all",
        {static_cast<int>(c.zones_worked.size()), static_cast<int>(c.zones_confirmed.size())}));
    put(csv_row("WAC", "all", "all",
                {static_cast<int>(c.continents_worked.size()),
                 static_cast<int>(c.continents_confirmed.size())}));
}

// Text at or over the width is returned whole, so an overlong value pushes the later columns
// right.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

std::string worked_text(const tally &t) {
    return std::to_string(t.worked) + " worked, " + std::to_string(t.confirmed) + " confirmed";
}

void write_text(const counts &c, const std::function<void(const std::string &)> &put) {
    put("DXCC: " + worked_text(c.all) + "\n");
    put("band    worked confirmed    CW    PHONE  DIGITAL\n");
    for (std::size_t i = 0; i < c.bands.size(); ++i) {
        std::string line = padded(band_at(c.bands[i]).name, 8) +
                           padded(std::to_string(c.by_band[i].worked), 7) +
                           padded(std::to_string(c.by_band[i].confirmed), 10);
        for (int g = 0; g < mode_groups; ++g) {
            // Each mode column reads " worked/confirmed", padded to 9; e.g. " 12/7" gets four
            // spaces.
            line += padded(" " + std::to_string(c.by_both[i][g].worked) + "/" +
                               std::to_string(c.by_both[i][g].confirmed),
                           9);
        }
        // This drops the padding after the last column. Every line begins with a band name, so the
        // trim never empties it.
        put(line.substr(0, line.find_last_not_of(' ') + 1) + "\n");
    }
    for (int g = 0; g < mode_groups; ++g) {
        put(std::string("DXCC ") + mode_group_names[g] + ": " + worked_text(c.by_mode[g]) + "\n");
    }
    put("DXCC Challenge (band-entities, 160M to 6M but 60M): " + worked_text(c.challenge) + "\n");
    std::string missing;
    // Zones 1 to 40 not worked are listed in ascending order, separated by spaces.
    for (int zone = 1; zone <= 40; ++zone) {
        if (c.zones_worked.count(zone) == 0) {
            missing += (missing.empty() ? "" : " ") + std::to_string(zone);
        }
    }
    put("WAZ: " + std::to_string(c.zones_worked.size()) + " of 40 zones worked, " +
        std::to_string(c.zones_confirmed.size()) + " confirmed" +
        (missing.empty() ? std::string() : "; missing " + missing) + "\n");
    missing.clear();
    for (const char *continent : {"AF", "AS", "EU", "NA", "OC", "SA"}) {
        if (c.continents_worked.count(continent) == 0) {
            missing += (missing.empty() ? "" : " ") + std::string(continent);
        }
    }
    put("WAC: " + std::to_string(c.continents_worked.size()) + " of 6 continents worked, " +
        std::to_string(c.continents_confirmed.size()) + " confirmed" +
        (missing.empty() ? std::string() : "; missing " + missing) + "\n");
}

void write_needed(const std::vector<needed_entity> &needed, bool csv,
                  const std::function<void(const std::string &)> &put) {
    if (csv) {
        put("dxcc,prefix,name\n");
    } else {
        put("not worked: " + std::to_string(needed.size()) + " entities\n");
    }
    for (const needed_entity &n : needed) {
        std::string line;
        if (csv) {
            line = std::to_string(n.dxcc) + ',';
            add_csv_field(line, n.prefix);
            line += ',';
            add_csv_field(line, n.name);
        } else {
            line = padded(std::to_string(n.dxcc), 5) + padded(n.prefix, 8) + n.name;
            if (n.bearing) {
                // The bearing is rounded, then reduced mod 360, so 359.6 prints as 0 and not 360.
                // The suffix is the UTF-8 degree sign.
                line += " " + std::to_string(std::lround(*n.bearing) % 360) + "\xC2\xB0";
            }
        }
        put(line + "\n");
    }
}

}  // namespace

// With needed set, only the not-worked list is written. Otherwise the counts are written: text is
// followed by the list, while CSV stops after the counts, which keeps one header per CSV output.
void write_awards(const log_table &table, const awards_options &options,
                  const std::function<void(const std::string &)> &put) {
    if (!options.needed) {
        const counts c = counted(table);
        if (options.csv) {
            write_csv(c, put);
        } else {
            write_text(c, put);
        }
    }
    if (options.needed || !options.csv) {
        write_needed(not_worked(table, options), options.csv, put);
    }
}

}  // namespace zarv::station::core
