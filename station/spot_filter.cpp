// Which spots a list shows: the lists of bands, modes and continents as
// people write them, and the decision for one spot.
#include <algorithm>
#include <cctype>
#include <string>

#include "core.hpp"
#include "log_status.h"

namespace zarv::station::core {

namespace {

// The words of a list written "20m,40m" or "20m 40m", upper case.
std::vector<std::string> words_of(const char *list) {
    // Commas, spaces and tabs all split words, and empty words are dropped: " 20m,,40m" gives
    // "20M" and "40M". A null list gives no words. The last word is flushed before the '\0' check
    // returns.
    std::vector<std::string> words;
    std::string word;
    for (const char *c = list == nullptr ? "" : list;; ++c) {
        if (*c != '\0' && *c != ',' && *c != ' ' && *c != '\t') {
            // The cast to unsigned char keeps toupper defined for bytes above 127.
            word += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
            continue;
        }
        if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
        if (*c == '\0') {
            return words;
        }
    }
}

// Upper-case codes, compared against words that words_of has already upper-cased.
const char *const continents[] = {"AF", "AN", "AS", "EU", "NA", "OC", "SA"};

}  // namespace

// The first word that fails its check throws bad_input, naming that word. Bands are kept as
// numbers, while modes and continents are kept as the upper-cased words. An empty list restricts
// nothing.
spot_filter spot_filter::of(const char *bands, const char *modes, const char *spotter_continents,
                            bool needed, int dupe_minutes) {
    spot_filter f;
    for (const std::string &word : words_of(bands)) {
        const int band = band_named(word);
        if (band < 0) {
            throw bad_input("'" + message_text(word) +
                            "' is no band of the ADIF table (20m, 70cm)");
        }
        f.bands.push_back(band);
    }
    for (std::string &word : words_of(modes)) {
        // A word is accepted when either lookup knows it, so it may name a single mode or a whole
        // group.
        if (mode_group_named(word) < 0 && spot_mode_group(word) < 0) {
            throw bad_input("'" + message_text(word) +
                            "' is no mode (CW, SSB, FT8 ...) nor group (CW, PHONE, DIGITAL)");
        }
        f.modes.push_back(std::move(word));
    }
    for (std::string &word : words_of(spotter_continents)) {
        if (std::find(std::begin(continents), std::end(continents), word) == std::end(continents)) {
            throw bad_input("'" + message_text(word) + "' is no continent (AF AN AS EU NA OC SA)");
        }
        f.spotter_continents.push_back(std::move(word));
    }
    // The window is at most 1440 minutes, a whole day.
    if (dupe_minutes < 0 || dupe_minutes > 1440) {
        throw bad_input("the minutes of a repeated spot are 0 to 1440, not " +
                        std::to_string(dupe_minutes));
    }
    f.needed = needed;
    f.dupe_minutes = dupe_minutes;
    return f;
}

// Each list that has words must contain the spot's value; an empty list admits every value.
bool spot_filter::admits(int band, const std::string &mode, std::string_view continent) const {
    if (!bands.empty() && std::find(bands.begin(), bands.end(), band) == bands.end()) {
        return false;
    }
    if (!modes.empty()) {
        // A word names the spot's own mode, or the group it falls in.
        const int group = spot_mode_group(mode);
        const bool named = std::any_of(modes.begin(), modes.end(), [&](const std::string &m) {
            // The group >= 0 test guards the index into mode_group_names. A mode with no group can
            // match only by its own name.
            return m == mode || (group >= 0 && m == mode_group_names[group]);
        });
        if (!named) {
            return false;
        }
    }
    // An empty continent, as the caller passes when not filtering by spotter, matches no listed
    // continent.
    return spotter_continents.empty() ||
           std::find(spotter_continents.begin(), spotter_continents.end(), continent) !=
               spotter_continents.end();
}

}  // namespace zarv::station::core
