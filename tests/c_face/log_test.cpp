// A log's status table through the C face, loaded at run time as a host
// loads it: the fixture log's counts and rows (worked out in
// tests/data/log_status.txt), the statuses of that shared table, the
// errors, and a log that grows, is replaced and is cut while it is followed.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loaded_station.h"
#include "temp_files.h"
#include "zarv_station.h"

namespace {

// Loaded as the other suites load it, with the log's exports.
struct station {
    void *handle = dlopen(ZARV_STATION_PATH, RTLD_NOW | RTLD_LOCAL);
    ZARV_FUNCTION(zarv_station_error);
    ZARV_FUNCTION(zarv_library_open);
    ZARV_FUNCTION(zarv_library_close);
    ZARV_FUNCTION(zarv_countries_open_with);
    ZARV_FUNCTION(zarv_countries_close);
    ZARV_FUNCTION(zarv_log_open);
    ZARV_FUNCTION(zarv_log_close);
    ZARV_FUNCTION(zarv_log_status);
    ZARV_FUNCTION(zarv_log_table);
    ZARV_FUNCTION(zarv_log_band_name);
#undef ZARV_FUNCTION
};

const station &lib() {
    static const station loaded;
    return loaded;
}

// The shared fixture. Most tests open it in place; tests that change a log write a copy to a temp
// folder.
const std::string fixture = ZARV_TEST_DATA "/log-status.adi";

std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void append(const std::string &path, const std::string &bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // the next call reads the log.
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// Indexed by zarv_log_answer.status, so this order must follow the statuses' values.
const char *const status_names[] = {"new-one",  "new-band", "new-mode",
                                    "new-slot", "worked",   "confirmed"};

// Turns the table's source column into bits: "lotw,card" gives LOTW | CARD. Any other word counts
// as EQSL, and an empty text gives 0, since getline then yields no word.
int sources_of(const std::string &text) {
    int sources = 0;
    std::stringstream words(text);
    for (std::string word; std::getline(words, word, ',');) {
        sources |= word == "lotw" ? ZARV_LOG_LOTW : word == "card" ? ZARV_LOG_CARD : ZARV_LOG_EQSL;
    }
    return sources;
}

class Log : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(lib().handle, nullptr) << dlerror();
        zarv_library *dll = lib().zarv_library_open(ZARV_LIBRARY_PATH);
        ASSERT_NE(dll, nullptr) << lib().zarv_station_error();
        countries =
            lib().zarv_countries_open_with(dll, ZARV_SOURCE_DATA "/countries.idx", ZARV_SNAPSHOT);
        lib().zarv_library_close(dll);  // the countries handle keeps it loaded
        ASSERT_NE(countries, nullptr) << lib().zarv_station_error();
    }
    void TearDown() override { lib().zarv_countries_close(countries); }

    // Opens the log with options {countries, sources, follow}. A failure is reported, but the null
    // is still returned to the caller.
    zarv_log *open(const std::string &path, int sources = 0, int follow = 0) {
        const zarv_log_options options = {countries, sources, follow};
        zarv_log *log = lib().zarv_log_open(path.c_str(), &options);
        EXPECT_NE(log, nullptr) << lib().zarv_station_error();
        return log;
    }
    // "status|dupe|dxcc|deleted", as the shared table writes an answer.
    std::string answer(zarv_log *log, const std::string &candidate, const char *band = "",
                       const char *mode = "") {
        zarv_log_answer a;
        // The 0x55 fill makes fields the call leaves unwritten visible in the answer.
        std::memset(&a, 0x55, sizeof a);
        const int status = lib().zarv_log_status(log, candidate.c_str(), band, mode, &a);
        // NO_COUNTRY is written as the shared table writes it, "no-entity|0|0|0".
        if (status == ZARV_NO_COUNTRY) {
            return "no-entity|0|0|0";
        }
        if (status != ZARV_FOUND) {
            // Any other failure returns its status and error text, so a mismatch shows why.
            return "status " + std::to_string(status) + ": " + lib().zarv_station_error();
        }
        return std::string(status_names[a.status]) + "|" + std::to_string(a.dupe) + "|" +
               std::to_string(a.dxcc) + "|" + std::to_string(a.deleted);
    }
    // Asks with no room for rows. count comes back as the number of rows, and the call returns
    // TOO_SMALL when there are any and OK when there are none; s is filled either way.
    zarv_log_summary summary(zarv_log *log) {
        zarv_log_summary s;
        int count = 0;
        const int status = lib().zarv_log_table(log, nullptr, 0, &count, &s);
        EXPECT_EQ(status, count == 0 ? ZARV_OK : ZARV_TOO_SMALL);
        return s;
    }
    zarv_countries *countries = nullptr;
};

TEST_F(Log, TheFixtureCountsAsItsCommentsWorkOut) {
    zarv_log *log = open(fixture);
    zarv_log_summary s;
    int count = 0;
    // 16 rows: 7 entities, 5 zones and 4 continents.
    EXPECT_EQ(lib().zarv_log_table(log, nullptr, 0, &count, &s), ZARV_TOO_SMALL);
    EXPECT_EQ(count, 7 + 5 + 4);
    EXPECT_EQ(s.records, 14);
    EXPECT_EQ(s.qsos, 10);
    EXPECT_EQ(s.from_dxcc, 2);
    EXPECT_EQ(s.from_call, 8);
    EXPECT_EQ(s.without_band, 1);
    EXPECT_EQ(s.without_mode, 1);
    EXPECT_EQ(s.confirmed, 4);
    EXPECT_EQ(s.entities, 7);
    EXPECT_EQ(s.zones, 5);
    EXPECT_EQ(s.continents, 4);
    // Each kind left out, named by its first record and byte.
    const std::string text = file_text(fixture);
    EXPECT_EQ(s.no_call, 1);
    EXPECT_EQ(s.no_call_record, 7);
    EXPECT_EQ(s.no_call_offset, double(text.find("<BAND:3>20M <MODE:3>SSB <EOR>")));
    EXPECT_EQ(s.unknown_band, 1);
    EXPECT_EQ(s.unknown_band_record, 8);
    EXPECT_EQ(s.unknown_band_offset, double(text.find("<CALL:5>F5ABC")));
    EXPECT_EQ(s.broken, 1);
    EXPECT_EQ(s.broken_record, 9);
    EXPECT_EQ(s.broken_offset, double(text.find("<BAND>20M")));
    // The reason names the record and byte of the first broken record.
    EXPECT_EQ(std::string(s.broken_reason), "record 9 at byte " +
                                                std::to_string(text.find("<BAND>20M")) +
                                                ": <BAND> has no length and is not <EOR>");
    EXPECT_EQ(s.no_entity, 1);
    EXPECT_EQ(s.no_entity_record, 13);
    EXPECT_EQ(s.no_entity_offset, double(text.find("<CALL:9>DL1ABC/MM")));
    EXPECT_EQ(s.reads, 1);
    // +5 is the length of "<EOR>", so the bytes read end at the last complete record.
    EXPECT_EQ(s.bytes_read, double(text.rfind("<EOR>") + 5));  // to its last whole record
    lib().zarv_log_close(log);
}

TEST_F(Log, TheRowsHoldEachSlotWorkedAndConfirmed) {
    zarv_log *log = open(fixture);
    std::vector<zarv_log_row> rows(16);
    int count = 0;
    // The 16 rows fit exactly, so the call returns OK; no summary is asked for.
    ASSERT_EQ(lib().zarv_log_table(log, rows.data(), 16, &count, nullptr), ZARV_OK);
    ASSERT_EQ(count, 16);
    std::string codes;
    for (const zarv_log_row &r : rows) {
        codes += std::to_string(r.kind) + ":" +
                 (r.kind == ZARV_LOG_CONTINENT ? std::string(r.name) : std::to_string(r.code)) +
                 " ";
    }
    // Rows come grouped by kind: 0 for entities by DXCC, 1 for zones, 2 for continents by name,
    // each group ascending.
    EXPECT_EQ(codes,
              "0:35 0:81 0:224 0:230 0:281 0:291 0:339 1:5 1:14 1:15 1:25 1:29 "
              "2:AS 2:EU 2:NA 2:OC ");
    char name[8];
    int band[3] = {};
    // Finds the index of 15M, 20M and 40M by name instead of assuming their positions; name holds
    // names of up to 7 characters.
    for (int b = 0; b < ZARV_LOG_BANDS; ++b) {
        ASSERT_EQ(lib().zarv_log_band_name(b, name, sizeof name), ZARV_OK);
        for (int i = 0; i < 3; ++i) {
            band[i] = std::strcmp(name, i == 0 ? "15M" : i == 1 ? "20M" : "40M") == 0 ? b : band[i];
        }
    }
    // worked and confirmed hold one bit per mode for each band, 1 << mode.
    const int cw = 1 << ZARV_LOG_CW, phone = 1 << ZARV_LOG_PHONE, digital = 1 << ZARV_LOG_DIGITAL;
    // By the order above, rows[3] is DXCC 230.
    const zarv_log_row &dl = rows[3];
    EXPECT_STREQ(dl.name, "FEDERAL REPUBLIC OF GERMANY");
    EXPECT_EQ(dl.qsos, 4);
    EXPECT_EQ(dl.worked[band[0]], phone);
    EXPECT_EQ(dl.worked[band[1]], phone | cw);
    EXPECT_EQ(dl.worked[band[2]], digital);
    EXPECT_EQ(dl.confirmed[band[0]], 0);
    EXPECT_EQ(dl.confirmed[band[1]], phone);
    EXPECT_EQ(dl.confirmed[band[2]], digital);
    EXPECT_EQ(dl.modes_worked, cw | phone | digital);
    EXPECT_EQ(rows[0].modes_worked, cw);  // VK9XX: CW, no band
    EXPECT_EQ(rows[1].deleted, 1);        // DXCC 81
    // rows[2] is DXCC 224; its 20M QSO has no mode and is marked ZARV_LOG_NO_MODE.
    EXPECT_EQ(rows[2].worked[band[1]], ZARV_LOG_NO_MODE);
    lib().zarv_log_close(log);
}

TEST_F(Log, EveryStatusOfTheSharedTable) {
    // Each line holds sources, candidate, band and mode, then the expected status, dupe, DXCC and
    // deleted.
    std::ifstream table(ZARV_TEST_DATA "/log_status.txt");
    int lines = 0;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, '|');) {
            // "-" is read as an empty field; an empty last field could not be written, since
            // getline yields nothing after a final '|'.
            f.push_back(field == "-" ? "" : field);
        }
        ASSERT_EQ(f.size(), 8u) << line;
        // A fresh log is opened for each line with that line's sources.
        zarv_log *log = open(fixture, sources_of(f[0]));
        EXPECT_EQ(answer(log, f[1], f[2].c_str(), f[3].c_str()),
                  f[4] + "|" + f[5] + "|" + f[6] + "|" + f[7])
            << line;
        lib().zarv_log_close(log);
        ++lines;
    }
    // At least 30 lines must be read, so a table that fails to open cannot pass.
    EXPECT_GE(lines, 30);
}

TEST_F(Log, WhatCannotBeUsedIsSaid) {
    const temp_folder folder;
    const zarv_log_options options = {countries, 0, 0};
    EXPECT_EQ(lib().zarv_log_open((folder.path() + "/missing.adi").c_str(), &options), nullptr);
    EXPECT_NE(std::string(lib().zarv_station_error()).find("missing.adi"), std::string::npos);
    const zarv_log_options following_input = {countries, 0, 1};
    // Standard input cannot be followed.
    EXPECT_EQ(lib().zarv_log_open("-", &following_input), nullptr);
    const zarv_log_options unknown_source = {countries, 8, 0};
    EXPECT_EQ(lib().zarv_log_open(fixture.c_str(), &unknown_source), nullptr);
    EXPECT_EQ(lib().zarv_log_open(nullptr, &options), nullptr);

    zarv_log *log = open(fixture);
    zarv_log_answer a;
    struct bad {
        const char *candidate, *band, *mode;
        int status;
    };
    // A band, mode or number the log does not take is BAD_INPUT, and a malformed or empty call is
    // NOT_A_CALL; either way an error text is set.
    for (const bad &b :
         {bad{"DL1ABC", "11m", "CW", ZARV_BAD_INPUT}, bad{"DL1ABC", "27.555", "", ZARV_BAD_INPUT},
          bad{"DL1ABC", "20M", "MORSE", ZARV_BAD_INPUT}, bad{"999", "20M", "CW", ZARV_BAD_INPUT},
          bad{"0", "", "", ZARV_BAD_INPUT}, bad{"DL-1ABC", "20M", "CW", ZARV_NOT_A_CALL},
          bad{"", "20M", "CW", ZARV_NOT_A_CALL}}) {
        EXPECT_EQ(lib().zarv_log_status(log, b.candidate, b.band, b.mode, &a), b.status)
            << b.candidate << " " << b.band << " " << b.mode;
        EXPECT_STRNE(lib().zarv_station_error(), "");
    }
    // A null answer or a null log is FAILED, not bad input.
    EXPECT_EQ(lib().zarv_log_status(log, "DL1ABC", "20M", "CW", nullptr), ZARV_FAILED);
    EXPECT_EQ(lib().zarv_log_status(nullptr, "DL1ABC", "20M", "CW", &a), ZARV_FAILED);
    EXPECT_EQ(lib().zarv_log_table(nullptr, nullptr, 0, nullptr, nullptr), ZARV_FAILED);
    // Room for 3 rows with a null array is FAILED.
    EXPECT_EQ(lib().zarv_log_table(log, nullptr, 3, nullptr, nullptr), ZARV_FAILED);
    char name[4];
    EXPECT_EQ(lib().zarv_log_band_name(ZARV_LOG_BANDS, name, sizeof name), ZARV_BAD_INPUT);
    // Band 0's name "2190M" needs 6 bytes with its terminator, so a buffer of 4 is TOO_SMALL and
    // is left empty.
    EXPECT_EQ(lib().zarv_log_band_name(0, name, 4), ZARV_TOO_SMALL);  // 2190M
    EXPECT_STREQ(name, "");
    lib().zarv_log_close(log);

    // Without a country index only the DXCC fields place a QSO.
    zarv_log *by_dxcc = lib().zarv_log_open(fixture.c_str(), nullptr);
    ASSERT_NE(by_dxcc, nullptr);
    const zarv_log_summary s = summary(by_dxcc);
    // With no index, only 2 QSOs are placed; 9 have no entity, the first at record 1.
    EXPECT_EQ(s.qsos, 2);
    EXPECT_EQ(s.no_entity, 9);
    EXPECT_EQ(s.no_entity_record, 1);
    // A call can no longer be looked up, so DL1ABC is bad input, while the number 81 still
    // answers.
    EXPECT_EQ(lib().zarv_log_status(by_dxcc, "DL1ABC", "", "", &a), ZARV_BAD_INPUT);
    EXPECT_EQ(answer(by_dxcc, "81", "80M", "CW"), "confirmed|0|81|1");
    lib().zarv_log_close(by_dxcc);
}

TEST_F(Log, StandardInputIsReadAsTheLogsFileIs) {
    // Saves fd 0, puts the fixture there, opens "-" and restores fd 0 before any status is asked.
    const int saved = dup(0);
    const int log_file = ::open(fixture.c_str(), O_RDONLY);
    ASSERT_GE(log_file, 0);
    ASSERT_EQ(dup2(log_file, 0), 0);
    const zarv_log_options options = {countries, 0, 0};
    zarv_log *log = lib().zarv_log_open("-", &options);
    dup2(saved, 0);
    close(saved);
    close(log_file);
    ASSERT_NE(log, nullptr) << lib().zarv_station_error();
    // The counts match the fixture read by path, so "-" was read whole during open, while fd 0
    // still held the fixture.
    const zarv_log_summary s = summary(log);
    EXPECT_EQ(s.records, 14);
    EXPECT_EQ(s.qsos, 10);
    EXPECT_EQ(answer(log, "DL1ABC", "40M", "CW"), "new-slot|1|230|0");
    lib().zarv_log_close(log);
}

TEST_F(Log, AFollowedLogReadsOnlyWhatIsAppended) {
    const temp_folder folder;
    const std::string text = file_text(fixture);
    const std::string path = folder.write("log.adi", text);
    zarv_log *log = open(path, 0, 1);
    // 9A1A is not in the log yet: new-one for entity 497.
    EXPECT_EQ(answer(log, "9A1A", "20M", "CW"), "new-one|0|497|0");

    // A QSO logged now: the next status of its slot is worked, and only its
    // bytes are read.
    const std::string qso = "<CALL:4>9A1A <BAND:3>20M <MODE:2>CW <EOR>\n";
    append(path, qso);
    EXPECT_EQ(answer(log, "9A1A", "20M", "CW"), "worked|1|497|0");
    zarv_log_summary s = summary(log);
    // bytes_read moves to the new last <EOR>, while reads stays 1, so only the appended bytes were
    // read, not the file anew.
    EXPECT_EQ(s.bytes_read, double((text + qso).rfind("<EOR>") + 5));
    EXPECT_EQ(s.reads, 1);
    EXPECT_EQ(s.records, 15);

    // Half a record waits until it is whole, and is read once.
    append(path, "<CALL:4>9A1A <BAND:3>40M");
    // The half record is not counted yet: 40M is still new-band, and broken is still the fixture's
    // one.
    EXPECT_EQ(answer(log, "9A1A", "40M", "CW"), "new-band|0|497|0");
    EXPECT_EQ(summary(log).broken, 1);
    append(path, " <MODE:2>CW <QSL_RCVD:1>Y <EOR>\n");
    // Once whole, the record is read once, and QSL_RCVD Y makes it confirmed. records 16 and qsos
    // 12 are the fixture's 14 and 10 plus the two appended.
    EXPECT_EQ(answer(log, "9A1A", "40M", "CW"), "confirmed|1|497|0");
    s = summary(log);
    EXPECT_EQ(s.records, 16);
    EXPECT_EQ(s.qsos, 12);
    EXPECT_EQ(s.reads, 1);

    // Replaced by another file: read again from its start.
    const std::string other =
        folder.write("new.adi", "<EOH>\n<CALL:6>JA1ABC <BAND:3>20M <MODE:2>CW <EOR>\n");
    // rename puts a different file at the path. It is read from its start (reads 2, records 1), so
    // 9A1A is new again.
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    EXPECT_EQ(answer(log, "9A1A", "20M", "CW"), "new-one|0|497|0");
    s = summary(log);
    EXPECT_EQ(s.records, 1);
    EXPECT_EQ(s.reads, 2);
    EXPECT_EQ(answer(log, "230", "", ""), "new-one|0|230|0");

    // Cut in place and written anew, shorter than it was: read again.
    append(path, qso);
    EXPECT_EQ(answer(log, "9A1A", "20M", "CW"), "worked|1|497|0");
    // Truncating to 6 bytes keeps just "<EOH>\n". With the record appended, the file is shorter
    // than before, so it is read again from the start (reads 3), and the 9A1A QSO is gone.
    ASSERT_EQ(truncate(path.c_str(), 6), 0);
    append(path, "<CALL:6>DL1ABC <BAND:3>40M <MODE:2>CW <EOR>\n");
    EXPECT_EQ(answer(log, "9A1A", "20M", "CW"), "new-one|0|497|0");
    EXPECT_EQ(answer(log, "DL1ABC", "40M", "CW"), "worked|1|230|0");
    EXPECT_EQ(summary(log).reads, 3);
    lib().zarv_log_close(log);
}

TEST_F(Log, AFollowedLogHalfWrittenIsReadOnceWhole) {
    struct piece {
        const char *first, *rest;
    };
    // A byte-order mark and half a header; a record cut inside a field whose
    // bytes so far hold an <EOR>; a record cut inside a tag.
    for (const piece &p : {piece{"\xEF\xBB\xBFMy log <ADIF_VER:5>3.1.", "6 <EOH>\n"},
                           piece{"<CALL:6>DL1ABC <COMMENT:9><EOR> ab", "c <EOR>\n"},
                           piece{"<CALL:6>DL1ABC <COMME", "NT:1>x <EOR>\n"}}) {
        const temp_folder folder;
        const std::string path = folder.write("log.adi", p.first);
        zarv_log *log = open(path, 0, 1);
        // With nothing complete yet, DL1ABC is new-one.
        EXPECT_EQ(answer(log, "DL1ABC", "20M", "CW"), "new-one|0|230|0") << p.first;
        append(path, std::string(p.rest) + "<CALL:6>DL1ABC <BAND:3>20M <MODE:2>CW <EOR>\n");
        EXPECT_EQ(answer(log, "DL1ABC", "20M", "CW"), "worked|1|230|0") << p.first;
        const zarv_log_summary s = summary(log);
        // Neither the cut nor its completion may be counted as broken or as a record without a
        // call.
        EXPECT_EQ(s.broken, 0) << p.first << ": " << s.broken_reason;
        EXPECT_EQ(s.no_call, 0) << p.first;
        lib().zarv_log_close(log);
    }
}

TEST_F(Log, ThreadsSharingAFollowedLogAnswerAlike) {
    const temp_folder folder;
    const std::string path = folder.write("log.adi", file_text(fixture));
    zarv_log *log = open(path, 0, 1);
    std::vector<std::thread> threads;
    std::vector<std::string> seen(4);
    // Four threads ask the same status up to 2000 times each while 50 QSOs of another call are
    // appended. Each thread stops at its first different answer and keeps it in its own slot of
    // seen.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                seen[t] = answer(log, "DL1ABC", "20M", "SSB");
                if (seen[t] != "confirmed|1|230|0") {
                    return;
                }
            }
        });
    }
    for (int i = 0; i < 50; ++i) {
        append(path, "<CALL:4>9A1A <BAND:3>20M <MODE:2>CW <EOR>\n");
    }
    for (std::thread &t : threads) {
        t.join();
    }
    for (const std::string &answered : seen) {
        EXPECT_EQ(answered, "confirmed|1|230|0");
    }
    // The fixture's 10 QSOs plus the 50 appended.
    EXPECT_EQ(summary(log).qsos, 60);
    lib().zarv_log_close(log);
}

}  // namespace
