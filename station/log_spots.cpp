// A spot's band and mode group, for its status against a log: the band from
// its frequency, the group from the words of its comment, else from a small
// band plan (docs/log.md lists it).
#include <cctype>
#include <string>
#include <string_view>

#include "log_status.h"

namespace zarv::station::core {

namespace {

struct word_group {
    const char *word;
    int group;
};
// The words a spotter writes for a mode (not AM: "I am QRV" is no mode); PSK,
// FT and JT followed by digits are caught by their start.
const word_group comment_words[] = {
    {"CW", cw_group},          {"SSB", phone_group},      {"USB", phone_group},
    {"LSB", phone_group},      {"FM", phone_group},       {"PHONE", phone_group},
    {"FT8", digital_group},    {"FT4", digital_group},    {"RTTY", digital_group},
    {"JS8", digital_group},    {"Q65", digital_group},    {"MSK144", digital_group},
    {"OLIVIA", digital_group}, {"SSTV", digital_group},   {"MFSK", digital_group},
    {"DIGI", digital_group},   {"FSK441", digital_group},
};

int group_of_word(std::string_view word) {
    for (const word_group &w : comment_words) {
        if (word == w.word) {
            return w.group;
        }
    }
    for (const std::string_view start : {"PSK", "JT", "FT"}) {
        if (word.size() > start.size() && word.substr(0, start.size()) == start &&
            word.find_first_not_of("0123456789", start.size()) == std::string_view::npos) {
            return digital_group;
        }
    }
    return -1;
}

// The dial frequencies (kHz) of FT8 and FT4 on 160M to 6M; a spot up to 4
// kHz above one (the nearest below it) is taken for that mode (the audio it
// was heard on).
struct dial {
    double khz;
    const char *mode;
};
const dial digital_dials[] = {
    {1840, "FT8"},  {1842, "FT4"},  {3573, "FT8"},  {3575, "FT4"},  {5357, "FT8"},  {7047.5, "FT4"},
    {7074, "FT8"},  {10136, "FT8"}, {10140, "FT4"}, {14074, "FT8"}, {14080, "FT4"}, {18100, "FT8"},
    {18104, "FT4"}, {21074, "FT8"}, {21140, "FT4"}, {24915, "FT8"}, {24919, "FT4"}, {28074, "FT8"},
    {28180, "FT4"}, {50313, "FT8"}, {50318, "FT4"}, {50323, "FT8"},
};

struct segment {
    double lower, upper;  // kHz
    int group;
};
// CW and phone segments of the band plans of 160M to 6M, where they agree
// across the regions closely enough to tell a spot's mode.
const segment plan[] = {
    {1800, 1838, cw_group},      {1843, 2000, phone_group},   {3500, 3570, cw_group},
    {3600, 4000, phone_group},   {7000, 7040, cw_group},      {7060, 7300, phone_group},
    {10100, 10130, cw_group},    {14000, 14070, cw_group},    {14101, 14350, phone_group},
    {18068, 18095, cw_group},    {18111, 18168, phone_group}, {21000, 21070, cw_group},
    {21151, 21450, phone_group}, {24890, 24915, cw_group},    {24931, 24990, phone_group},
    {28000, 28070, cw_group},    {28300, 29700, phone_group}, {50000, 50100, cw_group},
    {50100, 50300, phone_group},
};

}  // namespace

int spot_band(double khz) { return khz > 0 ? band_of_frequency(khz / 1000) : -1; }

std::string spot_mode_name(std::string_view comment, double khz) {
    // The comment's words, upper case, looked at as they end; no mode's word
    // is longer than the area (a longer word is none).
    char word[8];
    std::size_t length = 0;
    for (std::size_t i = 0; i <= comment.size(); ++i) {
        const unsigned char c = i < comment.size() ? comment[i] : ' ';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter || (c >= '0' && c <= '9')) {
            if (length < sizeof word) {
                word[length] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            }
            ++length;
            continue;
        }
        if (length > 0 && length <= sizeof word) {
            const std::string_view w(word, length);
            if (group_of_word(w) >= 0) {
                return w == "USB" || w == "LSB" ? "SSB" : std::string(w);
            }
        }
        length = 0;
    }
    const dial *nearest = nullptr;
    for (const dial &d : digital_dials) {
        if (khz >= d.khz && khz <= d.khz + 4 && (nearest == nullptr || d.khz > nearest->khz)) {
            nearest = &d;
        }
    }
    if (nearest != nullptr) {
        return nearest->mode;
    }
    for (const segment &s : plan) {
        if (khz >= s.lower && khz <= s.upper) {
            return s.group == cw_group ? "CW" : "SSB";
        }
    }
    return {};
}

int spot_mode_group(const std::string &mode) { return mode.empty() ? -1 : group_of_word(mode); }

int spot_mode(std::string_view comment, double khz) {
    return spot_mode_group(spot_mode_name(comment, khz));
}

}  // namespace zarv::station::core
