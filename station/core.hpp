// zarv_station's own C++, inside the library (namespace zarv::station::core):
// the C face (station/c_face) turns it into include/zarv_station.h, and hosts
// reach it only through that or the header-only include/zarv_station.hpp
// (namespace zarv::station); the library's tests, benchmarks and fuzz targets
// link it directly.
//
// A call sign heard is turned into its country (the amateur radio country
// file), its zones, DXCC entity and local time, and the beam heading and
// distance from the station, short path and long path; one call, a list of
// calls, or a whole log in ADIF. The library zarv_dll is loaded at run time
// and reached only through its fourteen exports: its geometry for every
// distance and bearing, its index reads for every look-up.
//
//   #include "core.hpp"
//   namespace zs = zarv::station::core;
//   zs::library dll;                                  // zarv_dll, found as below
//   zs::countries cty(dll, zs::default_data_file("countries.idx"));
//   zs::resolution r = cty.resolve(*zs::call_sign("dl1abc/p"));
//   if (r) {
//       zs::paths p = zs::beam_paths(dll, *zs::locator_centre("JO62QM"),
//                                    r.where());
//       std::printf("%s %.1f deg %.0f km\n", r.country->name.c_str(),
//                   p.short_bearing, p.short_km);
//   }
//
// Errors are exceptions: bad_input for what a person or a file gave that
// cannot be used (a call, a locator, a line), std::runtime_error for an
// index, a file or the library that cannot be used (missing, damaged, not
// what it must be). Nothing here prints or ends the process.
//
// Threads: a library may be used from any thread. An index or a countries
// object may be shared between threads; its calls take turns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zarv::station::core {

// ---------------------------------------------------------------------------
// Errors

// Input that cannot be used as it is: a call sign, a locator, a number, a
// line of a file.
class bad_input : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A line of an input file that cannot be used: "line N: reason", or with the
// file in front, "FILE: line N: reason".
class input_error : public bad_input {
public:
    input_error(long line, const std::string &reason);
    input_error(const std::string &file, const input_error &error);
    explicit input_error(const std::string &what);
};

// Call signs are upper case, however they were typed: a-z become A-Z, every
// other byte stays.
std::string upper_case(std::string_view text);

// Bytes from a file or a command line, fit for one line of a message:
// control bytes, bytes of 0x80 and above and the backslash as \xNN, cut
// after `most` bytes and then marked with "...".
std::string message_text(std::string_view bytes, std::size_t most = 40);

// ---------------------------------------------------------------------------
// The library

// zarv_dll, loaded at run time, its exports resolved by name.
class library {
public:
    // path: the file to load; empty for the default: the library beside the
    // running program when it is there, otherwise the name the platform's
    // loader searches for (libzarv_dll.so.1 through the run path and the
    // usual places; zarv_dll.dll beside the program or in the system folder,
    // never in the current folder). Throws std::runtime_error with the
    // loader's reason.
    explicit library(const std::string &path = std::string());
    ~library();
    library(const library &) = delete;
    library &operator=(const library &) = delete;

    // The file loaded, as it was named.
    const std::string &path() const noexcept { return path_; }

    struct exports;  // the fourteen entry points; the station's own business
    const exports &calls() const noexcept { return *exports_; }

private:
    std::string path_;
    std::unique_ptr<exports> exports_;
};

// The library's default path, as library() chooses it.
std::string default_library_path();

// The folder of the running program, or "" when the system cannot say.
std::string program_folder();

// The folder of the zarv_station library itself (the program's, where it is
// linked into the program), or "" when the system cannot say.
std::string station_folder();

// The user's own data folder, where an updated country index goes:
// $ZARV_DATA_DIR, else $XDG_DATA_HOME/zarv, else ~/.local/share/zarv
// (Windows: %LOCALAPPDATA%\zarv); "" when the environment names none.
std::string user_data_folder();

// A data file of the station (the sample index sample.idx, the country index
// countries.idx, the land of the map) in the user's data folder, else beside the zarv_station library or in
// ../share/zarv_dll/ from it (an installed tree), else beside the running
// program or in ../share/zarv_dll/ from it; "" when none has it. Nothing of
// the build is compiled in, so a tree can be moved. name is a file's name
// only: an empty one, ".", ".." or one that holds '/', '\\' or ':' throws
// bad_input (both, on every system).
std::string default_data_file(const std::string &name);

// Where default_data_file() looks for name, in order; throws bad_input as it
// does.
std::vector<std::string> data_file_places(const std::string &name);

// ---------------------------------------------------------------------------
// Positions, locators, routes

constexpr double earth_radius_km = 6371.0;
constexpr double pi = 3.141592653589793;

// North and east positive, in degrees.
struct position {
    double latitude = 0;
    double longitude = 0;
};

// A number as people write one: decimal digits with a point perhaps, a sign
// and an exponent perhaps; no spaces, no hexadecimal, no "inf" or "nan", and
// finite. Nothing otherwise.
std::optional<double> decimal_number(std::string_view text);

// "LAT,LON": two decimal numbers, the latitude from -90 to 90, any finite
// longitude. Nothing otherwise.
std::optional<position> position_text(std::string_view text);

// The Maidenhead locator of 4, 6 or 8 characters, in capital letters, of the
// square that holds the position (longitude taken modulo 360). A position on
// a border belongs to the square east or north of it; the north pole to the
// northernmost squares.
std::string locator(const position &where, int characters = 6);

// The centre of the square a locator of 4, 6 or 8 characters names (JO62QM,
// jo62qm); nothing when the text is not such a locator.
std::optional<position> locator_centre(std::string_view text);

// A place as operators give one: a locator (its centre) or LAT,LON.
struct place {
    std::string locator;  // upper case, as given, or of 6 characters for LAT,LON
    position where;
};
std::optional<place> place_text(std::string_view text);

// Distance and bearing between two points through the library's geometry.
struct route {
    double ewinkel = 0;             // the central angle, radians
    double distance = 0;            // on the sphere, km
    double bearing = 0;             // from the first point, 0 to 360 degrees
    double bearing_from_terms = 0;  // the same, from terms computed here
};
route measure(const library &dll, const position &from, const position &to,
              double radius_km = earth_radius_km);

// The short path (the initial bearing, 0 to 360 degrees, and the distance)
// and the long path (the opposite bearing, the rest of the great circle).
struct paths {
    double short_bearing = 0, short_km = 0;
    double long_bearing = 0, long_km = 0;
};
paths beam_paths(const library &dll, const position &from, const position &to,
                 double radius_km = earth_radius_km);

// A bearing with one decimal, "0.0" to "359.9" (360.0 shows as 0.0).
std::string bearing_text(double degrees);

// ---------------------------------------------------------------------------
// Index files in the reference layout (docs/index-format.md)

// How an index or countries object knows it reads one whole version of the
// index, the index and its data file as one build wrote them:
//
// live      every look-up answers from the version the index's name stands
//           for when the look-up begins: one stat() of the name (on Windows,
//           the name opened) tells whether what is kept still belongs to it.
//           A rebuild or replace that finished before a look-up began is
//           always seen; one that finishes during a look-up is not, and the
//           answer is wholly the version before it. For hosts that run long.
//           A live_run (a run over one input) looks at the name less often.
// snapshot  every look-up answers from the version of the first look-up,
//           kept whatever happens to the name meanwhile; replaced() tells at
//           the end whether the index was rebuilt during the run. For a run
//           over a list or a log that must answer alike from first to last.
//
// Either way, what a version has read is kept: its header, the keys (the
// upper levels of every search after the first few look-ups) and values.
// On Linux a version holds its two files open (O_PATH), and the library
// reads them through /proc/self/fd, so nothing another program does to the
// names can mix two versions. On Windows the files are held open while they
// are read (in snapshot mode, for the whole run), sharing reading and
// writing but not deletion, so that a rebuild waits for the look-up instead
// of pulling a file from under it.
enum class mode { live, snapshot };

struct entry {
    std::string key;
    std::string value;
};

// Reads CALL,VALUE lines: the key is everything before the first comma, the
// value everything after it, each without the spaces and tabs around it; the
// key is upper-cased. A UTF-8 byte-order mark at the start is skipped; a line
// may end in LF or CR LF; empty lines are skipped. Throws input_error for a
// key longer than 6 bytes, an empty key, a duplicate key, a value longer than
// 19 bytes, a CR, 0x1A or NUL byte in a key or value, or a line without a
// comma. A FIFO, a device or a folder is refused before it is opened
// (std::runtime_error: "the input PATH is not a regular file"). Returns the
// entries sorted in the library's key order.
std::vector<entry> read_entries(const std::string &csv_path);

// Something a build has to tell the person who runs it while it goes on (it
// waits for a reader, a flush failed).
using build_notes = std::function<void(const std::string &)>;

// How long a build waits, unless told otherwise, for another build of its
// index to finish (and on Windows for a reader to let go of the index), in
// seconds.
constexpr double build_wait_seconds = 60;

// Writes the index NAME.idx and a data file of a new generation for the
// entries (sorted, as read_entries gives them), flushed to the disk before
// the index is renamed over NAME.idx in one step. Every file it makes is a
// new regular file of its own: a name that is taken (by a file of another
// case on Windows, a link, a FIFO, a folder) is passed over.
//
// One build at a time runs per index (NAME.lock). A build that finds the
// lock held waits, says so through `note` after two seconds ("waiting for
// another build of NAME to finish") and gives up after wait_seconds (0: at
// once) with std::runtime_error. On Windows it waits as long for readers that
// hold the index open.
//
// NAME.lock records the files the index's builds made; a build removes only
// such files, each only while it is still the file recorded and belongs to
// the user the build runs as, and never the data file of the index it
// replaces (a reader may still read it; the next build removes it). Every
// build puts a new lock file of its own in the place of the one it found,
// and obeys the record found only when nobody but the user's builds can have
// written it, now or earlier (docs/index-format.md, "Whose record");
// otherwise the records are ignored and `note` told so ("NAME.lock belongs
// to another user: its records are ignored"). A build that fails or is told to stop leaves no
// file of its own and the existing index as it was. Returns the data file's
// name; throws std::runtime_error.
std::string write_index(const std::vector<entry> &entries, const std::string &name,
                        const build_notes &note = {}, double wait_seconds = build_wait_seconds);

// One index, looked up through the library.
class index {
public:
    // Nothing is read until the first look-up.
    index(const library &dll, std::string path, mode how = mode::live);
    ~index();
    index(const index &) = delete;
    index &operator=(const index &) = delete;

    // The value stored for key (its bytes as stored: zarv-host's indexes
    // hold upper-case calls), or nothing. Throws std::runtime_error when the
    // index cannot be read or is damaged.
    std::optional<std::string> lookup(std::string_view key);

    // Keys read through the library by the last look-up (the rest were kept).
    int key_reads() const;
    // The index's path: the place it follows to, once it has (see follow).
    std::string path() const;
    // Whether the index's name stands for another file now than the version
    // this object answers from (checked now).
    bool replaced() const;
    // For a live index found by the station's own look-up in its folders:
    // once a file stands at `place` (the user's data folder, where an update
    // installs the index), the index answers from that file, at the look-up
    // where it would see a rebuild. A snapshot keeps what it began with.
    void follow(std::string place);

    struct state;  // the station's own business

private:
    friend class countries;
    friend class live_run;
    std::unique_ptr<state> state_;
};

// ---------------------------------------------------------------------------
// Countries (docs/countries.md)

// An entity of the country file.
struct entity {
    int row = 0;     // its row in the index
    int serial = 0;  // the countries object's number for it: 1, 2, ... as made
    std::string name;
    std::string primary;    // the primary prefix, as the file gives it (*IT9)
    std::string continent;  // AF, AN, AS, EU, NA, OC, SA
    position where;         // north and east positive
    double utc_offset = 0;  // hours east of UTC
    // The DXCC entity it counts for: itself, or for an entity of the file
    // that is none (a primary prefix with '*', as Sicily's *IT9) the one it
    // lies in. dxcc is 0 where the index holds no DXCC numbers; dxcc_name
    // and dxcc_primary are empty where the entity is not known.
    int dxcc = 0;
    std::string dxcc_name;
    std::string dxcc_primary;
    bool is_dxcc_entity() const { return primary.empty() || primary[0] != '*'; }
};

struct resolution {
    enum kind { found, none, maritime_mobile, aeronautical_mobile } what = none;
    const entity *country = nullptr;  // set when found; lives as long as the countries object
    int cq_zone = 0;                  // with the file's overrides
    int itu_zone = 0;
    explicit operator bool() const { return what == found; }
    const core::position &where() const { return country->where; }
};

// A call sign as people type it, made ready to resolve: blanks around it
// dropped, a-z made A-Z. Nothing when what is left is not a call sign (only
// A-Z, 0-9 and '/', at least one letter or digit). A prefix typed alone (G,
// XZ) is looked up as one.
std::optional<std::string> call_sign(std::string_view typed);

// A call in text a station hears or logs (a spot, a decode, a log's CALL
// field): as call_sign(), and it holds a digit and a letter, so that words
// such as TEST, CQ or 599 are never taken for a station.
std::optional<std::string> heard_call(std::string_view text);

// "UTC+1", "UTC-3.5", "UTC+5.75", "UTC+0" for an offset in hours east.
std::string utc_text(double hours_east);

// The country index: call sign to country.
class countries {
public:
    countries(const library &dll, std::string index_path, mode how = mode::live);
    ~countries();
    countries(const countries &) = delete;
    countries &operator=(const countries &) = delete;

    // The country of a call (as call_sign() gives it):
    //   1. a whole call of the file equal to the call as given wins;
    //   2. /MM or /AM as the last part: maritime or aeronautical mobile;
    //   3. designators are dropped from the end, repeatedly, retrying rule 1
    //      after each: a single letter, QRP, QRPP, LH, BCN, any part of
    //      letters only that is not exactly a prefix of the file, any part of
    //      two digits or more, and a US state's or Canadian province's postal
    //      code after a call of the United States' or Canada's blocks;
    //   4. with a '/' left, A/B: a digit B is the call area. A call of the
    //      United States' blocks stays there, with the zones of that call
    //      area; elsewhere B replaces A's last digit where the text before
    //      that digit is or begins with a prefix of the file (UA9ABC/1:
    //      UA1ABC), and otherwise, or when the new text begins with no
    //      prefix, A answers (S5AB/0: Slovenia, not Western Sahara). Without
    //      a digit B, the part that is a place (a prefix of the file, or the
    //      shorter part holding a digit) is looked up; when both are or
    //      neither is, the shorter;
    //   5. the longest prefix of the file that the call starts with gives
    //      the country, with that prefix's overrides; KG4 and one or three
    //      letters is the United States' 4th call area, KG4 and two letters
    //      Guantanamo Bay;
    //   6. otherwise no country.
    // Throws std::runtime_error when the index is not a country index, is
    // damaged or cannot be read.
    resolution resolve(std::string_view call);

    // Every entity of the file, once each, in its order.
    std::vector<const entity *> every_country();
    // The release of the country file the index was made from
    // (VER20230502), or "".
    std::string release();

    int key_reads() const;  // through the library, by the last call
    std::string path() const;
    bool replaced() const;           // as index::replaced()
    void follow(std::string place);  // as index::follow()

    // The entity this object made with that serial, or nullptr.
    const entity *made(int serial) const;

    struct kept;  // the station's own business

private:
    friend class live_run;
    index index_;
    std::unique_ptr<kept> kept_;
};

// A run over one input (a list of calls, a cluster's text, a log) on the
// calling thread. While it lasts, that thread's look-ups in a live index
// look at the index's name (the stat of live mode) at the first look-up,
// then once per interval_ms, and at the first look-up after input_waits(): a
// feed that waits between its lines sees a rebuild finished before its next
// line came, while a file or a pipe that keeps up is not slowed by a stat
// for every line. A look-up of another thread, or outside the run, looks at
// the name each time; a snapshot is not changed by it.
class live_run {
public:
    static constexpr long interval_ms = 1000;

    explicit live_run(index &looked_up);
    explicit live_run(countries &looked_up) : live_run(looked_up.index_) {}
    ~live_run();
    live_run(const live_run &) = delete;
    live_run &operator=(const live_run &) = delete;

    // The input has nothing more yet: the next look-up looks at the name.
    void input_waits() { due_ = true; }

    // Whether a look-up of this thread in the index of `state` looks at the
    // index's name now (the station's own business).
    static bool name_due(const index::state &state);

private:
    const index::state *state_;
    live_run *outer_;
    std::int64_t last_ms_ = 0;
    bool due_ = true;
};

// What writing a country index found in the country file.
struct country_build {
    std::string format;     // "cty.dat" or "cty.csv": what the file was read as
    std::string release;    // the file's release (VER20230502), or ""
    long countries = 0;     // entities of the file
    long dxcc_numbers = 0;  // entities with a DXCC number
    long variants = 0;      // extra rows for position, continent or UTC overrides
    long prefixes = 0;      // prefix keys
    long whole_calls = 0;   // whole calls held
    long long_calls = 0;    // of which longer than a key's 6 bytes
    long too_long = 0;      // whole calls longer than 16 bytes, left out
    long listed_twice = 0;  // a prefix or whole call listed again
    long keys = 0;          // keys in the index
};

// Reads the country file at path, cty.dat or cty.csv (told apart by its
// content), and writes the country index NAME.idx with its data file as
// write_index() does, waiting as long for another build. dxcc_csv, when not
// empty, is the cty.csv of the same release as a cty.dat: the DXCC numbers
// come from it, matched by primary prefix. Throws input_error (naming the
// file and the line) for what cannot be read or does not fit the index,
// std::runtime_error when the index cannot be written.
country_build build_countries(const std::string &path, const std::string &dxcc_csv,
                              const std::string &name, const build_notes &note = {},
                              double wait_seconds = build_wait_seconds);

// What a country file holds, read whole as build_countries() reads it.
struct country_file_facts {
    std::string format;   // "cty.dat" or "cty.csv"
    std::string release;  // VER20230502, or ""
    long countries = 0;   // entities
};

// Reads the country file at path whole; throws input_error as
// build_countries() does.
country_file_facts read_country_facts(const std::string &path);

// How many entities fewer than the index in use a new release may hold: the
// publisher drops one now and then, never many at once.
constexpr long entities_a_release_may_drop = 5;

// What installing a country file found and did.
struct country_install {
    std::string release;        // the new files' release
    std::string previous;       // the release of the index in use before, or ""
    long countries = 0;         // entities of the new file
    long previous_countries = 0;
    bool installed = false;     // false: not newer than the one in use, nothing written
    std::string index;          // the index written (or that stays in use)
};

// Installs a country file a host downloaded, cty.dat and the cty.csv of the
// same release, as the user's country index: NAME countries in
// user_data_folder() (made when missing), which the default look-up finds
// first. Checks first, and writes nothing when one fails (bad_input): both
// name one release, each parses whole, the file holds at least the entities
// of the index in use less entities_a_release_may_drop. Installs only a
// release newer than the one in use unless `force`. The index is built as
// build_countries() builds one (atomic, locked, safe with readers); a
// std::runtime_error when it cannot be written or no user folder is named.
country_install install_countries(const library &dll, const std::string &dat,
                                  const std::string &csv, bool force,
                                  const build_notes &note = {},
                                  double wait_seconds = build_wait_seconds);

// ---------------------------------------------------------------------------
// Lists of calls and logs

// The columns of a list of calls answered: "call,entity,prefix,dxcc,
// continent,cq,itu,utc,lat,lon,locator,short_bearing,short_km,long_bearing,
// long_km,status".
extern const char *const calls_header;

// The longest line of a list or of a cluster's text that is read for what it
// says: a longer one is no call sign and no spot (a list answers it as not a
// call sign, a cluster's text passes it through), so that a line without end
// costs neither time nor memory beyond this.
constexpr std::size_t longest_line = std::size_t{1} << 20;

// What a line of a list or of a cluster's text was.
struct calls_row {
    enum kind {
        skipped,
        found,
        no_country,
        not_a_call,
        maritime_mobile,
        aeronautical_mobile
    };
};

// What a station's log says of a call heard on a band (-1 unknown) in a
// mode group (-1 unknown; docs/log.md): its status, 0 new-one to 5
// confirmed, and whether the call was worked on the band; nothing where the
// log cannot place it. A list given one adds the column log_status (or, on
// a spot line, the status in capitals).
struct heard_status {
    int status = 0;
    bool dupe = false;
};
using log_lookup =
    std::function<std::optional<heard_status>(std::string_view call, int band, int mode)>;
// A header with the column log_status before its last one, status.
std::string with_log_status(const char *header);

// A list of calls answered line by line for one run: for a line of input
// (its line end may be there), the line of CSV with its LF: the call and its
// country, the paths from `from` when given; a call with no country has
// empty fields, a line that is not a call (or is longer than longest_line)
// its reason in the entity column; the last column says which ("found", "no
// country", "maritime mobile", "aeronautical mobile", "not a call sign");
// RFC 4180 quoting where a field needs it. A blank line or a # comment
// gives no line (skipped). What depends only on an entity and the station
// (its columns, its paths) is made once per entity.
class call_list {
public:
    call_list(const library &dll, countries &index, std::optional<position> from,
              double radius_km = earth_radius_km);
    ~call_list();
    call_list(const call_list &) = delete;
    call_list &operator=(const call_list &) = delete;
    calls_row::kind answer(std::string_view line, std::string &text);
    // Each call's status against a log too (no band, no mode), in the
    // column log_status.
    void use_log(log_lookup lookup);

private:
    struct kept;
    std::unique_ptr<kept> kept_;
};

// A DX cluster's spot: a spot line, "DX de SPOTTER:  FREQUENCY  CALL
// COMMENT  TIME", or a line of a cluster's listing of spots (its answer to
// sh/dx), "FREQUENCY  CALL  DD-Mon-YYYY  TIME  COMMENT  <SPOTTER>".
struct spot {
    std::string spotter, frequency, call, comment, time;
    std::string date;  // a listing line's; empty for a spot line
};
// The spot a line is, or nothing. Control bytes (C0 but TAB, and DEL: a
// node's beeps) are dropped first; a line without its time (HHMMZ) is no
// spot.
std::optional<spot> spot_line(std::string_view line);
// The line without its control bytes (C0 but TAB, and DEL).
std::string without_control_bytes(std::string_view line);

// The columns of the CSV form of spots answered.
extern const char *const spots_header;

// Which spots a list of them shows: of some bands, of some modes, from
// spotters of some continents, only needed ones (with a log), and a DX call
// spotted again on the same band within dupe_minutes of when it was last
// shown not again. Empty lists and 0 leave every spot in.
struct spot_filter {
    std::vector<int> bands;                       // band_at() numbers
    std::vector<std::string> modes;               // upper case: modes or CW, PHONE, DIGITAL
    std::vector<std::string> spotter_continents;  // AF AN AS EU NA OC SA
    bool needed = false;
    int dupe_minutes = 0;
    // Reads lists as people write them ("20m,40m", "cw,ft8", "EU,na"; null
    // or "" for every one); throws bad_input naming a word that is no band,
    // mode or continent, or minutes outside 0 to 1440.
    static spot_filter of(const char *bands, const char *modes, const char *spotter_continents,
                          bool needed, int dupe_minutes);
    bool by_spotter() const { return !spotter_continents.empty(); }
    // Whether a spot of this band (-1 unknown), mode (spot_mode_name) and
    // spotter's continent ("" unknown) is shown.
    bool admits(int band, const std::string &mode, std::string_view continent) const;
};

// A cluster's text answered line by line: a spot (a spot line or a listing
// line) gets, after two spaces, the DX call's prefix and entity and, from
// `from`, the short path's bearing and distance ("  [DL Fed. Rep. of
// Germany 235\u00b0 287 km]", or "  [no country]"), its control bytes
// dropped; every other line (one longer than longest_line too) passes
// through as it came, its line end (CR LF, LF CR, CR or LF, if there) an
// LF. In the CSV form a spot is a row of its fields and the answer, other
// lines none. A spot the filter leaves out gives no text. Returns what the
// DX call was (skipped for a line that is no spot).
// The prefix an entity is shown by: its primary prefix without the '*' of
// one on no DXCC list.
std::string shown_prefix(const entity &c);
// An entity's fields in a row of CSV: name, primary prefix, DXCC (empty for
// none) and continent.
void add_entity_csv(std::string &text, const entity &c);

class spot_list {
public:
    spot_list(const library &dll, countries &index, std::optional<position> from,
              double radius_km, bool csv);
    ~spot_list();
    spot_list(const spot_list &) = delete;
    spot_list &operator=(const spot_list &) = delete;
    calls_row::kind answer(std::string_view line, std::string &text);
    calls_row::kind answer(std::string_view line, std::string &text, const spot_filter &filter);
    // Whether a line that is no spot passes through (the text form).
    bool passes_through() const;
    // Each spot's status against a log too, its band from its frequency and
    // its mode group from spot_mode(): after the annotation in capitals (NEW
    // ONE ... CONFIRMED, then DUPE), in the column log_status of the CSV.
    // needed: a spot of no new-* status is left out (skipped).
    void use_log(log_lookup lookup, bool needed);

private:
    bool repeated(const std::string &call, int band, const std::string &time, int window);
    void csv_row(const spot &s, calls_row::kind what, const resolution &r, int band,
                 const std::string &mode, const std::optional<heard_status> &heard,
                 std::string &text);
    struct kept;
    std::unique_ptr<kept> kept_;
};

// Adds to each record of an ADIF log (the .adi form), where the record lacks
// them or has them empty, COUNTRY (the DXCC entity's name), DXCC, CQZ, ITUZ,
// CONT and DISTANCE (km, short path). DISTANCE is added where both stations'
// places are known: where the record was logged from is its MY_GRIDSQUARE
// (or MY_LAT and MY_LON), else `from`, and then MY_GRIDSQUARE is added too,
// so the record says from where; the other station's is its GRIDSQUARE (or
// LAT and LON), or with country_distance its country's reference point. A
// field the record has is never changed (but with overwrite); one that says
// otherwise than the country file is counted, and told to `contradiction`.
// COUNTRY is ADIF's name of the entity where it has a DXCC code (the name
// loggers write), the country file's with country_file_names; a COUNTRY
// that holds either name of the entity says the same.
// Every other byte stays as it was, a byte-order mark too. After the last
// <EOR>, a tag with no length that names an end of file (<EOF>,
// <APP_LoTW_EOF>) ends the log, as it stands.
struct adif_options {
    std::optional<place> from;
    bool overwrite = false;  // replace those fields where the record has them
    bool country_distance = false;
    bool country_file_names = false;  // COUNTRY as the country file names the entity
    double radius_km = earth_radius_km;
};
// The fields enrich_adif adds, in the order it adds them: the summary counts
// each at its number, the number the C face's ZARV_ADIF_COUNTRY ...
// ZARV_ADIF_MY_GRIDSQUARE give it.
enum adif_field {
    adif_country,
    adif_dxcc,
    adif_cqz,
    adif_ituz,
    adif_cont,
    adif_distance,
    adif_my_gridsquare,
    adif_fields
};
struct adif_summary {
    long records = 0;
    long without_call = 0;  // no CALL field, or one that is not a call sign
    long no_country = 0;
    long added[adif_fields] = {};
    long replaced[adif_fields] = {};      // with overwrite
    long contradicted[adif_fields] = {};  // kept, but not what the file says
    std::string end_tag;                  // the tag that ended the log, as written, or ""
};
struct adif_contradiction {
    long record;
    std::string call, field, logged, country_file;
};
// A record that cannot be read: its number (from 1) and the byte offset.
class adif_error : public bad_input {
public:
    adif_error(long record, std::size_t offset, const std::string &why);
    long record;
    std::size_t offset;
};
// A log that cannot be read on: the system's reason, naming the log. The
// log is at fault, as with a record that cannot be read; never the index
// or what is written.
class unreadable_log : public bad_input {
public:
    using bad_input::bad_input;
};
namespace streams {
class input;
class output;
}  // namespace streams
// Reads the log record by record and writes each as it is done: the memory
// a log needs is a record's, whatever its size. Throws adif_error for a
// record that cannot be read, unreadable_log for a log that cannot be read
// on, std::runtime_error for the index or a write that fails.
adif_summary enrich_adif(const library &dll, countries &index, streams::input &log,
                         streams::output &out, const adif_options &options,
                         const std::function<void(const adif_contradiction &)> &contradiction = {});

// ---------------------------------------------------------------------------
// Files

// The bytes of a regular file; throws std::runtime_error.
std::string read_file(const std::string &path);

// Whether path is a regular file, looked at without opening it (a FIFO
// never makes it wait).
bool is_regular_file(const std::string &path) noexcept;

// Throws std::runtime_error naming `what` ("the country file") and the
// system's reason when path is missing, cannot be read or is not a regular
// file.
void check_regular_file(const std::string &path, const std::string &what);

// Whether two paths name one file.
bool same_file(const std::string &a, const std::string &b) noexcept;

// ---------------------------------------------------------------------------
// The map

// An azimuthal equidistant map centred on the station (SVG 1.1), one printed
// page: the land, and every country at its bearing (clockwise from straight
// up) and its distance, the antipode on the rim, which carries a bearing
// scale (a tick every degree, a number every 10). Each country a small circle
// at its reference point in the country file, with a <title> "PREFIX Name:
// B.B degrees, D km" and a label with its prefix as operators know it; where
// the map is too crowded for labels, up to two numbered windows show a part
// again at a larger scale, the first one holding every entity within 3000 km
// (of the Earth) that the map has no room to label.
enum class paper { a4, letter, a3, tabloid };

class log_table;

struct map_options {
    place from;
    double radius_km = earth_radius_km;
    std::string call;  // the station's call, for the title; may be ""
    // The page: 210 x 297 mm, 8.5 x 11 in, 297 x 420 mm or 11 x 17 in; on
    // the larger two the type is larger (labels of 2.5 mm, not 1.8).
    paper size = paper::a4;
    bool dxcc_only = false;  // leave out the entities that are no DXCC entities
    std::string land;        // the land file; "" for land.txt as default_data_file() finds it
    std::string date;        // printed small in a corner; "" for today's (UTC)
    // Places to draw the short path to, labelled with its bearing and
    // distance, as given: a locator (the centre of its square) or LAT,LON,
    // else a call sign (its country's reference point).
    std::vector<std::string> to;
    // The station's log (null for none): each dot then has the colour of
    // what the log says of its DXCC entity over every band and mode,
    // confirmed, worked or not worked, and the key counts the dots of each.
    // A followed log is not read on here: its caller looks first.
    const log_table *log = nullptr;
};
// The most places `to` may name. Every path's label is placed clear of every
// other label and path, so the search grows with the square of the places;
// a hundred paths already cover a page's disc, and take a second or two.
constexpr std::size_t most_map_places = 100;
// Throws bad_input for more places than that or a place of `to` that is
// none of these (or a call of no country), input_error for a land file that
// cannot be used, std::runtime_error when it is missing or the index cannot
// be read.
// With a log, counts (when not null) gets how many dots have each colour.
struct map_counts {
    long confirmed = 0, worked = 0, not_worked = 0;
    long qsos = 0;  // of the log's table
};
std::string beam_map(const library &dll, countries &index, const map_options &options,
                     map_counts *counts = nullptr);

}  // namespace zarv::station::core
