// zarv-host: a reference host for the zarv_dll library.
//
//   zarv-host bearing LAT1 LON1 LAT2 LON2 [--radius KM]
//   zarv-host beam CALL [--from LOCATOR|LAT,LON] [--radius KM] [--countries NAME.idx]
//   zarv-host locator LAT,LON|LOCATOR... [--precision 4|6|8]
//   zarv-host map --from LOCATOR|LAT,LON [--out FILE.svg] [--radius KM]
//   zarv-host countries CTY.dat|CTY.csv [--dxcc CTY.csv] NAME
//   zarv-host build INPUT.csv NAME
//   zarv-host lookup CALL [--index NAME.idx] [--count] [--from LAT,LON]
//   zarv-host check INPUT.csv [--index NAME.idx]
//   zarv-host --help | --version
//
// Every command takes --library PATH to load another build of the library;
// without it the library is the one beside zarv-host, else the one the
// platform's loader finds. Exit codes: 0 done, 1 not found (or a check that
// failed), 2 bad input, 3 an index or library that cannot be used.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "beam_map.h"
#include "countries.h"
#include "index_file.h"
#include "locate.h"
#include "locator.h"
#include "route.h"
#include "zarv_library.h"

namespace {

// The codes main returns on failure; commands return 0 themselves when they succeed.
constexpr int exit_not_found = 1;
constexpr int exit_bad_input = 2;
constexpr int exit_unusable = 3;

// A command line that does not say what to do: the message, then the usage
// of the command it was meant for (or of every command).
struct usage_error : std::runtime_error {
    // command names the usage line that main prints after the message; an empty or unknown name
    // makes main print the usage of every command.
    usage_error(const std::string &what, std::string for_command = "")
        : std::runtime_error(what), command(std::move(for_command)) {}
    std::string command;
};

// A value on the command line that is not what it must be: one line.
struct bad_value : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Each command: its usage line, what its words are, and what it does.
struct command_help {
    const char *name;
    const char *usage;
    const char *words;  // what it takes besides its options
    const char *does;
};
// This order is the order of the full usage text. Every command that calls expect_positional needs
// an entry here, because the result of help_for is dereferenced there.
const command_help commands_help[] = {
    {"bearing", "bearing LAT1 LON1 LAT2 LON2 [--radius KM]",
     "four numbers, LAT1 LON1 LAT2 LON2", "distance and bearing between two points"},
    {"beam", "beam CALL [--from LOCATOR|LAT,LON] [--radius KM] [--countries NAME.idx] [--count]",
     "one CALL", "the country of a call sign, the short and long path to it"},
    {"locator", "locator LAT,LON|LOCATOR... [--precision 4|6|8]",
     "one or more LAT,LON or LOCATOR", "Maidenhead locators both ways"},
    {"map", "map --from LOCATOR|LAT,LON [--out FILE.svg] [--radius KM] [--countries NAME.idx]",
     "no word but its options", "an azimuthal map of every country (SVG)"},
    {"countries", "countries CTY.dat|CTY.csv [--dxcc CTY.csv] NAME",
     "the country file (cty.dat or cty.csv), then NAME",
     "write the country index NAME.idx from a country file"},
    {"build", "build INPUT.csv NAME", "INPUT.csv, then NAME",
     "write NAME.idx and its data file from CALL,VALUE lines"},
    {"lookup", "lookup CALL [--index NAME.idx] [--count] [--from LAT,LON]",
     "one CALL (the index goes with --index)", "look a call sign up in an index"},
    {"check", "check INPUT.csv [--index NAME.idx]", "one INPUT.csv (the index goes with --index)",
     "look every CALL of INPUT.csv up, compare its VALUE"},
};

// Linear search; an empty or unknown name gives nullptr.
const command_help *help_for(const std::string &command) {
    for (const command_help &h : commands_help) {
        if (command == h.name) {
            return &h;
        }
    }
    return nullptr;
}

// Called with no command, or an unknown one, it returns the usage of every command followed by the
// general notes.
std::string usage_text(const std::string &command = "") {
    if (const command_help *h = help_for(command)) {
        return std::string("usage: zarv-host [--library PATH] ") + h->usage + "\n";
    }
    std::string text = "usage: zarv-host [--library PATH] COMMAND ...\n";
    for (const command_help &h : commands_help) {
        text += std::string("  ") + h.usage + "\n      " + h.does + "\n";
    }
    text +=
        "  --help, -h    this text\n"
        "  --version     the version\n"
        "Without --library the library beside zarv-host is loaded, else the one the\n"
        "system finds; without --index or --countries the sample index or the country\n"
        "index beside zarv-host or in ../share/zarv_dll/ (NAME.idx may be given as NAME).\n"
        "Exit codes: 0 done, 1 not found (no country) or a check failed, 2 bad input,\n"
        "3 an index or library that cannot be used.\n";
    return text;
}

// The words of a command line: positional ones in order, options by name.
struct arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    bool has(const std::string &name) const { return options.count(name) != 0; }
    std::string get(const std::string &name, const std::string &fallback) const {
        const auto found = options.find(name);
        return found == options.end() ? fallback : found->second;
    }
};

// Options may stand anywhere among the words, and a repeated option keeps its last value. An
// option that takes a value consumes the next word whatever it is, so '--from -33.9,18.4' works.
arguments parse(int argc, char **argv) {
    // true means the option takes a value; false means it is a flag.
    static const std::map<std::string, bool> known = {
        {"--library", true},   {"--radius", true},    {"--index", true},
        {"--from", true},      {"--count", false},    {"--help", false},
        {"-h", false},         {"--version", false},  {"--countries", true},
        {"--precision", true}, {"--out", true},    {"--dxcc", true},
    };
    arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // A word like -33.9 is a number, not an option.
        if (word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9') &&
            word[1] != '.') {
            // Only words like -x or --name reach this point; '-', '-5' and '-.5' stay positional.
            const auto option = known.find(word);
            if (option == known.end()) {
                throw usage_error("unknown option " + word);
            }
            if (option->second) {
                if (i + 1 >= argc) {
                    throw usage_error(word + " needs a value");
                }
                a.options[word] = argv[++i];
            } else {
                // A flag is stored with an empty value; has() tests only whether it is present.
                a.options[word] = "";
            }
        } else {
            a.positional.push_back(word);
        }
    }
    return a;
}

// A number as people write one: decimal digits with a point perhaps, a sign
// and an exponent perhaps; no spaces, no hexadecimal, no names like "inf".
bool decimal_text(const std::string &text) {
    // '-33.9', '.5', '5.' and '1e3' pass; '.', 'e5', '1e', '0x10' and ' 5' fail. strtod on its own
    // would accept leading spaces, hexadecimal forms and names like 'inf'.
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        return at - from;
    };
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    std::size_t mantissa = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        mantissa += digits();
    }
    // A point needs a digit on at least one side of it.
    if (mantissa == 0) {
        return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        if (digits() == 0) {
            return false;
        }
    }
    return at == text.size();
}

double number(const std::string &text, const char *what) {
    // Returning NAN for rejected text lets one isfinite test catch both bad text and text that
    // overflows to infinity, such as '1e999'.
    const double value = decimal_text(text) ? std::strtod(text.c_str(), nullptr) : NAN;
    if (!std::isfinite(value)) {
        throw bad_value(std::string(what) + " '" + text + "' is not a number");
    }
    return value;
}

// The bounds are inclusive. Longitudes get no range check anywhere; locator::from_position takes
// them modulo 360.
double latitude(const std::string &text, const char *what) {
    const double value = number(text, what);
    if (value < -90 || value > 90) {
        throw bad_value(std::string(what) + " " + text + " is outside -90 to 90");
    }
    return value;
}

// "LAT,LON", as the sample's values hold positions.
std::optional<std::pair<double, double>> position(const std::string &text) {
    // Splits at the first comma, so a second comma ends up in the longitude text, which
    // decimal_text rejects. Any bad part gives nullopt rather than an exception, so each caller
    // words its own message.
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) {
        return std::nullopt;
    }
    try {
        return std::make_pair(latitude(text.substr(0, comma), "latitude"),
                              number(text.substr(comma + 1), "longitude"));
    } catch (const bad_value &) {
        return std::nullopt;
    }
}

// The words a command was given, quoted, for a message.
std::string given_words(const arguments &a) {
    // Starts at 1 to leave out the command word itself.
    std::string words;
    for (std::size_t i = 1; i < a.positional.size(); ++i) {
        words += (i > 1 ? " '" : "'") + index_file::quoted(a.positional[i]) + "'";
    }
    return words.empty() ? "nothing" : words;
}

void expect_positional(const arguments &a, std::size_t count) {
    if (a.positional.size() != count) {
        // positional[0] exists because main dispatches only after finding a command word.
        const std::string &command = a.positional[0];
        throw usage_error(command + " takes " + help_for(command)->words + ", not " +
                              given_words(a),
                          command);
    }
}

// INPUT NAME given as NAME INPUT: the input is no file, the name is one.
void expect_input_first(const arguments &a) {
    // Catches only the swapped case; when both words, or neither, name files, the check passes and
    // the later steps report what is wrong. It runs after expect_positional(a, 3), so both indices
    // exist.
    const std::string &input = a.positional[1], &name = a.positional[2];
    if (!files::is_regular_file(input) && files::is_regular_file(name)) {
        throw usage_error(a.positional[0] + " takes " + help_for(a.positional[0])->words +
                              ": '" + index_file::quoted(input) + "' is no file, '" +
                              index_file::quoted(name) + "' is",
                          a.positional[0]);
    }
}

double radius_of(const arguments &a) {
    // The default of 6371 km is the Earth's mean radius; zero, negative and non-numeric radii are
    // refused.
    const double radius = number(a.get("--radius", "6371"), "radius");
    if (radius <= 0) {
        throw bad_value("the radius must be above 0");
    }
    return radius;
}

// The LAT values are range-checked, while the LON values are only checked to be numbers.
int bearing(const zarv_library &library, const arguments &a) {
    expect_positional(a, 5);
    const double n1 = latitude(a.positional[1], "LAT1");
    const double o1 = number(a.positional[2], "LON1");
    const double n2 = latitude(a.positional[3], "LAT2");
    const double o2 = number(a.positional[4], "LON2");
    const double radius = radius_of(a);
    const route r = measure(library, n1, o1, n2, o2, radius);
    std::printf("central angle:      %.9f rad\n", r.ewinkel);
    std::printf("distance:           %.3f km (radius %g km)\n", r.distance, radius);
    std::printf("bearing:            %.3f degrees\n", r.bearing);
    std::printf("bearing from terms: %.3f degrees\n", r.bearing_from_terms);
    return 0;
}

// The entries of a CSV input; a line that cannot go into an index is bad
// input, named by the file and its line.
std::vector<index_file::entry> read_entries(const std::string &path) {
    // An input_error gets the path in front of it, giving 'FILE: line N: reason'. Other errors,
    // such as a file that cannot be opened, already name the path. Both kinds end as exit code 2.
    try {
        return index_file::read_input(path);
    } catch (const index_file::input_error &e) {
        throw bad_value(path + ": " + e.what());
    } catch (const std::runtime_error &e) {
        throw bad_value(e.what());  // an input that cannot be read is bad input
    }
}

// The argument order is checked before anything is read, so swapped words are reported as usage
// rather than as an unreadable input.
int build(const arguments &a) {
    expect_positional(a, 3);
    expect_input_first(a);
    const std::vector<index_file::entry> entries = read_entries(a.positional[1]);
    const std::string data = index_file::write_index(entries, a.positional[2]);
    std::printf("wrote %s.idx and %s: %zu keys\n", a.positional[2].c_str(), data.c_str(),
                entries.size());
    return 0;
}

// The index an option names (NAME.idx, or NAME as build takes it), or
// zarv-host's own one of that name.
std::string data_file(const arguments &a, const char *option, const char *name,
                      const char *what) {
    // An explicit option wins. The name is used as given, or with .idx added when only that file
    // exists, so '--index sample' finds sample.idx. A given path that exists in neither form is
    // passed on unchanged, for lookup's constructor to report.
    if (a.has(option)) {
        const std::string given = a.get(option, "");
        return !files::is_regular_file(given) && files::is_regular_file(given + ".idx")
                   ? given + ".idx"
                   : given;
    }
    // Without the option, zarv-host's own file of that name is searched for; finding none gives
    // exit code 3 through main.
    const std::string found = default_data_file(name);
    if (found.empty()) {
        throw std::runtime_error(std::string("no ") + what +
                                 " beside zarv-host or in ../share/zarv_dll/; name one with " +
                                 option);
    }
    return found;
}

std::string index_path(const arguments &a) {
    return data_file(a, "--index", "sample.idx", "sample index");
}

// The station: a Maidenhead locator (the centre of its square) or LAT,LON.
struct station {
    std::string locator;
    double latitude, longitude;
};

// A comma means LAT,LON, and the locator is then worked out to 6 characters. Otherwise the text
// must be a locator; it is kept upper-cased and stands for its square's centre. A LAT,LON that
// fails to parse falls through to the same error.
station station_from(const std::string &text) {
    if (text.find(',') != std::string::npos) {
        const auto p = position(text);
        if (p) {
            return {locator::from_position(p->first, p->second, 6), p->first, p->second};
        }
    } else if (const auto centre = locator::centre(text)) {
        return {index_file::upper_case(text), centre->latitude, centre->longitude};
    }
    throw bad_value("'" + index_file::quoted(text) +
                    "' is not a locator of 4, 6 or 8 characters, nor LAT,LON");
}

// A bearing with one decimal, 0.0 to 359.9.
std::string degrees_text(double bearing) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", bearing);
    // %.1f rounds 359.96 up to '360.0', which names the same bearing as 0.0.
    return std::string(text) == "360.0" ? "0.0" : text;
}

// "248 Italy (I)": the DXCC entity a country counts for, "-" for its number
// where the index holds none.
std::string dxcc_text(const countries::country &c) {
    // A dxcc of 0 or less prints '-', and an empty dxcc_primary prints 'unknown' in place of the
    // name.
    const std::string number = c.dxcc > 0 ? std::to_string(c.dxcc) : "-";
    if (c.dxcc_primary.empty()) {
        return number + " unknown";
    }
    return number + " " + c.dxcc_name + " (" + c.dxcc_primary + ")";
}

// The release of the country file that answers, for --version: the index
// --countries names or zarv-host's own one.
std::string country_file_release(const arguments &a) {
    // Any failure, from loading the library to finding or opening the index, becomes part of the
    // text, so --version still prints a line and exits 0.
    try {
        const zarv_library library(a.has("--library") ? a.get("--library", "")
                                                      : default_library());
        const std::string path = data_file(a, "--countries", "countries.idx", "country index");
        const index_file::lookup index(library, path);
        std::string release;
        index.read([&](const index_file::lookup::version &v) { release = countries::release(v); });
        return (release.empty() ? std::string("release not named") : "release " + release) +
               ", " + path;
    } catch (const std::exception &e) {
        return std::string("none: ") + e.what();
    }
}

// Input files that cannot be used are checked first and reported as bad input (exit 2); build
// errors other than input_error reach main and end as exit 3.
int countries_index(const arguments &a) {
    expect_positional(a, 3);
    expect_input_first(a);
    const std::string dxcc = a.get("--dxcc", "");
    try {
        files::regular_file(a.positional[1], "the country file");
        if (a.has("--dxcc")) {
            files::regular_file(dxcc, "the DXCC numbers' file");
        }
    } catch (const std::runtime_error &e) {
        throw bad_value(e.what());  // a country file that cannot be read is bad input
    }
    try {
        const countries::build_summary s =
            countries::build(a.positional[1], dxcc, a.positional[2]);
        std::printf("wrote %s.idx from a %s%s: %ld countries (%ld more rows for overrides), "
                    "%ld prefixes, %ld whole calls (%ld longer than 6 bytes), %ld keys; %ld whole "
                    "calls longer than %zu bytes left out, %ld listed twice; DXCC numbers for "
                    "%ld countries; release %s\n",
                    a.positional[2].c_str(), s.format.c_str(),
                    a.has("--dxcc") ? " and a cty.csv" : "", s.countries, s.variants, s.prefixes,
                    s.whole_calls, s.long_calls, s.keys, s.too_long,
                    countries::longest_whole_call, s.listed_twice, s.dxcc_numbers,
                    s.release.empty() ? "not named" : s.release.c_str());
    } catch (const index_file::input_error &e) {
        throw bad_value(e.what());
    }
    return 0;
}

int beam(const zarv_library &library, const arguments &a) {
    expect_positional(a, 2);
    // Letters, digits and '/' is the rule the message states; call_sign returns nothing for text
    // it refuses.
    const std::optional<std::string> typed = countries::call_sign(a.positional[1]);
    if (!typed) {
        throw bad_value("'" + index_file::quoted(a.positional[1]) +
                        "' is not a call sign: letters, digits and '/'");
    }
    const std::string &call = *typed;
    std::optional<station> from;
    if (a.has("--from")) {
        from = station_from(a.get("--from", ""));
    }
    const double radius = radius_of(a);
    // The index is opened only after --from and --radius have been checked, so bad values are
    // reported as exit 2 even when the index is missing.
    const index_file::lookup index(library,
                                   data_file(a, "--countries", "countries.idx", "country index"));
    countries::resolution found;
    // read runs the task on one version of the index and returns the key reads it made.
    const int reads =
        index.read([&](const index_file::lookup::version &v) { found = countries::resolve(v, call); });
    if (found.what != countries::resolution::found) {
        std::printf("%s: %s\n", call.c_str(),
                    found.what == countries::resolution::maritime_mobile
                        ? "maritime mobile, no country"
                    : found.what == countries::resolution::aeronautical_mobile
                        ? "aeronautical mobile, no country"
                        : "no country");
    } else {
        const countries::country &c = found.where;
        std::printf("%s: %s (%s), %s, CQ %d, ITU %d\n", call.c_str(), c.name.c_str(),
                    c.primary.c_str(), c.continent.c_str(), c.cq_zone, c.itu_zone);
        std::printf("dxcc: %s, %s\n", dxcc_text(c).c_str(),
                    countries::utc_text(c.utc_offset).c_str());
        std::printf("position: %.2f,%.2f (%s)\n", c.latitude, c.longitude,
                    locator::from_position(c.latitude, c.longitude, 6).c_str());
        if (from) {
            const route r =
                measure(library, from->latitude, from->longitude, c.latitude, c.longitude, radius);
            // The long path runs the other way round the great circle: the bearing plus 180,
            // modulo 360, and the circumference minus the short distance. At 6371 km the
            // circumference is about 40030 km, so a 3000 km short path gives a long path of about
            // 37030 km.
            const double around = 2 * 3.141592653589793 * radius;
            std::printf("short path: %s degrees, %.0f km\n", degrees_text(r.bearing).c_str(),
                        r.distance);
            std::printf("long path: %s degrees, %.0f km\n",
                        degrees_text(std::fmod(r.bearing + 180.0, 360.0)).c_str(),
                        around - r.distance);
        }
    }
    if (a.has("--count")) {
        std::printf("key reads: %d\n", reads);
    }
    // 'No country' and the mobile cases print a line yet still return exit_not_found.
    return found.what == countries::resolution::found ? 0 : exit_not_found;
}

// Every word is converted before anything is printed, so one bad word prints no lines at all and
// exits 2.
int locators(const arguments &a) {
    if (a.positional.size() < 2) {
        throw usage_error("locator takes " + std::string(help_for("locator")->words) +
                              ", not nothing",
                          "locator");
    }
    const std::string precision = a.get("--precision", "6");
    if (precision != "4" && precision != "6" && precision != "8") {
        throw bad_value("--precision '" + index_file::quoted(precision) + "' is not 4, 6 or 8");
    }
    std::vector<std::string> lines;
    for (std::size_t i = 1; i < a.positional.size(); ++i) {
        const std::string &text = a.positional[i];
        // snprintf cuts any line longer than 255 bytes.
        char line[256];
        if (text.find(',') != std::string::npos) {
            const auto p = position(text);
            if (!p) {
                throw bad_value("'" + index_file::quoted(text) + "' is not LAT,LON");
            }
            std::snprintf(line, sizeof line, "%s: %s", text.c_str(),
                          locator::from_position(p->first, p->second, std::stoi(precision)).c_str());
        } else {
            const auto centre = locator::centre(text);
            if (!centre) {
                throw bad_value("'" + index_file::quoted(text) +
                                "' is not a locator of 4, 6 or 8 characters");
            }
            std::snprintf(line, sizeof line, "%s: %.6f,%.6f", index_file::upper_case(text).c_str(),
                          centre->latitude, centre->longitude);
        }
        lines.push_back(line);
    }
    for (const std::string &line : lines) {
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

// expect_positional(a, 1) allows only the command word, since everything else comes through
// options; the default output is beam-map.svg in the current folder.
int map(const zarv_library &library, const arguments &a) {
    expect_positional(a, 1);
    if (!a.has("--from")) {
        throw usage_error("map needs --from LOCATOR|LAT,LON", "map");
    }
    const station from = station_from(a.get("--from", ""));
    const double radius = radius_of(a);
    const std::string out = a.get("--out", "beam-map.svg");
    const index_file::lookup index(library,
                                   data_file(a, "--countries", "countries.idx", "country index"));
    std::vector<countries::country> rows;
    // rows is replaced on each try, so only the version that read accepts remains.
    index.read([&](const index_file::lookup::version &v) { rows = countries::every_country(v); });
    std::vector<beam_map::place> places;
    for (const countries::country &c : rows) {
        const route r =
            measure(library, from.latitude, from.longitude, c.latitude, c.longitude, radius);
        places.push_back({c.primary, c.name, r.bearing, r.distance});
    }
    const std::string svg =
        beam_map::svg({from.locator, from.latitude, from.longitude, radius}, places);
    // Binary mode writes the SVG bytes exactly as built. A short fwrite and a failing fclose both
    // count as failure.
    std::FILE *file = std::fopen(out.c_str(), "wb");
    if (file == nullptr) {
        throw files::error("write", out, errno);
    }
    const bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
    if (std::fclose(file) != 0 || !written) {
        throw files::error("write", out, errno);
    }
    std::printf("wrote %s: %zu countries from %s\n", out.c_str(), places.size(),
                from.locator.c_str());
    return 0;
}

// Unlike beam, --from here takes only LAT,LON, and it is checked before the index is opened. The
// call is upper-cased first, so the case it was typed in does not matter for upper-case keys.
int lookup(const zarv_library &library, const arguments &a) {
    expect_positional(a, 2);
    std::optional<std::pair<double, double>> from;
    if (a.has("--from")) {
        from = position(a.get("--from", ""));
        if (!from) {
            throw bad_value("--from '" + a.get("--from", "") + "' is not LAT,LON");
        }
    }
    const std::string call = index_file::upper_case(a.positional[1]);
    const index_file::lookup index(library, index_path(a));
    const auto result = index.find(call);
    if (!result.found) {
        std::printf("%s: not found\n", call.c_str());
    } else {
        std::printf("%s: %s\n", call.c_str(), result.value.c_str());
    }
    if (a.has("--count")) {
        std::printf("key reads: %d\n", result.key_reads);
    }
    if (result.found && from) {
        // The found value is read as LAT,LON. The distance always uses 6371 km, since lookup takes
        // no --radius.
        const auto there = position(result.value);
        if (!there) {
            std::printf("the value holds no position\n");
        } else {
            const route r =
                measure(library, from->first, from->second, there->first, there->second, 6371);
            std::printf("from %g,%g: %.1f km, bearing %.1f degrees\n", from->first, from->second,
                        r.distance, r.bearing);
        }
    }
    return result.found ? 0 : exit_not_found;
}

// Looks up every entry of the CSV and compares the values exactly. Only the first 10 mismatches
// are printed, but all of them are counted. With 1000 keys and 9990 reads the mean is 9.99; an
// empty input prints 0.00 instead of dividing by zero.
int check(const zarv_library &library, const arguments &a) {
    expect_positional(a, 2);
    const std::vector<index_file::entry> entries = read_entries(a.positional[1]);
    const index_file::lookup index(library, index_path(a));
    long wrong = 0, reads = 0;
    int most = 0;
    for (const auto &e : entries) {
        const auto result = index.find(e.key);
        reads += result.key_reads;
        most = std::max(most, result.key_reads);
        if (!result.found || result.value != e.value) {
            if (++wrong <= 10) {
                std::printf("%s: %s, expected %s\n", e.key.c_str(),
                            result.found ? result.value.c_str() : "not found", e.value.c_str());
            }
        }
    }
    std::printf("%zu keys looked up, %ld wrong; key reads per look-up: at most %d, mean %.2f\n",
                entries.size(), wrong, most,
                entries.empty() ? 0.0 : static_cast<double>(reads) / entries.size());
    return wrong == 0 ? 0 : exit_not_found;
}

}  // namespace

// --help and --version are answered before the command is checked, so 'zarv-host build --help'
// prints the full usage. build, countries and locator need no library and run before it is loaded.
// The library is loaded only once the command name is known, so a mistyped command is reported as
// usage.
int main(int argc, char **argv) {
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
        if (command == "build") {
            return build(a);
        }
        if (command == "countries") {
            return countries_index(a);
        }
        if (command == "locator") {
            return locators(a);
        }
        const std::map<std::string, int (*)(const zarv_library &, const arguments &)> commands =
            {{"bearing", bearing}, {"lookup", lookup}, {"check", check},
             {"beam", beam},       {"map", map}};
        const auto chosen = commands.find(command);
        if (chosen == commands.end()) {
            throw usage_error("unknown command " + command);
        }
        // Anything thrown while loading that derives from std::exception ends as exit code 3.
        const zarv_library library(a.has("--library") ? a.get("--library", "")
                                                      : default_library());
        return chosen->second(library, a);
    } catch (const usage_error &e) {
        std::fprintf(stderr, "zarv-host: %s\n%s", e.what(), usage_text(e.command).c_str());
        return exit_bad_input;
    } catch (const bad_value &e) {
        std::fprintf(stderr, "zarv-host: %s\n", e.what());
        return exit_bad_input;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zarv-host: %s\n", e.what());
        return exit_unusable;
    }
}
