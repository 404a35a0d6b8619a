// A log's status table at the size of a busy station's log: a made-up ADIF
// log of 100,000 QSOs (records of 15 fields, as loggers write them) read
// into its table through the C face; the time and the memory that takes, a
// warm status look-up, and a followed log that grows by one QSO.
//
//   zarv_log_bench [QSOS]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "zarv_station.h"

namespace {

using seconds = std::chrono::duration<double>;

// Returns the steady clock's reading in seconds as a double. Only the difference between two
// readings is used, so the clock's epoch never matters.
double now() {
    return std::chrono::duration_cast<seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The process's resident and peak memory in kB (/proc/self/status).
long memory_kb(const char *what) {
    // Looks for the line that begins with the label `what`, such as "VmRSS:", and reads the number
    // after it. atol skips the spaces and stops at " kB". When the file cannot be read or the
    // label is absent, the result is -1.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(what, 0) == 0) {
            return std::atol(line.c_str() + std::string(what).size());
        }
    }
    return -1;
}

// Builds one ADIF field in the form <NAME:length>value followed by a space, where length is the
// byte count of the value. For example, field("BAND", "20M") gives "<BAND:3>20M ".
std::string field(const char *name, const std::string &value) {
    return "<" + std::string(name) + ":" + std::to_string(value.size()) + ">" + value + " ";
}

// Writes a log of `qsos` QSOs to path, record by record.
void write_log(const std::string &path, long qsos) {
    static const char *const prefixes[] = {
        "DL", "G",  "F",  "I",  "EA", "JA", "K",  "W",  "VE", "VK",  "ZL",  "PY", "LU", "UA",
        "SP", "OK", "HA", "YO", "LZ", "SV", "9A", "S5", "OH", "SM",  "LA",  "OZ", "ON", "PA",
        "HB", "OE", "CT", "EI", "GM", "TF", "4X", "VU", "BY", "HL",  "DU",  "YB", "ZS", "5B",
        "A6", "HS", "XE", "CE", "CX", "HK", "YV", "OA", "TI", "KH6", "KL7", "FR", "CN", "SU",
        "UR", "YL", "LY", "ES", "ER", "4L", "UN", "EX", "EY", "JT",  "BV",  "VR", "9V", "V5"};
    // Each row pairs a band name with a frequency inside that band. The index random() % 10 must
    // stay in step with the ten rows.
    static const char *const bands[][2] = {{"160M", "1.830"}, {"80M", "3.525"},  {"40M", "7.030"},
                                           {"30M", "10.120"}, {"20M", "14.074"}, {"17M", "18.100"},
                                           {"15M", "21.074"}, {"12M", "24.915"}, {"10M", "28.074"},
                                           {"6M", "50.313"}};
    // The second text of a row is a submode. An empty text means the record gets no SUBMODE field.
    static const char *const modes[][2] = {
        {"CW", ""}, {"SSB", "USB"}, {"FT8", ""}, {"MFSK", "FT4"}, {"RTTY", ""}};
    // A fixed seed makes every run write the same log, so figures from different runs describe the
    // same input.
    std::mt19937 random(1);
    std::ofstream out(path, std::ios::binary);
    out << "Made-up log for the benchmark\n<ADIF_VER:5>3.1.6 <EOH>\n";
    std::string record;
    for (long i = 0; i < qsos; ++i) {
        const char *prefix = prefixes[random() % (sizeof prefixes / sizeof prefixes[0])];
        // A call is a prefix, one digit and then one to three letters, for example "DL" + "3" +
        // "AB".
        std::string call = std::string(prefix) + std::to_string(random() % 10);
        for (int letters = 1 + static_cast<int>(random() % 3); letters > 0; --letters) {
            call += static_cast<char>('A' + random() % 26);
        }
        const auto &band = bands[random() % 10];
        const auto &mode = modes[random() % 5];
        record.clear();
        record += field("CALL", call);
        record += field("QSO_DATE", "2026" + std::to_string(1001 + random() % 28));
        // 100000 + random() % 100000 always gives six digits, 100000 to 199999.
        record += field("TIME_ON", std::to_string(100000 + random() % 100000));
        record += field("BAND", band[0]);
        record += field("FREQ", band[1]);
        record += field("MODE", mode[0]);
        if (*mode[1] != '\0') {
            record += field("SUBMODE", mode[1]);
        }
        record += field("RST_SENT", "599");
        record += field("RST_RCVD", "579");
        record += field("NAME", "Operator");
        record += field("STATION_CALLSIGN", "DL0ZZZ");
        record += field("MY_GRIDSQUARE", "JO62QM");
        record += field("QSL_SENT", "Y");
        // QSL_RCVD is "Y" in about one record in four, and LOTW_QSL_RCVD in about one in three.
        // The rest stay "N".
        record += field("QSL_RCVD", random() % 4 == 0 ? "Y" : "N");
        record += field("LOTW_QSL_RCVD", random() % 3 == 0 ? "Y" : "N");
        out << record << "<EOR>\n";
    }
}

}  // namespace

int main(int argc, char **argv) {
    // The first argument, if given, is the QSO count; the default is 100000. A non-numeric
    // argument reads as 0 and writes a log with a header only.
    const long qsos = argc > 1 ? std::atol(argv[1]) : 100000;
    // mkdtemp replaces the XXXXXX in place, which is why the template is a writable array and not
    // a string literal.
    char folder[] = "/tmp/zarv-log-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string path = std::string(folder) + "/log.adi";
    write_log(path, qsos);
    // Opening at the end (ios::ate) puts the read position at the end, so tellg gives the file's
    // size in bytes.
    std::ifstream sized(path, std::ios::binary | std::ios::ate);
    std::printf("log: %ld QSOs, %.1f MB\n", qsos, double(sized.tellg()) / 1e6);

    zarv_library *dll = zarv_library_open(ZARV_LIBRARY_PATH);
    // This is the countries handle the log's options refer to.
    zarv_countries *countries = zarv_countries_open_with(dll, ZARV_COUNTRIES_INDEX, ZARV_SNAPSHOT);
    zarv_country warm;
    zarv_countries_resolve(countries, "DL1ABC", &warm);  // the index opened before it is timed
    // The third member is the follow flag; the status loop below builds the same options with 1
    // and 0.
    const zarv_log_options options = {countries, 0, 1};

    // Resident memory is read just before the first open. "kept" and "peak" are both reported
    // relative to it, and VmHWM is the process's high-water mark since it started.
    const long rss_before = memory_kb("VmRSS:");
    double start = now();
    // Only this first build is reported as cold. The five builds after it find the log and index
    // already read once.
    zarv_log *log = zarv_log_open(path.c_str(), &options);
    const double first = now() - start;
    if (log == nullptr) {
        std::fprintf(stderr, "%s\n", zarv_station_error());
        return 1;
    }
    const long peak = memory_kb("VmHWM:"), rss_after = memory_kb("VmRSS:");
    std::printf(
        "table built (first, cold index): %.3f s; memory: %.1f MB kept, peak %.1f MB "
        "above the process before\n",
        first, (rss_after - rss_before) / 1024.0, (peak - rss_before) / 1024.0);
    // Starting from the first build's time makes the minimum cover all six builds. Each extra
    // table is closed at once, so at most two tables exist at a time.
    double best = first;
    for (int i = 0; i < 5; ++i) {
        start = now();
        zarv_log *again = zarv_log_open(path.c_str(), &options);
        best = std::min(best, now() - start);
        zarv_log_close(again);
    }
    std::printf("table built (best of 5 more): %.3f s\n", best);

    // A status, warm: a call resolved, its slot and the dupe looked up; the
    // followed log looked at (one stat) each time.
    const char *const candidates[] = {"DL1ABC", "JA1XYZ", "VK2AA", "9A1A", "ZS6ZZ", "HB9X"};
    zarv_log_answer a;
    const long lookups = 2000000;
    // With followed = 1 the table already opened is used. With 0 a second, unfollowed table is
    // opened for the loop and closed after it.
    for (int followed = 1; followed >= 0; --followed) {
        const zarv_log_options o = {countries, 0, followed};
        zarv_log *l = followed ? log : zarv_log_open(path.c_str(), &o);
        start = now();
        for (long i = 0; i < lookups; ++i) {
            // The six candidates are cycled with i % 6, while the band and mode stay fixed.
            zarv_log_status(l, candidates[i % 6], "20M", "CW", &a);
        }
        std::printf("status, warm, %s: %.3f us\n",
                    followed ? "followed (a stat each)" : "not followed",
                    (now() - start) / lookups * 1e6);
        if (!followed) {
            zarv_log_close(l);
        }
    }

    // One QSO appended: only its bytes are read.
    zarv_log_summary before, after;
    int count = 0;
    // This call is made only for the summary. The row buffer is null with room 0.
    zarv_log_table(log, nullptr, 0, &count, &before);
    // The temporary stream appends one record and closes at the end of the statement. That puts
    // the bytes in the file before the status call below.
    std::ofstream(path, std::ios::binary | std::ios::app)
        << "<CALL:5>3B8AA <BAND:3>20M <MODE:2>CW <EOR>\n";
    start = now();
    // This single timed call is where the followed table meets the grown file. The difference in
    // bytes_read and reads printed next shows what it read to answer.
    zarv_log_status(log, "3B8AA", "20M", "CW", &a);
    const double appended = now() - start;
    zarv_log_table(log, nullptr, 0, &count, &after);
    std::printf(
        "one QSO appended: read %.0f bytes (of %.0f), whole reads %d -> %d, status %s in %.1f us\n",
        after.bytes_read - before.bytes_read, after.bytes_read, before.reads, after.reads,
        a.status == ZARV_LOG_WORKED      ? "worked"
        : a.status == ZARV_LOG_CONFIRMED ? "confirmed"
                                         : "not worked",
        appended * 1e6);

    zarv_log_close(log);
    zarv_countries_close(countries);
    zarv_library_close(dll);
    // The file is removed before the folder because rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(folder);
    return 0;
}
