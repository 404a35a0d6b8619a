// zarv-host: the station's job from the command line, over the zarv_station
// library (its C++ face, include/zarv_station.hpp), which reaches the zarv_dll
// library only through its exports. This file reads the command line and
// prints; the rest is a call into zarv_station.
//
// Every command takes --library PATH to load another build of the library;
// without it the library is the one beside zarv-host, else the one the
// platform's loader finds. Exit codes: 0 done, 1 not found (or a check that
// failed), 2 bad input, 3 an index or library that cannot be used.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "update.h"
#include "zarv_dll_api.h"
#include "zarv_station.hpp"

namespace zs = zarv::station;

namespace {

// The exit codes other than 0, which is written as a literal. exit_not_found is also what beam and
// lookup return when nothing answers, and what check returns when any value is wrong; every
// exception that is neither a usage_error nor a zs::bad_input ends as exit_unusable in run.
constexpr int exit_not_found = 1;
constexpr int exit_bad_input = 2;
constexpr int exit_unusable = 3;

// A command line that does not say what to do: the message, then the usage
// of the command it was meant for (or of every command).
struct usage_error : std::runtime_error {
    // for_command picks the usage printed under the message in run's catch: one command's line
    // when it names a command in commands_help, otherwise (the empty default, or an unknown name)
    // the usage of every command.
    usage_error(const std::string &what, std::string for_command = "")
        : std::runtime_error(what), command(std::move(for_command)) {}
    // Read only by run's handler, which passes it to usage_text.
    std::string command;
};

// Each command: its usage line, what its words are, and what it does.
struct command_help {
    // Matched exactly against the first positional word by help_for.
    const char *name;
    const char *usage;
    const char *words;  // what it takes besides its options
    // Printed under the usage line in the full help; words is quoted by wrong_words and
    // expect_input_first.
    const char *does;
};
// Drives both the help text and the messages of wrong words. Each command that reaches
// wrong_words, expect_input_first or locators must have an entry here, since those take
// help_for(...)->words without checking for null.
const command_help commands_help[] = {
    {"bearing", "bearing LAT1 LON1 LAT2 LON2 [--radius KM]",
     "two places, each LAT LON, LAT,LON or a LOCATOR",
     "distance and bearing between two points (a locator for a point will do)"},
    {"beam",
     "beam CALL|FILE|- [--from LOCATOR|LAT,LON] [--to LOCATOR|LAT,LON] [--radius KM] "
     "[--countries NAME.idx] [--count] [--log LOG.adi [--confirmed-by lotw,card,eqsl]] "
     "[--rotate [HOST:]PORT [--long] [--wait] [--timeout SECONDS]]",
     "one CALL, or a FILE or - of calls, one a line",
     "the country of a call sign, the short and long path to it; a list of calls as CSV"},
    {"adif",
     "adif IN.adi|- [--from LOCATOR|LAT,LON] [--out OUT.adi] [--report FILE.csv] "
     "[--country-distance] [--country-names adif|file] [--overwrite] [--countries NAME.idx] "
     "[--radius KM]",
     "one IN.adi, or - for standard input",
     "add COUNTRY, DXCC, CQZ, ITUZ, CONT and DISTANCE to a log's records"},
    {"spots",
     "spots [FILE|-] [--from LOCATOR|LAT,LON] [--csv] [--countries NAME.idx] [--radius KM] "
     "[--band 20m,40m] [--mode cw,ft8] [--spotter-continent EU] [--dupe-minutes N] "
     "[--log LOG.adi [--needed] [--confirmed-by lotw,card,eqsl]]",
     "a FILE or - (standard input, the default) of a DX cluster's text",
     "the country and beam heading of every DX spot of a cluster's text, as it arrives"},
    {"decodes",
     "decodes [FILE|-] [--udp [HOST:]PORT] [--from LOCATOR|LAT,LON] [--cq] [--dial MHZ] [--csv] "
     "[--countries NAME.idx] [--radius KM] [--log LOG.adi [--needed] [--confirmed-by "
     "lotw,card,eqsl]]",
     "a FILE or - (standard input, the default) of the decoder's lines; nothing with --udp",
     "the country and beam heading of the station of every FT8/FT4 decode, as it arrives"},
    {"cluster",
     "cluster HOST:PORT --call MYCALL [--from LOCATOR|LAT,LON] [--csv] [--countries NAME.idx] "
     "[--radius KM] [--retries N] [--band 20m,40m] [--mode cw,ft8] [--spotter-continent EU] "
     "[--dupe-minutes N] [--log LOG.adi [--needed] [--confirmed-by lotw,card,eqsl]]",
     "the DX cluster node's HOST:PORT",
     "log in to a DX cluster node and stay: its spots answered as spots does, what is typed "
     "passed on"},
    {"awards",
     "awards LOG.adi|- [--csv] [--needed] [--confirmed-by lotw,card,eqsl] "
     "[--from LOCATOR|LAT,LON] [--countries NAME.idx] [--radius KM]",
     "one LOG.adi, or - for standard input",
     "the DXCC, DXCC Challenge, WAZ and WAC counts of a log, and the entities not worked"},
    {"rotate",
     "rotate CALL|LOCATOR|LAT,LON|DEGREES --rotctld [HOST:]PORT [--long] [--wait] "
     "[--timeout SECONDS] [--from LOCATOR|LAT,LON] [--countries NAME.idx] [--radius KM]",
     "one CALL, LOCATOR, LAT,LON or DEGREES (an azimuth, 0 to 360)",
     "turn the antenna's rotator through Hamlib's rotctld to the short (or long) path"},
    {"locator", "locator LAT,LON|LOCATOR... [--precision 4|6|8]", "one or more LAT,LON or LOCATOR",
     "Maidenhead locators both ways"},
    {"map",
     "map --from LOCATOR|LAT,LON [--call CALL] [--paper a4|letter|a3|tabloid] "
     "[--to CALL|LOCATOR|LAT,LON]... [--dxcc] [--out FILE.svg] [--radius KM] "
     "[--countries NAME.idx] [--log LOG.adi [--confirmed-by lotw,card,eqsl]]",
     "no word but its options",
     "a beam map of every country, one printed page (SVG); with --log, each coloured "
     "confirmed, worked or not worked"},
    {"countries",
     "countries CTY.dat|CTY.csv [--dxcc CTY.csv] [--wait SECONDS] NAME | countries --update "
     "[--url URL] [--timeout SECONDS] [--force]",
     "the country file (cty.dat or cty.csv), then NAME; or --update alone",
     "write the country index NAME.idx from a country file; --update: download the newest "
     "release and install it for every host"},
    {"build", "build INPUT.csv NAME [--wait SECONDS]", "INPUT.csv, then NAME",
     "write NAME.idx and its data file from CALL,VALUE lines"},
    {"lookup", "lookup CALL [--index NAME.idx] [--count] [--from LAT,LON]",
     "one CALL (the index goes with --index)", "look a call sign up in an index"},
    {"check", "check INPUT.csv [--index NAME.idx]", "one INPUT.csv (the index goes with --index)",
     "look every CALL of INPUT.csv up, compare its VALUE"},
};

// A linear search of the table. It returns null for an empty or unknown name, which usage_text
// takes to mean the help of every command.
const command_help *help_for(const std::string &command) {
    for (const command_help &h : commands_help) {
        if (command == h.name) {
            return &h;
        }
    }
    return nullptr;
}

// A known command gives its single usage line. Anything else, such as the default "" or a name
// like "frob" from an unknown command, gives the general line, then each command in table order,
// and then the notes below.
std::string usage_text(const std::string &command = "") {
    if (const command_help *h = help_for(command)) {
        return std::string("usage: zarv-host [--library PATH] ") + h->usage + "\n";
    }
    std::string text = "usage: zarv-host [--library PATH] COMMAND ...\n";
    for (const command_help &h : commands_help) {
        // Two lines per command: the usage indented by two spaces, and what it does indented by
        // six.
        text += std::string("  ") + h.usage + "\n      " + h.does + "\n";
    }
    text +=
        "  --help, -h    this text\n"
        "  --version     the version, and the release of the country file that answers\n"
        "Without --library the library beside zarv-host is loaded, else the one the\n"
        "system finds; without --index or --countries the sample index or the country\n"
        "index in the user's data folder (ZARV_DATA_DIR; countries --update puts it\n"
        "there), beside zarv-host or in ../share/zarv_dll/ (NAME.idx may be given as NAME).\n"
        "beam - reads calls from standard input; a FILE is any word that is no call sign\n"
        "(calls.txt, ./calls). build and countries wait up to --wait SECONDS (60 unless\n"
        "given; 0: not at all) for another build of the same index to finish.\n"
        "rotate (and beam --rotate) turns to the heading and, with --wait, follows the\n"
        "rotator until it points within 1 degree of it (--timeout SECONDS, 90 unless given).\n"
        "Exit codes: 0 done, 1 not found (no country) or a check failed, 2 bad input,\n"
        "3 an index or library that cannot be used, a rotator that cannot be turned,\n"
        "  or (countries --update) the network.\n";
    return text;
}

// The words of a command line: positional ones in order, options by name.
struct arguments {
    // The command word itself is element 0, so a command with one word expects a size of 2.
    std::vector<std::string> positional;
    // A flag, and an option parse treats as a flag, is stored with the value "". For example,
    // `--to A --to B` leaves get("--to") == "B".
    std::map<std::string, std::string> options;             // the last value of each
    // Only options that take a value are appended here. A flag never gets a key, so every.at is
    // used only after has() on a value option, as map does with --to.
    std::map<std::string, std::vector<std::string>> every;  // each value, in order
    // Presence alone: a flag and an option given an empty value both count.
    bool has(const std::string &name) const { return options.count(name) != 0; }
    // The fallback applies only when the option is absent. An option given as `--out ""` returns
    // "", which callers such as adif and countries test for and refuse.
    std::string get(const std::string &name, const std::string &fallback) const {
        const auto found = options.find(name);
        return found == options.end() ? fallback : found->second;
    }
};

// A single pass over argv. Options may come before, after or between the positional words. Any
// unknown word starting with "-" (other than a number) ends the parse with a usage_error that
// carries no command, so the full help follows.
arguments parse(int argc, char **argv) {
    // The bool says whether the option consumes the next word as its value.
    static const std::map<std::string, bool> known = {
        {"--library", true},   {"--radius", true},     {"--index", true}, {"--from", true},
        {"--count", false},    {"--help", false},      {"-h", false},     {"--version", false},
        {"--countries", true}, {"--precision", true},  {"--out", true},   {"--dxcc", true},
        {"--to", true},        {"--overwrite", false}, {"--call", true},  {"--paper", true},
        {"--wait", true},      {"--csv", false},       {"--report", true},
        {"--country-distance", false}, {"--country-names", true},
        {"--log", true},       {"--needed", false},    {"--confirmed-by", true},
        {"--rotctld", true},   {"--rotate", true},     {"--long", false}, {"--timeout", true},
        {"--update", false},   {"--url", true},        {"--force", false},
        {"--udp", true},       {"--cq", false},        {"--dial", true},
        {"--retries", true},
        {"--band", true},      {"--mode", true},       {"--spotter-continent", true},
        {"--dupe-minutes", true},
    };
    arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // A word like -33.9 or -33.9,18.4 is a number or a position, and "-"
        // standard input: not options.
        if (word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9') &&
            word[1] != '.') {
            const auto option = known.find(word);
            if (option == known.end()) {
                // Thrown from inside parse, before any command is known, so the message is
                // followed by the usage of every command.
                throw usage_error("unknown option " + word);
            }
            // The map's --dxcc keeps to DXCC entities; the countries
            // command's names the file of DXCC numbers.
            // rotate's and beam's --wait follows the rotator; build's and
            // countries' takes the seconds to wait for another build.
            const std::string command = a.positional.empty() ? "" : a.positional[0];
            // The meaning depends on the command word seen so far, so order matters. `rotate X
            // --wait` makes --wait a flag, but `--wait 5 countries ...` takes 5 as its value, and
            // `--wait rotate ...` would take "rotate" as the value.
            const bool as_flag = (word == "--dxcc" && command == "map") ||
                                 (word == "--wait" && (command == "rotate" || command == "beam"));
            if (option->second && !as_flag) {
                // A value option as the last word is an error rather than an empty value.
                if (i + 1 >= argc) {
                    throw usage_error(word + " needs a value");
                }
                // The next word is taken whatever it looks like. So `--from -33.9,18.4` works, and
                // `--out --csv` names a file called "--csv".
                a.options[word] = argv[++i];
                a.every[word].push_back(a.options[word]);
            } else {
                // Repeating a flag keeps a single entry.
                a.options[word] = "";
            }
        } else {
            a.positional.push_back(word);
        }
    }
    return a;
}

// Converts through zs::decimal_number. When that yields nothing, a bad_input names the value, for
// example "radius 'abc' is not a number", which run turns into exit 2.
double number(const std::string &text, const char *what) {
    const auto value = zs::decimal_number(text);
    if (!value) {
        throw zs::bad_input(std::string(what) + " '" + zs::message_text(text) +
                            "' is not a number");
    }
    return *value;
}

// The bounds are inclusive: -90 and 90 pass, 90.5 fails. Longitudes are not range-checked here;
// two_points passes LON through number alone.
double latitude(const std::string &text, const char *what) {
    const double value = number(text, what);
    if (value < -90 || value > 90) {
        throw zs::bad_input(std::string(what) + " " + text + " is outside -90 to 90");
    }
    return value;
}

// The words a command was given, quoted, for a message.
std::string given_words(const arguments &a) {
    // Starts at 1 to skip the command word. For example, `beam a b` gives "'a' 'b'", and a command
    // with no words gives "nothing".
    std::string words;
    for (std::size_t i = 1; i < a.positional.size(); ++i) {
        words += (i > 1 ? " '" : "'") + zs::message_text(a.positional[i]) + "'";
    }
    return words.empty() ? "nothing" : words;
}

// Builds a message such as "beam takes one CALL, or a FILE or - of calls, one a line, not 'a'
// 'b'". It requires a non-empty positional list whose first word is in commands_help.
usage_error wrong_words(const arguments &a) {
    const std::string &command = a.positional[0];
    return usage_error(command + " takes " + help_for(command)->words + ", not " + given_words(a),
                       command);
}

// The count includes the command word: build passes 3 for INPUT and NAME.
void expect_positional(const arguments &a, std::size_t count) {
    if (a.positional.size() != count) {
        throw wrong_words(a);
    }
}

// INPUT NAME given as NAME INPUT: the input is no file, the name is one.
void expect_input_first(const arguments &a) {
    // Needs three positional words, which the callers ensure with expect_positional(a, 3) first.
    // Only the clear swap is refused: the first word is no regular file but the second is. When
    // both or neither are files, the command goes on and its own open reports the trouble.
    const std::string &input = a.positional[1], &name = a.positional[2];
    if (!zs::is_regular_file(input) && zs::is_regular_file(name)) {
        throw usage_error(a.positional[0] + " takes " + help_for(a.positional[0])->words + ": '" +
                              zs::message_text(input) + "' is no file, '" + zs::message_text(name) +
                              "' is",
                          a.positional[0]);
    }
}

// A sphere's radius: from a small planet's to far beyond any (a map of a
// larger one would take for ever, a distance beyond it is infinite).
double radius_of(const arguments &a) {
    // Defaults to the Earth's 6371 km. The negated test also refuses a NaN, since every comparison
    // with NaN is false.
    const double radius = number(a.get("--radius", "6371"), "radius");
    if (!(radius >= 1 && radius <= 1e6)) {
        throw zs::bad_input("the radius must be from 1 to 1000000 km");
    }
    return radius;
}

// A count with its noun, one or many: "1 record", "2 records".
std::string counted(long count, const char *one, const char *many) {
    // Only exactly 1 is singular, so 0 reads "0 records".
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What a build tells while it goes on, on standard error.
void note(const std::string &text) { std::fprintf(stderr, "zarv-host: %s\n", text.c_str()); }

// How long a build waits for another build of its index: --wait SECONDS.
double wait_of(const arguments &a) {
    // -1 is passed to the library when --wait is absent. A given value must be from 0 to 86400
    // inclusive, which a NaN also fails.
    if (!a.has("--wait")) {
        return -1;  // the library's default
    }
    const double seconds = number(a.get("--wait", ""), "--wait");
    if (!(seconds >= 0 && seconds <= 86400)) {
        throw zs::bad_input("--wait takes 0 to 86400 seconds");
    }
    return seconds;
}

// A place given with an option: a locator (the centre of its square) or
// LAT,LON.
std::optional<zs::place> place_option(const arguments &a, const char *option) {
    // Absent gives nullopt, and each caller decides whether --from or --to is required. Present
    // but not understood is always an error, never nullopt, so a mistyped --from is not silently
    // ignored.
    if (!a.has(option)) {
        return std::nullopt;
    }
    const std::string text = a.get(option, "");
    if (const auto p = zs::place_text(text)) {
        return p;
    }
    throw zs::bad_input("'" + zs::message_text(text) +
                        "' is not a locator of 4, 6 or 8 characters, nor LAT,LON");
}

// The index an option names (NAME.idx, or NAME as build takes it), or
// zarv-host's own one of that name.
std::string data_file(const arguments &a, const char *option, const char *name, const char *what) {
    // A given name is used as it is when it is a regular file. Otherwise, if NAME.idx is one, that
    // path is used. For example, --countries cty resolves to cty.idx when no file "cty" exists.
    // When neither exists, the text comes back unchanged and the index's opener reports the
    // failure.
    if (a.has(option)) {
        const std::string given = a.get(option, "");
        return !zs::is_regular_file(given) && zs::is_regular_file(given + ".idx") ? given + ".idx"
                                                                                  : given;
    }
    // The search for zarv-host's own file returns "" when it finds nothing. The runtime_error that
    // follows ends in exit 3 in run.
    const std::string found = zs::default_data_file(name);
    if (found.empty()) {
        throw std::runtime_error(std::string("no ") + what +
                                 " beside zarv-host or in ../share/zarv_dll/; name one with " +
                                 option);
    }
    return found;
}

std::string countries_path(const arguments &a) {
    return data_file(a, "--countries", "countries.idx", "country index");
}

// --confirmed-by lotw,card,eqsl: the sources of confirmations chosen.
zs::log_options log_options_of(const arguments &a, zs::countries &index) {
    // The log table resolves calls through the same country index the command answers from.
    zs::log_options options;
    options.index = &index;
    if (a.has("--confirmed-by")) {
        // With --confirmed-by, lotw and card start false and only the sources named turn on. eqsl
        // is not reset here, so it keeps log_options' own default unless named.
        options.lotw = options.card = false;
        // A trailing comma makes every word, the last included, end at a comma: "lotw,card"
        // becomes "lotw,card," and yields "lotw" then "card". An empty word, as in "lotw,,card",
        // reaches the throw.
        std::string words = a.get("--confirmed-by", "") + ",";
        for (std::size_t comma; (comma = words.find(',')) != std::string::npos;
             words.erase(0, comma + 1)) {
            const std::string word = words.substr(0, comma);
            // The throw arm of the conditional operator has type void, which C++ allows beside an
            // lvalue arm. So an unknown word throws before any source is set.
            bool &source =
                word == "lotw"   ? options.lotw
                : word == "card" ? options.card
                : word == "eqsl"
                    ? options.eqsl
                    : throw zs::bad_input("--confirmed-by takes lotw, card and eqsl, not '" +
                                          zs::message_text(word) + "'");
            source = true;
        }
    }
    return options;
}

// The log --log names, followed while the command runs; none without --log.
std::unique_ptr<zs::log_table> log_of(const arguments &a, zs::countries &index) {
    // Without --log, the options that only mean something with a log are refused, and the
    // command's usage is printed.
    if (!a.has("--log")) {
        for (const char *option : {"--needed", "--confirmed-by"}) {
            if (a.has(option)) {
                throw usage_error(std::string(option) + " goes with --log LOG.adi",
                                  a.positional[0]);
            }
        }
        return nullptr;
    }
    zs::log_options options = log_options_of(a, index);
    const std::string path = a.get("--log", "");
    // A command reads standard input when it has no second word (spots and decodes default to "-")
    // or when that word is "-". For example, `spots --log -` is refused, but `spots feed.txt --log
    // -` is accepted.
    if (path == "-" && (a.positional.size() < 2 || a.positional[1] == "-")) {
        throw zs::bad_input("--log - and the " + a.positional[0] +
                            " cannot both be standard input; name the log's file");
    }
    // Only a named file is followed while the command runs; standard input is read once.
    options.follow = path != "-";
    return std::make_unique<zs::log_table>(path, options);
}

// bearing's two points, each LAT LON, LAT,LON or a locator.
std::pair<zs::position, zs::position> two_points(const arguments &a) {
    // Consumes positional words from index 1. Each point is either one word (LAT,LON or a locator)
    // or two (LAT LON), and the forms may be mixed, as in `bearing JO31 -33.9 18.4`.
    std::vector<zs::position> points;
    std::size_t i = 1;
    const char *names[2][2] = {{"LAT1", "LON1"}, {"LAT2", "LON2"}};
    while (i < a.positional.size() && points.size() < 2) {
        const std::string &word = a.positional[i];
        // Only a word with a comma, or one locator_centre accepts, is handed to place_text. A
        // plain number leaves single empty, so it is read as LAT.
        const auto single = word.find(',') != std::string::npos || zs::locator_centre(word)
                                ? zs::place_text(word)
                                : std::nullopt;
        if (single) {
            points.push_back(single->where);
            ++i;
        } else if (word.find(',') != std::string::npos) {
            throw zs::bad_input("'" + zs::message_text(word) + "' is not LAT,LON");
        } else if (i + 1 < a.positional.size()) {
            const char *const *name = names[points.size()];
            points.push_back({latitude(word, name[0]), number(a.positional[i + 1], name[1])});
            i += 2;
        } else {
            // A last lone word cannot be a point. The count check below then refuses the line.
            break;
        }
    }
    // Exactly two points, and every word used: `bearing A B C` fails on the leftover word even
    // after two points are read.
    if (points.size() != 2 || i != a.positional.size()) {
        throw wrong_words(a);
    }
    return {points[0], points[1]};
}

// Prints the fields of the route measure returns, on the --radius sphere (6371 km unless given).
// The central angle is in radians, the distance in km and the bearings in degrees.
int bearing(const zs::library &dll, const arguments &a) {
    const auto [from, to] = two_points(a);
    const double radius = radius_of(a);
    // The loaded library is passed along, so the figures come from the build --library chose.
    const zs::route r = zs::measure(from, to, radius, &dll);
    std::printf("central angle:      %.9f rad\n", r.ewinkel);
    std::printf("distance:           %.3f km (radius %g km)\n", r.distance, radius);
    std::printf("bearing:            %.3f degrees\n", r.bearing);
    std::printf("bearing from terms: %.3f degrees\n", r.bearing_from_terms);
    return 0;
}

// Run dispatches build before loading any library, so build_index is called without one and
// --library has no effect on it.
int build(const arguments &a) {
    expect_positional(a, 3);
    expect_input_first(a);
    const double wait = wait_of(a);
    // note is the progress callback for standard error. wait is -1 unless --wait was given.
    const zs::build_summary s = zs::build_index(a.positional[1], a.positional[2], note, wait);
    std::printf("wrote %s.idx and %s: %s\n", a.positional[2].c_str(), s.data_file,
                counted(s.keys, "key", "keys").c_str());
    return 0;
}

// "248 Italy (I)": the DXCC entity a country counts for, "-" for its number
// where the index holds none.
std::string dxcc_text(const zs::entity &c) {
    // A positive dxcc prints as its number, otherwise "-". An empty dxcc_primary gives "unknown"
    // whatever the number. For example, 248/Italy/I gives "248 Italy (I)", and 0 with no primary
    // gives "- unknown".
    const std::string number = c.dxcc > 0 ? std::to_string(c.dxcc) : "-";
    if (c.dxcc_primary.empty()) {
        return number + " unknown";
    }
    return number + " " + c.dxcc_name + " (" + c.dxcc_primary + ")";
}

// The release of the country file that answers, for --version: the index
// --countries names or zarv-host's own one.
std::string country_file_release(const arguments &a) {
    // Any failure, whether the library will not load or no index is found, becomes "none: ..." in
    // the text, so --version still exits 0.
    try {
        const zs::library dll(a.get("--library", ""));
        zs::countries index(countries_path(a), zs::mode::live, &dll);
        const std::string release = index.release();
        return (release.empty() ? std::string("release not named") : "release " + release) + ", " +
               index.path();
    } catch (const std::exception &e) {
        return std::string("none: ") + e.what();
    }
}

// countries --update [--url URL] [--timeout SECONDS] [--force]: no other
// word.
int countries_update(const arguments &a) {
    // --update and its options are options, so `countries --update` must have no word after the
    // command.
    expect_positional(a, 1);
    zarv_host::update_options o;
    // Without --url, the address update.h names.
    o.url = a.get("--url", zarv_host::country_files_url);
    if (a.has("--timeout")) {
        // From 1 to 3600 seconds. When --timeout is absent, update_options keeps its own default.
        o.timeout_seconds = number(a.get("--timeout", ""), "--timeout");
        if (!(o.timeout_seconds >= 1 && o.timeout_seconds <= 3600)) {
            throw zs::bad_input("--timeout takes 1 to 3600 seconds");
        }
    }
    o.force = a.has("--force");
    // Here --wait takes a value, because parse treats it as a flag only for rotate and beam.
    o.wait_seconds = wait_of(a);
    // Whatever update_countries returns is zarv-host's exit code, before the output check in main.
    return zarv_host::update_countries(o);
}

// Notes once a day that the country file answering is old (update.h).
void note_age(zs::countries &index) { zarv_host::note_country_file_age(index.release()); }

int countries_index(const arguments &a) {
    // --update is checked first, so it wins over any positional words; countries_update then
    // refuses those words.
    if (a.has("--update")) {
        return countries_update(a);
    }
    for (const char *option : {"--url", "--timeout", "--force"}) {
        if (a.has(option)) {
            throw usage_error(std::string(option) + " goes with countries --update", "countries");
        }
    }
    expect_positional(a, 3);
    expect_input_first(a);
    // An empty --dxcc value is refused here. So get returns "" below only when --dxcc is absent,
    // and the summary then leaves out " and a cty.csv".
    if (a.has("--dxcc") && a.get("--dxcc", "").empty()) {
        throw zs::bad_input("--dxcc names no file");
    }
    const double wait = wait_of(a);
    const zs::country_build s =
        zs::build_countries(a.positional[1], a.get("--dxcc", ""), a.positional[2], note, wait);
    // s.format and s.release are C strings printed as they are. An empty release reads "not
    // named". long_calls and listed_twice are printed as plain numbers, without counted().
    std::printf(
        "wrote %s.idx from a %s%s: %s (%s for overrides), %s, %s (%d longer than 6 bytes), %s; "
        "%s longer than 16 bytes left out, %d listed twice; %s for %s; release %s\n",
        a.positional[2].c_str(), s.format, a.has("--dxcc") ? " and a cty.csv" : "",
        counted(s.countries, "country", "countries").c_str(),
        counted(s.variants, "more row", "more rows").c_str(),
        counted(s.prefixes, "prefix", "prefixes").c_str(),
        counted(s.whole_calls, "whole call", "whole calls").c_str(), s.long_calls,
        counted(s.keys, "key", "keys").c_str(),
        counted(s.too_long, "whole call", "whole calls").c_str(), s.listed_twice,
        s.dxcc_numbers == 1 ? "the DXCC number" : "DXCC numbers",
        counted(s.dxcc_numbers, "country", "countries").c_str(),
        s.release[0] == '\0' ? "not named" : s.release);
    return 0;
}

// Says on standard error that a run over a list or a log answered from the
// version of the index it began with, which another build replaced meanwhile.
void note_replaced(const zs::countries &index, bool replaced) {
    // Silent when replaced is false; the note only ever goes to standard error.
    if (replaced) {
        std::fprintf(stderr,
                     "zarv-host: note: the country index %s was rebuilt during the run; every "
                     "answer came from the version the run began with\n",
                     index.path().c_str());
    }
}

// Says on standard error how many lines were too long to be read for what
// they say, and what became of them.
void note_long_lines(int count, const char *done) {
    // Silent for 0 or fewer. The limit printed is ZARV_LONGEST_LINE, and done says how those lines
    // were treated.
    if (count > 0) {
        std::fprintf(stderr, "zarv-host: note: %d %s longer than %d bytes: %s\n", count,
                     count == 1 ? "line was" : "lines were", ZARV_LONGEST_LINE, done);
    }
}

// How long --wait follows the rotator: --timeout SECONDS, 90 unless given.
double rotator_timeout_of(const arguments &a) {
    // 90 seconds unless given. The range excludes 0, allows up to 3600, and refuses a NaN.
    const double seconds = number(a.get("--timeout", "90"), "--timeout");
    if (!(seconds > 0 && seconds <= 3600)) {
        throw zs::bad_input("--timeout takes more than 0 and up to 3600 seconds");
    }
    return seconds;
}

// The angle between two azimuths, 0 to 180, a whole turn either way aside.
double azimuth_apart(double a, double b) {
    // fmod folds whole turns, and a difference over 180 is measured the other way round. For
    // example, 350 and 10 give 340, so 20; 725 and 5 give 720 mod 360 = 0.
    const double apart = std::fmod(std::fabs(a - b), 360.0);
    return apart > 180 ? 360 - apart : apart;
}

// Turns the rotator at `address` to the heading, saying what it asked; with
// --wait, shows where it points twice a second until it is within 1 degree
// of the heading, or --timeout passes (exit 3).
int turn_rotator(const arguments &a, const std::string &address, double heading,
                 const std::string &what) {
    // A flag here, since parse takes --wait as a flag when the command is rotate or beam.
    const bool wait = a.has("--wait");
    const double seconds = wait ? rotator_timeout_of(a) : 0;
    // Each answer is awaited 5 s, or less where --timeout is less.
    zs::rotator rotator(address,
                        std::max(1, static_cast<int>(std::min(5.0, rotator_timeout_of(a)) * 1000)));
    double sent = 0;
    // A bad_input from the rotator is its limit, rethrown as a runtime_error so run ends with exit
    // 3 rather than 2.
    try {
        sent = rotator.turn(heading);
    } catch (const zs::bad_input &e) {
        throw std::runtime_error(e.what());  // the rotator's limit, not the user's typing
    }
    char as_sent[64] = "";
    // "(sent as ...)" appears only when the rotator was given a value other than the heading asked
    // for.
    if (std::fabs(sent - heading) > 1e-9) {
        std::snprintf(as_sent, sizeof as_sent, " (sent as %.1f)", sent);
    }
    // A bare PORT is the library's 127.0.0.1.
    const std::string where =
        address.find(':') == std::string::npos ? "127.0.0.1:" + address : address;
    std::printf("turning the rotator at %s to %s degrees%s: %s\n", where.c_str(),
                zs::bearing_text(heading).c_str(), as_sent, what.c_str());
    if (!wait) {
        return 0;
    }
    // Flushed so the "turning" line is out before the position lines, also when standard output is
    // a pipe.
    std::fflush(stdout);
    // A steady clock, so the deadline is not moved by changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const double azimuth = rotator.position().first;
        std::printf("rotator: %.1f degrees\n", azimuth);
        std::fflush(stdout);
        // Compared with the azimuth sent, not the heading asked for, since that is what the
        // rotator was told to reach.
        if (azimuth_apart(azimuth, sent) <= 1.0) {
            return 0;
        }
        // Tested after a reading is printed and compared, so even a short --timeout shows at least
        // one position. A late answer can overrun the deadline by up to the sleep plus one
        // answer's wait.
        if (std::chrono::steady_clock::now() >= end) {
            std::fprintf(stderr,
                         "zarv-host: the rotator points at %.1f degrees, not yet within 1 degree "
                         "of %s after %g s\n",
                         azimuth, zs::bearing_text(heading).c_str(), seconds);
            return exit_unusable;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

// The heading rotate's word names: an azimuth, or the path from --from to a
// locator, LAT,LON or a call's country; `what` says which.
double heading_of(const zs::library &dll, const arguments &a, std::string &what) {
    // The word is a place when it has a comma or is a locator; otherwise a number is an azimuth,
    // and anything else must be a call sign.
    const std::string &word = a.positional[1];
    const bool is_place = word.find(',') != std::string::npos || zs::locator_centre(word);
    // A locator is never read as a number because is_place is tested first.
    if (!is_place && zs::decimal_number(word)) {
        const double degrees = *zs::decimal_number(word);
        // Both 0 and 360 are accepted.
        if (!(degrees >= 0 && degrees <= 360)) {
            throw zs::bad_input("an azimuth is 0 to 360 degrees, not " + zs::message_text(word));
        }
        // An azimuth has no long path, so --long with it is a usage error.
        if (a.has("--long")) {
            throw usage_error("--long goes with a CALL, LOCATOR or LAT,LON", "rotate");
        }
        what = "the azimuth given";
        return degrees;
    }
    // --from is needed only for a place or a call; a bare azimuth goes without it.
    const std::optional<zs::place> from = place_option(a, "--from");
    if (!from) {
        throw usage_error("rotate " + zs::message_text(word) + " needs --from LOCATOR|LAT,LON",
                          "rotate");
    }
    const bool long_path = a.has("--long");
    zs::position to{};
    // what becomes the place's locator text, which turn_rotator prints after "short path to" or
    // "long path to".
    if (const auto there = is_place ? zs::place_text(word) : std::nullopt) {
        to = there->where;
        what = there->locator;
    } else if (is_place) {
        throw zs::bad_input("'" + zs::message_text(word) + "' is not LAT,LON");
    } else {
        const std::optional<std::string> call = zs::call_sign(word);
        if (!call) {
            throw zs::bad_input("'" + zs::message_text(word) +
                                "' is no call sign, locator, LAT,LON or azimuth");
        }
        // The country index is opened only for a call, so turning to an azimuth or a place needs
        // no index file.
        zs::countries index(countries_path(a), zs::mode::live, &dll);
        note_age(index);
        const zs::resolution found = index.resolve(*call);
        if (!found) {
            throw std::runtime_error(*call + " has no country to turn to");
        }
        to = found.where();
        what = *call + " (" + found.country->name + ")";
    }
    // radius_of is read only here, so a bad --radius is refused only when a path is computed, not
    // for an azimuth.
    const zs::paths p = zs::beam_paths(from->where, to, radius_of(a), &dll);
    what = (long_path ? "long path to " : "short path to ") + what;
    return long_path ? p.long_bearing : p.short_bearing;
}

// A list of calls, one a line, from a file or standard input: CSV.
int beam_list(const zs::library &dll, const arguments &a, const std::string &source) {
    const std::optional<zs::place> from = place_option(a, "--from");
    const double radius = radius_of(a);
    // Snapshot mode for a list, unlike single beam's live mode. The summary's replaced flag feeds
    // note_replaced below.
    zs::countries index(countries_path(a), zs::mode::snapshot, &dll);
    note_age(index);
    const std::unique_ptr<zs::log_table> log = log_of(a, index);
    const std::string station = from ? from->locator : std::string();
    // Results go to standard output ("-"). Without --from the station is "", and only the log case
    // passes the table.
    const zs::calls_summary s = log ? zs::answer_calls(index, *log, source, "-", station, radius)
                                    : zs::answer_calls(index, source, "-", station, radius);
    std::fprintf(stderr, "zarv-host: %s: %d with a country, %d without, %s\n",
                 counted(s.calls, "call", "calls").c_str(), s.found, s.no_country,
                 counted(s.not_calls, "not a call", "not calls").c_str());
    note_long_lines(s.long_lines, "answered as not a call sign");
    note_replaced(index, s.replaced != 0);
    // Exit 2 only when there were calls and none was a call sign. For example, 3 lines all refused
    // give 2, 3 lines with 1 refused give 0, and an empty input gives 0.
    return s.calls > 0 && s.not_calls == s.calls ? exit_bad_input : 0;
}

int beam(const zs::library &dll, const arguments &a) {
    expect_positional(a, 2);
    const std::string &word = a.positional[1];
    // A word that parses as a call sign is a call even if a file of that name exists. Only "-" or
    // an existing non-call word such as calls.txt is read as a list.
    const std::optional<std::string> typed = zs::call_sign(word);
    if (word == "-" || (!typed && zs::is_regular_file(word))) {
        // These options apply to one call only, and are refused for a list with beam's usage.
        if (a.has("--to")) {
            throw usage_error("--to goes with one CALL, not a list", "beam");
        }
        if (a.has("--needed")) {
            throw usage_error("--needed goes with spots; a list shows every call", "beam");
        }
        if (a.has("--rotate")) {
            throw usage_error("--rotate goes with one CALL, not a list", "beam");
        }
        return beam_list(dll, a, word);
    }
    if (!typed) {
        throw zs::bad_input("'" + zs::message_text(word) +
                            "' is not a call sign: letters, digits and '/'");
    }
    const std::string &call = *typed;
    const std::optional<zs::place> from = place_option(a, "--from");
    const std::optional<zs::place> to = place_option(a, "--to");
    // The rotator is turned along a path from --from, so --rotate without it is refused before the
    // index is opened.
    if (a.has("--rotate") && !from) {
        throw usage_error("--rotate needs --from LOCATOR|LAT,LON, the path's start", "beam");
    }
    const double radius = radius_of(a);
    zs::countries index(countries_path(a), zs::mode::live, &dll);
    note_age(index);
    const zs::resolution found = index.resolve(call);
    // Not found prints why, including mobile calls the index marks as having no country, then
    // falls through to --count and exits 1.
    if (!found) {
        std::printf("%s: %s\n", call.c_str(),
                    found.what == zs::resolution::maritime_mobile ? "maritime mobile, no country"
                    : found.what == zs::resolution::aeronautical_mobile
                        ? "aeronautical mobile, no country"
                        : "no country");
    } else {
        const zs::entity &c = *found.country;
        std::printf("%s: %s (%s), %s, CQ %d, ITU %d\n", call.c_str(), c.name.c_str(),
                    c.primary.c_str(), c.continent.c_str(), found.cq_zone, found.itu_zone);
        std::printf("dxcc: %s, %s\n", dxcc_text(c).c_str(), zs::utc_text(c.utc_offset).c_str());
        std::printf("position: %.2f,%.2f (%s)\n", c.where.latitude, c.where.longitude,
                    zs::locator(c.where, 6).c_str());
        // --to replaces the country's position as the end of both paths; it is printed even when
        // no --from gives paths.
        if (to) {
            std::printf("to: %.2f,%.2f (%s)\n", to->where.latitude, to->where.longitude,
                        to->locator.c_str());
        }
        if (from) {
            const zs::paths p = zs::beam_paths(from->where, to ? to->where : c.where, radius, &dll);
            std::printf("short path: %s degrees, %.0f km\n",
                        zs::bearing_text(p.short_bearing).c_str(), p.short_km);
            std::printf("long path: %s degrees, %.0f km\n",
                        zs::bearing_text(p.long_bearing).c_str(), p.long_km);
            // With --rotate, turn_rotator's result is the exit code and --count is not printed.
            if (a.has("--rotate")) {
                // Flushed so the path lines are out before turn_rotator's.
                std::fflush(stdout);
                const bool long_path = a.has("--long");
                return turn_rotator(a, a.get("--rotate", ""),
                                    long_path ? p.long_bearing : p.short_bearing,
                                    (long_path ? "long path to " : "short path to ") + call);
            }
        }
    }
    if (a.has("--count")) {
        std::printf("key reads: %d\n", index.key_reads());
    }
    return found ? 0 : exit_not_found;
}

// Turns the antenna to a call, a place or an azimuth.
int rotate(const zs::library &dll, const arguments &a) {
    // One word and a rotctld address are both required; heading_of checks the rest.
    expect_positional(a, 2);
    if (!a.has("--rotctld")) {
        throw usage_error("rotate needs --rotctld [HOST:]PORT", "rotate");
    }
    std::string what;
    const double heading = heading_of(dll, a, what);
    return turn_rotator(a, a.get("--rotctld", ""), heading, what);
}

int adif(const zs::library &dll, const arguments &a) {
    expect_positional(a, 2);
    zs::adif_options options;
    if (const auto from = place_option(a, "--from")) {
        options.from = from->locator;
    }
    options.overwrite = a.has("--overwrite");
    options.country_distance = a.has("--country-distance");
    // "adif" unless given; only "file" sets country_file_names.
    const std::string country_names = a.get("--country-names", "adif");
    if (country_names != "adif" && country_names != "file") {
        throw zs::bad_input("--country-names is adif or file, not '" + country_names + "'");
    }
    options.country_file_names = country_names == "file";
    options.report = a.get("--report", "");
    // --report given an empty value is refused; absent leaves options.report "".
    if (a.has("--report") && options.report.empty()) {
        throw zs::bad_input("--report names no file");
    }
    options.radius_km = radius_of(a);
    const std::string &in = a.positional[1];
    for (const char *option : {"--out", "--report"}) {
        // Skipped when the log comes from standard input. Writing the output or the report over
        // the input file is refused before anything is opened.
        if (in != "-" && a.has(option) && zs::same_file(in, a.get(option, ""))) {
            throw zs::bad_input(std::string(option) +
                                " names the log itself; write to another file, a log is never "
                                "changed in place");
        }
    }
    zs::countries index(countries_path(a), zs::mode::snapshot, &dll);
    note_age(index);
    // The enriched log goes to --out, or to standard output as "-". The summary below therefore
    // goes to standard error.
    const zs::adif_summary s = zs::enrich_adif(index, in, a.get("--out", "-"), options);
    std::string added;
    // The loop reads indexes 0 to 5 of s.added, s.replaced and s.contradicted, and labels them in
    // this order.
    static const char *const names[] = {"COUNTRY", "DXCC", "CQZ", "ITUZ", "CONT", "DISTANCE"};
    int contradicted = 0;
    for (int i = 0; i < 6; ++i) {
        added +=
            std::string(added.empty() ? "" : ", ") + names[i] + " " + std::to_string(s.added[i]);
        if (s.replaced[i] > 0) {
            added += " (" + std::to_string(s.replaced[i]) + " replaced)";
        }
        contradicted += s.contradicted[i];
    }
    // MY_GRIDSQUARE has its own index and is named only when some were added.
    if (s.added[ZARV_ADIF_MY_GRIDSQUARE] > 0) {
        added += ", MY_GRIDSQUARE " + std::to_string(s.added[ZARV_ADIF_MY_GRIDSQUARE]);
    }
    std::string more;
    // The total over the six fields. The sentence points to --report when none was given, or names
    // the report file.
    if (contradicted > 0) {
        more += "; " + counted(contradicted, "field", "fields") + " of the log " +
                (contradicted == 1 ? "says" : "say") + " otherwise than the country file" +
                (options.report.empty() ? " (--report FILE lists them)"
                                        : ", listed in " + options.report);
    }
    if (s.end_tag) {
        more += "; the log's end-of-file tag ends it";
    }
    std::fprintf(stderr, "zarv-host: %s; added %s; %d without a call sign, %d with no country%s\n",
                 counted(s.records, "record", "records").c_str(), added.c_str(), s.without_call,
                 s.no_country, more.c_str());
    // s.replaced_index is the index's count, separate from s.replaced, which counts fields.
    note_replaced(index, s.replaced_index != 0);
    return 0;
}

// --dupe-minutes: a whole number of minutes, 10 when not given.
int dupe_minutes_of(const arguments &a);

// --band, --mode, --spotter-continent, --dupe-minutes of spots and cluster.
zs::spot_filter spot_filter_of(const arguments &a) {
    // Each filter string is "" when its option is absent; dupe_minutes defaults to 10.
    zs::spot_filter filter;
    filter.bands = a.get("--band", "");
    filter.modes = a.get("--mode", "");
    filter.spotter_continents = a.get("--spotter-continent", "");
    filter.dupe_minutes = dupe_minutes_of(a);
    return filter;
}

// Whole minutes from 0 to 1440. 2.5, -1 and 1441 are refused, and absent means 10.
int dupe_minutes_of(const arguments &a) {
    const std::string text = a.get("--dupe-minutes", "10");
    const double minutes = number(text, "--dupe-minutes");
    if (!(minutes >= 0 && minutes <= 1440) || minutes != static_cast<int>(minutes)) {
        throw zs::bad_input("--dupe-minutes takes whole minutes from 0 to 1440, not '" +
                            zs::message_text(text) + "'");
    }
    return static_cast<int>(minutes);
}

// A DX cluster's text as it arrives, from a file or standard input.
int spots(const zs::library &dll, const arguments &a) {
    // At most one word; none means standard input.
    if (a.positional.size() > 2) {
        throw wrong_words(a);
    }
    const std::string source = a.positional.size() == 2 ? a.positional[1] : "-";
    const std::optional<zs::place> from = place_option(a, "--from");
    const double radius = radius_of(a);
    zs::countries index(countries_path(a), zs::mode::live, &dll);
    note_age(index);
    const std::unique_ptr<zs::log_table> log = log_of(a, index);
    const std::string station = from ? from->locator : std::string();
    // Flags from options combine by OR; --needed matters only with a log.
    const int flags =
        (a.has("--csv") ? ZARV_SPOTS_CSV : 0) | (a.has("--needed") ? ZARV_LOG_SPOTS_NEEDED : 0);
    // log.get() is null without --log.
    const zs::spots_summary s = zs::answer_spots(index, log.get(), source, "-", station, flags,
                                                 spot_filter_of(a), radius);
    std::fprintf(stderr, "zarv-host: %s: %s, %d with a country\n",
                 counted(s.lines, "line", "lines").c_str(),
                 counted(s.spots, "spot", "spots").c_str(), s.found);
    note_long_lines(s.long_lines, "passed through, not read for a spot");
    return 0;
}

// Set by SIGINT and SIGTERM: a run over datagrams ends cleanly.
volatile std::sig_atomic_t stop_asked = 0;
// Only sets the flag: a volatile sig_atomic_t is what a signal handler may write.
extern "C" void ask_to_stop(int) { stop_asked = 1; }

// FT8/FT4 decodes as they arrive: the decoder's lines from a file or standard
// input, or its datagrams.
int decodes(const zs::library &dll, const arguments &a) {
    // --udp reads datagrams, so it takes no word, not even "-".
    if (a.positional.size() > 2 || (a.has("--udp") && a.positional.size() > 1)) {
        throw wrong_words(a);
    }
    zs::decodes_options options;
    const std::optional<zs::place> from = place_option(a, "--from");
    options.from = from ? from->locator : std::string();
    options.radius_km = radius_of(a);
    // 0 when --dial is absent.
    options.dial_mhz = a.has("--dial") ? number(a.get("--dial", ""), "--dial") : 0;
    options.flags = (a.has("--csv") ? ZARV_DECODES_CSV : 0) |
                    (a.has("--cq") ? ZARV_DECODES_CQ : 0) |
                    (a.has("--needed") ? ZARV_DECODES_NEEDED : 0);
    zs::countries index(countries_path(a), zs::mode::live, &dll);
    note_age(index);
    const std::unique_ptr<zs::log_table> log = log_of(a, index);
    options.log = log.get();
    const std::string source = a.positional.size() == 2 ? a.positional[1] : "-";
    // The handlers are installed only with --udp. Reading a file or standard input keeps the
    // default action of SIGINT and SIGTERM.
    if (a.has("--udp")) {
        options.udp = a.get("--udp", "");
        // The stop callback reads the flag ask_to_stop sets.
        options.stop = [] { return stop_asked != 0; };
        options.notes = [](const std::string &text) {
            std::fprintf(stderr, "zarv-host: %s\n", text.c_str());
        };
        std::signal(SIGINT, ask_to_stop);
        std::signal(SIGTERM, ask_to_stop);
    }
    const zs::decodes_summary s = zs::answer_decodes(index, source, "-", options);
    // With --udp the summary counts datagrams and refusals; otherwise lines.
    const std::string read = a.has("--udp") ? counted(s.datagrams, "datagram", "datagrams") + " (" +
                                                  std::to_string(s.refused) + " refused)"
                                            : counted(s.lines, "line", "lines");
    std::fprintf(stderr, "zarv-host: %s: %s, %d with a country, %d shown\n", read.c_str(),
                 counted(s.decodes, "decode", "decodes").c_str(), s.found, s.shown);
    note_long_lines(s.long_lines, "passed through, not read for a decode");
    return 0;
}

// What a cluster session tells as it goes, on standard error.
void ZARV_STATION_CALL cluster_note(void *, const char *text) {
    // The context pointer is unused. Each note is flushed so it shows at once among the spots.
    std::fprintf(stderr, "cluster: %s\n", text);
    std::fflush(stderr);
}

// A session with a DX cluster node, until standard input ends or a stop.
// A stop ends it cleanly (bye to the node, the summary) and the exit code
// is the shell's for a program the signal ended: 128 + its number (130 for
// Ctrl+C, 143 for SIGTERM).
int cluster(const zs::library &dll, const arguments &a) {
    expect_positional(a, 2);
    if (!a.has("--call")) {
        throw usage_error("cluster needs --call MYCALL, sent at the node's login", "cluster");
    }
    // The commands typed for the node are read from standard input (the "-" passed to
    // run_cluster), so the log must be a named file.
    if (a.get("--log", "") == "-") {
        throw zs::bad_input("--log - and the commands cannot both be standard input; name the "
                            "log's file");
    }
    const std::optional<zs::place> from = place_option(a, "--from");
    zs::cluster_options options{};
    options.radius_km = radius_of(a);
    options.flags =
        (a.has("--csv") ? ZARV_SPOTS_CSV : 0) | (a.has("--needed") ? ZARV_LOG_SPOTS_NEEDED : 0);
    if (a.has("--retries")) {
        const double n = number(a.get("--retries", ""), "--retries");
        // A whole number from 1 to 1000000; 2.5 fails the floor test. Absent leaves
        // cluster_options' value.
        if (n < 1 || n > 1000000 || n != std::floor(n)) {
            throw zs::bad_input("--retries is a whole number from 1 to 1000000");
        }
        options.retries = static_cast<int>(n);
    }
    // The pause before the first new attempt, for the tests' quick nodes.
    if (const char *pause = std::getenv("ZARV_CLUSTER_FIRST_PAUSE_MS")) {
        options.first_pause_ms = std::atoi(pause);
    }
    zs::countries index(countries_path(a), zs::mode::live, &dll);
    note_age(index);
    const std::unique_ptr<zs::log_table> log = log_of(a, index);
    const zs::cluster_summary s =
        zs::run_cluster(index, log.get(), a.positional[1], a.get("--call", ""),
                        from ? from->locator : std::string(), "-", options, spot_filter_of(a),
                        cluster_note);
    std::fprintf(stderr, "zarv-host: %s: %s, %d with a country; %s, %s sent\n",
                 counted(s.lines, "line", "lines").c_str(),
                 counted(s.spots, "spot", "spots").c_str(), s.found,
                 counted(s.connections, "connection", "connections").c_str(),
                 counted(s.commands, "command", "commands").c_str());
    // stopped holds the signal's number when a stop ended the run. For example, SIGINT (2) gives
    // 130.
    return s.stopped != 0 ? 128 + s.stopped : 0;
}

// The awards a log counts, and what it still needs.
int awards(const zs::library &dll, const arguments &a) {
    expect_positional(a, 2);
    const std::optional<zs::place> from = place_option(a, "--from");
    const double radius = radius_of(a);
    zs::countries index(countries_path(a), zs::mode::snapshot, &dll);
    note_age(index);
    // The log is the positional word, and "-" reads it from standard input. Unlike log_of, nothing
    // sets follow here.
    zs::log_table log(a.positional[1], log_options_of(a, index));
    std::string text;
    // Every line is gathered first and written after awards returns, so nothing of the table
    // appears if it throws.
    log.awards(
        [&](const std::string &line) { text += line; }, from ? from->locator : std::string(),
        (a.has("--csv") ? ZARV_LOG_AWARDS_CSV : 0) | (a.has("--needed") ? ZARV_LOG_AWARDS_NEEDED : 0),
        radius);
    std::fputs(text.c_str(), stdout);
    const zs::log_summary s = log.summary();
    std::fprintf(stderr, "zarv-host: %s: %s in the table (%d by DXCC, %d by call), %d left out\n",
                 counted(s.records, "record", "records").c_str(),
                 counted(s.qsos, "QSO", "QSOs").c_str(), s.from_dxcc, s.from_call,
                 s.no_call + s.broken + s.unknown_band + s.no_entity);
    return 0;
}

int locators(const arguments &a) {
    // At least one word is needed; any number may follow.
    if (a.positional.size() < 2) {
        throw usage_error(
            "locator takes " + std::string(help_for("locator")->words) + ", not nothing",
            "locator");
    }
    // "6" unless given; precision[0] - '0' turns "6" into 6 for zs::locator.
    const std::string precision = a.get("--precision", "6");
    if (precision != "4" && precision != "6" && precision != "8") {
        throw zs::bad_input("--precision '" + zs::message_text(precision) + "' is not 4, 6 or 8");
    }
    std::string lines;
    for (std::size_t i = 1; i < a.positional.size(); ++i) {
        const std::string &text = a.positional[i];
        char line[256];
        // A comma means LAT,LON to a locator; any other word must be a locator, shown as its
        // centre.
        if (text.find(',') != std::string::npos) {
            const auto p = zs::position_text(text);
            if (!p) {
                throw zs::bad_input("'" + zs::message_text(text) + "' is not LAT,LON");
            }
            lines += text + ": " + zs::locator(*p, precision[0] - '0') + "\n";
        } else {
            const auto centre = zs::place_text(text);
            if (!centre) {
                throw zs::bad_input("'" + zs::message_text(text) +
                                    "' is not a locator of 4, 6 or 8 characters");
            }
            // ": " plus two numbers with six decimals fits the 256-byte buffer.
            std::snprintf(line, sizeof line, ": %.6f,%.6f\n", centre->where.latitude,
                          centre->where.longitude);
            lines += centre->locator + line;
        }
    }
    // All lines are printed together at the end, so a bad later word prints nothing for the good
    // ones before it.
    std::fputs(lines.c_str(), stdout);
    return 0;
}

// The day printed on a map: that of SOURCE_DATE_EPOCH when it is set (a
// build that must come out the same each time), else "" for today's.
std::string map_date() {
    const char *epoch = std::getenv("SOURCE_DATE_EPOCH");
    const auto seconds = zs::decimal_number(epoch == nullptr ? "" : epoch);
    // Unset, not a number, negative, fractional or above the bound gives "", so the map uses
    // today's date instead.
    if (!seconds || *seconds < 0 || *seconds > 253402300799.0 || *seconds != std::floor(*seconds)) {
        return "";
    }
    const auto when = static_cast<std::time_t>(*seconds);
    const std::tm *parts = std::gmtime(&when);  // one thread here
    char text[32];
    if (parts == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d", parts) == 0) {
        return "";
    }
    return text;
}

// What the log said of the map's dots, after "wrote ...".
std::string log_counts(const zs::map_log_summary &s) {
    // For example: "; from the log's 3 QSOs: 1 confirmed, 1 worked, 5 not worked".
    return "; from the log's " + counted(s.qsos, "QSO", "QSOs") + ": " +
           std::to_string(s.confirmed) + " confirmed, " + std::to_string(s.worked) + " worked, " +
           std::to_string(s.not_worked) + " not worked";
}

int map(const zs::library &dll, const arguments &a) {
    // map takes no word, only options.
    expect_positional(a, 1);
    const std::optional<zs::place> from = place_option(a, "--from");
    if (!from) {
        throw usage_error("map needs --from LOCATOR|LAT,LON", "map");
    }
    zs::map_options options;
    options.from = from->locator;
    options.radius_km = radius_of(a);
    if (a.has("--call")) {
        const auto call = zs::call_sign(a.get("--call", ""));
        if (!call) {
            throw zs::bad_input("--call '" + zs::message_text(a.get("--call", "")) +
                                "' is not a call sign");
        }
        options.call = *call;
    }
    static const std::map<std::string, zs::paper> papers = {{"a4", zs::paper::a4},
                                                            {"letter", zs::paper::letter},
                                                            {"a3", zs::paper::a3},
                                                            {"tabloid", zs::paper::tabloid}};
    const std::string paper = a.get("--paper", "a4");
    if (papers.count(paper) == 0) {
        throw zs::bad_input("--paper '" + zs::message_text(paper) +
                            "' is not a4, letter, a3 or tabloid");
    }
    // The lookup above guarantees at() finds the key.
    options.size = papers.at(paper);
    if (a.has("--to")) {
        // Each --to value in the order given.
        options.to = a.every.at("--to");
    }
    options.dxcc_only = a.has("--dxcc");
    options.date = map_date();
    const std::string out = a.get("--out", "beam-map.svg");
    // map builds its own log table rather than calling log_of, so the --confirmed-by guard is
    // repeated here.
    if (a.has("--confirmed-by") && !a.has("--log")) {
        throw usage_error("--confirmed-by goes with --log LOG.adi", "map");
    }
    zs::countries index(countries_path(a), zs::mode::live, &dll);
    note_age(index);
    // The optional keeps the log table alive until beam_map returns, since options.log points into
    // it.
    std::optional<zs::log_table> log;
    if (a.has("--log")) {
        log.emplace(a.get("--log", ""), log_options_of(a, index));
        options.log = &*log;
    }
    zs::map_log_summary counts{};
    const zs::map_summary s = zs::beam_map(index, options, out, &counts);
    std::printf("wrote %s: %s from %s%s\n", out.c_str(),
                counted(s.countries, "country", "countries").c_str(), from->locator.c_str(),
                log ? log_counts(counts).c_str() : "");
    return 0;
}

int lookup(const zs::library &dll, const arguments &a) {
    expect_positional(a, 2);
    std::optional<zs::position> from;
    // Here --from is only LAT,LON (position_text), not a locator as in the other commands.
    if (a.has("--from")) {
        from = zs::position_text(a.get("--from", ""));
        if (!from) {
            throw zs::bad_input("--from '" + a.get("--from", "") + "' is not LAT,LON");
        }
    }
    // The call is upper-cased before the lookup, and printed that way.
    const std::string call = zs::upper_case(a.positional[1]);
    zs::index index(data_file(a, "--index", "sample.idx", "sample index"), zs::mode::live, &dll);
    const std::optional<std::string> value = index.lookup(call);
    std::printf("%s: %s\n", call.c_str(), value ? value->c_str() : "not found");
    if (a.has("--count")) {
        std::printf("key reads: %d\n", index.key_reads());
    }
    // A value that parses as LAT,LON gets distance and bearing on the Earth's radius; --radius is
    // not read here.
    if (value && from) {
        const auto there = zs::position_text(*value);
        if (!there) {
            std::printf("the value holds no position\n");
        } else {
            const zs::route r = zs::measure(*from, *there, zs::earth_radius_km, &dll);
            std::printf("from %g,%g: %.1f km, bearing %.1f degrees\n", from->latitude,
                        from->longitude, r.distance, r.bearing);
        }
    }
    return value ? 0 : exit_not_found;
}

int check(const zs::library &dll, const arguments &a) {
    expect_positional(a, 2);
    // Snapshot mode, as for beam's list, since check reads many keys.
    zs::index index(data_file(a, "--index", "sample.idx", "sample index"), zs::mode::snapshot,
                    &dll);
    long shown = 0;
    const zarv_check_summary s = index.check(
        a.positional[1], [&](const std::string &key, const std::optional<std::string> &found,
                             const std::string &expected) {
            // Only the first ten wrong keys are printed; the rest are counted in s.wrong.
            if (++shown <= 10) {
                std::printf("%s: %s, expected %s\n", key.c_str(),
                            found ? found->c_str() : "not found", expected.c_str());
            }
        });
    std::printf("%s looked up, %d wrong; key reads per look-up: at most %d, mean %.2f\n",
                counted(s.keys, "key", "keys").c_str(), s.wrong, s.most_reads, s.mean_reads);
    return s.wrong == 0 ? 0 : exit_not_found;
}

// What the command printed went out, or the run failed: standard output is
// flushed and closed, and a failure (a full disk, a closed pipe's reader
// gone) is said and ends the run with exit code 3.
int with_output_checked(int code) {
    // Output is flushed and tested before closing; errno is saved because fclose may change it.
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    const int error = errno;
    // stdout is closed even after a failure. The failure's saved error is reported in preference
    // to fclose's.
    if (std::fclose(stdout) != 0 || failed) {
        std::fprintf(stderr, "zarv-host: cannot write standard output: %s\n",
                     std::strerror(failed ? error : errno));
        return exit_unusable;
    }
    return code;
}

// Unknown options are refused in parse before anything else. After that, --help beats --version,
// which beats any command, even an unknown one.
int run(int argc, char **argv) {
    try {
        const arguments a = parse(argc, argv);
        if (a.has("--help") || a.has("-h")) {
            std::fputs(usage_text().c_str(), stdout);
            return 0;
        }
        if (a.has("--version")) {
            std::printf("zarv-host %s\ncountry file: %s\n", ZARV_DLL_VERSION,
                        country_file_release(a).c_str());
            return 0;
        }
        if (a.positional.empty()) {
            throw usage_error("no command");
        }
        const std::string &command = a.positional[0];
        // build, countries and locator run before any library is loaded. The commands in the map
        // below get the one --library names, or the default when it is "".
        if (command == "build") {
            return build(a);
        }
        if (command == "countries") {
            return countries_index(a);
        }
        if (command == "locator") {
            return locators(a);
        }
        const std::map<std::string, int (*)(const zs::library &, const arguments &)> commands = {
            {"bearing", bearing}, {"lookup", lookup}, {"check", check}, {"beam", beam},
            {"map", map},         {"adif", adif},     {"spots", spots}, {"awards", awards},
            {"rotate", rotate},
            {"decodes", decodes},
            {"cluster", cluster}};
        const auto chosen = commands.find(command);
        if (chosen == commands.end()) {
            throw usage_error("unknown command " + command);
        }
        // Loaded only once the command is known, so an unknown command never touches the library.
        // A load failure is a std::exception and gives exit 3.
        const zs::library dll(a.get("--library", ""));
        return chosen->second(dll, a);
    } catch (const usage_error &e) {
        std::fprintf(stderr, "zarv-host: %s\n%s", e.what(), usage_text(e.command).c_str());
        return exit_bad_input;
    } catch (const zs::bad_input &e) {
        std::fprintf(stderr, "zarv-host: %s\n", e.what());
        return exit_bad_input;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zarv-host: %s\n", e.what());
        return exit_unusable;
    }
}

}  // namespace

// Every code passes through the output check, so a failed write turns even 0 into 3. Any other
// code is kept when the output went out.
int main(int argc, char **argv) {
    const int code = run(argc, argv);
    return with_output_checked(code);
}
