// The station's C face as a host of any language meets it: the library
// loaded at run time, every function resolved by name, statuses, the
// thread's last error, caller areas that are never overrun, and one handle
// shared by threads.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "loaded_station.h"
#include "temp_files.h"
#include "zarv_station.h"

namespace {

// The folder of the sources' data; countries.idx and sample.idx are opened from it below.
const std::string data = ZARV_SOURCE_DATA;

// The library, loaded once, its functions resolved by name.
struct station {
    // RTLD_NOW resolves every symbol at load, so a library with a missing symbol fails here and
    // SetUp shows dlerror; members are initialised in declaration order, so handle is set before
    // any member below it.
    void *handle = dlopen(ZARV_STATION_PATH, RTLD_NOW | RTLD_LOCAL);
    ZARV_FUNCTION(zarv_station_error);
    ZARV_FUNCTION(zarv_station_version);
    ZARV_FUNCTION(zarv_station_version_number);
    ZARV_FUNCTION(zarv_status_name);
    ZARV_FUNCTION(zarv_library_open);
    ZARV_FUNCTION(zarv_library_close);
    ZARV_FUNCTION(zarv_library_path);
    ZARV_FUNCTION(zarv_data_file);
    ZARV_FUNCTION(zarv_beam);
    ZARV_FUNCTION(zarv_beam_with);
    ZARV_FUNCTION(zarv_measure);
    ZARV_FUNCTION(zarv_locator_centre);
    ZARV_FUNCTION(zarv_locator);
    ZARV_FUNCTION(zarv_place);
    ZARV_FUNCTION(zarv_number);
    ZARV_FUNCTION(zarv_call_sign);
    ZARV_FUNCTION(zarv_utc_text);
    ZARV_FUNCTION(zarv_bearing_text);
    ZARV_FUNCTION(zarv_message_text);
    ZARV_FUNCTION(zarv_countries_open);
    ZARV_FUNCTION(zarv_countries_open_with);
    ZARV_FUNCTION(zarv_countries_close);
    ZARV_FUNCTION(zarv_countries_resolve);
    ZARV_FUNCTION(zarv_countries_resolve_number);
    ZARV_FUNCTION(zarv_countries_answer);
    ZARV_FUNCTION(zarv_countries_list);
    ZARV_FUNCTION(zarv_countries_release);
    ZARV_FUNCTION(zarv_countries_path);
    ZARV_FUNCTION(zarv_countries_replaced);
    ZARV_FUNCTION(zarv_countries_key_reads);
    ZARV_FUNCTION(zarv_index_open_with);
    ZARV_FUNCTION(zarv_index_close);
    ZARV_FUNCTION(zarv_index_lookup);
    ZARV_FUNCTION(zarv_index_check);
    ZARV_FUNCTION(zarv_calls_line);
    ZARV_FUNCTION(zarv_index_build);
    ZARV_FUNCTION(zarv_spot_line);
    ZARV_FUNCTION(zarv_spots_file);
    ZARV_FUNCTION(zarv_cluster_run);
    ZARV_FUNCTION(zarv_spots_filtered);
    ZARV_FUNCTION(zarv_spot_parse);
#undef ZARV_FUNCTION
};

// A function-local static is built once, on the first call, even with several threads; station
// declares no destructor, so the library stays loaded to the end of the process.
const station &lib() {
    static const station loaded;
    return loaded;
}

// A library handle for zarv_dll of this build, and the country index of the
// sources, open for the whole run.
zarv_library *dll() {
    // Opened on the first call and never closed; null when loading failed, which SetUp reports
    // with the library's last error.
    static zarv_library *opened = lib().zarv_library_open(ZARV_LIBRARY_PATH);
    return opened;
}

// One row of station_calls.txt, its fields in the file's column order; latitude and longitude stay
// text so that they are compared exactly as the table writes them.
struct table_row {
    std::string typed, status, entity, prefix;
    int dxcc, cq, itu;
    std::string continent, latitude, longitude;
};

// Blank lines and lines starting with '#' are skipped; every other line must hold ten
// '|'-separated fields, and std::stoi throws on a zone or DXCC field that is not a number. A
// missing file gives no rows, which the tests' row-count checks catch.
std::vector<table_row> station_calls() {
    std::ifstream in(ZARV_TEST_DATA "/station_calls.txt");
    std::vector<table_row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> f;
        std::size_t start = 0;
        // Example: "a|b|c" finds bars at 1 and 3 and pushes "a" and "b"; the push after the loop
        // adds "c".
        for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1) {
            f.push_back(line.substr(start, bar - start));
        }
        f.push_back(line.substr(start));
        rows.push_back({f[0], f[1], f[2], f[3], std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6]),
                        f[7], f[8], f[9]});
    }
    return rows;
}

// The table's own words for a status, not zarv_status_name's: that one calls ZARV_NO_COUNTRY "not
// an error", while the table says "no country". Every status not listed, including every error,
// reads "failed".
const char *status_name(int status) {
    switch (status) {
    case ZARV_FOUND:
        return "found";
    case ZARV_NO_COUNTRY:
        return "no country";
    case ZARV_MARITIME:
        return "maritime mobile";
    case ZARV_AERONAUTICAL:
        return "aeronautical mobile";
    case ZARV_NOT_A_CALL:
        return "not a call sign";
    default:
        return "failed";
    }
}

// "%.2f" gives the table's form, for example 51.0 becomes "51.00", so positions are compared as
// text.
std::string two_decimals(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// What a resolution gave, in the table's columns.
std::string answer(int status, const zarv_country &c) {
    // Same columns and order as expected(), so one string comparison checks every field and a
    // mismatch shows them all.
    return std::string(status_name(status)) + "|" + c.entity + "|" + c.prefix + "|" +
           std::to_string(c.dxcc) + "|" + std::to_string(c.cq) + "|" + std::to_string(c.itu) +
           "|" + c.continent + "|" + two_decimals(c.latitude) + "|" + two_decimals(c.longitude);
}

std::string expected(const table_row &r) {
    return r.status + "|" + r.entity + "|" + r.prefix + "|" + std::to_string(r.dxcc) + "|" +
           std::to_string(r.cq) + "|" + std::to_string(r.itu) + "|" + r.continent + "|" +
           r.latitude + "|" + r.longitude;
}

// A folder of the test's own, removed with what it holds.
struct scratch_folder {
    // mkdtemp replaces the trailing XXXXXX in name's own buffer; on failure path stays empty, the
    // destructor removes nothing, and tests that need the folder assert it is not empty.
    scratch_folder() {
        std::string name = (std::filesystem::temp_directory_path() / "zarv-c-face-XXXXXX").string();
        path = mkdtemp(name.data()) == nullptr ? std::string() : name;
    }
    ~scratch_folder() {
        if (!path.empty()) {
            std::filesystem::remove_all(path);
        }
    }
    std::string write(const std::string &name, const std::string &bytes) const {
        // Binary mode writes NUL and CR bytes unchanged; the temporary stream is closed at the end
        // of this statement, so the file is complete before its path is returned.
        std::ofstream(path + "/" + name, std::ios::binary) << bytes;
        return path + "/" + name;
    }
    std::string path;
};

class CFace : public ::testing::Test {
protected:
    void SetUp() override {
        // An assertion that fails in SetUp ends the test before its body runs, so no test calls
        // through a null handle or library.
        ASSERT_NE(lib().handle, nullptr) << dlerror();
        ASSERT_NE(dll(), nullptr) << lib().zarv_station_error();
    }
    zarv_countries *open(int mode) {
        zarv_countries *c =
            lib().zarv_countries_open_with(dll(), (data + "/countries.idx").c_str(), mode);
        // EXPECT rather than ASSERT: a failed open is reported, and the null handle is returned to
        // the test.
        EXPECT_NE(c, nullptr) << lib().zarv_station_error();
        return c;
    }
};

// The version as one number is the version's text as one number and the
// header's: a host compares it with the header it was compiled with.
TEST_F(CFace, TheVersionNumberIsTheVersionsParts) {
    EXPECT_EQ(lib().zarv_station_version_number(), ZARV_STATION_VERSION_NUMBER);
    EXPECT_STREQ(lib().zarv_station_version(), ZARV_STATION_VERSION);
    int major = -1, minor = -1, patch = -1;
    ASSERT_EQ(std::sscanf(lib().zarv_station_version(), "%d.%d.%d", &major, &minor, &patch), 3);
    // Example: version text "1.2.3" must give 1 * 1000000 + 2 * 1000 + 3 = 1002003.
    EXPECT_EQ(lib().zarv_station_version_number(), major * 1000000 + minor * 1000 + patch);
}

// Each status has a text of its own, 0 one for its three names; any other
// number is "unknown status", never null.
TEST_F(CFace, EveryStatusHasAShortTextOfItsOwn) {
    const struct {
        int status;
        const char *name;
    } named[] = {
        {ZARV_OK, "not an error"},
        {ZARV_NOT_FOUND, "not an error"},
        {ZARV_NO_COUNTRY, "not an error"},
        {ZARV_FOUND, "found"},
        {ZARV_MARITIME, "maritime mobile"},
        {ZARV_AERONAUTICAL, "aeronautical mobile"},
        {ZARV_BLANK, "no call on the line"},
        {ZARV_NOT_A_CALL, "not a call sign"},
        {ZARV_FAILED, "failed"},
        {ZARV_BAD_INPUT, "bad input"},
        {ZARV_TOO_SMALL, "too small"},
    };
    std::map<std::string, int> texts;
    for (const auto &n : named) {
        const char *name = lib().zarv_status_name(n.status);
        ASSERT_NE(name, nullptr) << n.status;
        EXPECT_STREQ(name, n.name) << n.status;
        // emplace keeps the first status seen for a text, so a text met twice must belong to the
        // same number; the three names that share "not an error" pass only because they are one
        // number.
        EXPECT_EQ(texts.emplace(name, n.status).first->second, n.status) << name;
    }
    // Numbers next to real statuses as well as both ends of int, none of which may give null.
    for (const int other :
         {5, 16, 100, -5, -100, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        const char *name = lib().zarv_status_name(other);
        ASSERT_NE(name, nullptr) << other;
        EXPECT_STREQ(name, "unknown status") << other;
    }
}

TEST_F(CFace, EveryCallOfTheTableAnswersAsTheTableSays) {
    const std::vector<table_row> rows = station_calls();
    ASSERT_GE(rows.size(), 25u);
    for (int mode : {ZARV_LIVE, ZARV_SNAPSHOT}) {
        zarv_countries *c = open(mode);
        for (const table_row &r : rows) {
            zarv_country out;
            // Filling out with 0x55 first means any field the call leaves unwritten shows as a
            // wrong value instead of matching by chance.
            std::memset(&out, 0x55, sizeof out);
            const int status = lib().zarv_countries_resolve(c, r.typed.c_str(), &out);
            // The status is returned and also stored in the struct, and both must agree.
            EXPECT_EQ(out.status, status);
            EXPECT_EQ(answer(status, out), expected(r)) << "'" << r.typed << "'";
        }
        lib().zarv_countries_close(c);
    }
}

// An answer's number stands for exactly what zarv_countries_resolve writes:
// the same number for the same answer, another for another, on every call.
TEST_F(CFace, AnAnswersNumberStandsForTheResolutionItself) {
    const std::vector<table_row> rows = station_calls();
    for (int mode : {ZARV_LIVE, ZARV_SNAPSHOT}) {
        zarv_countries *c = open(mode);
        std::map<int, std::string> numbered;
        // Two rounds, so a number must stand for the same answer on a later call as on the first.
        for (int round = 0; round < 2; ++round) {
            for (const table_row &r : rows) {
                zarv_country direct, told;
                const int status = lib().zarv_countries_resolve(c, r.typed.c_str(), &direct);
                const int number = lib().zarv_countries_resolve_number(c, r.typed.c_str());
                // For a failure, the number call returns the same negative status and there is no
                // answer to look up.
                if (status < 0) {
                    EXPECT_EQ(number, status) << r.typed;
                    continue;
                }
                std::memset(&told, 0x55, sizeof told);
                EXPECT_EQ(lib().zarv_countries_answer(c, number, &told), status) << r.typed;
                // Byte for byte, the answer looked up by number must equal what resolve wrote
                // directly.
                EXPECT_EQ(std::memcmp(&told, &direct, sizeof told), 0) << r.typed;
                const std::string shown = answer(status, direct);
                // emplace keeps the first answer stored for a number; a later call that gives
                // another answer under that number fails here.
                EXPECT_EQ(numbered.emplace(number, shown).first->second, shown) << r.typed;
            }
        }
        std::set<std::string> answers;
        for (const auto &[number, shown] : numbered) {
            // Each answer text may appear under one number only, so two numbers never stand for
            // the same answer.
            EXPECT_TRUE(answers.insert(shown).second) << "two numbers for " << shown;
        }
        zarv_country out;
        // Numbers that no call here was given must be refused, with out left holding the status
        // and an empty entity.
        for (const int none : {1, 4, 15, 16 + 99999 * 10000, -1}) {
            EXPECT_EQ(lib().zarv_countries_answer(c, none, &out), ZARV_BAD_INPUT) << none;
            EXPECT_EQ(out.status, ZARV_BAD_INPUT);
            EXPECT_EQ(out.entity[0], '\0');
        }
        lib().zarv_countries_close(c);
    }
    zarv_country out;
    EXPECT_EQ(lib().zarv_countries_resolve_number(nullptr, "DL1ABC"), ZARV_FAILED);
    EXPECT_EQ(lib().zarv_countries_answer(nullptr, 0, &out), ZARV_FAILED);
}

TEST_F(CFace, ANotACallAndAMissingIndexAreToldApartWithTheirReasons) {
    zarv_country out;
    zarv_countries *c = open(ZARV_LIVE);
    EXPECT_EQ(lib().zarv_countries_resolve(c, "DL1 ABC", &out), ZARV_NOT_A_CALL);
    EXPECT_NE(std::string(lib().zarv_station_error()).find("'DL1 ABC' is not a call sign"),
              std::string::npos);
    lib().zarv_countries_close(c);

    // Opening reads nothing; the first look-up names the file and the reason.
    zarv_countries *missing = lib().zarv_countries_open_with(dll(), "/nonexistent/c.idx", 0);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(lib().zarv_countries_resolve(missing, "DL1ABC", &out), ZARV_FAILED);
    EXPECT_EQ(out.status, ZARV_FAILED);
    EXPECT_EQ(out.entity[0], '\0');
    const std::string reason = lib().zarv_station_error();
    EXPECT_NE(reason.find("/nonexistent/c.idx"), std::string::npos) << reason;
    EXPECT_NE(reason.find("No such file"), std::string::npos) << reason;
    lib().zarv_countries_close(missing);

    // The sample index is an index, but no country index.
    zarv_countries *sample =
        lib().zarv_countries_open_with(dll(), (data + "/sample.idx").c_str(), ZARV_LIVE);
    // The sample file opens as an index, but a country look-up on it fails with its own reason.
    EXPECT_EQ(lib().zarv_countries_resolve(sample, "QF2RS", &out), ZARV_FAILED);
    EXPECT_NE(std::string(lib().zarv_station_error()).find("is not a country index"),
              std::string::npos);
    lib().zarv_countries_close(sample);
}

TEST_F(CFace, AHostsMistakesAreStatusesNotCrashes) {
    zarv_country out;
    EXPECT_EQ(lib().zarv_countries_resolve(nullptr, "DL1ABC", &out), ZARV_FAILED);
    EXPECT_EQ(lib().zarv_countries_resolve(nullptr, "DL1ABC", nullptr), ZARV_FAILED);
    // An unknown mode is refused at open, not at the first look-up, and the reason names the mode.
    EXPECT_EQ(lib().zarv_countries_open_with(dll(), "x.idx", 7), nullptr);
    EXPECT_NE(std::string(lib().zarv_station_error()).find("mode 7"), std::string::npos);
    EXPECT_EQ(lib().zarv_index_lookup(nullptr, "K", nullptr, 0), ZARV_FAILED);
    // Closing a null handle of each kind must return without effect.
    lib().zarv_countries_close(nullptr);
    lib().zarv_index_close(nullptr);
    lib().zarv_library_close(nullptr);
    EXPECT_EQ(lib().zarv_library_open("/nonexistent/libzarv_dll.so.1"), nullptr);
    EXPECT_NE(std::string(lib().zarv_station_error()).find("cannot load /nonexistent"),
              std::string::npos);
    zarv_paths p;
    EXPECT_EQ(lib().zarv_beam(91, 0, 0, 0, &p), ZARV_BAD_INPUT);
    EXPECT_EQ(lib().zarv_beam(NAN, 0, 0, 0, &p), ZARV_BAD_INPUT);
    EXPECT_EQ(lib().zarv_beam_with(dll(), 0.5, 0, 0, 1, 1, &p), ZARV_BAD_INPUT);
    // A null area for the result is ZARV_FAILED, while values out of range above are
    // ZARV_BAD_INPUT.
    EXPECT_EQ(lib().zarv_beam(0, 0, 1, 1, nullptr), ZARV_FAILED);
    double lat = 0, lon = 0;
    // Five characters; the error text below names 4, 6 or 8 as the lengths a locator may have.
    EXPECT_EQ(lib().zarv_locator_centre("JO62Q", &lat, &lon), ZARV_BAD_INPUT);
    EXPECT_EQ(lib().zarv_locator_centre(nullptr, &lat, &lon), ZARV_BAD_INPUT);
    zarv_position at;
    EXPECT_EQ(lib().zarv_place("52.5;13.4", &at, nullptr, 0), ZARV_BAD_INPUT);
    EXPECT_STREQ(lib().zarv_station_error(),
                 "'52.5;13.4' is not a locator of 4, 6 or 8 characters, nor LAT,LON");
    double number = 0;
    EXPECT_EQ(lib().zarv_number("0x10", &number), ZARV_BAD_INPUT);
    EXPECT_EQ(lib().zarv_message_text(nullptr, 5, 40, nullptr, 0), ZARV_FAILED);
    // Even an empty text needs 1 byte for its NUL, so an area of 0 bytes is too small.
    EXPECT_EQ(lib().zarv_message_text("", 0, 40, nullptr, 0), ZARV_TOO_SMALL);
    EXPECT_STREQ(lib().zarv_station_error(), "the text needs 1 byte, the area has 0");
}

// The loader is never given a name longer than the system takes (glibc's
// copied a bare name of 10 MB onto its stack and overflowed it): refused
// with the limit named, the name shown cut short.
TEST_F(CFace, ALibraryNameLongerThanTheSystemTakesIsRefusedBeforeLoading) {
    // 10 << 20 is 10485760 bytes of 'D', given both as a bare name and behind a folder.
    const std::string huge(std::size_t{10} << 20, 'D');
    const struct {
        std::string name;
        const char *limit;
    } cases[] = {{huge, "for a file name"},
                 {"/nonexistent/" + huge, "for a path"},
                 {std::string(256, 'D'), "for a file name"},
                 {"/nonexistent/" + std::string(5000, 'D'), "for a path"}};
    for (const auto &c : cases) {
        EXPECT_EQ(lib().zarv_library_open(c.name.c_str()), nullptr);
        const std::string error = lib().zarv_station_error();
        EXPECT_NE(error.find(" bytes long; this system takes "), std::string::npos) << error;
        EXPECT_NE(error.find(c.limit), std::string::npos) << error;
        // The message must name the length and the limit without quoting the whole name.
        EXPECT_LT(error.size(), 200u);
    }
    // The longest file name there can be goes to the loader, which does not
    // find it.
    EXPECT_EQ(lib().zarv_library_open(std::string(255, 'D').c_str()), nullptr);
    const std::string error = lib().zarv_station_error();
    EXPECT_EQ(error.find("cannot load DDD"), 0u) << error;
    EXPECT_EQ(error.find("this system takes"), std::string::npos) << error;
}

// Every text out, in areas of each size from none up to what it needs: the
// whole text or "" with ZARV_TOO_SMALL, and not a byte past the area.
TEST_F(CFace, ACallersAreaIsNeverOverrunAndATextIsNeverCut) {
    struct text_out {
        const char *what;
        std::string whole;
        int (*put)(char *, int);
    };
    // Static, so the captureless lambdas below can use it; only a lambda without captures converts
    // to the plain function pointer put.
    static const std::string index = data + "/countries.idx";
    const text_out outs[] = {
        {"locator", "JO62QM",
         [](char *o, int n) { return lib().zarv_locator(52.52, 13.40, 6, o, n); }},
        {"call sign", "DL1ABC/P",
         [](char *o, int n) { return lib().zarv_call_sign("  dl1abc/p ", o, n); }},
        {"UTC", "UTC+5.75", [](char *o, int n) { return lib().zarv_utc_text(5.75, o, n); }},
        {"bearing", "0.0", [](char *o, int n) { return lib().zarv_bearing_text(359.96, o, n); }},
        {"message", "a\\x0Ab...",
         [](char *o, int n) { return lib().zarv_message_text("a\nb\\cd", 6, 3, o, n); }},
        {"release", "VER20230502",
         [](char *o, int n) {
             // Each call opens its own handle, so every size starts from the same state.
             zarv_countries *c = lib().zarv_countries_open_with(dll(), index.c_str(), 0);
             const int status = lib().zarv_countries_release(c, o, n);
             lib().zarv_countries_close(c);
             return status;
         }},
    };
    for (const text_out &t : outs) {
        // Sizes from 0 to one past the text's length: only whole.size() + 1 leaves room for the
        // NUL. Example: "0.0" is too small in 0 to 3 bytes and fits in 4.
        for (int size = 0; size <= static_cast<int>(t.whole.size()) + 1; ++size) {
            char area[64];
            std::memset(area, '#', sizeof area);
            // The area starts 8 bytes into a buffer filled with '#', leaving guard bytes before it
            // and after it; size 0 passes null, as a host with no area would.
            const int status = t.put(size == 0 ? nullptr : area + 8, size);
            // strnlen stops at size, so an area with no NUL is never read past its end.
            const std::string got(area + 8, strnlen(area + 8, static_cast<std::size_t>(size)));
            if (size > static_cast<int>(t.whole.size())) {
                EXPECT_EQ(status, ZARV_OK) << t.what;
                EXPECT_EQ(got, t.whole) << t.what;
            } else {
                EXPECT_EQ(status, ZARV_TOO_SMALL) << t.what << " in " << size;
                if (size > 0) {
                    // A text that does not fit leaves "" in the area, never the start of the text.
                    EXPECT_EQ(area[8], '\0') << t.what;
                }
                EXPECT_NE(std::string(lib().zarv_station_error()).find("the area has"),
                          std::string::npos);
            }
            // Every byte outside [8, 8 + size) must still be '#': nothing is written before the
            // area or past its size.
            for (int i = 0; i < 64; ++i) {
                if (i < 8 || i >= 8 + size) {
                    ASSERT_EQ(area[i], '#') << t.what << ": byte " << i - 8 << " of " << size;
                }
            }
        }
    }
}

// A bearing from 0 to 360 and an offset from -14 to +14 hours are shown;
// anything else is refused with its reason and the area holds "".
TEST_F(CFace, TheTextsOfBearingsAndOffsetsRefuseWhatTheyCannotShow) {
    using text_fn = int (*)(double, char *, int);
    const text_fn bearing = lib().zarv_bearing_text, utc = lib().zarv_utc_text;
    struct text_case {
        text_fn text;
        double value;
        int status;
        std::string shown;  // the text, or the start of the reason
    };
    // Both ranges include their ends; 359.96 rounds to 360.0 at one decimal and is shown as 0.0,
    // and a negative zero is shown without its sign.
    const text_case cases[] = {
        {bearing, 0, ZARV_OK, "0.0"},
        {bearing, -0.0, ZARV_OK, "0.0"},
        {bearing, 359.94, ZARV_OK, "359.9"},
        {bearing, 359.96, ZARV_OK, "0.0"},
        {bearing, 360, ZARV_OK, "0.0"},
        {bearing, -0.01, ZARV_BAD_INPUT, "bearing -0.01 is outside 0 to 360"},
        {bearing, -10, ZARV_BAD_INPUT, "bearing -10 is outside 0 to 360"},
        {bearing, 360.01, ZARV_BAD_INPUT, "bearing 360.01 is outside 0 to 360"},
        {bearing, 720.5, ZARV_BAD_INPUT, "bearing 720.5 is outside 0 to 360"},
        {bearing, -1e300, ZARV_BAD_INPUT, "bearing -1e+300 is outside 0 to 360"},
        {bearing, NAN, ZARV_BAD_INPUT, "a bearing that is not a finite number"},
        {bearing, INFINITY, ZARV_BAD_INPUT, "a bearing that is not a finite number"},
        {utc, -14, ZARV_OK, "UTC-14"},
        {utc, 14, ZARV_OK, "UTC+14"},
        {utc, -0.0, ZARV_OK, "UTC+0"},
        {utc, 5.75, ZARV_OK, "UTC+5.75"},
        {utc, -3.5, ZARV_OK, "UTC-3.5"},
        {utc, 14.25, ZARV_BAD_INPUT, "UTC offset 14.25 hours is outside -14 to +14"},
        {utc, -15, ZARV_BAD_INPUT, "UTC offset -15 hours is outside -14 to +14"},
        {utc, 1e300, ZARV_BAD_INPUT, "UTC offset 1e+300 hours is outside -14 to +14"},
        {utc, NAN, ZARV_BAD_INPUT, "a UTC offset that is not a finite number"},
        {utc, -INFINITY, ZARV_BAD_INPUT, "a UTC offset that is not a finite number"},
    };
    for (const text_case &t : cases) {
        const std::string what =
            std::string(t.text == bearing ? "bearing " : "UTC ") + std::to_string(t.value);
        char area[32];
        std::memset(area, '#', sizeof area);
        // Any refused value must leave "" in the area, and the error must be exactly the reason
        // listed.
        EXPECT_EQ(t.text(t.value, area, sizeof area), t.status) << what;
        if (t.status == ZARV_OK) {
            EXPECT_STREQ(area, t.shown.c_str()) << what;
        } else {
            EXPECT_STREQ(area, "") << what;
            EXPECT_EQ(lib().zarv_station_error(), t.shown) << what;
        }
    }
}

TEST_F(CFace, AListOfCallsAnswersLineByLine) {
    zarv_countries *c = open(ZARV_SNAPSHOT);
    const zarv_position from{52.5, 13.375};
    struct line_case {
        std::string line;
        int status;
        std::string text;
    };
    // Comments and empty lines give ZARV_BLANK and no text. Every other line gives one CSV row,
    // with the status in its last column; an answer without a country leaves the columns between
    // empty.
    const line_case cases[] = {
        {"DL1ABC\r\n", ZARV_FOUND,
         "DL1ABC,Fed. Rep. of Germany,DL,230,EU,14,28,+1,51.00,10.00,JO51AA,235.7,286,55.7,"
         "39744,found\n"},
        {"  # a comment", ZARV_BLANK, ""},
        {"", ZARV_BLANK, ""},
        {"Q1ABC", ZARV_NO_COUNTRY, "Q1ABC,,,,,,,,,,,,,,,no country\n"},
        {"DL1ABC/MM", ZARV_MARITIME, "DL1ABC/MM,,,,,,,,,,,,,,,maritime mobile\n"},
        {"DL1ABC/AM", ZARV_AERONAUTICAL, "DL1ABC/AM,,,,,,,,,,,,,,,aeronautical mobile\n"},
        {"DL1 ABC", ZARV_NOT_A_CALL,
         "DL1 ABC,\"not a call sign: letters, digits and '/'\",,,,,,,,,,,,,,not a call sign\n"},
        {std::string("DL1\0ABC", 7), ZARV_NOT_A_CALL,
         "DL1\\x00ABC,\"not a call sign: letters, digits and '/'\",,,,,,,,,,,,,,not a call "
         "sign\n"},
        // The longest line is read; one byte more is no call, whatever it holds.
        {std::string(ZARV_LONGEST_LINE - 6, ' ') + "DL1ABC", ZARV_FOUND,
         "DL1ABC,Fed. Rep. of Germany,DL,230,EU,14,28,+1,51.00,10.00,JO51AA,235.7,286,55.7,"
         "39744,found\n"},
        {std::string(ZARV_LONGEST_LINE - 5, ' ') + "DL1ABC", ZARV_NOT_A_CALL,
         "                                        ...,not a call sign: a line longer than "
         "1048576 bytes,,,,,,,,,,,,,,not a call sign\n"},
    };
    for (const line_case &l : cases) {
        char out[512];
        EXPECT_EQ(lib().zarv_calls_line(c, l.line.data(), static_cast<int>(l.line.size()), &from,
                                        6371, out, sizeof out),
                  l.status)
            << l.line;
        // std::string(out) reads up to the first NUL, so it compares just the text written.
        EXPECT_EQ(std::string(out), l.text);
    }
    lib().zarv_countries_close(c);
}

// A country index that holds the longest and most quoted fields an index
// can: a name of 38 quotes, a quoted prefix and continent, three-digit DXCC
// numbers, two-digit zones, and the longest positions and UTC offsets.
std::string worst_index(const scratch_folder &folder, const std::string &name,
                        const std::string &facts) {
    // zarv_index_build is given the path without ".idx" and writes the index at that path plus
    // ".idx", which is what this returns for opening.
    const std::string quotes(19, '"');
    const std::string rows = "!CTY2,\n#000A," + quotes + "\n#000B," + quotes +
                             "\n#000C,-999999999,-9999999\n#000D," + facts +
                             "\n#000E,000\nQQ,------- 0009999\n";
    zarv_build_summary built;
    EXPECT_EQ(
        lib().zarv_index_build(folder.write(name + ".csv", rows).c_str(),
                               (folder.path + "/" + name).c_str(), 0, nullptr, nullptr, &built),
        ZARV_OK)
        << lib().zarv_station_error();
    return folder.path + "/" + name + ".idx";
}

// The header's promise: length + ZARV_LINE_ROOM bytes hold any answer of
// one line (2 * length + ZARV_LINE_ROOM for a spot as CSV), whatever the
// call's length and the index's fields.
TEST_F(CFace, AnAnswerOfOneLineFitsTheRoomTheHeaderPromises) {
    const scratch_folder folder;
    ASSERT_FALSE(folder.path.empty());
    // "QQ" and 100000 digits, 100002 bytes in all, far longer than any field of an answer.
    const std::string long_call = "QQ" + std::string(100000, '1');
    const std::string quotes(30, '"');
    const std::string lines[] = {
        long_call,
        "  " + long_call + " \r\n",
        "QQ1ABC",
        std::string(41, '\x01'),  // not a call: each byte shown as \x01, cut after 40
        std::string(40, '"') + "x",
        "DX de " + quotes + ":  14025.0  " + long_call + "  " + quotes + "  1234Z",
        "DX de " + quotes + ":  14025.0  QQ1ABC  " + quotes + "  1234Z JO62",
        "DX de W3LPL:  14025.0  " + quotes + "  " + quotes + "  1234Z",
    };
    const zarv_position far{-89.9, 179.9};
    for (const std::string &facts :
         {std::string("\"\"\"\"\"\",\"\"\"\"\"\",999,1"), std::string("A,E,999,-99999999.9")}) {
        // Two indexes: one whose fields are full of quotes and one whose fields are long numbers;
        // the first byte of facts picks the file name.
        const std::string index = worst_index(folder, facts[0] == 'A' ? "long" : "quoted", facts);
        zarv_countries *c = lib().zarv_countries_open_with(dll(), index.c_str(), ZARV_SNAPSHOT);
        for (const std::string &line : lines) {
            const int length = static_cast<int>(line.size());
            // With no station (null) and with one, since paths are added only when there is a
            // station to measure from.
            for (const zarv_position *from : {static_cast<const zarv_position *>(nullptr), &far}) {
                const bool spot = line.compare(0, 6, "DX de ") == 0;
                for (int flags : spot ? std::vector<int>{0, ZARV_SPOTS_CSV} : std::vector<int>{0}) {
                    // The room the header promises. Example: "QQ1ABC" is 6 bytes, so its area is 6
                    // + ZARV_LINE_ROOM, or 12 + ZARV_LINE_ROOM for a spot as CSV.
                    const int room = (flags == ZARV_SPOTS_CSV ? 2 : 1) * length + ZARV_LINE_ROOM;
                    std::vector<char> area(static_cast<std::size_t>(room));
                    const int status = spot ? lib().zarv_spot_line(c, line.data(), length, from,
                                                                   1e6, flags, area.data(), room)
                                            : lib().zarv_calls_line(c, line.data(), length, from,
                                                                    1e6, area.data(), room);
                    const std::string what = facts + ": " + line.substr(0, 60) + " (" +
                                             std::to_string(length) + " bytes), flags " +
                                             std::to_string(flags);
                    // In that room every line must give an answer: not ZARV_TOO_SMALL, no status
                    // below ZARV_NOT_A_CALL, and text in the area.
                    EXPECT_NE(status, ZARV_TOO_SMALL) << what << ": " << lib().zarv_station_error();
                    EXPECT_GE(status, ZARV_NOT_A_CALL) << what;
                    EXPECT_NE(area[0], '\0') << what;
                }
            }
        }
        // Both kinds of index resolve the call, every field at its longest.
        char row[ZARV_LINE_ROOM + 8];
        EXPECT_EQ(lib().zarv_calls_line(c, "QQ1ABC", 6, &far, 1e6, row, sizeof row), ZARV_FOUND);
        EXPECT_NE(std::string(row).find(facts[0] == 'A' ? ",+99999999.9,-999999999.00,"
                                                        : "," + std::string(14, '"') + ",999,"),
                  std::string::npos)
            << row;
        lib().zarv_countries_close(c);
    }
}

// A text out ends at its first NUL, so an answer that would carry one is
// refused, never cut; the whole-file function writes such a line as it came.
// A spot's NUL is a control byte, dropped before the spot is read.
TEST_F(CFace, ALineWhoseAnswerWouldCarryANulIsRefusedNotCut) {
    zarv_countries *c = open(ZARV_SNAPSHOT);
    // The length is given, so the NUL inside stays part of the string; built from the literal
    // alone, the string would end at the NUL.
    const std::string spot("DX de W3LPL:  14025.0  DL1ABC  cq\0 cq  1234Z", 44);
    struct nul_case {
        std::string line;
        int flags, status;
        std::string text;  // the answer, or the reason
    };
    const nul_case cases[] = {
        {std::string("hello\0world", 11), 0, ZARV_BAD_INPUT,
         "byte 6 of the line is a NUL, which an answer in a caller's area cannot carry "
         "(zarv_spots_file writes the line as it came)"},
        {std::string("hello\0world", 11), ZARV_SPOTS_CSV, ZARV_BLANK, ""},
        {spot, 0, ZARV_FOUND,
         "DX de W3LPL:  14025.0  DL1ABC  cq cq  1234Z  [DL Fed. Rep. of Germany]\n"},
        {spot, ZARV_SPOTS_CSV, ZARV_FOUND,
         "W3LPL,14025.0,DL1ABC,cq cq,1234Z,Fed. Rep. of "
         "Germany,DL,230,EU,14,28,,,,,20m,CW,found\n"},
        {"hello world\r\n", 0, ZARV_BLANK, "hello world\n"},
        {std::string("DL1\0ABC", 7), -1, ZARV_NOT_A_CALL,
         "DL1\\x00ABC,\"not a call sign: letters, digits and '/'\",,,,,,,,,,,,,,not a call sign\n"},
    };
    for (const nul_case &n : cases) {
        char area[256];
        std::memset(area, '#', sizeof area);
        const int length = static_cast<int>(n.line.size());
        const int status = n.flags < 0 ? lib().zarv_calls_line(c, n.line.data(), length, nullptr,
                                                               6371, area, sizeof area)
                                       : lib().zarv_spot_line(c, n.line.data(), length, nullptr,
                                                              6371, n.flags, area, sizeof area);
        EXPECT_EQ(status, n.status) << n.line;
        if (status == ZARV_BAD_INPUT) {
            EXPECT_STREQ(area, "");
            // rfind with position 0 tests only whether the error starts with the expected text.
            EXPECT_EQ(std::string(lib().zarv_station_error()).rfind(n.text, 0), 0u)
                << lib().zarv_station_error();
        } else {
            EXPECT_EQ(std::string(area), n.text);
        }
    }
    const scratch_folder folder;
    const std::string in = folder.write("cluster.txt", std::string("hello\0world\n", 12));
    const std::string out = folder.path + "/answered.txt";
    zarv_spots_summary summary;
    // The whole-file call does not refuse the line: the output file must hold the 12 bytes exactly
    // as read, NUL included.
    EXPECT_EQ(lib().zarv_spots_file(c, in.c_str(), out.c_str(), nullptr, 0, 6371, &summary),
              ZARV_OK);
    std::ifstream written(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}),
              std::string("hello\0world\n", 12));
    lib().zarv_countries_close(c);
}

TEST_F(CFace, ThreadsSharingOneHandleEachGetTheAnswersOfOneThread) {
    const std::vector<table_row> rows = station_calls();
    for (int mode : {ZARV_SNAPSHOT, ZARV_LIVE}) {
        zarv_countries *shared = open(mode);
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            // t is captured by value because the loop changes it; wrong is atomic because all
            // eight threads add to it.
            threads.emplace_back([&, t] {
                for (int round = 0; round < 40; ++round) {
                    // Each thread starts (t + round) % rows.size() rows in and wraps around, so
                    // threads resolve different calls at the same moment and every thread still
                    // sees every row.
                    for (std::size_t i = (t + round) % rows.size(), n = 0; n < rows.size();
                         ++n, i = (i + 1) % rows.size()) {
                        zarv_country out;
                        const int status =
                            lib().zarv_countries_resolve(shared, rows[i].typed.c_str(), &out);
                        wrong += answer(status, out) != expected(rows[i]);
                    }
                }
            });
        }
        for (std::thread &t : threads) {
            t.join();
        }
        EXPECT_EQ(wrong.load(), 0) << (mode == ZARV_SNAPSHOT ? "snapshot" : "live");
        lib().zarv_countries_close(shared);
    }
}

TEST_F(CFace, EachThreadKeepsItsOwnLastError) {
    double value = 0;
    EXPECT_EQ(lib().zarv_number("first", &value), ZARV_BAD_INPUT);
    std::thread([] {
        double v = 0;
        // A new thread starts with no last error, although the main thread has set one.
        EXPECT_STREQ(lib().zarv_station_error(), "");
        EXPECT_EQ(lib().zarv_number("second", &v), ZARV_BAD_INPUT);
        EXPECT_STREQ(lib().zarv_station_error(), "'second' is not a number");
    }).join();
    // After the other thread's failure, the main thread still holds its own message.
    EXPECT_STREQ(lib().zarv_station_error(), "'first' is not a number");
}

TEST_F(CFace, TheListOfEntitiesIsSizedByTheCaller) {
    zarv_countries *c = open(ZARV_LIVE);
    int count = -1;
    // A null area of 0 entries is too small, and count is still set to how many entries the list
    // holds.
    EXPECT_EQ(lib().zarv_countries_list(c, nullptr, 0, &count), ZARV_TOO_SMALL);
    ASSERT_GT(count, 300);
    std::vector<zarv_country> all(static_cast<std::size_t>(count) + 1);
    std::memset(&all.back(), 0x55, sizeof all.back());
    // One entry short is refused; exactly count entries is accepted.
    EXPECT_EQ(lib().zarv_countries_list(c, all.data(), count - 1, &count), ZARV_TOO_SMALL);
    EXPECT_EQ(lib().zarv_countries_list(c, all.data(), count, &count), ZARV_OK);
    EXPECT_STREQ(all[0].prefix, "1A");
    // The extra entry filled with 0x55 must be unchanged, so no more than count entries are
    // written.
    EXPECT_EQ(reinterpret_cast<const unsigned char *>(&all.back())[0], 0x55);  // untouched
    lib().zarv_countries_close(c);
}

TEST_F(CFace, TheDataFileNotFoundSaysWhereItWasLookedFor) {
    char path[512];
    EXPECT_EQ(lib().zarv_data_file("no-such-file.idx", path, sizeof path), ZARV_NOT_FOUND);
    // Not found leaves "" in the area, and the reason lists the folders searched.
    EXPECT_STREQ(path, "");
    const std::string reason = lib().zarv_station_error();
    EXPECT_NE(reason.find("no-such-file.idx (looked in /"), std::string::npos) << reason;
    EXPECT_NE(reason.find("/share/zarv_dll/no-such-file.idx"), std::string::npos) << reason;
}

TEST_F(CFace, ADataFileIsANameNeverAPath) {
    // Each would name a file outside the station's folders, or a folder.
    const char *paths[] = {"../../../../../../../../../../etc/passwd",
                           "/etc/passwd",
                           "share/zarv_dll/countries.idx",
                           "..\\..\\windows\\win.ini",
                           "C:countries.idx",
                           "c:\\countries.idx",
                           "countries.idx/",
                           "..",
                           ".",
                           ""};
    for (const char *name : paths) {
        char path[512] = "untouched";
        // A name holding '/', '\\' or ':', or ".", ".." or "" is refused before any folder is
        // searched, and the area is set to "".
        EXPECT_EQ(lib().zarv_data_file(name, path, sizeof path), ZARV_BAD_INPUT) << name;
        EXPECT_STREQ(path, "") << name;
        const std::string reason = lib().zarv_station_error();
        EXPECT_NE(reason.find("is not a file name"), std::string::npos) << reason;
    }
    EXPECT_EQ(lib().zarv_data_file(nullptr, nullptr, 0), ZARV_BAD_INPUT);
    // A name with a dot in it is still a name.
    char path[512];
    // Leading dots alone do not make a folder name: this is looked for and simply not found.
    EXPECT_EQ(lib().zarv_data_file("..countries.idx", path, sizeof path), ZARV_NOT_FOUND);
}

TEST_F(CFace, ACheckRefusesWhatIsNoRegularFileAtOnce) {
    const temp_folder folder;
    const std::string fifo = folder.path() + "/fifo";
    // A FIFO with no writer: opening it to read would block.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    zarv_index *index =
        lib().zarv_index_open_with(dll(), (data + "/sample.idx").c_str(), ZARV_SNAPSHOT);
    ASSERT_NE(index, nullptr) << lib().zarv_station_error();
    // /dev/zero was read until memory ran out, the FIFO waited for a writer.
    for (const std::string &given : {std::string("/dev/zero"), fifo, folder.path()}) {
        zarv_check_summary s{};
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(lib().zarv_index_check(index, given.c_str(), nullptr, nullptr, &s),
                  ZARV_BAD_INPUT)
            << given;
        // Each is refused before it is read, so a device with no end or a FIFO with no writer
        // gives its answer within the limit.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(std::string(lib().zarv_station_error()),
                  "the input " + given + " is not a regular file");
    }
    lib().zarv_index_close(index);
}

}  // namespace

// A session's options are checked before anything connects; a node that is
// not there is given up on after the retries, as a failure that says why.
TEST_F(CFace, AClusterSessionRefusesWhatCannotBeAndGivesUpOnNoNode) {
    zarv_countries *c = open(ZARV_LIVE);
    ASSERT_NE(c, nullptr);
    struct refused {
        const char *address, *call, *from, *out;
        zarv_cluster_options options;
        int status;
        const char *says;
    };
    // none leaves every option zeroed; each other set of options breaks one rule.
    const zarv_cluster_options none{};
    zarv_cluster_options csv_needed{}, bad_retries{}, bad_radius{};
    csv_needed.flags = ZARV_SPOTS_CSV | ZARV_LOG_SPOTS_NEEDED;
    bad_retries.retries = -2;
    bad_radius.radius_km = -1;
    const refused cases[] = {
        {"127.0.0.1", "DL1ABC", nullptr, nullptr, none, ZARV_BAD_INPUT, "an address"},
        {"127.0.0.1:7300", "DL1 ABC", nullptr, nullptr, none, ZARV_BAD_INPUT, "the call"},
        {"127.0.0.1:7300", nullptr, nullptr, nullptr, none, ZARV_BAD_INPUT, "the call"},
        {"127.0.0.1:7300", "DL1ABC", "JO62", "x.txt", none, ZARV_BAD_INPUT, "a session writes"},
        {"127.0.0.1:7300", "DL1ABC", "JO6", nullptr, none, ZARV_BAD_INPUT, "'JO6'"},
        {"127.0.0.1:7300", "DL1ABC", nullptr, "-", csv_needed, ZARV_BAD_INPUT,
         "ZARV_LOG_SPOTS_NEEDED needs a log"},
        {"127.0.0.1:7300", "DL1ABC", nullptr, "-", bad_retries, ZARV_BAD_INPUT, "retries -2"},
        {"127.0.0.1:7300", "DL1ABC", nullptr, "-", bad_radius, ZARV_BAD_INPUT, "the radius"},
    };
    // Every case must be refused before any connection is made, with an error that holds the
    // listed words.
    for (const refused &r : cases) {
        zarv_cluster_summary s;
        EXPECT_EQ(lib().zarv_cluster_run(c, nullptr, r.address, r.call, r.from, nullptr, r.out,
                                         nullptr, nullptr, nullptr, 0, &r.options, nullptr, nullptr, &s),
                  r.status)
            << r.says;
        EXPECT_NE(std::string(lib().zarv_station_error()).find(r.says), std::string::npos)
            << lib().zarv_station_error();
    }
    // A null country handle fails, as on every other call.
    EXPECT_EQ(lib().zarv_cluster_run(nullptr, nullptr, "127.0.0.1:7300", "DL1ABC", nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
              ZARV_FAILED);
    // Port 1 of the loopback: refused at once.
    zarv_cluster_options once{};
    once.retries = 1;
    std::vector<std::string> notes;
    // Captureless, so it converts to zarv_note_fn; context is &notes, and each note is added to
    // it.
    const zarv_note_fn note = [](void *context, const char *text) {
        static_cast<std::vector<std::string> *>(context)->push_back(text);
    };
    // retries is 1, so the one refused connection is the last attempt and the session gives up at
    // once.
    EXPECT_EQ(lib().zarv_cluster_run(c, nullptr, "127.0.0.1:1", "DL1ABC", nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, 0, &once, note, &notes, nullptr),
              ZARV_FAILED);
    EXPECT_EQ(std::string(lib().zarv_station_error()).rfind("gave up after 1 failed attempt", 0),
              0u)
        << lib().zarv_station_error();
    // No note was sent for the refused connection; only the error text reports it.
    EXPECT_TRUE(notes.empty());
    lib().zarv_countries_close(c);
}

// A line read as a spot: a spot line (its control bytes dropped, its time
// needed) or a listing line; its spotter's continent, band and mode, the DX
// call's country; a call needs a digit and a letter.
TEST_F(CFace, ASpotLineAndAListingLineAreReadAsData) {
    zarv_countries *c = open(ZARV_SNAPSHOT);
    const struct {
        std::string line;
        int status;
        std::string fields;  // spotter|continent|kHz|band|mode|call|entity|time|date|comment
    } cases[] = {
        {"DX de W3LPL-#:   14025.0  DL1ABC   cq cq   1159Z\a\a\r\n", ZARV_FOUND,
         "W3LPL-#|NA|14025.0|20m|CW|DL1ABC|Fed. Rep. of Germany|1159Z||cq cq"},
        {"   14222.0  9L5M        04-Dec-2023 1655Z  TNX      <EB1DJ>", ZARV_FOUND,
         "EB1DJ|EU|14222.0|20m|SSB|9L5M|Sierra Leone|1655Z|04-Dec-2023|TNX"},
        {"DX de K1TTT:  7074.0  JA1ABC  -12 dB 1234Z JO40", ZARV_FOUND,
         "K1TTT|NA|7074.0|40m|FT8|JA1ABC|Japan|1234Z||-12 dB"},
        {"DX de K1TTT:  3510.0  DL1ABC  rtty\x7f 1234Z", ZARV_FOUND,
         "K1TTT|NA|3510.0|80m|RTTY|DL1ABC|Fed. Rep. of Germany|1234Z||rtty"},
        {"DX de K1TTT:  14025.0  TEST  cq 1200Z", ZARV_NOT_A_CALL,
         "K1TTT|NA|14025.0|20m|CW|TEST||1200Z||cq"},
        {"DX de K1TTT:  14250.0  CQ  1200Z", ZARV_NOT_A_CALL,
         "K1TTT|NA|14250.0|20m|SSB|CQ||1200Z||"},
        {"DX de QQ0QQ:  14025.0  Q1ABC  cq 1200Z", ZARV_NO_COUNTRY,
         "QQ0QQ||14025.0|20m|CW|Q1ABC||1200Z||cq"},
        {"DX de K1TTT:  7025.0  DL1ABC  no time", ZARV_BLANK, "||0.0|||||||"},
        {"login: ", ZARV_BLANK, "||0.0|||||||"},
        {"   14222.0  9L5M  1655Z  TNX  <EB1DJ>", ZARV_BLANK, "||0.0|||||||"},
    };
    for (const auto &k : cases) {
        zarv_spot s;
        // Filled with 0x55 first, so every field checked below must have been written, even for
        // ZARV_BLANK.
        std::memset(&s, 0x55, sizeof s);
        const int status =
            lib().zarv_spot_parse(c, k.line.data(), static_cast<int>(k.line.size()), nullptr, &s);
        EXPECT_EQ(status, k.status) << k.line;
        EXPECT_EQ(s.status, status) << k.line;
        char khz[32];
        std::snprintf(khz, sizeof khz, "%.1f", s.frequency_khz);
        // Fields joined with '|' in the same order as the cases' strings; an unread line reads
        // "||0.0|||||||", every text empty and the frequency 0.
        EXPECT_EQ(std::string(s.spotter) + "|" + s.spotter_continent + "|" + khz + "|" + s.band +
                      "|" + s.mode + "|" + s.call + "|" + s.entity + "|" + s.time + "|" + s.date +
                      "|" + s.comment,
                  k.fields)
            << k.line;
        EXPECT_EQ(s.has_paths, 0) << k.line;
    }
    // From a station: the paths to the DX call's country.
    const zarv_position jo62qm{52.5208, 13.375};
    const std::string line = "DX de W3LPL:  14025.0  DL1ABC  cq  1234Z";
    zarv_spot s;
    ASSERT_EQ(lib().zarv_spot_parse(c, line.data(), static_cast<int>(line.size()), &jo62qm, &s),
              ZARV_FOUND);
    // Given a station, the paths are filled in: bearing 235 and 287 km from it once rounded.
    EXPECT_EQ(s.has_paths, 1);
    EXPECT_EQ(std::lround(s.short_bearing), 235);
    EXPECT_EQ(std::lround(s.short_km), 287);
    EXPECT_EQ(std::string(s.prefix) + " " + std::to_string(s.dxcc) + " " + s.continent,
              "DL 230 EU");
    // A call longer than its field is refused, nothing half filled.
    const std::string long_call = "DX de W3LPL:  14025.0  " + std::string(40, 'A') + "1  1234Z";
    EXPECT_EQ(
        lib().zarv_spot_parse(c, long_call.data(), static_cast<int>(long_call.size()), nullptr, &s),
        ZARV_BAD_INPUT);
    EXPECT_STREQ(s.call, "");
    // A negative length is bad input; a null spot to write into is ZARV_FAILED.
    EXPECT_EQ(lib().zarv_spot_parse(c, line.data(), -1, nullptr, &s), ZARV_BAD_INPUT);
    EXPECT_EQ(lib().zarv_spot_parse(c, line.data(), 10, nullptr, nullptr), ZARV_FAILED);
    // A latitude of 91 is off the globe, so the station is refused.
    const zarv_position off_the_globe{91, 0};
    EXPECT_EQ(
        lib().zarv_spot_parse(c, line.data(), static_cast<int>(line.size()), &off_the_globe, &s),
        ZARV_BAD_INPUT);
    lib().zarv_countries_close(c);
}

// The filters of a whole run: a spot left out is not written, lines that are
// no spots pass; a DX call again on its band within the minutes is shown once.
TEST_F(CFace, FilteredSpotsLeaveOutWhatTheFiltersSay) {
    zarv_countries *c = open(ZARV_SNAPSHOT);
    const scratch_folder folder;
    const std::string in = folder.write("cluster.txt",
                                        "Hello\r\n"
                                        "DX de W3LPL:  14025.0  DL1ABC  cq 1200Z\r\n"
                                        "DX de EA1AB:  7074.0  JA1ABC  ft8 1201Z\r\n"
                                        "DX de K1TTT:  14026.0  DL1ABC  cq 1205Z\r\n"
                                        "DX de K1TTT:  14026.0  DL1ABC  cq 1215Z\r\n"
                                        "DX de EA1AB:  7012.0  DL1ABC  cq 1216Z\r\n");
    const std::string out = folder.path + "/out.txt";
    const auto run = [&](const char *bands, const char *modes, const char *continents,
                         int minutes) {
        // The output is removed before each run, so a run that writes nothing cannot pass with the
        // last run's rows.
        std::remove(out.c_str());
        zarv_spots_summary summary;
        const int status =
            lib().zarv_spots_filtered(c, nullptr, in.c_str(), out.c_str(), nullptr, ZARV_SPOTS_CSV,
                                      6371, bands, modes, continents, minutes, &summary);
        // Each row's call, band and mode (no field here needs quotes).
        std::ifstream written(out, std::ios::binary);
        // The result starts with the status; the first line of the output is passed over, and each
        // row after it adds its call, band and mode.
        std::string calls = std::to_string(status);
        std::string row;
        std::getline(written, row);
        while (std::getline(written, row)) {
            std::vector<std::string> f(1);
            for (const char ch : row) {
                if (ch == ',') {
                    f.emplace_back();
                } else {
                    f.back().push_back(ch);
                }
            }
            // Split on every comma, since no field here is quoted; field 2 is the call, 15 the
            // band and 16 the mode.
            calls += " " + f[2] + "@" + f[15] + "," + f[16];
        }
        return calls;
    };
    EXPECT_EQ(run(nullptr, nullptr, nullptr, 0),
              "0 DL1ABC@20m,CW JA1ABC@40m,FT8 DL1ABC@20m,CW DL1ABC@20m,CW DL1ABC@40m,CW");
    // With 10 minutes, DL1ABC at 1205 on 20m, 5 minutes after the 1200 spot, is left out; the 1215
    // spot is written, and so is the 1216 spot, which is on 40m.
    EXPECT_EQ(run(nullptr, nullptr, nullptr, 10),
              "0 DL1ABC@20m,CW JA1ABC@40m,FT8 DL1ABC@20m,CW DL1ABC@40m,CW");
    // Bands, modes and continents match in any case: "40M", "cw" and "eu" are accepted.
    EXPECT_EQ(run("40M", nullptr, nullptr, 0), "0 JA1ABC@40m,FT8 DL1ABC@40m,CW");
    EXPECT_EQ(run(nullptr, "digital", nullptr, 0), "0 JA1ABC@40m,FT8");
    // Only EA1AB is in EU; of its spots, JA1ABC is FT8, which is not CW, so DL1ABC on 40m is all
    // that remains.
    EXPECT_EQ(run("20m 40m", "cw", "eu", 10), "0 DL1ABC@40m,CW");
    // An unknown band, an unknown mode and minutes of -1 or 1441 each refuse the run with
    // ZARV_BAD_INPUT.
    for (const auto &bad : {std::make_tuple("20x", "", 0), std::make_tuple("", "morse", 0),
                            std::make_tuple("", "", -1), std::make_tuple("", "", 1441)}) {
        EXPECT_EQ(run(std::get<0>(bad), std::get<1>(bad), nullptr, std::get<2>(bad)),
                  std::to_string(ZARV_BAD_INPUT));
    }
    EXPECT_EQ(run(nullptr, nullptr, "XX", 0), std::to_string(ZARV_BAD_INPUT));
    lib().zarv_countries_close(c);
}
