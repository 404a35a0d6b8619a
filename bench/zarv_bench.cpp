// Benchmarks of the library through its exports, loaded with dlopen as a
// host loads it, each beside what it is measured against: the floor (the
// same work in plain code), and what a user would pick instead. Every figure
// in docs/performance.md is a ratio of two benchmarks of one run
// (bench/report.py).
#include <benchmark/benchmark.h>
#include <cdb.h>
#include <fcntl.h>
#include <hamlib/rig.h>
#include <hamlib/rotator.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core.hpp"
#include "exports.h"
#include "fp_mode.h"
#include "zarv_station.h"

namespace fs = std::filesystem;
namespace zs = zarv::station::core;

namespace {

using zarv_library = zs::library::exports;

// A function-local static: the library is loaded on first use, once for every benchmark and
// thread, and its initialisation is thread-safe.
const zs::library &station_library() {
    static const zs::library loaded(ZARV_LIBRARY_PATH);
    return loaded;
}

// The table of exported calls of that one loaded library, which every benchmark calls through.
const zarv_library &library() { return station_library().calls(); }

// ---------------------------------------------------------------------------
// Index fixtures in a temporary folder: NAME.idx and NAME.dat in the
// reference layout, the same entries as a tinycdb file and an SQLite table.

struct fixture {
    // The folder's name holds the process id and the key count. The four paths are the index, its
    // data, the tinycdb file and the SQLite file.
    fs::path folder;
    std::string index, data, cdb, sqlite;
    std::vector<std::string> calls;  // every key, in index order
};

// Key n is read in mixed radix: a letter, a letter, a digit, then letters until n is used up or
// the key has six bytes. So n=0 gives "AA0", n=27 gives "BB0" and n=6760 gives "AA0B". Keys run
// from 3 to 6 bytes and stay distinct while n < 6760·26³, far above the largest fixture.
std::string synthetic_call(long n) {
    // Distinct keys of 2 to 6 bytes, shaped like call signs.
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string call;
    call += letters[n % 26];
    n /= 26;
    call += letters[n % 26];
    n /= 26;
    call += static_cast<char>('0' + n % 10);
    n /= 10;
    while (n > 0 && call.size() < 6) {
        call += letters[n % 26];
        n /= 26;
    }
    return call;
}

// Builds a fixture once per key count and hands out the same one afterwards. The map holds
// unique_ptr, so a returned reference stays valid when fixtures of other sizes are added.
const fixture &index_of(long keys) {
    static std::map<long, std::unique_ptr<fixture>> made;
    // operator[] makes an empty slot the first time a count is asked for; a null slot means the
    // fixture is not built yet.
    auto &slot = made[keys];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<fixture>();
    fixture &f = *slot;
    // The prefix "zarv-bench-<pid>-" is what the cleanup object at exit matches to remove these
    // folders.
    f.folder = fs::temp_directory_path() /
               ("zarv-bench-" + std::to_string(getpid()) + "-" + std::to_string(keys));
    fs::create_directories(f.folder);
    std::vector<zs::entry> entries;
    for (long i = 0; i < keys; ++i) {
        char value[20];
        // Each key's value is its number as decimal text; 20 bytes hold any long with its
        // terminator.
        std::snprintf(value, sizeof value, "%ld", i);
        entries.push_back({synthetic_call(i), value});
    }
    // Entries are sorted by key before writing, so the index is in key order and f.calls below
    // lists the keys in that same order.
    std::sort(entries.begin(), entries.end(),
              [](const auto &a, const auto &b) { return a.key < b.key; });
    const std::string name = (f.folder / "calls").string();
    // Writes the index as name.idx and name.dat, the two paths kept next.
    zs::write_index(entries, name);
    f.index = name + ".idx";
    f.data = name + ".dat";
    for (const auto &e : entries) {
        f.calls.push_back(e.key);
    }

    // tinycdb
    f.cdb = name + ".cdb";
    // The tinycdb file gets the same entries: start, add each pair, then finish, which writes the
    // hash tables.
    const int fd = ::open(f.cdb.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    struct cdb_make maker;
    cdb_make_start(&maker, fd);
    for (const auto &e : entries) {
        cdb_make_add(&maker, e.key.data(), static_cast<unsigned>(e.key.size()), e.value.data(),
                     static_cast<unsigned>(e.value.size()));
    }
    cdb_make_finish(&maker);
    ::close(fd);

    // SQLite
    f.sqlite = name + ".sqlite";
    sqlite3 *db = nullptr;
    sqlite3_open(f.sqlite.c_str(), &db);
    // A WITHOUT ROWID table keyed by call. Every insert runs inside one transaction, closed by the
    // COMMIT below, rather than committing row by row.
    sqlite3_exec(db,
                 "CREATE TABLE calls (call TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID;"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO calls VALUES (?, ?)", -1, &insert, nullptr);
    for (const auto &e : entries) {
        // SQLITE_STATIC is enough here because the strings outlive the step that reads them.
        sqlite3_bind_text(insert, 1, e.key.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, e.value.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(insert);
        // Resetting lets the one prepared statement insert every row.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return f;
}

// The key count of the fixture that the file and look-up benchmarks share.
constexpr long file_keys = 50000;

// Random key positions, the same sequence for every benchmark of a group.
std::vector<std::int32_t> key_positions(long keys) {
    // A fixed seed, so every benchmark of a group reads the same 4096 positions.
    std::mt19937 random(7);
    std::vector<std::int32_t> positions(4096);
    for (auto &p : positions) {
        // A position is 48 + k·6: key 0 starts at byte 48 and key 10 at byte 108. This follows
        // from the 48-byte header that BM_Header reads and the 6-byte reads of BM_KeyRead.
        p = static_cast<std::int32_t>(48 + (random() % keys) * 6);
    }
    return positions;
}

// ---------------------------------------------------------------------------
// File operations: the library, the floor and a stdio port.

// The floor: open, read the same bytes at the offset, close. No text mode.
std::int64_t floor_read(const char *path, std::int64_t offset, char *buffer, std::size_t count) {
    // Opens, reads and closes on every call, because the library is also handed a path for each
    // read.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    const ssize_t n = ::pread(fd, buffer, count, offset);
    ::close(fd);
    // Returns the offset just past the bytes read, so the library call, the floor and the stdio
    // port each yield a position.
    return offset + n;
}

// What a straightforward port does: stdio in text mode, then the carriage
// return and 0x1A handling on the buffer.
std::int64_t stdio_read(const char *path, std::int64_t offset, char *buffer, std::size_t count) {
    // On POSIX the "r" mode does not translate line ends, so carriage returns are removed by hand
    // below.
    FILE *file = std::fopen(path, "r");
    std::fseek(file, offset, SEEK_SET);
    std::size_t n = std::fread(buffer, 1, count, file);
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // A 0x1A byte ends the text. Carriage returns are dropped by copying the buffer onto
        // itself; out never passes i, so the copy is in place.
        if (buffer[i] == '\x1a') {
            break;
        }
        if (buffer[i] != '\r') {
            buffer[out++] = buffer[i];
        }
    }
    // The position fread left, which is not shortened by the bytes that were dropped.
    const long position = std::ftell(file);
    std::fclose(file);
    return position;
}

enum class reader { library, floor, stdio };

// The header each iteration: the library fills five 17-byte fields, while the floor and the stdio
// port read the same 48-byte record.
void BM_Header(benchmark::State &state, reader how) {
    const auto &lib = library();
    const fixture &f = index_of(file_keys);
    uo_qrz *qrz = lib.uo_qrz_CPP_CONSTRUCTOR();
    char fields[5][17];
    char record[48];
    for (auto _ : state) {
        std::int64_t position;
        if (how == reader::library) {
            position = lib.uo_qrzcf_get_qrz_header_index(qrz, f.index.c_str(), fields[0], fields[1],
                                                         fields[2], fields[3], fields[4]);
        } else if (how == reader::floor) {
            position = floor_read(f.index.c_str(), 0, record, sizeof record);
        } else {
            position = stdio_read(f.index.c_str(), 0, record, sizeof record);
        }
        benchmark::DoNotOptimize(position);
        // ClobberMemory keeps the writes into the buffers from being optimised away.
        benchmark::ClobberMemory();
    }
    lib.uo_qrz_CPP_DESTRUCTOR(qrz);
}

void BM_KeyRead(benchmark::State &state, reader how) {
    const auto &lib = library();
    const fixture &f = index_of(file_keys);
    // Being static, the object is built once and shared by every thread of the threaded runs.
    static uo_qrz *const qrz = lib.uo_qrz_CPP_CONSTRUCTOR();  // one object for every thread
    const std::vector<std::int32_t> positions = key_positions(file_keys);
    // Threads start 97 positions apart in the shared sequence, so they do not read the same keys
    // in step.
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 97;
    char block[8];
    for (auto _ : state) {
        const std::int32_t at = positions[i++ % positions.size()];
        std::int64_t position;
        if (how == reader::library) {
            position = lib.uo_qrzcf_get_qrz_index_block(qrz, f.index.c_str(), 6, block, at);
        } else if (how == reader::floor) {
            position = floor_read(f.index.c_str(), at, block, 6);
        } else {
            position = stdio_read(f.index.c_str(), at, block, 6);
        }
        benchmark::DoNotOptimize(position);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DataRead(benchmark::State &state, reader how) {
    const auto &lib = library();
    const fixture &f = index_of(file_keys);
    uo_qrz *qrz = lib.uo_qrz_CPP_CONSTRUCTOR();
    std::mt19937 random(11);
    char found[24];
    for (auto _ : state) {
        // Data offsets are multiples of 20, one 20-byte read per record, picked by a generator
        // seeded with 11 in each run.
        const auto at = static_cast<std::int32_t>((random() % file_keys) * 20);
        if (how == reader::library) {
            lib.uo_qrzcf_get_qrz_data(qrz, f.data.c_str(), at, found);
        } else if (how == reader::floor) {
            floor_read(f.data.c_str(), at, found, 20);
        } else {
            stdio_read(f.data.c_str(), at, found, 20);
        }
        benchmark::ClobberMemory();
    }
    lib.uo_qrz_CPP_DESTRUCTOR(qrz);
}

BENCHMARK_CAPTURE(BM_Header, library, reader::library);
BENCHMARK_CAPTURE(BM_Header, floor, reader::floor);
BENCHMARK_CAPTURE(BM_Header, stdio, reader::stdio);
BENCHMARK_CAPTURE(BM_KeyRead, library, reader::library);
BENCHMARK_CAPTURE(BM_KeyRead, floor, reader::floor);
BENCHMARK_CAPTURE(BM_KeyRead, stdio, reader::stdio);
BENCHMARK_CAPTURE(BM_DataRead, library, reader::library);
BENCHMARK_CAPTURE(BM_DataRead, floor, reader::floor);
BENCHMARK_CAPTURE(BM_DataRead, stdio, reader::stdio);

// ---------------------------------------------------------------------------
// Geometry: the exports against the same formulas inlined with the same math
// library (the floor), with and without the floating-point guard, and against
// Hamlib's qrb().

struct point_pair {
    // n1 and n2 are latitudes and o1 and o2 longitudes, in degrees, as pairs() fills them.
    double n1, o1, n2, o2;
};

const std::vector<point_pair> &pairs() {
    static const std::vector<point_pair> list = [] {
        // Latitudes stay within ±89 degrees, which keeps cos(n1) away from zero where inline_terms
        // divides by it. The 1024 pairs let the loops index with & 1023.
        std::mt19937_64 random(3);
        std::uniform_real_distribution<double> lat(-89, 89), lon(-180, 180);
        std::vector<point_pair> l(1024);
        for (auto &p : l) {
            p = {lat(random), lon(random), lat(random), lon(random)};
        }
        return l;
    }();
    return list;
}

constexpr double pi = 3.141592653589793;
inline double rad(double x) { return (x * pi) / 180.0; }
// acos inside (-1, 1). At -1 or below it gives pi, and at 1 or above it gives 0. A NaN fails every
// comparison and gives 0, and so does -infinity, which fails the check against -max. For example,
// 1.0000001 gives 0 and -1.2 gives pi.
inline double arc_cosine(double x) {
    if (x > -1.0 && x < 1.0) {
        return std::acos(x);
    }
    return x <= -1.0 && x >= -std::numeric_limits<double>::max() ? pi : 0.0;
}
// The central angle in radians, by the spherical law of cosines: acos(cos n1·cos n2·cos(o2−o1) +
// sin n1·sin n2).
inline double inline_ewinkel(double n1, double n2, double o1, double o2) {
    return arc_cosine(((std::cos(rad(n1)) * std::cos(rad(n2))) * std::cos(rad(o2 - o1))) +
                      (std::sin(rad(n1)) * std::sin(rad(n2))));
}
// The bearing in degrees from precomputed terms: acos((sin n2 − sin n1·cos e) / (cos n1·sin e)),
// scaled by 180/pi. At e = 0 the quotient is infinite or NaN, so arc_cosine gives pi or 0.
inline double inline_terms(double sinn2, double sinn1, double cosn1, double e) {
    return (arc_cosine((sinn2 - (sinn1 * std::cos(e))) / (cosn1 * std::sin(e))) * 180.0) / pi;
}
inline double inline_angle(double n1, double n2, double e) {
    return inline_terms(std::sin(rad(n2)), std::sin(rad(n1)), std::cos(rad(n1)), e);
}
// The sign of the sine of the longitude difference, which BM_Route uses to tell an eastern
// destination from a western one.
inline double inline_r(double o1, double o2) { return std::sin(rad(o2 - o1)); }

enum class geometry { library, inline_floor, inline_guarded, inline_full_restore };

template <class Library, class Inline>
void run_geometry(benchmark::State &state, geometry how, Library on_library, Inline on_inline) {
    const auto &list = pairs();
    // Threads start 131 pairs apart.
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 131;
    for (auto _ : state) {
        // i & 1023 cycles through the 1024 pairs; this relies on the list's size being a power of
        // two.
        const point_pair &p = list[i++ & 1023];
        double v;
        if (how == geometry::library) {
            v = on_library(p);
        } else if (how == geometry::inline_floor) {
            v = on_inline(p);
        } else if (how == geometry::inline_guarded) {
            // The guard is put around a single inline call, so the difference from inline_floor is
            // the guard's own cost.
            zarv::fp_scope guard;
            v = on_inline(p);
        } else {
            // The straightforward alternative: save and restore the whole
            // environment around every call.
            std::fenv_t saved;
            // feholdexcept saves the whole environment and clears the flags. The rounding mode is
            // set, and fesetenv puts the saved environment back.
            std::feholdexcept(&saved);
            std::fesetround(FE_TONEAREST);
            v = on_inline(p);
            std::fesetenv(&saved);
        }
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}

uo_angle *shared_angle() {
    // One object, built on first use and shared by every geometry benchmark and thread.
    static uo_angle *const angle = library().uo_angle_CPP_CONSTRUCTOR();
    return angle;
}

void BM_Ewinkel(benchmark::State &state, geometry how) {
    const auto &lib = library();
    uo_angle *a = shared_angle();
    run_geometry(
        state, how,
        [&](const point_pair &p) { return lib.uo_anglecf_ewinkel(a, p.n1, p.n2, p.o1, p.o2); },
        [](const point_pair &p) { return inline_ewinkel(p.n1, p.n2, p.o1, p.o2); });
}

void BM_Angle(benchmark::State &state, geometry how) {
    const auto &lib = library();
    uo_angle *a = shared_angle();
    // The third argument is the angle e in radians, here o1/100, which ranges over ±1.8.
    run_geometry(
        state, how,
        [&](const point_pair &p) { return lib.uo_anglecf_angle(a, p.n1, p.n2, p.o1 / 100); },
        [](const point_pair &p) { return inline_angle(p.n1, p.n2, p.o1 / 100); });
}

void BM_R(benchmark::State &state, geometry how) {
    const auto &lib = library();
    uo_angle *a = shared_angle();
    run_geometry(
        state, how, [&](const point_pair &p) { return lib.uo_anglecf_r(a, p.o1, p.o2); },
        [](const point_pair &p) { return inline_r(p.o1, p.o2); });
}

void BM_AngleFromTerms(benchmark::State &state, geometry how) {
    const auto &lib = library();
    // A terms object built once and kept for every run of this benchmark.
    static zarv_dll *const terms = lib.zarv_dll_CPP_CONSTRUCTOR();
    run_geometry(
        state, how,
        [&](const point_pair &p) {
            // The sines are n/90, within ±0.99; the cosine of n1 is fixed at 0.7; and e is o1/100.
            return lib.zarv_dllcf_angle(terms, p.n2 / 90, p.n1 / 90, 0.7, p.o1 / 100);
        },
        [](const point_pair &p) { return inline_terms(p.n2 / 90, p.n1 / 90, 0.7, p.o1 / 100); });
}

// The guard's one instruction alone: reading MXCSR.
void BM_ReadControlRegister(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(_mm_getcsr());
    }
}
BENCHMARK(BM_ReadControlRegister);

// Distance and bearing 0..360, as a host needs them: three exports, or one
// call of Hamlib's qrb().
void BM_Route(benchmark::State &state, bool hamlib) {
    rig_set_debug(RIG_DEBUG_NONE);  // qrb() otherwise writes a trace line per call
    const auto &lib = library();
    uo_angle *a = shared_angle();
    const auto &list = pairs();
    std::size_t i = 0;
    for (auto _ : state) {
        const point_pair &p = list[i++ & 1023];
        double distance, bearing;
        if (hamlib) {
            // qrb() takes longitude before latitude for each point, hence o before n.
            qrb(p.o1, p.n1, p.o2, p.n2, &distance, &bearing);
        } else {
            const double e = lib.uo_anglecf_ewinkel(a, p.n1, p.n2, p.o1, p.o2);
            // The angle e is in radians; times 6371, the mean Earth radius in km, it gives the
            // distance in km.
            distance = e * 6371.0;
            bearing = lib.uo_anglecf_angle(a, p.n1, p.n2, e);
            // The angle export gives 0 to 180 degrees. When the longitude term is negative (a
            // destination to the west), the bearing is mirrored, so 90 becomes 270. The check
            // bearing > 0 keeps 0 at 0 rather than 360.
            if (lib.uo_anglecf_r(a, p.o1, p.o2) < 0 && bearing > 0) {
                bearing = 360.0 - bearing;
            }
        }
        benchmark::DoNotOptimize(distance);
        benchmark::DoNotOptimize(bearing);
    }
}

BENCHMARK_CAPTURE(BM_Ewinkel, library, geometry::library);
BENCHMARK_CAPTURE(BM_Ewinkel, inline, geometry::inline_floor);
BENCHMARK_CAPTURE(BM_Ewinkel, inline_guarded, geometry::inline_guarded);
BENCHMARK_CAPTURE(BM_Ewinkel, inline_full_restore, geometry::inline_full_restore);
BENCHMARK_CAPTURE(BM_Angle, library, geometry::library);
BENCHMARK_CAPTURE(BM_Angle, inline, geometry::inline_floor);
BENCHMARK_CAPTURE(BM_Angle, inline_guarded, geometry::inline_guarded);
BENCHMARK_CAPTURE(BM_R, library, geometry::library);
BENCHMARK_CAPTURE(BM_R, inline, geometry::inline_floor);
BENCHMARK_CAPTURE(BM_R, inline_guarded, geometry::inline_guarded);
BENCHMARK_CAPTURE(BM_AngleFromTerms, library, geometry::library);
BENCHMARK_CAPTURE(BM_AngleFromTerms, inline, geometry::inline_floor);
BENCHMARK_CAPTURE(BM_AngleFromTerms, inline_guarded, geometry::inline_guarded);
BENCHMARK_CAPTURE(BM_Route, library, false);
BENCHMARK_CAPTURE(BM_Route, hamlib, true);

// ---------------------------------------------------------------------------
// Threads on one object: geometry and key reads.

BENCHMARK_CAPTURE(BM_Ewinkel, threads, geometry::library)->ThreadRange(1, 8)->UseRealTime();
// Several threads on the one static object of BM_KeyRead, against the floor's reads from the same
// threads.
BENCHMARK_CAPTURE(BM_KeyRead, threads, reader::library)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK_CAPTURE(BM_KeyRead, floor_threads, reader::floor)->ThreadRange(1, 8)->UseRealTime();

// Where the key reads' loss at 8 threads comes from: the same reads with
// every thread on a file of its own, and in processes instead of threads, on
// one file or each on its own.

// A copy of the key index for reader number n, beside the original.
const std::string &own_index(int n) {
    // The mutex is needed because the threads of BM_KeyReadOwnFile ask for their copies at the
    // same time.
    static std::mutex lock;
    static std::map<int, std::string> copies;
    const std::lock_guard<std::mutex> hold(lock);
    std::string &copy = copies[n];
    // An empty path means reader n has no copy yet. The copy is made once and overwrites any file
    // of that name.
    if (copy.empty()) {
        const fixture &f = index_of(file_keys);
        copy = (f.folder / ("own-" + std::to_string(n) + ".idx")).string();
        fs::copy_file(f.index, copy, fs::copy_options::overwrite_existing);
    }
    return copy;
}

void BM_KeyReadOwnFile(benchmark::State &state) {
    const auto &lib = library();
    // Each thread has its own copy of the index and its own object, destroyed when it is done.
    const std::string &path = own_index(state.thread_index());
    uo_qrz *qrz = lib.uo_qrz_CPP_CONSTRUCTOR();
    const std::vector<std::int32_t> positions = key_positions(file_keys);
    std::size_t i = static_cast<std::size_t>(state.thread_index()) * 97;
    char block[8];
    for (auto _ : state) {
        const std::int32_t at = positions[i++ % positions.size()];
        benchmark::DoNotOptimize(lib.uo_qrzcf_get_qrz_index_block(qrz, path.c_str(), 6, block, at));
        benchmark::ClobberMemory();
    }
    lib.uo_qrz_CPP_DESTRUCTOR(qrz);
    state.SetItemsProcessed(state.iterations());
}

// N processes, each making reads_each key reads; an iteration is all of them.
void BM_KeyReadProcesses(benchmark::State &state, bool own_files) {
    // The number of key reads each child makes per iteration.
    constexpr long reads_each = 20000;
    const auto &lib = library();
    const int processes = static_cast<int>(state.range(0));
    const std::vector<std::int32_t> positions = key_positions(file_keys);
    std::vector<std::string> paths;
    for (int n = 0; n < processes; ++n) {
        // Paths, and any copies, are made in the parent before forking, so the children only read.
        paths.push_back(own_files ? own_index(n) : index_of(file_keys).index);
    }
    for (auto _ : state) {
        std::vector<pid_t> children;
        for (int n = 0; n < processes; ++n) {
            const pid_t child = fork();
            // Each child builds its own object and reads. _exit(0) skips the static destructors in
            // the child, among them the cleanup object that would remove the fixture folders still
            // in use.
            if (child == 0) {
                uo_qrz *qrz = lib.uo_qrz_CPP_CONSTRUCTOR();
                char block[8];
                for (long i = 0; i < reads_each; ++i) {
                    // Each process starts n·97 positions into the shared sequence.
                    const std::int32_t at = positions[(n * 97 + i) % positions.size()];
                    lib.uo_qrzcf_get_qrz_index_block(qrz, paths[n].c_str(), 6, block, at);
                }
                _exit(0);
            }
            children.push_back(child);
        }
        // An iteration ends only once every child has been reaped, so its time includes the forks
        // and exits.
        for (const pid_t child : children) {
            int status;
            waitpid(child, &status, 0);
        }
    }
    // Items are every key read of every child: iterations × processes × reads_each.
    state.SetItemsProcessed(state.iterations() * processes * reads_each);
}

BENCHMARK(BM_KeyReadOwnFile)->ThreadRange(1, 8)->UseRealTime();
// A multiplier of 2 over 1..8 runs 1, 2, 4 and 8 processes.
BENCHMARK_CAPTURE(BM_KeyReadProcesses, one_file, false)
    ->RangeMultiplier(2)
    ->Range(1, 8)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_KeyReadProcesses, own_files, true)
    ->RangeMultiplier(2)
    ->Range(1, 8)
    ->UseRealTime();

// ---------------------------------------------------------------------------
// A whole call-sign look-up: zarv_station's look-up object, new for every
// look-up as a one-shot host has it (held files, header, binary search,
// value), and kept, warm, in each mode; tinycdb and SQLite.

void BM_Lookup(benchmark::State &state) {
    // A new look-up object each iteration, built from the library and the index path.
    const zs::library &dll = station_library();
    const fixture &f = index_of(state.range(0));
    std::mt19937 random(5);
    long reads = 0, lookups = 0;
    for (auto _ : state) {
        // Seed 5, as in the other look-up benchmarks, so they all draw the same keys.
        const std::string &call = f.calls[random() % f.calls.size()];
        zs::index index(dll, f.index);
        const std::optional<std::string> value = index.lookup(call);
        benchmark::DoNotOptimize(value);
        reads += index.key_reads();
        ++lookups;
    }
    // The mean number of key reads per look-up, reported beside the time.
    state.counters["key_reads"] = static_cast<double>(reads) / static_cast<double>(lookups);
    state.SetItemsProcessed(state.iterations());
}

// A kept look-up object after a first pass over every key.
void BM_IndexWarm(benchmark::State &state, zs::mode how) {
    const fixture &f = index_of(state.range(0));
    // The object is kept for the whole run. A first pass over every key happens before timing, so
    // whatever it keeps is already loaded.
    zs::index index(station_library(), f.index, how);
    for (const std::string &call : f.calls) {
        index.lookup(call);
    }
    std::mt19937 random(5);
    long reads = 0;
    for (auto _ : state) {
        const std::optional<std::string> value = index.lookup(f.calls[random() % f.calls.size()]);
        benchmark::DoNotOptimize(value);
        reads += index.key_reads();
    }
    state.counters["key_reads"] = static_cast<double>(reads) / state.iterations();
    state.SetItemsProcessed(state.iterations());
}

// One stat() of an index: what live mode pays to revalidate.
void BM_Stat(benchmark::State &state, bool countries) {
    // Either the countries index or the fixture's key index.
    const std::string path = countries ? ZARV_COUNTRIES_INDEX : index_of(file_keys).index;
    struct stat status;
    for (auto _ : state) {
        benchmark::DoNotOptimize(::stat(path.c_str(), &status));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LookupCdb(benchmark::State &state, bool open_per_lookup) {
    const fixture &f = index_of(state.range(0));
    std::mt19937 random(5);
    char value[24];
    int kept_fd = -1;
    struct cdb kept;
    // In kept mode the file is opened and initialised once. Otherwise every iteration opens,
    // initialises, frees and closes its own copy.
    if (!open_per_lookup) {
        kept_fd = ::open(f.cdb.c_str(), O_RDONLY | O_CLOEXEC);
        cdb_init(&kept, kept_fd);
    }
    for (auto _ : state) {
        const std::string &call = f.calls[random() % f.calls.size()];
        const int fd = open_per_lookup ? ::open(f.cdb.c_str(), O_RDONLY | O_CLOEXEC) : kept_fd;
        struct cdb opened;
        // The name db refers either to the fresh struct of this iteration or to the kept one.
        struct cdb &db = open_per_lookup ? opened : kept;
        if (open_per_lookup) {
            cdb_init(&db, fd);
        }
        // cdb_find returns a positive number when the key is found; the value is then read from
        // its recorded position and length.
        if (cdb_find(&db, call.data(), static_cast<unsigned>(call.size())) > 0) {
            cdb_read(&db, value, cdb_datalen(&db), cdb_datapos(&db));
        }
        if (open_per_lookup) {
            cdb_free(&db);
            ::close(fd);
        }
        benchmark::ClobberMemory();
    }
    if (!open_per_lookup) {
        cdb_free(&kept);
        ::close(kept_fd);
    }
    state.SetItemsProcessed(state.iterations());
}

void sqlite_find(sqlite3 *db, const std::string &call, char *value) {
    sqlite3_stmt *query = nullptr;
    // The statement is prepared and finalised for every look-up in both modes, so the two modes
    // differ only by the open and close.
    sqlite3_prepare_v2(db, "SELECT value FROM calls WHERE call = ?", -1, &query, nullptr);
    sqlite3_bind_text(query, 1, call.c_str(), -1, SQLITE_STATIC);
    if (sqlite3_step(query) == SQLITE_ROW) {
        // Copies at most 20 bytes. The values here are at most 7 digits, so their terminator is
        // copied too.
        std::strncpy(value, reinterpret_cast<const char *>(sqlite3_column_text(query, 0)), 20);
    }
    sqlite3_finalize(query);
}

void BM_LookupSqlite(benchmark::State &state, bool open_per_lookup) {
    const fixture &f = index_of(state.range(0));
    std::mt19937 random(5);
    char value[24];
    sqlite3 *kept = nullptr;
    if (!open_per_lookup) {
        // Opened read-only, once, for the kept mode.
        sqlite3_open_v2(f.sqlite.c_str(), &kept, SQLITE_OPEN_READONLY, nullptr);
    }
    for (auto _ : state) {
        const std::string &call = f.calls[random() % f.calls.size()];
        if (open_per_lookup) {
            sqlite3 *db = nullptr;
            sqlite3_open_v2(f.sqlite.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
            sqlite_find(db, call, value);
            sqlite3_close(db);
        } else {
            sqlite_find(kept, call, value);
        }
        benchmark::ClobberMemory();
    }
    if (kept != nullptr) {
        sqlite3_close(kept);
    }
    state.SetItemsProcessed(state.iterations());
}

// Arg passes the key count, which the benchmark reads as state.range(0).
BENCHMARK(BM_Lookup)->Arg(file_keys);
BENCHMARK_CAPTURE(BM_IndexWarm, live, zs::mode::live)->Arg(file_keys);
BENCHMARK_CAPTURE(BM_IndexWarm, snapshot, zs::mode::snapshot)->Arg(file_keys);
BENCHMARK_CAPTURE(BM_Stat, index, false);
BENCHMARK_CAPTURE(BM_Stat, countries, true);
BENCHMARK_CAPTURE(BM_LookupCdb, open_per_lookup, true)->Arg(file_keys);
BENCHMARK_CAPTURE(BM_LookupCdb, kept_open, false)->Arg(file_keys);
BENCHMARK_CAPTURE(BM_LookupSqlite, open_per_lookup, true)->Arg(file_keys);
BENCHMARK_CAPTURE(BM_LookupSqlite, kept_open, false)->Arg(file_keys);

// Look-up cost against index size, for bench/plot_lookup.py.
BENCHMARK(BM_Lookup)
    ->Name("BM_LookupScaling")
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000);

// ---------------------------------------------------------------------------
// Call sign to country over every call of Debian's MASTER.SCP: the kept
// countries object, warm and at its start, against a resolver of the same
// rules that holds the country file in memory, written here.

const std::vector<std::string> &master_calls() {
    // Read once. Empty lines, lines starting with '#' and lines from which call_sign gives nothing
    // are skipped.
    static const std::vector<std::string> calls = [] {
        std::vector<std::string> read;
        std::ifstream master("/usr/share/hamradio-files/MASTER.SCP");
        for (std::string line; std::getline(master, line);) {
            const std::optional<std::string> call = zs::call_sign(line);
            if (!line.empty() && line[0] != '#' && call) {
                read.push_back(*call);
            }
        }
        return read;
    }();
    return calls;
}

bool have_master(benchmark::State &state) {
    if (master_calls().empty()) {
        state.SkipWithError("no /usr/share/hamradio-files/MASTER.SCP (hamradio-files)");
        return false;
    }
    return true;
}

// The maps of the reference: std::unordered_map of the texts themselves; and
// of the floor: the texts packed into two 64-bit numbers, as the index packs
// its keys, in one flat table probed in place (linear probing, at most half
// full). A text of more than 16 bytes packs to a key that is never kept, as
// the index leaves such whole calls out.
struct text_keys {
    // The reference's keys: each text is copied into a std::string and hashed by
    // std::unordered_map.
    template <class Value>
    using map = std::unordered_map<std::string, Value>;
    static std::string of(std::string_view text) { return std::string(text); }
};

struct packed_keys {
    struct type {
        std::uint64_t high, low;
        bool operator==(const type &other) const { return high == other.high && low == other.low; }
    };
    // With both halves all ones, none marks an empty slot and stands for any text longer than 16
    // bytes.
    static constexpr type none{~std::uint64_t{0}, ~std::uint64_t{0}};

    // Byte i goes into high for i < 8 and into low after that, first byte most significant, with
    // short texts padded with zero bytes. So "DL" packs to high 0x444C000000000000 and low 0.
    static type of(std::string_view text) {
        if (text.size() > 16) {
            return none;
        }
        type k{0, 0};
        for (std::size_t i = 0; i < 16; ++i) {
            std::uint64_t &half = i < 8 ? k.high : k.low;
            half = (half << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
        }
        return k;
    }

    template <class Value>
    class map {
    public:
        using slot = std::pair<type, Value>;
        // end() is null, so the resolver's `find(...) != end()` tests read as they do with a
        // standard map.
        slot *end() { return nullptr; }
        const slot *end() const { return nullptr; }
        // Probes linearly from the key's start slot until the key or an empty slot. The table is
        // never more than half full, so an empty slot always ends the loop.
        const slot *find(const type &k) const {
            if (k == none || slots_.empty()) {
                return nullptr;
            }
            for (std::size_t at = start(k);; at = (at + 1) & (slots_.size() - 1)) {
                if (slots_[at].first == none) {
                    return nullptr;
                }
                if (slots_[at].first == k) {
                    return &slots_[at];
                }
            }
        }
        // 0 or 1, since a key is kept at most once.
        std::size_t count(const type &k) const { return find(k) != nullptr; }
        // A none key is not stored; the pair returned holds a null slot.
        std::pair<slot *, bool> emplace(const type &k, const Value &v) {
            if (k == none) {
                return {nullptr, true};
            }
            // Grows when this insert would pass half full. The first insert makes 64 slots; 64
            // slots hold 32 keys; the 33rd insert gives 2·33 > 64 and doubles the table to 128.
            if (2 * (used_ + 1) > slots_.size()) {
                grow();
            }
            std::size_t at = start(k);
            // Stops at the first empty slot or the same key. A duplicate key keeps its old value
            // and returns added as false.
            while (!(slots_[at].first == none || slots_[at].first == k)) {
                at = (at + 1) & (slots_.size() - 1);
            }
            const bool added = slots_[at].first == none;
            if (added) {
                slots_[at] = {k, v};
                ++used_;
            }
            return {&slots_[at], added};
        }
        Value &operator[](const type &k) { return emplace(k, Value{}).first->second; }

    private:
        // Mixes both halves and takes the top bits: shift_ is 64 − log2(slots), so 64 slots use
        // the top 6 bits and give 0 to 63.
        std::size_t start(const type &k) const {
            const std::uint64_t mixed =
                (k.high ^ (k.low * 0x9E3779B97F4A7C15ULL)) * 0xC2B2AE3D27D4EB4FULL;
            return static_cast<std::size_t>(mixed >> shift_);
        }
        void grow() {
            // The new table has max(64, 2·size) empty slots. The swap leaves it in slots_ and the
            // old table in old for re-inserting.
            std::vector<slot> old(std::max<std::size_t>(64, 2 * slots_.size()), {none, Value{}});
            old.swap(slots_);
            used_ = 0;
            shift_ = 64;
            // For 64 slots the loop runs for n = 64, 32, 16, 8, 4 and 2, leaving shift_ at 58.
            for (std::size_t n = slots_.size(); n > 1; n /= 2) {
                --shift_;
            }
            for (const slot &s : old) {
                if (!(s.first == none)) {
                    // Re-inserting cannot grow again, since the old keys fill at most a quarter of
                    // the doubled table.
                    emplace(s.first, s.second);
                }
            }
        }
        std::vector<slot> slots_;
        std::size_t used_ = 0;
        int shift_ = 64;  // the mixed key's top bits pick the slot
    };
};

// The reference: cty.dat and cty.csv read straight into hash maps, and the
// rules of zarv::station::core::countries::resolve() over them.
template <class Keys>
class reference_resolver {
public:
    // One entity of the country file. Longitude and UTC offset are stored with their signs
    // reversed. dxcc_entity points into entities_ and is set after every entity is read.
    struct entity {
        std::string name, primary, continent;
        double latitude = 0, longitude = 0, utc = 0;
        int dxcc = 0;
        const entity *dxcc_entity = nullptr;
    };
    struct answer {
        // The kind of answer; a default answer is none with no entity.
        enum kind { found, none, maritime, aeronautical } what = none;
        const entity *where = nullptr;
        int cq = 0, itu = 0;
    };

    // The CSV file is read first, mapping each primary prefix to a number. The DAT file is read
    // next: a header line per entity, followed by its comma-separated items.
    reference_resolver(const std::string &dat, const std::string &csv) {
        std::unordered_map<std::string, int> numbers;  // by primary prefix
        std::ifstream csv_in(csv);
        for (std::string line; std::getline(csv_in, line);) {
            const std::size_t a = line.find(','), b = line.find(',', a + 1),
                              c = line.find(',', b + 1);
            // The text before the first comma is the key and the third column is the number, so a
            // line "P,name,230,..." sets numbers["P"] = 230.
            numbers[line.substr(0, a)] = std::atoi(line.substr(b + 1, c - b - 1).c_str());
        }
        std::ifstream in(dat);
        std::string items;
        // Splits the items gathered for the newest entity at commas and files each one as a prefix
        // or, when it starts with '=', as a whole call.
        const auto flush = [&] {
            if (entities_.empty()) {
                return;
            }
            entity &e = entities_.back();
            std::size_t start = 0;
            while (start < items.size()) {
                std::size_t end = items.find(',', start);
                if (end == std::string::npos) {
                    end = items.size();
                }
                std::string item = items.substr(start, end - start);
                start = end + 1;
                // Trimming removes blanks, line ends and the ';' that ends an entity's list.
                item.erase(0, item.find_first_not_of(" \t\r\n;"));
                item.erase(item.find_last_not_of(" \t\r\n;") + 1);
                if (item.empty()) {
                    continue;
                }
                // For "=DL1ABC(14)", whole is 1 and the marks start at 7, so base is substr(1, 6)
                // = "DL1ABC". A plain "DL" has no marks and keeps all of its text.
                const bool whole = item[0] == '=';
                const std::size_t marks = item.find_first_of("([");
                const std::string base =
                    item.substr(whole, marks == std::string::npos ? marks : marks - whole);
                // A record starts with the entity's zones; a (n) or [n] on the item overrides the
                // CQ or ITU zone.
                record r{static_cast<int>(entities_.size() - 1), cq_, itu_};
                if (const std::size_t at = item.find('('); at != std::string::npos) {
                    r.cq = std::atoi(item.c_str() + at + 1);
                }
                if (const std::size_t at = item.find('['); at != std::string::npos) {
                    r.itu = std::atoi(item.c_str() + at + 1);
                }
                if (!whole) {
                    // emplace keeps the first entity that lists a prefix; later listings are
                    // ignored.
                    prefixes_.emplace(Keys::of(base), r);
                } else if (!whole_.emplace(Keys::of(base), r).second && e.primary[0] == '*') {
                    whole_[Keys::of(base)] = r;  // listed twice: the entity that is no DXCC entity
                }
            }
            items.clear();
        };
        for (std::string line; std::getline(in, line);) {
            // A header line starts with something other than a space and holds a ':'. Every other
            // line is item text for the current entity.
            if (!line.empty() && line[0] != ' ' && line.find(':') != std::string::npos) {
                flush();
                std::vector<std::string> f;
                // The fields are the texts between colons, with leading spaces trimmed. Text after
                // the last colon is not kept.
                for (std::size_t start = 0, at; (at = line.find(':', start)) != std::string::npos;
                     start = at + 1) {
                    std::string field = line.substr(start, at - start);
                    field.erase(0, field.find_first_not_of(' '));
                    f.push_back(field);
                }
                entity e;
                e.name = f[0];
                cq_ = std::atoi(f[1].c_str());
                itu_ = std::atoi(f[2].c_str());
                e.continent = f[3];
                e.latitude = std::atof(f[4].c_str());
                // The longitude and UTC offset are negated as they are read.
                e.longitude = -std::atof(f[5].c_str());
                e.utc = -std::atof(f[6].c_str());
                e.primary = f[7];
                // numbers[] yields 0 for a primary prefix that the CSV does not list.
                e.dxcc = numbers[e.primary];
                entities_.push_back(e);
                zones_.emplace_back(cq_, itu_);
            } else {
                items += line;
            }
        }
        // The last entity's items have no header after them, so they are flushed here.
        flush();
        // Each entity points to the first entity with the same number whose primary prefix does
        // not start with '*'. If there is none, the pointer stays null.
        for (entity &e : entities_) {
            for (const entity &d : entities_) {
                if (d.primary[0] != '*' && d.dxcc == e.dxcc) {
                    e.dxcc_entity = &d;
                    break;
                }
            }
        }
    }

    // The order is: the whole call; then dropping ignorable suffixes, trying the whole call again
    // after each; then choosing the part to look up; then the KG4 rule; and last the longest
    // listed prefix.
    answer resolve(std::string_view call) const {
        if (const record *r = whole(call)) {
            return found(*r);
        }
        std::string_view parts[8];
        std::size_t count = 0;
        // Splits at '/', keeping at most eight parts.
        for (std::size_t start = 0; count < 8;) {
            const std::size_t at = call.find('/', start);
            parts[count++] = call.substr(start, at == std::string_view::npos ? at : at - start);
            if (at == std::string_view::npos) {
                break;
            }
            start = at + 1;
        }
        std::string_view rest = call;
        // Strips trailing parts while they can be ignored. /MM or /AM ends at once with no
        // country. For "DL1ABC/P" the single letter P is stripped and "DL1ABC" is tried as a whole
        // call.
        while (count > 1) {
            const std::string_view last = parts[count - 1];
            if (last == "MM" || last == "AM") {
                answer a;
                a.what = last == "MM" ? answer::maritime : answer::aeronautical;
                return a;
            }
            const bool letters =
                !last.empty() &&
                last.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string_view::npos;
            const bool number =
                last.size() > 1 && last.find_first_not_of("0123456789") == std::string_view::npos;
            // A two-letter state or province counts only after a call of the North American blocks
            // below. The spaces around it make it match a whole code only.
            const bool state = north_american(parts[0]) && last.size() == 2 &&
                               states.find(" " + std::string(last) + " ") != std::string::npos;
            if (!(last.empty() || last == "QRP" || last == "QRPP" || last == "LH" ||
                  last == "BCN" || number || state ||
                  (letters && (last.size() == 1 || !is_prefix(last))))) {
                // The first part that cannot be ignored stops the stripping. For example, a listed
                // prefix such as /EA is kept.
                break;
            }
            --count;
            rest = rest.substr(0, rest.size() - last.size() - 1);
            if (const record *r = whole(rest)) {
                return found(*r);
            }
        }
        std::string target(parts[0]);
        if (count > 1) {
            const std::string_view a = parts[0], b = parts[1];
            // A single digit after the call means a call area.
            if (b.size() == 1 && b[0] >= '0' && b[0] <= '9') {
                if (united_states(a)) {
                    // Calls of the US blocks go to K plus the digit, so "K1ABC/6" looks up "K6".
                    target = "K" + std::string(b);
                } else {
                    // A call area where the text before the digit begins with
                    // a prefix; otherwise, or where the new text begins with
                    // none, the home call.
                    const std::size_t d = target.find_last_of("0123456789");
                    // For "DL1ABC/3", the last digit is the '1'. "DL" is a listed prefix, so the
                    // text becomes "DL3ABC" and its longest prefix is tried. If none matches, the
                    // unchanged call is used.
                    if (d != std::string::npos && longest(target.substr(0, d))) {
                        target[d] = b[0];
                        if (const record *p = longest(target)) {
                            return found(*p);
                        }
                        target = std::string(a);
                    }
                    if (const record *r = whole(a)) {
                        return found(*r);
                    }
                }
            } else {
                const auto digit = [](std::string_view t) {
                    return t.find_first_of("0123456789") != std::string_view::npos;
                };
                // A part counts as a prefix if it is listed, or if it has a digit and is the
                // shorter part. When exactly one part is a prefix, that part wins; otherwise the
                // shorter part wins, with ties going to the first. So "EA/DL1ABC" looks up "EA"
                // when EA is listed.
                const bool ap = is_prefix(a) || (digit(a) && a.size() < b.size());
                const bool bp = is_prefix(b) || (digit(b) && b.size() < a.size());
                target = std::string(ap != bp ? (ap ? a : b) : (b.size() < a.size() ? b : a));
            }
        }
        if ((target.size() == 4 || target.size() == 6) && target.compare(0, 3, "KG4") == 0 &&
            target.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 3) == std::string::npos) {
            target = "K4";  // KG4 and one or three letters: the 4th call area
        }
        if (const record *p = longest(target)) {
            return found(*p);
        }
        // Nothing matched: a default answer of kind none.
        return {};
    }

private:
    struct record {
        int entity, cq, itu;
    };
    static inline const std::string states =
        " AL AK AZ AR CA CO CT DE DC FL GA HI ID IL IN IA KS KY LA ME MD MA MI MN MS MO MT NE NV "
        "NH NJ NM NY NC ND OH OK OR PA RI SC SD TN TX UT VT VA WA WV WI WY AB BC MB NB NL NS NT "
        "NU ON PE QC SK YT ";
    // K, N, W, or A followed by A to L.
    static bool united_states(std::string_view a) {
        return !a.empty() && (a[0] == 'K' || a[0] == 'N' || a[0] == 'W' ||
                              (a.size() > 1 && a[0] == 'A' && a[1] >= 'A' && a[1] <= 'L'));
    }
    // The US blocks, plus VA–VG, VO, VY, CF–CK and XJ–XO.
    static bool north_american(std::string_view a) {
        if (united_states(a)) {
            return true;
        }
        return a.size() > 1 &&
               ((a[0] == 'V' && ((a[1] >= 'A' && a[1] <= 'G') || a[1] == 'O' || a[1] == 'Y')) ||
                (a[0] == 'C' && a[1] >= 'F' && a[1] <= 'K') ||
                (a[0] == 'X' && a[1] >= 'J' && a[1] <= 'O'));
    }
    // Tries the first min(size, 6) bytes, then shorter, down to one byte, and returns the first
    // listed prefix.
    const record *longest(std::string_view text) const {
        for (std::size_t n = std::min<std::size_t>(text.size(), 6); n > 0; --n) {
            const auto p = prefixes_.find(Keys::of(text.substr(0, n)));
            if (p != prefixes_.end()) {
                return &p->second;
            }
        }
        return nullptr;
    }
    const record *whole(std::string_view call) const {
        const auto w = whole_.find(Keys::of(call));
        return w == whole_.end() ? nullptr : &w->second;
    }
    bool is_prefix(std::string_view text) const { return prefixes_.count(Keys::of(text)) != 0; }
    answer found(const record &r) const {
        // The answer carries the record's zones, which may differ from the entity's own.
        return {answer::found, &entities_[static_cast<std::size_t>(r.entity)], r.cq, r.itu};
    }
    std::vector<entity> entities_;
    std::vector<std::pair<int, int>> zones_;
    typename Keys::template map<record> whole_, prefixes_;
    int cq_ = 0, itu_ = 0;
};

template <class Keys>
const reference_resolver<Keys> &reference() {
    // Built once for each key type from the same two files.
    static const reference_resolver<Keys> loaded(ZARV_COUNTRY_DAT, ZARV_COUNTRY_CSV);
    return loaded;
}

// text_keys: the reference; packed_keys: the floor a warm snapshot is held
// to, the same maps without a string made and hashed for each probe. Both
// answer as the countries object does (zarv_bench --check-reference), or the
// comparison means nothing.
template <class Keys>
void BM_CountriesReference(benchmark::State &state) {
    if (!have_master(state)) {
        return;
    }
    const auto &calls = master_calls();
    const reference_resolver<Keys> &r = reference<Keys>();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(r.resolve(calls[i]));
        i = i + 1 == calls.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// The countries object after a first pass over every call.
void BM_CountriesWarm(benchmark::State &state, zs::mode how) {
    if (!have_master(state)) {
        return;
    }
    const auto &calls = master_calls();
    zs::countries index(station_library(), ZARV_COUNTRIES_INDEX, how);
    for (const std::string &call : calls) {
        index.resolve(call);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.resolve(calls[i]));
        i = i + 1 == calls.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// The same through the C face, as a host calls it: the call checked and
// upper-cased, every field of zarv_country written.
void BM_CountriesWarmC(benchmark::State &state, int how) {
    if (!have_master(state)) {
        return;
    }
    const auto &calls = master_calls();
    ::zarv_library *dll = zarv_library_open(ZARV_LIBRARY_PATH);
    zarv_countries *c = zarv_countries_open_with(dll, ZARV_COUNTRIES_INDEX, how);
    zarv_country out;
    for (const std::string &call : calls) {
        zarv_countries_resolve(c, call.c_str(), &out);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zarv_countries_resolve(c, calls[i].c_str(), &out));
        i = i + 1 == calls.size() ? 0 : i + 1;
    }
    zarv_countries_close(c);
    zarv_library_close(dll);
    state.SetItemsProcessed(state.iterations());
}

// A new countries object and its first resolution: what a one-shot host
// pays, and what the object reads at its start.
void BM_CountriesStart(benchmark::State &state) {
    if (!have_master(state)) {
        return;
    }
    const auto &calls = master_calls();
    std::size_t i = 0;
    long reads = 0;
    for (auto _ : state) {
        // A new object each iteration. The stride of 7919 makes successive iterations resolve
        // calls far apart, wrapping around the list.
        zs::countries index(station_library(), ZARV_COUNTRIES_INDEX);
        benchmark::DoNotOptimize(index.resolve(calls[i]));
        reads += index.key_reads();
        i = (i + 7919) % calls.size();
    }
    state.counters["key_reads"] = static_cast<double>(reads) / state.iterations();
    state.SetItemsProcessed(state.iterations());
}

// A stat() of the index and a snapshot resolution, one after the other: what
// live mode may cost at most.
void BM_StatThenSnapshot(benchmark::State &state) {
    if (!have_master(state)) {
        return;
    }
    const auto &calls = master_calls();
    zs::countries index(station_library(), ZARV_COUNTRIES_INDEX, zs::mode::snapshot);
    for (const std::string &call : calls) {
        index.resolve(call);
    }
    struct stat status;
    std::size_t i = 0;
    for (auto _ : state) {
        // The stat is timed together with the resolution, in that order.
        benchmark::DoNotOptimize(::stat(ZARV_COUNTRIES_INDEX, &status));
        benchmark::DoNotOptimize(index.resolve(calls[i]));
        i = i + 1 == calls.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// Name gives each template instance the name it is reported under.
BENCHMARK_TEMPLATE(BM_CountriesReference, text_keys)->Name("BM_CountriesReference");
BENCHMARK_TEMPLATE(BM_CountriesReference, packed_keys)->Name("BM_CountriesFloor");
BENCHMARK(BM_StatThenSnapshot);
BENCHMARK_CAPTURE(BM_CountriesWarm, snapshot, zs::mode::snapshot);
BENCHMARK_CAPTURE(BM_CountriesWarm, live, zs::mode::live);
BENCHMARK_CAPTURE(BM_CountriesWarmC, snapshot, ZARV_SNAPSHOT);
BENCHMARK(BM_CountriesStart);

// Every call of MASTER.SCP as a one-shot host resolves it: a new object each,
// the key reads each takes.
void BM_CountryOfEveryMasterCall(benchmark::State &state) {
    if (!have_master(state)) {
        return;
    }
    const auto &calls = master_calls();
    long reads = 0, found = 0;
    int most = 0;
    for (auto _ : state) {
        for (const std::string &call : calls) {
            // A new object for every call, so each resolution starts as a one-shot host's does.
            zs::countries index(station_library(), ZARV_COUNTRIES_INDEX);
            const zs::resolution r = index.resolve(call);
            reads += index.key_reads();
            most = std::max(most, index.key_reads());
            // A resolution converts to true when a country is found, so found counts those calls.
            found += static_cast<bool>(r);
        }
    }
    const double resolved = static_cast<double>(calls.size()) * state.iterations();
    state.counters["calls"] = static_cast<double>(calls.size());
    state.counters["found"] = static_cast<double>(found) / state.iterations();
    state.counters["key_reads_mean"] = static_cast<double>(reads) / resolved;
    state.counters["key_reads_most"] = most;
}
// A single iteration over the whole list, reported in milliseconds.
BENCHMARK(BM_CountryOfEveryMasterCall)->Iterations(1)->Unit(benchmark::kMillisecond);

// The temporary folders go when the run ends.
struct cleanup {
    // Runs at normal exit as a static destructor and removes every folder that carries this
    // process's prefix. The error_code overloads keep a failure from throwing.
    ~cleanup() {
        std::error_code ignored;
        for (const auto &entry : fs::directory_iterator(fs::temp_directory_path(), ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("zarv-bench-" + std::to_string(getpid()) + "-", 0) == 0) {
                fs::remove_all(entry.path(), ignored);
            }
        }
    }
} at_exit;

// An answer as the check shows it: its kind and, where a country is found,
// what a host reads of it.
std::string answer_text(int kind, const std::string &primary, int cq, int itu, int dxcc) {
    // Indexed by kind. The static_asserts below tie this order to both enums.
    static const char *const kinds[] = {"found", "none", "maritime mobile", "aeronautical mobile"};
    std::string text = kinds[kind];
    if (kind == 0) {
        text += " " + primary + " CQ " + std::to_string(cq) + " ITU " + std::to_string(itu) +
                " DXCC " + std::to_string(dxcc);
    }
    return text;
}

static_assert(zs::resolution::found == 0 && zs::resolution::none == 1 &&
              zs::resolution::maritime_mobile == 2 && zs::resolution::aeronautical_mobile == 3);

std::string library_answer(const zs::resolution &r) {
    // An answer with no country shows only its kind.
    return r ? answer_text(r.what, r.country->primary, r.cq_zone, r.itu_zone, r.country->dxcc)
             : answer_text(r.what, "", 0, 0, 0);
}

template <class Keys>
std::string reference_answer(const std::string &call) {
    using answer = typename reference_resolver<Keys>::answer;
    static_assert(answer::found == 0 && answer::none == 1 && answer::maritime == 2 &&
                  answer::aeronautical == 3);
    const answer a = reference<Keys>().resolve(call);
    return a.what == answer::found
               ? answer_text(a.what, a.where->primary, a.cq, a.itu, a.where->dxcc)
               : answer_text(a.what, "", 0, 0, 0);
}

// Every call of MASTER.SCP through the countries object, the reference and
// the floor: exit 1 naming the first calls whose answers differ, 2 without
// MASTER.SCP, 0 when every answer is the same.
int check_reference() {
    const auto &calls = master_calls();
    if (calls.empty()) {
        std::fprintf(stderr,
                     "zarv_bench: no /usr/share/hamradio-files/MASTER.SCP "
                     "(hamradio-files)\n");
        return 2;
    }
    zs::countries index(station_library(), ZARV_COUNTRIES_INDEX, zs::mode::snapshot);
    long differ = 0;
    for (const std::string &call : calls) {
        const std::string mine = library_answer(index.resolve(call));
        const std::string theirs = reference_answer<text_keys>(call);
        const std::string floor = reference_answer<packed_keys>(call);
        // Every difference is counted, but only the first ten are printed.
        if ((mine != theirs || mine != floor) && ++differ <= 10) {
            std::fprintf(stderr, "zarv_bench: %s: library %s, reference %s, floor %s\n",
                         call.c_str(), mine.c_str(), theirs.c_str(), floor.c_str());
        }
    }
    if (differ != 0) {
        std::fprintf(stderr,
                     "zarv_bench: %ld of %zu calls of MASTER.SCP answered otherwise "
                     "than the library\n",
                     differ, calls.size());
        return 1;
    }
    std::printf(
        "zarv_bench: the reference and the floor answer all %zu calls of MASTER.SCP "
        "as the library does\n",
        calls.size());
    return 0;
}

}  // namespace

// The benchmarks, or with --check-reference alone the check that the
// reference and the floor answer as the library does.
int main(int argc, char **argv) {
    // Only a lone --check-reference runs the check. Any other arguments go to the benchmark
    // library, which rejects ones it does not know, and the program exits with 1.
    if (argc == 2 && std::strcmp(argv[1], "--check-reference") == 0) {
        return check_reference();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
