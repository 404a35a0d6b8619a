// FT8 and FT4 decodes through the C face, loaded at run time as a host loads
// it: the message forms a line carries, lines that are no decodes, the
// decoder's datagrams whole and cut short, and a run over lines annotated
// with the station's country, its grid square's distance and a log's status.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "loaded_station.h"
#include "temp_files.h"
#include "zarv_station.h"

namespace {

// The library is opened with RTLD_NOW, so every symbol is bound at load, and with RTLD_LOCAL, so
// its symbols stay out of the global scope. handle is declared first because members are
// initialized in declaration order and each ZARV_FUNCTION member resolves from it. If dlopen
// fails, every member is null and each adds a test failure.
struct station {
    void *handle = dlopen(ZARV_STATION_PATH, RTLD_NOW | RTLD_LOCAL);
    ZARV_FUNCTION(zarv_station_error);
    ZARV_FUNCTION(zarv_library_open);
    ZARV_FUNCTION(zarv_library_close);
    ZARV_FUNCTION(zarv_countries_open_with);
    ZARV_FUNCTION(zarv_countries_close);
    ZARV_FUNCTION(zarv_log_open);
    ZARV_FUNCTION(zarv_log_close);
    ZARV_FUNCTION(zarv_decode_parse);
    ZARV_FUNCTION(zarv_decode_datagram);
    ZARV_FUNCTION(zarv_decodes_header);
    ZARV_FUNCTION(zarv_decodes_file);
#undef ZARV_FUNCTION
};

// This is a function-local static, so the library is opened once, on first use, and never closed;
// the tests call lib() each time instead of holding their own copy.
const station &lib() {
    static const station loaded;
    return loaded;
}

// Returns the whole file as bytes; a missing file gives an empty string.
std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Holds one line to parse and each field the parse must give. Empty strings stand for fields the
// message lacks, and dial_mhz is 0 for lines that carry no dial.
struct message_case {
    const char *line;
    const char *time, *mode, *message, *caller, *grid, *addressee, *report;
    int cq;
    const char *modifier;
    double dial_mhz;
};

// Each standard message form, from the decoder's console and from the
// all-decodes file.
const message_case message_forms[] = {
    {"000001 -12 -0.0 1500 ~  CQ DL1ABC JO62                          ", "000001", "FT8",
     "CQ DL1ABC JO62", "DL1ABC", "JO62", "", "", 1, "", 0},
    {"000015 -3  0.2 2210 +  CQ DX VP8LP GD18", "000015", "FT4", "CQ DX VP8LP GD18", "VP8LP",
     "GD18", "", "", 1, "DX", 0},
    {"000030  -7  0.1  800 ~  CQ POTA K1ABC/P FN42", "000030", "FT8", "CQ POTA K1ABC/P FN42",
     "K1ABC/P", "FN42", "", "", 1, "POTA", 0},
    {"000030  -7  0.1  800 ~  CQ TEST K1ABC", "000030", "FT8", "CQ TEST K1ABC", "K1ABC", "", "", "",
     1, "TEST", 0},
    {"000030  -7  0.1  800 ~  CQ PJ4/K1ABC", "000030", "FT8", "CQ PJ4/K1ABC", "PJ4/K1ABC", "", "",
     "", 1, "", 0},
    {"000045 -10 -0.0 1000 ~  DL1ABC K1ABC FN42", "000045", "FT8", "DL1ABC K1ABC FN42", "K1ABC",
     "FN42", "DL1ABC", "", 0, "", 0},
    {"000045 -10 -0.0 1000 ~  DL1ABC K1ABC R FN42", "000045", "FT8", "DL1ABC K1ABC R FN42", "K1ABC",
     "FN42", "DL1ABC", "", 0, "", 0},
    {"000100 -10 -0.0 1000 ~  W9XYZ <PJ4/K1ABC> -11", "000100", "FT8", "W9XYZ <PJ4/K1ABC> -11",
     "PJ4/K1ABC", "", "W9XYZ", "-11", 0, "", 0},
    {"000100 -10 -0.0 1000 ~  <PJ4/K1ABC> W9XYZ R+05", "000100", "FT8", "<PJ4/K1ABC> W9XYZ R+05",
     "W9XYZ", "", "PJ4/K1ABC", "R+05", 0, "", 0},
    {"000100 -10 -0.0 1000 ~  W9XYZ <...> RR73", "000100", "FT8", "W9XYZ <...> RR73", "", "",
     "W9XYZ", "RR73", 0, "", 0},
    {"000100 -10 -0.0 1000 ~  K1ABC W9XYZ RRR", "000100", "FT8", "K1ABC W9XYZ RRR", "W9XYZ", "",
     "K1ABC", "RRR", 0, "", 0},
    {"000100 -10 -0.0 1000 ~  K1ABC W9XYZ 73", "000100", "FT8", "K1ABC W9XYZ 73", "W9XYZ", "",
     "K1ABC", "73", 0, "", 0},
    // Free text names no station.
    {"000115 -20  0.3 1234 ~  TNX BOB 73 GL", "000115", "FT8", "TNX BOB 73 GL", "", "", "", "", 0,
     "", 0},
    {"261215_120000    14.074 Rx FT8    -10  0.1 2100 CQ DX VP8LP GD18\r\n", "261215_120000", "FT8",
     "CQ DX VP8LP GD18", "VP8LP", "GD18", "", "", 1, "DX", 14.074},
    {"261215_120007     7.047 Rx FT4     +2 -0.4  450 JA1ABC DL1ABC -08", "261215_120007", "FT4",
     "JA1ABC DL1ABC -08", "DL1ABC", "", "JA1ABC", "-08", 0, "", 7.047},
};

TEST(Decodes, EachMessageFormGivesItsStationAndWords) {
    for (const message_case &m : message_forms) {
        SCOPED_TRACE(m.line);
        zarv_decode d;
        // The 0x55 fill makes any field the parser leaves unwritten show as junk bytes instead of
        // a lucky empty string or zero.
        std::memset(&d, 0x55, sizeof d);
        ASSERT_EQ(lib().zarv_decode_parse(m.line, &d), ZARV_FOUND) << lib().zarv_station_error();
        EXPECT_STREQ(d.time, m.time);
        EXPECT_STREQ(d.mode, m.mode);
        EXPECT_STREQ(d.message, m.message);
        EXPECT_STREQ(d.caller, m.caller);
        EXPECT_STREQ(d.grid, m.grid);
        EXPECT_STREQ(d.addressee, m.addressee);
        EXPECT_STREQ(d.report, m.report);
        EXPECT_EQ(d.cq, m.cq);
        EXPECT_STREQ(d.cq_modifier, m.modifier);
        // Console lines have no dial and give 0; all-decodes lines give their dial in MHz, e.g.
        // 14.074.
        EXPECT_DOUBLE_EQ(d.dial_mhz, m.dial_mhz);
    }
    zarv_decode d;
    // The numeric columns -12, -0.3 and 1500 are checked once here; the table above leaves them
    // out.
    ASSERT_EQ(lib().zarv_decode_parse("000001 -12 -0.3 1500 ~  CQ DL1ABC JO62", &d), ZARV_FOUND);
    EXPECT_EQ(d.snr, -12);
    EXPECT_DOUBLE_EQ(d.dt, -0.3);
    EXPECT_EQ(d.audio_hz, 1500);
}

TEST(Decodes, OtherLinesAreNoDecodes) {
    // 80 'A's after the console columns, longer than any message the parser takes.
    const std::string long_message = "000001 -12 -0.0 1500 ~  " + std::string(80, 'A');
    // Each of these is BLANK, not an error: a finish marker, empty and blank lines, a cluster
    // spot, a transmitted line, a decode with no message, a marker other than '~', non-digits in
    // the time or SNR, an unknown mode and the overlong message.
    for (const char *line :
         {"<DecodeFinished>   0   1        0", "", "   ", "DX de W3LPL:  14025.0  DL1ABC  1234Z",
          "261215_120015    14.074 Tx FT8      0  0.0 1500 VP8LP DL1ABC JO62",
          "000001 -12 -0.0 1500 ~  ", "000001 -12 -0.0 1500 A  CQ DL1ABC JO62",
          "0001x1 -12 -0.0 1500 ~  CQ DL1ABC JO62", "000001 -1x -0.0 1500 ~  CQ DL1ABC JO62",
          "261215_120000    14.074 Rx FT-8   -10  0.1 2100 CQ DX VP8LP GD18",
          long_message.c_str()}) {
        SCOPED_TRACE(line);
        zarv_decode d;
        std::memset(&d, 0x55, sizeof d);
        EXPECT_EQ(lib().zarv_decode_parse(line, &d), ZARV_BLANK);
        // Even a refused line leaves message as an empty string over the 0x55 fill.
        EXPECT_STREQ(d.message, "");
    }
    zarv_decode d;
    // A null line or a null output is BAD_INPUT, which a host can tell apart from a line that is
    // simply no decode.
    EXPECT_EQ(lib().zarv_decode_parse(nullptr, &d), ZARV_BAD_INPUT);
    EXPECT_EQ(lib().zarv_decode_parse("000001 -12 -0.0 1500 ~  CQ DL1ABC JO62", nullptr),
              ZARV_BAD_INPUT);
}

// Datagrams as the decoder's protocol writes them (big-endian).
struct datagram {
    std::vector<char> bytes;
    datagram &u32(std::uint32_t n) { return put(n, 4); }
    // Writes size bytes of n, most significant first: put(0x0102, 2) appends 01 02.
    datagram &put(std::uint64_t n, int size) {
        for (int i = size - 1; i >= 0; --i) {
            bytes.push_back(static_cast<char>(n >> (8 * i) & 0xff));
        }
        return *this;
    }
    // A length-prefixed string: a big-endian u32 count, then the bytes with no terminator, so
    // "FT8" takes 7 bytes.
    datagram &text(const std::string &t) {
        u32(static_cast<std::uint32_t>(t.size()));
        bytes.insert(bytes.end(), t.begin(), t.end());
        return *this;
    }
    // The double's bit pattern goes out as a big-endian 8-byte integer.
    datagram &real(double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return put(bits, 8);
    }
    // Every datagram starts with the same 22 bytes: a magic number, schema 2, the type and a
    // 6-character id text (4 + 4 + 4 + 4 + 6).
    static datagram head(std::uint32_t type) {
        datagram d;
        d.u32(0xadbccbda).u32(2).u32(type).text("WSJT-X");
        return d;
    }
};

// A Decode (type 2) has a 1-byte flag and a time in milliseconds; 12 * 3600000 + 15000 is
// 12:00:15, read back as "120015". Then come SNR -10 as its two's-complement u32, 0.1, audio 1500,
// the marker '~' (read as FT8), the message and two trailing 1-byte flags.
datagram decode_datagram(const std::string &message) {
    datagram d = datagram::head(2);
    d.put(1, 1).u32(12 * 3600000 + 15000).u32(static_cast<std::uint32_t>(-10)).real(0.1);
    d.u32(1500).text("~").text(message).put(0, 1).put(0, 1);
    return d;
}

// A Status (type 1) opens with the dial in Hz as 8 bytes, 14074000 giving 14.074 MHz, then the
// mode text "FT8" that the test reads back; the remaining fields fill out the datagram.
datagram status_datagram() {
    datagram d = datagram::head(1);
    d.put(14074000, 8).text("FT8").text("").text("-10").text("FT8").put(0, 1).put(0, 1);
    d.put(0, 1).u32(1500).u32(1500).text("DL1ABC").text("JO62").text("").put(0, 1);
    return d;
}

int read_datagram(const std::vector<char> &bytes, int &kind, zarv_decode &d,
                  zarv_decoder_status &s) {
    // A copy of exactly its size, so that a read past its end is one past
    // the allocation (the sanitizers see it).
    std::vector<char> exact(bytes);
    exact.shrink_to_fit();
    // An empty copy passes null with size 0. kind, d and s are written by the call.
    return lib().zarv_decode_datagram(exact.empty() ? nullptr : exact.data(),
                                      static_cast<int>(exact.size()), &kind, &d, &s);
}

TEST(Decodes, ADatagramGivesItsDecodeOrItsStatus) {
    // kind starts at -1, so the check shows that the call set it.
    int kind = -1;
    zarv_decode d;
    zarv_decoder_status s;
    ASSERT_EQ(read_datagram(decode_datagram("CQ DX VP8LP GD18").bytes, kind, d, s), ZARV_OK)
        << lib().zarv_station_error();
    EXPECT_EQ(kind, ZARV_DATAGRAM_DECODE);
    EXPECT_STREQ(d.time, "120015");
    EXPECT_EQ(d.snr, -10);
    EXPECT_DOUBLE_EQ(d.dt, 0.1);
    EXPECT_EQ(d.audio_hz, 1500);
    EXPECT_STREQ(d.mode, "FT8");
    EXPECT_STREQ(d.caller, "VP8LP");
    EXPECT_STREQ(d.cq_modifier, "DX");
    ASSERT_EQ(read_datagram(status_datagram().bytes, kind, d, s), ZARV_OK);
    EXPECT_EQ(kind, ZARV_DATAGRAM_STATUS);
    EXPECT_DOUBLE_EQ(s.dial_mhz, 14.074);
    EXPECT_STREQ(s.mode, "FT8");
    // A datagram of another type (0 here) is no error; it gives ZARV_DATAGRAM_OTHER.
    datagram heartbeat = datagram::head(0);
    heartbeat.u32(3).text("2.6.1").text("");
    ASSERT_EQ(read_datagram(heartbeat.bytes, kind, d, s), ZARV_OK);
    EXPECT_EQ(kind, ZARV_DATAGRAM_OTHER);
}

TEST(Decodes, ADatagramCutShortOrNotTheDecodersIsRefused) {
    int kind;
    zarv_decode d;
    zarv_decoder_status s;
    // Every cut of a Decode before its message's end, and of a Status before
    // its mode's end.
    const std::vector<char> decode = decode_datagram("CQ DL1ABC JO62").bytes;
    const std::vector<char> status = status_datagram().bytes;
    // decode.size() - 2 drops only the two trailing flag bytes, so every cut up to the message's
    // end is refused. A Status needs 22 + 8 + 7 = 37 bytes: the head, the dial and the "FT8" text.
    for (const auto &[whole, needed] : {std::make_pair(decode, decode.size() - 2),
                                        std::make_pair(status, std::size_t(22 + 8 + 7))}) {
        for (std::size_t size = 0; size < needed; ++size) {
            SCOPED_TRACE(size);
            // A size of 0 gives an empty vector, which reaches the library as a null pointer.
            const std::vector<char> cut(whole.begin(), whole.begin() + size);
            EXPECT_EQ(read_datagram(cut, kind, d, s), ZARV_BAD_INPUT);
        }
    }
    std::vector<char> other = decode;
    other[0] = 0;  // another magic number
    EXPECT_EQ(read_datagram(other, kind, d, s), ZARV_BAD_INPUT);
    other = decode;
    // Byte 7 is the low byte of the big-endian schema word that follows the 4-byte magic, so the
    // schema reads 3.
    other[7] = 3;  // schema 3
    EXPECT_EQ(read_datagram(other, kind, d, s), ZARV_BAD_INPUT);
    other = decode;
    // Byte 48 (22 + 1 + 4 + 4 + 8 + 4 + 4 + 1) is where the message length starts: after the head,
    // flag, time, SNR, double, audio and the 5-byte "~" text. +3 is its low byte, so the length
    // reads 100 while only 14 message bytes follow.
    other[22 + 1 + 4 + 4 + 8 + 4 + 4 + 1 + 3] = 100;  // a message length past the end
    EXPECT_EQ(read_datagram(other, kind, d, s), ZARV_BAD_INPUT);
    // The error text names the field that ran short.
    EXPECT_NE(std::string(lib().zarv_station_error()).find("message"), std::string::npos);
    EXPECT_EQ(lib().zarv_decode_datagram(nullptr, 10, &kind, &d, &s), ZARV_BAD_INPUT);
    // A negative size is refused even with valid bytes.
    EXPECT_EQ(lib().zarv_decode_datagram(decode.data(), -1, &kind, &d, &s), ZARV_BAD_INPUT);
}

// Opens the country index once for each test and gives it a temp folder for a run's input and
// output.
class DecodesFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(lib().handle, nullptr) << dlerror();
        zarv_library *dll = lib().zarv_library_open(ZARV_LIBRARY_PATH);
        ASSERT_NE(dll, nullptr) << lib().zarv_station_error();
        countries =
            lib().zarv_countries_open_with(dll, ZARV_SOURCE_DATA "/countries.idx", ZARV_SNAPSHOT);
        // The library handle is closed at once. The countries handle is still used by every test
        // after this, so the index keeps what it needs from it.
        lib().zarv_library_close(dll);
        ASSERT_NE(countries, nullptr) << lib().zarv_station_error();
    }
    void TearDown() override { lib().zarv_countries_close(countries); }

    // The answer of a run over `lines`.
    std::string run(const std::string &lines, zarv_log *log, int flags, double dial_mhz,
                    zarv_decodes_summary &s) {
        // Writes lines to a file and runs over it with station grid JO62QM, no UDP and no other
        // options. It returns the output file's text, and s holds the run's counts.
        const std::string in = folder.path() + "/decodes.txt", out = folder.path() + "/out.txt";
        std::ofstream(in, std::ios::binary) << lines;
        EXPECT_EQ(
            lib().zarv_decodes_file(countries, log, in.c_str(), nullptr, out.c_str(), "JO62QM",
                                    flags, dial_mhz, 6371, nullptr, nullptr, nullptr, &s),
            ZARV_OK)
            << lib().zarv_station_error();
        return file_text(out);
    }
    zarv_countries *countries = nullptr;
    temp_folder folder;
};

TEST_F(DecodesFile, EachDecodeIsAnnotatedWithItsStationOtherLinesPass) {
    const std::string lines =
        "000001 -12 -0.0 1500 ~  CQ DL1ABC JO51\n"
        "000001 -12 -0.0 1500 ~  CQ DL1ABC\n"
        "000002 -10 -0.0 1000 ~  W9XYZ <PJ4/K1ABC> -11\n"
        "000003 -20  0.3 1234 ~  TNX BOB 73 GL\n"
        "<DecodeFinished>   0   3        0\n";
    zarv_decodes_summary s;
    EXPECT_EQ(run(lines, nullptr, 0, 0, s),
              // To JO51's centre (51.5 N 11 E), not to the country's point
              // (51 N 10 E) as without a grid.
              "000001 -12 -0.0 1500 ~  CQ DL1ABC JO51  [DL1ABC: DL Fed. Rep. of Germany 236\xC2\xB0"
              " 198 km]\n"
              "000001 -12 -0.0 1500 ~  CQ DL1ABC  [DL1ABC: DL Fed. Rep. of Germany 235\xC2\xB0 287"
              " km]\n"
              "000002 -10 -0.0 1000 ~  W9XYZ <PJ4/K1ABC> -11  [PJ4/K1ABC: PJ4 Bonaire 271\xC2\xB0"
              " 8369 km]\n"
              "000003 -20  0.3 1234 ~  TNX BOB 73 GL\n"
              "<DecodeFinished>   0   3        0\n");
    // Five lines read and four decodes, since the finish marker is none. Three have a station
    // placed, since the free text names none. All four are shown without filters.
    EXPECT_EQ(s.lines, 5);
    EXPECT_EQ(s.decodes, 4);
    EXPECT_EQ(s.found, 3);
    EXPECT_EQ(s.shown, 4);
    // In CSV with only CQs, the first line is the header, and a CQ row carries the country,
    // prefix, DXCC 230, continent EU and zones 14 and 28.
    const std::string csv = run(lines, nullptr, ZARV_DECODES_CSV | ZARV_DECODES_CQ, 0, s);
    EXPECT_EQ(csv.substr(0, csv.find('\n')), lib().zarv_decodes_header());
    EXPECT_NE(csv.find("\n000001,-12,-0.0,1500,FT8,,CQ DL1ABC JO51,DL1ABC,JO51,,,CQ,"
                       "Fed. Rep. of Germany,DL,230,EU,14,28,"),
              std::string::npos)
        << csv;
    EXPECT_EQ(csv.find("PJ4"), std::string::npos) << "--cq shows only CQs";
    // Only the two CQ lines are shown.
    EXPECT_EQ(s.shown, 2);
}

TEST_F(DecodesFile, ALogsStatusGoesByTheDialsBand) {
    // The options are the country index, sources 0 and no following.
    const zarv_log_options options = {countries, 0, 0};
    zarv_log *log = lib().zarv_log_open(ZARV_TEST_DATA "/log-status.adi", &options);
    ASSERT_NE(log, nullptr) << lib().zarv_station_error();
    // JA1ABC was worked in FT4 on 20M (14.074), never on 40M; the Falklands
    // never.
    const std::string lines =
        "261215_120000    14.074 Rx FT8    -10  0.1 2100 DL1ABC JA1ABC PM95\n"
        "261215_120000     7.074 Rx FT8    -10  0.1 2100 DL1ABC JA1ABC PM95\n"
        "261215_120000     7.074 Rx FT8    -10  0.1 2100 CQ VP8LP GD18\n";
    zarv_decodes_summary s;
    // Each all-decodes line gives its own dial, so JA1ABC is WORKED DUPE at 14.074 and NEW BAND at
    // 7.074, and VP8LP is a NEW ONE.
    const std::string all = run(lines, log, 0, 0, s);
    EXPECT_NE(all.find("PM95  [JA1ABC: JA Japan 42\xC2\xB0 8904 km WORKED DUPE]\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("PM95  [JA1ABC: JA Japan 42\xC2\xB0 8904 km NEW BAND]\n"), std::string::npos)
        << all;
    EXPECT_NE(all.find("NEW ONE]"), std::string::npos) << all;
    // NEEDED drops what is already worked: the 14.074 line goes, and two lines remain.
    const std::string needed = run(lines, log, ZARV_DECODES_NEEDED, 0, s);
    EXPECT_EQ(needed.find("14.074"), std::string::npos) << needed;
    EXPECT_EQ(s.shown, 2);
    // A console line has no dial: --dial gives it.
    const std::string console =
        run("000001 -12 -0.0 1500 ~  DL1ABC JA1ABC PM95\n", log, 0, 7.074, s);
    EXPECT_NE(console.find("NEW BAND]"), std::string::npos) << console;
    lib().zarv_log_close(log);
}

TEST_F(DecodesFile, ARunRefusesWhatItCannotDo) {
    zarv_decodes_summary s;
    const std::string in = folder.path() + "/none.txt";
    std::ofstream(in) << "";
    struct refused {
        const char *in, *udp;
        int flags;
        double dial;
    };
    // Every row runs without a log and must be BAD_INPUT: flags 8, NEEDED with no log, a negative
    // dial, both an input file and a UDP address, port 99999 (past the 65535 a UDP port can hold),
    // and an address with no port.
    for (const refused &r :
         {refused{in.c_str(), nullptr, 8, 0}, refused{in.c_str(), nullptr, ZARV_DECODES_NEEDED, 0},
          refused{in.c_str(), nullptr, 0, -1}, refused{in.c_str(), "127.0.0.1:2237", 0, 0},
          refused{nullptr, "127.0.0.1:99999", 0, 0}, refused{nullptr, "no port", 0, 0}}) {
        SCOPED_TRACE(std::string(r.in ? r.in : "") + " " + (r.udp ? r.udp : ""));
        EXPECT_EQ(lib().zarv_decodes_file(countries, nullptr, r.in, r.udp, nullptr, nullptr,
                                          r.flags, r.dial, 6371, nullptr, nullptr, nullptr, &s),
                  ZARV_BAD_INPUT);
    }
}

}  // namespace
