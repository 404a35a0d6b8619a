// The station's C face as a host of any language meets it: the library
// loaded at run time, every function resolved by name, statuses, the
// thread's last error, caller areas that are never overrun, and one handle
// shared by threads.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zarv_station.h"

namespace {

const std::string data = ZARV_SOURCE_DATA;

// The library, loaded once, its functions resolved by name.
struct station {
// Each member gets the pointer type of the header's own declaration and is resolved by the same
// spelled name, so the test cannot call an export with a signature other than the header's.
#define ZARV_FUNCTION(name) decltype(&::name) name = resolve<decltype(&::name)>(#name)
    template <class Pointer>
    Pointer resolve(const char *name) {
        void *address = dlsym(handle, name);
        if (address == nullptr) {
            // A missing export records a failure and leaves that member null; resolution of the
            // other members goes on.
            ADD_FAILURE() << "libzarv_station exports no " << name;
        }
        Pointer function;
        // memcpy carries the object pointer from dlsym into a function pointer without a direct
        // cast between the two kinds.
        std::memcpy(&function, &address, sizeof function);
        return function;
    }
    // Members are initialised in declaration order, and handle is declared before every resolved
    // member, so it is set before any resolve call uses it. RTLD_NOW makes unresolved symbols fail
    // the load here rather than at a first call.
    void *handle = dlopen(ZARV_STATION_PATH, RTLD_NOW | RTLD_LOCAL);
    ZARV_FUNCTION(zarv_station_error);
    ZARV_FUNCTION(zarv_station_version);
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
    ZARV_FUNCTION(zarv_calls_line);
#undef ZARV_FUNCTION
};

const station &lib() {
    // The function-local static loads the library once, with thread-safe initialisation, and it is
    // never unloaded.
    static const station loaded;
    return loaded;
}

// A library handle for zarv_dll of this build, and the country index of the
// sources, open for the whole run.
zarv_library *dll() {
    // Opened on first use and never closed; it is null if the open failed, which SetUp turns into
    // a failure for every test.
    static zarv_library *opened = lib().zarv_library_open(ZARV_LIBRARY_PATH);
    return opened;
}

struct table_row {
    std::string typed, status, entity, prefix;
    int dxcc, cq, itu;
    std::string continent, latitude, longitude;
};

// Reads the call table: blank lines and lines starting with '#' are skipped, and each other line
// is split on '|' into ten columns, the first being the typed call. A missing file gives no rows.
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
        // Each bar ends one field; the text after the last bar is pushed as the final field at the
        // next statement.
        for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1) {
            f.push_back(line.substr(start, bar - start));
        }
        f.push_back(line.substr(start));
        rows.push_back({f[0], f[1], f[2], f[3], std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6]),
                        f[7], f[8], f[9]});
    }
    return rows;
}

// Status codes are mapped to the words the table uses; any other value, including every failure
// code, reads as "failed".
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

// Two decimals let coordinates compare as text with the table; for example, 51.0 becomes "51.00".
std::string two_decimals(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// What a resolution gave, in the table's columns.
std::string answer(int status, const zarv_country &c) {
    // The columns are the table's, minus the typed call, so one string comparison checks every
    // field and shows all of them on a mismatch.
    return std::string(status_name(status)) + "|" + c.entity + "|" + c.prefix + "|" +
           std::to_string(c.dxcc) + "|" + std::to_string(c.cq) + "|" + std::to_string(c.itu) +
           "|" + c.continent + "|" + two_decimals(c.latitude) + "|" + two_decimals(c.longitude);
}

std::string expected(const table_row &r) {
    return r.status + "|" + r.entity + "|" + r.prefix + "|" + std::to_string(r.dxcc) + "|" +
           std::to_string(r.cq) + "|" + std::to_string(r.itu) + "|" + r.continent + "|" +
           r.latitude + "|" + r.longitude;
}

class CFace : public ::testing::Test {
protected:
    // An assertion failure in SetUp skips the test body, so no test runs against a missing library
    // or handle.
    void SetUp() override {
        ASSERT_NE(lib().handle, nullptr) << dlerror();
        ASSERT_NE(dll(), nullptr) << lib().zarv_station_error();
    }
    zarv_countries *open(int mode) {
        zarv_countries *c =
            lib().zarv_countries_open_with(dll(), (data + "/countries.idx").c_str(), mode);
        EXPECT_NE(c, nullptr) << lib().zarv_station_error();
        return c;
    }
};

TEST_F(CFace, EveryCallOfTheTableAnswersAsTheTableSays) {
    const std::vector<table_row> rows = station_calls();
    ASSERT_GE(rows.size(), 25u);
    for (int mode : {ZARV_LIVE, ZARV_SNAPSHOT}) {
        zarv_countries *c = open(mode);
        for (const table_row &r : rows) {
            zarv_country out;
            // Filling with 0x55 makes any field the library leaves unwritten show up as wrong text
            // instead of passing by chance.
            std::memset(&out, 0x55, sizeof out);
            const int status = lib().zarv_countries_resolve(c, r.typed.c_str(), &out);
            // The status inside out must repeat the return value.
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
        // emplace keeps the first text seen for a number, so the same number later giving a
        // different answer fails at the check below.
        std::map<int, std::string> numbered;
        // A second round checks that numbers stay the same across calls on one handle.
        for (int round = 0; round < 2; ++round) {
            for (const table_row &r : rows) {
                zarv_country direct, told;
                const int status = lib().zarv_countries_resolve(c, r.typed.c_str(), &direct);
                const int number = lib().zarv_countries_resolve_number(c, r.typed.c_str());
                // For negative statuses, which are failures, resolve_number returns the same
                // status instead of a number.
                if (status < 0) {
                    EXPECT_EQ(number, status) << r.typed;
                    continue;
                }
                std::memset(&told, 0x55, sizeof told);
                EXPECT_EQ(lib().zarv_countries_answer(c, number, &told), status) << r.typed;
                EXPECT_EQ(std::memcmp(&told, &direct, sizeof told), 0) << r.typed;
                const std::string shown = answer(status, direct);
                EXPECT_EQ(numbered.emplace(number, shown).first->second, shown) << r.typed;
            }
        }
        // This is the converse check: one answer text must not sit under two numbers.
        std::set<std::string> answers;
        for (const auto &[number, shown] : numbered) {
            EXPECT_TRUE(answers.insert(shown).second) << "two numbers for " << shown;
        }
        zarv_country out;
        // Each of these numbers must be refused with ZARV_BAD_INPUT, and out must be cleared
        // rather than left as it was.
        for (const int none : {1, 4, 15, 16 + 99999 * 10000, -1}) {
            EXPECT_EQ(lib().zarv_countries_answer(c, none, &out), ZARV_BAD_INPUT) << none;
            EXPECT_EQ(out.status, ZARV_BAD_INPUT);
            EXPECT_EQ(out.entity[0], '\0');
        }
        lib().zarv_countries_close(c);
    }
    zarv_country out;
    // A null handle is host misuse and gives ZARV_FAILED, not ZARV_BAD_INPUT.
    EXPECT_EQ(lib().zarv_countries_resolve_number(nullptr, "DL1ABC"), ZARV_FAILED);
    EXPECT_EQ(lib().zarv_countries_answer(nullptr, 0, &out), ZARV_FAILED);
}

TEST_F(CFace, ANotACallAndAMissingIndexAreToldApartWithTheirReasons) {
    zarv_country out;
    zarv_countries *c = open(ZARV_LIVE);
    // The space makes the text no call sign, and the last error quotes the input.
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
    // An index of the wrong kind is opened without error but fails on first use with its own
    // reason.
    EXPECT_EQ(lib().zarv_countries_resolve(sample, "QF2RS", &out), ZARV_FAILED);
    EXPECT_NE(std::string(lib().zarv_station_error()).find("is not a country index"),
              std::string::npos);
    lib().zarv_countries_close(sample);
}

TEST_F(CFace, AHostsMistakesAreStatusesNotCrashes) {
    zarv_country out;
    EXPECT_EQ(lib().zarv_countries_resolve(nullptr, "DL1ABC", &out), ZARV_FAILED);
    EXPECT_EQ(lib().zarv_countries_resolve(nullptr, "DL1ABC", nullptr), ZARV_FAILED);
    // A bad mode is refused when the handle is opened, unlike a missing file, which only fails
    // later.
    EXPECT_EQ(lib().zarv_countries_open_with(dll(), "x.idx", 7), nullptr);
    EXPECT_NE(std::string(lib().zarv_station_error()).find("mode 7"), std::string::npos);
    EXPECT_EQ(lib().zarv_index_lookup(nullptr, "K", nullptr, 0), ZARV_FAILED);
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
    // A bad value gives ZARV_BAD_INPUT, while a null output area gives ZARV_FAILED.
    EXPECT_EQ(lib().zarv_beam(0, 0, 1, 1, nullptr), ZARV_FAILED);
    double lat = 0, lon = 0;
    EXPECT_EQ(lib().zarv_locator_centre("JO62Q", &lat, &lon), ZARV_BAD_INPUT);
    EXPECT_EQ(lib().zarv_locator_centre(nullptr, &lat, &lon), ZARV_BAD_INPUT);
    zarv_position at;
    EXPECT_EQ(lib().zarv_place("52.5;13.4", &at, nullptr, 0), ZARV_BAD_INPUT);
    EXPECT_STREQ(lib().zarv_station_error(),
                 "'52.5;13.4' is not a locator of 4, 6 or 8 characters, nor LAT,LON");
    double number = 0;
    EXPECT_EQ(lib().zarv_number("0x10", &number), ZARV_BAD_INPUT);
    EXPECT_EQ(lib().zarv_message_text(nullptr, 5, 40, nullptr, 0), ZARV_FAILED);
}

// Every text out, in areas of each size from none up to what it needs: the
// whole text or "" with ZARV_TOO_SMALL, and not a byte past the area.
TEST_F(CFace, ACallersAreaIsNeverOverrunAndATextIsNeverCut) {
    struct text_out {
        const char *what;
        std::string whole;
        // A plain function pointer is used, so each lambda must be captureless; that is why index
        // is a static local that the lambdas can use without capturing it.
        int (*put)(char *, int);
    };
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
             zarv_countries *c = lib().zarv_countries_open_with(dll(), index.c_str(), 0);
             const int status = lib().zarv_countries_release(c, o, n);
             lib().zarv_countries_close(c);
             return status;
         }},
    };
    for (const text_out &t : outs) {
        // Every size that is too small is tried, then the first size with room for the terminator;
        // for example, "0.0" needs 4, so sizes 0 to 3 expect ZARV_TOO_SMALL and size 4 expects
        // ZARV_OK. The bearing case expects 359.96 to round up to 360.0 and be shown as "0.0".
        for (int size = 0; size <= static_cast<int>(t.whole.size()) + 1; ++size) {
            char area[64];
            std::memset(area, '#', sizeof area);
            // The area starts 8 bytes into the buffer, leaving guard bytes on both sides; size 0
            // passes null to check that a host may ask with no area.
            const int status = t.put(size == 0 ? nullptr : area + 8, size);
            // strnlen is bounded by size so an unterminated area cannot be read into the guard
            // bytes.
            const std::string got(area + 8, strnlen(area + 8, static_cast<std::size_t>(size)));
            if (size > static_cast<int>(t.whole.size())) {
                EXPECT_EQ(status, ZARV_OK) << t.what;
                EXPECT_EQ(got, t.whole) << t.what;
            } else {
                EXPECT_EQ(status, ZARV_TOO_SMALL) << t.what << " in " << size;
                if (size > 0) {
                    // When the area is too small but not empty, it must hold "" instead of a cut
                    // text.
                    EXPECT_EQ(area[8], '\0') << t.what;
                }
                EXPECT_NE(std::string(lib().zarv_station_error()).find("the area has"),
                          std::string::npos);
            }
            // Every byte outside the area's size bytes must still hold the filler.
            for (int i = 0; i < 64; ++i) {
                if (i < 8 || i >= 8 + size) {
                    ASSERT_EQ(area[i], '#') << t.what << ": byte " << i - 8 << " of " << size;
                }
            }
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
    };
    for (const line_case &l : cases) {
        char out[512];
        // The length is passed explicitly, so the embedded NUL in the last case is part of the
        // line and must be shown as an escape.
        EXPECT_EQ(lib().zarv_calls_line(c, l.line.data(), static_cast<int>(l.line.size()), &from,
                                        6371, out, sizeof out),
                  l.status)
            << l.line;
        EXPECT_EQ(std::string(out), l.text);
    }
    lib().zarv_countries_close(c);
}

TEST_F(CFace, ThreadsSharingOneHandleEachGetTheAnswersOfOneThread) {
    const std::vector<table_row> rows = station_calls();
    for (int mode : {ZARV_SNAPSHOT, ZARV_LIVE}) {
        zarv_countries *shared = open(mode);
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 40; ++round) {
                    // Each thread starts at offset (t + round) modulo the row count and walks
                    // every row, so threads work on different rows at the same moment.
                    for (std::size_t i = (t + round) % rows.size(), n = 0; n < rows.size();
                         ++n, i = (i + 1) % rows.size()) {
                        zarv_country out;
                        const int status =
                            lib().zarv_countries_resolve(shared, rows[i].typed.c_str(), &out);
                        // The counter is atomic so that increments from the 8 threads do not race.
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
        // A new thread starts with an empty last error, even though the main thread has just set
        // one.
        EXPECT_STREQ(lib().zarv_station_error(), "");
        EXPECT_EQ(lib().zarv_number("second", &v), ZARV_BAD_INPUT);
        EXPECT_STREQ(lib().zarv_station_error(), "'second' is not a number");
    }).join();
    EXPECT_STREQ(lib().zarv_station_error(), "'first' is not a number");
}

TEST_F(CFace, TheListOfEntitiesIsSizedByTheCaller) {
    zarv_countries *c = open(ZARV_LIVE);
    int count = -1;
    // A query with no array gives ZARV_TOO_SMALL and still reports the count needed.
    EXPECT_EQ(lib().zarv_countries_list(c, nullptr, 0, &count), ZARV_TOO_SMALL);
    ASSERT_GT(count, 300);
    // One element more than needed, filled with 0x55, catches any write past the count passed in.
    std::vector<zarv_country> all(static_cast<std::size_t>(count) + 1);
    std::memset(&all.back(), 0x55, sizeof all.back());
    EXPECT_EQ(lib().zarv_countries_list(c, all.data(), count - 1, &count), ZARV_TOO_SMALL);
    EXPECT_EQ(lib().zarv_countries_list(c, all.data(), count, &count), ZARV_OK);
    // The list starts with the entity whose prefix is "1A".
    EXPECT_STREQ(all[0].prefix, "1A");
    EXPECT_EQ(reinterpret_cast<const unsigned char *>(&all.back())[0], 0x55);  // untouched
    lib().zarv_countries_close(c);
}

TEST_F(CFace, TheDataFileNotFoundSaysWhereItWasLookedFor) {
    char path[512];
    // On ZARV_NOT_FOUND the path area is set to "".
    EXPECT_EQ(lib().zarv_data_file("no-such-file.idx", path, sizeof path), ZARV_NOT_FOUND);
    EXPECT_STREQ(path, "");
    const std::string reason = lib().zarv_station_error();
    // The reason must name the file and list the places where it was looked for.
    EXPECT_NE(reason.find("no-such-file.idx (looked in /"), std::string::npos) << reason;
    EXPECT_NE(reason.find("/share/zarv_dll/no-such-file.idx"), std::string::npos) << reason;
}

}  // namespace
