// zarv_station.hpp: the station's job for C++17 hosts, header-only over the C
// face zarv_station.h, so that any compiler can use it (MSVC, clang, GCC):
// handles are owned here (RAII), statuses become exceptions, texts
// std::string. Nothing of the library's own C++ crosses into the host.
//
//   #include <zarv_station.hpp>
//   namespace zs = zarv::station;
//   zs::countries cty;                                  // countries.idx, found beside the library
//   zs::resolution r = cty.resolve("dl1abc/p");
//   if (r) {
//       zs::paths p = zs::beam_paths(*zs::locator_centre("JO62QM"), r.where());
//       std::printf("%s %.1f deg %.0f km\n", r.country->name.c_str(),
//                   p.short_bearing, p.short_km);
//   }
//
// Errors are exceptions: bad_input for what a person or a file gave that
// cannot be used (a call, a locator, a line), std::runtime_error for an
// index, a file or the library that cannot be used (missing, damaged, not
// what it must be). Nothing here prints or ends the process.
//
// Threads: as the C face says: objects may be shared between threads; a
// snapshot answers without taking turns once the keys it needs are kept.
// Link: the CMake target zarv::station, or pkg-config zarv_station.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarv_station.h"

namespace zarv::station {

// ---------------------------------------------------------------------------
// Errors

// Input that cannot be used as it is: a call sign, a locator, a number, a
// line of a file, a record of a log.
class bad_input : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

// The exception for a failed status, with the thread's reason.
[[noreturn]] inline void raise(int status) {
    const char *reason = zarv_station_error();
    const std::string text = reason != nullptr && *reason != '\0' ? reason : "zarv_station failed";
    if (status == ZARV_BAD_INPUT || status == ZARV_NOT_A_CALL) {
        throw bad_input(text);
    }
    throw std::runtime_error(text);
}

// A status that is no failure, passed on; a failure thrown.
inline int checked(int status) {
    if (status < 0) {
        raise(status);
    }
    return status;
}

// A text the C face puts into an area: tried with room that grows.
template <class Put>
std::string text(Put &&put) {
    std::string area(256, '\0');
    for (;;) {
        const int status = put(&area[0], static_cast<int>(area.size()));
        if (status != ZARV_TOO_SMALL) {
            checked(status);
            area.resize(area.find('\0'));
            return area;
        }
        area.assign(area.size() * 4, '\0');
    }
}

inline const char *or_null(const std::string &text) {
    return text.empty() ? nullptr : text.c_str();
}

}  // namespace detail

// Call signs are upper case, however they were typed: a-z become A-Z, every
// other byte stays.
inline std::string upper_case(std::string_view text) {
    std::string call(text);
    for (char &c : call) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return call;
}

// Bytes from a file or a command line, fit for one line of a message:
// control bytes, bytes of 0x80 and above and the backslash as \xNN, cut
// after `most` bytes and then marked with "...".
inline std::string message_text(std::string_view bytes, std::size_t most = 40) {
    return detail::text([&](char *out, int size) {
        return zarv_message_text(bytes.data(), static_cast<int>(bytes.size()),
                                 static_cast<int>(most), out, size);
    });
}

// ---------------------------------------------------------------------------
// The library underneath

// zarv_dll, loaded by the station: the default one (beside the zarv_station
// library, else beside the program, else by the loader's name), or a file.
// Objects opened with it keep it loaded.
class library {
public:
    explicit library(const std::string &path = std::string())
        : handle_(zarv_library_open(detail::or_null(path))) {
        if (handle_ == nullptr) {
            detail::raise(ZARV_FAILED);
        }
    }
    ~library() { zarv_library_close(handle_); }
    library(const library &) = delete;
    library &operator=(const library &) = delete;

    // The file loaded, as it was named.
    std::string path() const {
        return detail::text(
            [&](char *out, int size) { return zarv_library_path(handle_, out, size); });
    }
    zarv_library *handle() const noexcept { return handle_; }

private:
    zarv_library *handle_;
};

// A data file of the station (sample.idx, countries.idx, land.txt) where the
// station looks for it; "" when none has it.
inline std::string default_data_file(const std::string &name) {
    std::string found(4096, '\0');
    const int status = zarv_data_file(name.c_str(), &found[0], static_cast<int>(found.size()));
    if (status != ZARV_FOUND) {
        return {};
    }
    found.resize(found.find('\0'));
    return found;
}

// ---------------------------------------------------------------------------
// Positions, locators, routes

constexpr double earth_radius_km = 6371.0;
constexpr double pi = 3.141592653589793;

// North and east positive, in degrees.
struct position {
    double latitude = 0;
    double longitude = 0;
};

// A number as people write one (decimal, a sign and exponent perhaps, no
// blanks, finite); nothing otherwise.
inline std::optional<double> decimal_number(std::string_view text) {
    double value = 0;
    const std::string held(text);
    if (held.size() != text.size() || zarv_number(held.c_str(), &value) != ZARV_OK) {
        return std::nullopt;
    }
    return value;
}

// A place as operators give one: a locator (its centre) or LAT,LON.
struct place {
    std::string locator;  // upper case, as given, or of 6 characters for LAT,LON
    position where;
};
inline std::optional<place> place_text(std::string_view text) {
    const std::string held(text);
    zarv_position at{};
    char shown[32];
    if (held.find('\0') != std::string::npos ||
        zarv_place(held.c_str(), &at, shown, sizeof shown) != ZARV_OK) {
        return std::nullopt;
    }
    return place{shown, {at.latitude, at.longitude}};
}

// "LAT,LON": two decimal numbers, the latitude from -90 to 90.
inline std::optional<position> position_text(std::string_view text) {
    if (text.find(',') == std::string_view::npos) {
        return std::nullopt;
    }
    if (const auto p = place_text(text)) {
        return p->where;
    }
    return std::nullopt;
}

// The centre of the square a locator of 4, 6 or 8 characters names.
inline std::optional<position> locator_centre(std::string_view text) {
    const std::string held(text);
    position at;
    if (held.find('\0') != std::string::npos ||
        zarv_locator_centre(held.c_str(), &at.latitude, &at.longitude) != ZARV_OK) {
        return std::nullopt;
    }
    return at;
}

// The locator of 4, 6 or 8 characters of the square that holds the position.
inline std::string locator(const position &where, int characters = 6) {
    return detail::text([&](char *out, int size) {
        return zarv_locator(where.latitude, where.longitude, characters, out, size);
    });
}

// Distance and bearing between two points through zarv_dll's geometry.
struct route {
    double ewinkel = 0;             // the central angle, radians
    double distance = 0;            // on the sphere, km
    double bearing = 0;             // from the first point, 0 to 360 degrees
    double bearing_from_terms = 0;  // the same, from terms computed here
};
inline route measure(const position &from, const position &to, double radius_km = earth_radius_km,
                     const library *dll = nullptr) {
    zarv_route r{};
    detail::checked(zarv_measure(dll == nullptr ? nullptr : dll->handle(), radius_km, from.latitude,
                                 from.longitude, to.latitude, to.longitude, &r));
    return {r.central_angle, r.distance_km, r.bearing, r.bearing_from_terms};
}

// The short path and the long path.
struct paths {
    double short_bearing = 0, short_km = 0;
    double long_bearing = 0, long_km = 0;
};
inline paths beam_paths(const position &from, const position &to,
                        double radius_km = earth_radius_km, const library *dll = nullptr) {
    zarv_paths p{};
    detail::checked(zarv_beam_with(dll == nullptr ? nullptr : dll->handle(), radius_km,
                                   from.latitude, from.longitude, to.latitude, to.longitude, &p));
    return {p.short_bearing, p.short_km, p.long_bearing, p.long_km};
}

// A bearing of 0 to 360 degrees with one decimal, "0.0" to "359.9"; throws
// bad_input for any other number or one that is not finite.
inline std::string bearing_text(double degrees) {
    return detail::text([&](char *out, int size) { return zarv_bearing_text(degrees, out, size); });
}

// "UTC+1", "UTC-3.5", "UTC+5.75", "UTC+0" for an offset in hours east, -14
// to 14; throws bad_input for any other number or one that is not finite.
inline std::string utc_text(double hours_east) {
    return detail::text([&](char *out, int size) { return zarv_utc_text(hours_east, out, size); });
}

// A call sign as people type it, made ready to resolve; nothing when it is
// not one.
inline std::optional<std::string> call_sign(std::string_view typed) {
    const std::string held(typed);
    if (held.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::string call(held.size() + 1, '\0');
    if (zarv_call_sign(held.c_str(), &call[0], static_cast<int>(call.size())) != ZARV_OK) {
        return std::nullopt;
    }
    call.resize(call.find('\0'));
    return call;
}

// Whether path is a regular file, looked at without opening it.
inline bool is_regular_file(const std::string &path) noexcept {
    return zarv_is_regular_file(path.c_str()) == 1;
}

// Whether two paths name one file.
inline bool same_file(const std::string &a, const std::string &b) noexcept {
    return zarv_same_file(a.c_str(), b.c_str()) == 1;
}

// ---------------------------------------------------------------------------
// Look-ups

// See ZARV_LIVE and ZARV_SNAPSHOT in zarv_station.h.
enum class mode { live = ZARV_LIVE, snapshot = ZARV_SNAPSHOT };

// Something a build tells while it goes on.
using build_notes = std::function<void(const std::string &)>;

namespace detail {
inline void ZARV_STATION_CALL pass_note(void *context, const char *text) {
    (*static_cast<const build_notes *>(context))(text);
}
}  // namespace detail

// One index of the reference layout, looked up through zarv_dll.
class index {
public:
    // path "" for sample.idx where the station finds it. Nothing is read
    // until the first look-up.
    explicit index(const std::string &path = std::string(), mode how = mode::live,
                   const library *dll = nullptr)
        : handle_(zarv_index_open_with(dll == nullptr ? nullptr : dll->handle(),
                                       detail::or_null(path), static_cast<int>(how))) {
        if (handle_ == nullptr) {
            detail::raise(ZARV_FAILED);
        }
    }
    ~index() { zarv_index_close(handle_); }
    index(const index &) = delete;
    index &operator=(const index &) = delete;

    // The value stored for key, or nothing.
    std::optional<std::string> lookup(std::string_view key) {
        const std::string held(key);
        char value[ZARV_VALUE_SIZE];
        if (held.find('\0') != std::string::npos) {
            return std::nullopt;  // no key holds a NUL
        }
        if (detail::checked(zarv_index_lookup(handle_, held.c_str(), value, sizeof value)) ==
            ZARV_NOT_FOUND) {
            return std::nullopt;
        }
        return std::string(value);
    }
    // Keys read through zarv_dll by this thread's last look-up.
    int key_reads() const { return detail::checked(zarv_index_key_reads(handle_)); }
    std::string path() const {
        return detail::text(
            [&](char *out, int size) { return zarv_index_path(handle_, out, size); });
    }
    // Whether the index was rebuilt since the version this answers from.
    bool replaced() const { return detail::checked(zarv_index_replaced(handle_)) == 1; }

    // Looks every CALL of a CALL,VALUE file up and compares its value;
    // mismatch (key, the value found or nothing, the value expected) is told
    // of each that differs.
    using mismatch_function = std::function<void(
        const std::string &, const std::optional<std::string> &, const std::string &)>;
    zarv_check_summary check(const std::string &csv, const mismatch_function &mismatch = {}) {
        zarv_check_summary s{};
        detail::checked(zarv_index_check(handle_, csv.c_str(), mismatch ? pass_mismatch : nullptr,
                                         const_cast<mismatch_function *>(&mismatch), &s));
        return s;
    }
    zarv_index *handle() const noexcept { return handle_; }

private:
    static void ZARV_STATION_CALL pass_mismatch(void *context, const char *key, const char *found,
                                                const char *expected) {
        (*static_cast<const mismatch_function *>(context))(
            key, found == nullptr ? std::nullopt : std::optional<std::string>(found), expected);
    }
    zarv_index *handle_;
};

// Writes NAME.idx and a new data file from a file of CALL,VALUE lines.
// wait_seconds: how long to wait for another build of the same index
// (negative: the default).
using build_summary = zarv_build_summary;
inline build_summary build_index(const std::string &csv, const std::string &name,
                                 const build_notes &notes = {}, double wait_seconds = -1) {
    build_summary s{};
    detail::checked(zarv_index_build(csv.c_str(), name.c_str(), wait_seconds,
                                     notes ? detail::pass_note : nullptr,
                                     const_cast<build_notes *>(&notes), &s));
    return s;
}

// ---------------------------------------------------------------------------
// Countries (docs/countries.md)

// An entity of the country file.
struct entity {
    std::string name;
    std::string primary;    // the primary prefix, as the file gives it (*IT9)
    std::string continent;  // AF, AN, AS, EU, NA, OC, SA
    position where;         // its reference point, north and east positive
    double utc_offset = 0;  // hours east of UTC
    int dxcc = 0;           // 0 where the index holds no DXCC numbers
    std::string dxcc_name;  // the DXCC entity it counts for; "" when unknown
    std::string dxcc_primary;
    bool is_dxcc_entity() const { return primary.empty() || primary[0] != '*'; }

    static entity of(const zarv_country &c) {
        entity e;
        e.name = c.entity;
        e.primary = c.prefix;
        e.continent = c.continent;
        e.where = {c.latitude, c.longitude};
        e.utc_offset = c.utc_offset;
        e.dxcc = c.dxcc;
        e.dxcc_name = c.dxcc_name;
        e.dxcc_primary = c.dxcc_prefix;
        return e;
    }
};

struct resolution {
    enum kind { found, none, maritime_mobile, aeronautical_mobile } what = none;
    std::optional<station::entity> country;  // set when found
    int cq_zone = 0;                         // with the file's overrides
    int itu_zone = 0;
    explicit operator bool() const { return what == found; }
    const position &where() const { return country->where; }
};

// The country index: call sign to country.
class countries {
public:
    // path "" for countries.idx where the station finds it.
    explicit countries(const std::string &path = std::string(), mode how = mode::live,
                       const library *dll = nullptr)
        : handle_(zarv_countries_open_with(dll == nullptr ? nullptr : dll->handle(),
                                           detail::or_null(path), static_cast<int>(how))) {
        if (handle_ == nullptr) {
            detail::raise(ZARV_FAILED);
        }
    }
    ~countries() { zarv_countries_close(handle_); }
    countries(const countries &) = delete;
    countries &operator=(const countries &) = delete;

    // The country of a call as typed; bad_input when it is no call sign.
    resolution resolve(std::string_view call) {
        const std::string held(call);
        zarv_country c{};
        const int status = held.find('\0') != std::string::npos
                               ? ZARV_NOT_A_CALL
                               : detail::checked(zarv_countries_resolve(handle_, held.c_str(), &c));
        resolution r;
        switch (status) {
            case ZARV_FOUND:
                r.what = resolution::found;
                r.country = entity::of(c);
                r.cq_zone = c.cq;
                r.itu_zone = c.itu;
                break;
            case ZARV_MARITIME:
                r.what = resolution::maritime_mobile;
                break;
            case ZARV_AERONAUTICAL:
                r.what = resolution::aeronautical_mobile;
                break;
            case ZARV_NOT_A_CALL:
                throw bad_input("'" + message_text(held) + "' is not a call sign");
            default:
                break;
        }
        return r;
    }
    // Every entity of the file, once each, in its order.
    std::vector<entity> every_country() {
        int count = 0;
        std::vector<zarv_country> all;
        int status = zarv_countries_list(handle_, nullptr, 0, &count);
        while (status == ZARV_TOO_SMALL) {
            all.resize(static_cast<std::size_t>(count));
            status = zarv_countries_list(handle_, all.data(), count, &count);
        }
        detail::checked(status);
        std::vector<entity> entities;
        for (int i = 0; i < count; ++i) {
            entities.push_back(entity::of(all[static_cast<std::size_t>(i)]));
        }
        return entities;
    }
    // The release of the country file (VER20230502), or "".
    std::string release() {
        return detail::text(
            [&](char *out, int size) { return zarv_countries_release(handle_, out, size); });
    }
    int key_reads() const { return detail::checked(zarv_countries_key_reads(handle_)); }
    std::string path() const {
        return detail::text(
            [&](char *out, int size) { return zarv_countries_path(handle_, out, size); });
    }
    bool replaced() const { return detail::checked(zarv_countries_replaced(handle_)) == 1; }
    zarv_countries *handle() const noexcept { return handle_; }

private:
    zarv_countries *handle_;
};

// What writing a country index found in the country file.
using country_build = zarv_countries_build_summary;

// Writes the country index NAME.idx from cty.dat or cty.csv; dxcc_csv, when
// not empty, the cty.csv of the same release as a cty.dat.
inline country_build build_countries(const std::string &path, const std::string &dxcc_csv,
                                     const std::string &name, const build_notes &notes = {},
                                     double wait_seconds = -1) {
    country_build s{};
    detail::checked(zarv_countries_build(path.c_str(), detail::or_null(dxcc_csv), name.c_str(),
                                         wait_seconds, notes ? detail::pass_note : nullptr,
                                         const_cast<build_notes *>(&notes), &s));
    return s;
}

// What installing a downloaded country file found and did.
using country_install = zarv_countries_install_summary;

// Installs a cty.dat and the cty.csv of the same release, downloaded by the
// host, as the user's country index (zarv_countries_install): checked first,
// only a newer release unless force.
inline country_install install_countries(const std::string &dat, const std::string &csv,
                                         bool force = false, const build_notes &notes = {},
                                         double wait_seconds = -1) {
    country_install s{};
    detail::checked(zarv_countries_install(dat.c_str(), csv.c_str(), force ? 1 : 0, wait_seconds,
                                           notes ? detail::pass_note : nullptr,
                                           const_cast<build_notes *>(&notes), &s));
    return s;
}

// The user's own data folder, where install_countries() puts the index; ""
// when the environment names none.
inline std::string user_data_folder() {
    return detail::text([](char *out, int size) { return zarv_user_data_folder(out, size); });
}

// ---------------------------------------------------------------------------
// Lists of calls, logs, the map: whole files ("-": the standard streams)

using calls_summary = zarv_calls_summary;

// Answers every call of `in` as CSV into `out`; from: the station ("" for no
// paths).
inline calls_summary answer_calls(countries &index, const std::string &in,
                                  const std::string &out = "-", const std::string &from = "",
                                  double radius_km = earth_radius_km) {
    calls_summary s{};
    detail::checked(zarv_calls_file(index.handle(), in.c_str(), out.c_str(), detail::or_null(from),
                                    radius_km, &s));
    return s;
}

// A list of spots answered as a DX cluster's text arrives (see zarv_spots_file).
using spots_summary = zarv_spots_summary;
inline spots_summary answer_spots(countries &index, const std::string &in = "-",
                                  const std::string &out = "-", const std::string &from = "",
                                  bool csv = false, double radius_km = earth_radius_km) {
    spots_summary s{};
    detail::checked(zarv_spots_file(index.handle(), in.c_str(), out.c_str(), detail::or_null(from),
                                    csv ? ZARV_SPOTS_CSV : 0, radius_km, &s));
    return s;
}

struct adif_options {
    std::string from;        // the station for records without their own: a locator or LAT,LON
    bool overwrite = false;  // replace the fields where a record has them
    bool country_distance = false;    // DISTANCE to a country's reference point too
    bool country_file_names = false;  // COUNTRY as the country file names it, not ADIF
    std::string report;               // a file listing the fields that contradict the country file
    double radius_km = earth_radius_km;
};
using adif_summary = zarv_adif_summary;

// Adds COUNTRY, DXCC, CQZ, ITUZ, CONT and DISTANCE to each record of the log
// `in` ("-": standard input), written to `out` (a new file put in place
// whole, or "-") record by record.
inline adif_summary enrich_adif(countries &index, const std::string &in, const std::string &out,
                                const adif_options &options = {}) {
    adif_summary s{};
    detail::checked(
        zarv_adif_enrich(index.handle(), in.c_str(), out.c_str(), detail::or_null(options.from),
                         (options.overwrite ? ZARV_ADIF_OVERWRITE : 0) |
                             (options.country_distance ? ZARV_ADIF_COUNTRY_DISTANCE : 0) |
                             (options.country_file_names ? ZARV_ADIF_COUNTRY_FILE_NAMES : 0),
                         options.radius_km, detail::or_null(options.report), &s));
    return s;
}

enum class paper {
    a4 = ZARV_PAPER_A4,
    letter = ZARV_PAPER_LETTER,
    a3 = ZARV_PAPER_A3,
    tabloid = ZARV_PAPER_TABLOID
};

class log_table;

struct map_options {
    std::string from;             // the station: a locator or LAT,LON
    std::string call;             // the station's call, for the title; may be ""
    std::vector<std::string> to;  // places to draw the short path to: calls, locators, LAT,LON
    paper size = paper::a4;       // 210 x 297 mm, 8.5 x 11 in, 297 x 420 mm, 11 x 17 in
    bool dxcc_only = false;       // leave out the entities that are no DXCC entities
    double radius_km = earth_radius_km;
    std::string land;  // the land file; "" for land.txt where the station finds it
    std::string date;  // printed small in a corner; "" for today's (UTC)
    // The station's log: each dot coloured confirmed, worked or not worked
    // (see zarv_map_write_log); null for one colour.
    log_table *log = nullptr;
};
using map_summary = zarv_map_summary;
using map_log_summary = zarv_map_log_summary;

// Draws the beam map (SVG) into `out`; with a log, how many dots of each
// colour into log_summary when it is given.
inline map_summary beam_map(countries &index, const map_options &options, const std::string &out,
                            map_log_summary *log_summary = nullptr);

// ---------------------------------------------------------------------------
// A log's status: what the station's log says it needs (docs/log.md)

enum class log_status {
    new_one = ZARV_LOG_NEW_ONE,    // the entity never worked
    new_band = ZARV_LOG_NEW_BAND,  // not on this band
    new_mode = ZARV_LOG_NEW_MODE,  // not in this mode group
    new_slot = ZARV_LOG_NEW_SLOT,  // on the band and in the group, never both together
    worked = ZARV_LOG_WORKED,      // the slot worked, not confirmed
    confirmed = ZARV_LOG_CONFIRMED
};

struct log_options {
    countries *index = nullptr;  // places QSOs without a valid DXCC; must outlive the log
    bool lotw = true;            // LOTW_QSL_RCVD Y or V confirms
    bool card = true;            // QSL_RCVD
    bool eqsl = false;           // EQSL_QSL_RCVD
    bool follow = false;         // read on as the log grows, at each call
};

struct log_answer {
    log_status status = log_status::new_one;
    bool dupe = false;  // this very call on this band (on any band, the band unknown)
    int dxcc = 0;
    bool deleted = false;
    int band = -1;       // 0 to ZARV_LOG_BANDS - 1; -1 unknown: the status is over every band
    int mode = -1;       // ZARV_LOG_CW, _PHONE, _DIGITAL; -1 unknown: over every group
    std::string entity;  // as ADIF's COUNTRY writes it
};
using log_row = zarv_log_row;
using log_summary = zarv_log_summary;

// An ADIF log read into its status table (see zarv_log_open).
class log_table {
public:
    explicit log_table(const std::string &path, const log_options &options = {}) {
        zarv_log_options o{};
        o.countries = options.index == nullptr ? nullptr : options.index->handle();
        o.confirmed_by = (options.lotw ? ZARV_LOG_LOTW : 0) | (options.card ? ZARV_LOG_CARD : 0) |
                         (options.eqsl ? ZARV_LOG_EQSL : 0);
        if (o.confirmed_by == 0) {
            throw bad_input("a log needs a source of confirmations: lotw, card or eqsl");
        }
        o.follow = options.follow ? 1 : 0;
        handle_ = zarv_log_open(path.c_str(), &o);
        if (handle_ == nullptr) {
            detail::raise(ZARV_BAD_INPUT);
        }
    }
    ~log_table() { zarv_log_close(handle_); }
    log_table(const log_table &) = delete;
    log_table &operator=(const log_table &) = delete;

    // The status of a call or an entity's code ("230"); band ("20m", or MHz)
    // and mode (CW, PHONE, DIGITAL, or an ADIF mode) "" when unknown.
    // Nothing for a call of no entity; bad_input for what is none.
    std::optional<log_answer> status(const std::string &candidate, const std::string &band = "",
                                     const std::string &mode = "") {
        zarv_log_answer a{};
        if (detail::checked(zarv_log_status(handle_, candidate.c_str(), band.c_str(), mode.c_str(),
                                            &a)) != ZARV_FOUND) {
            return std::nullopt;
        }
        log_answer answer;
        answer.status = static_cast<log_status>(a.status);
        answer.dupe = a.dupe != 0;
        answer.dxcc = a.dxcc;
        answer.deleted = a.deleted != 0;
        answer.band = a.band;
        answer.mode = a.mode;
        answer.entity = a.entity;
        return answer;
    }
    // Every entity, zone and continent worked; the summary too when asked.
    std::vector<log_row> rows(log_summary *summary = nullptr) {
        std::vector<log_row> all;
        int count = 0;
        int status = zarv_log_table(handle_, nullptr, 0, &count, summary);
        while (status == ZARV_TOO_SMALL) {
            all.resize(static_cast<std::size_t>(count));
            status = zarv_log_table(handle_, all.data(), count, &count, summary);
        }
        detail::checked(status);
        all.resize(static_cast<std::size_t>(count));
        return all;
    }
    log_summary summary() {
        log_summary s{};
        rows(&s);
        return s;
    }
    // The name of band 0 to ZARV_LOG_BANDS - 1 ("20M").
    static std::string band_name(int band) {
        return detail::text(
            [&](char *out, int size) { return zarv_log_band_name(band, out, size); });
    }
    // The awards the log counts, each line to write (see zarv_log_awards):
    // from ("" for none) the station, for the bearing of what is needed;
    // flags ZARV_LOG_AWARDS_CSV, ZARV_LOG_AWARDS_NEEDED.
    void awards(const std::function<void(const std::string &)> &write, const std::string &from = "",
                int flags = 0, double radius_km = earth_radius_km) {
        detail::checked(
            zarv_log_awards(handle_, detail::or_null(from), radius_km, flags, detail::pass_note,
                            const_cast<std::function<void(const std::string &)> *>(&write)));
    }
    zarv_log *handle() const noexcept { return handle_; }

private:
    zarv_log *handle_;
};

inline map_summary beam_map(countries &index, const map_options &options, const std::string &out,
                            map_log_summary *log_summary) {
    map_summary s{};
    std::string to;
    for (const std::string &place : options.to) {
        to += (to.empty() ? "" : " ") + place;
    }
    const int flags = options.dxcc_only ? ZARV_MAP_DXCC_ONLY : 0;
    if (options.log == nullptr) {
        if (log_summary != nullptr) {
            *log_summary = {};
        }
        detail::checked(zarv_map_write(
            index.handle(), options.from.c_str(), detail::or_null(options.call),
            detail::or_null(to), static_cast<int>(options.size), flags, options.radius_km,
            detail::or_null(options.land), detail::or_null(options.date), out.c_str(), &s));
        return s;
    }
    detail::checked(zarv_map_write_log(index.handle(), options.log->handle(), options.from.c_str(),
                                       detail::or_null(options.call), detail::or_null(to),
                                       static_cast<int>(options.size), flags, options.radius_km,
                                       detail::or_null(options.land), detail::or_null(options.date),
                                       out.c_str(), &s, log_summary));
    return s;
}

// answer_calls and answer_spots with each call's status against a log
// (zarv_log_calls_file, zarv_log_spots_file); spot flags ZARV_SPOTS_CSV,
// ZARV_LOG_SPOTS_NEEDED.
inline calls_summary answer_calls(countries &index, log_table &log, const std::string &in,
                                  const std::string &out = "-", const std::string &from = "",
                                  double radius_km = earth_radius_km) {
    calls_summary s{};
    detail::checked(zarv_log_calls_file(index.handle(), log.handle(), in.c_str(), out.c_str(),
                                        detail::or_null(from), radius_km, &s));
    return s;
}
inline spots_summary answer_spots(countries &index, log_table &log, const std::string &in,
                                  const std::string &out, const std::string &from, int flags,
                                  double radius_km = earth_radius_km) {
    spots_summary s{};
    detail::checked(zarv_log_spots_file(index.handle(), log.handle(), in.c_str(), out.c_str(),
                                        detail::or_null(from), flags, radius_km, &s));
    return s;
}

// ---------------------------------------------------------------------------
// The rotator, through Hamlib's rotator daemon (rotctld)

using rotator_range = zarv_rotator_range;

// A connection to a rotctld ("[HOST:]PORT"), each answer awaited at most
// timeout_ms (0: the library's 5000). An azimuth or elevation outside the
// rotator's range is bad_input, nothing sent; a refused connection, an
// answer late or malformed (the connection is then closed), or a Hamlib
// error (named) is std::runtime_error.
class rotator {
public:
    explicit rotator(const std::string &address, int timeout_ms = 0)
        : handle_(zarv_rotator_open(address.c_str(), timeout_ms)) {
        if (handle_ == nullptr) {
            detail::raise(ZARV_FAILED);
        }
    }
    ~rotator() { zarv_rotator_close(handle_); }
    rotator(const rotator &) = delete;
    rotator &operator=(const rotator &) = delete;

    // Turns to the azimuth (a heading of 0 to 360) and elevation; returns
    // the azimuth sent (-90 for 270 to a rotator of -180 to 180).
    double turn(double azimuth, double elevation = 0) {
        double sent = 0;
        detail::checked(zarv_rotator_turn(handle_, azimuth, elevation, &sent));
        return sent;
    }
    // Where it points now: azimuth, elevation.
    std::pair<double, double> position() {
        double azimuth = 0, elevation = 0;
        detail::checked(zarv_rotator_position(handle_, &azimuth, &elevation));
        return {azimuth, elevation};
    }
    rotator_range range() const {
        rotator_range r{};
        detail::checked(zarv_rotator_range_of(handle_, &r));
        return r;
    }
    zarv_rotator *handle() const noexcept { return handle_; }

private:
    zarv_rotator *handle_;
};

// The text of a Hamlib status below 0 ("invalid parameter").
inline std::string hamlib_error_text(int code) {
    return detail::text(
        [&](char *out, int size) { return zarv_hamlib_error_text(code, out, size); });
}

// FT8 and FT4 decodes (zarv_decode_parse, zarv_decode_datagram,
// zarv_decodes_file).
using decode = zarv_decode;
using decodes_summary = zarv_decodes_summary;

// The decode a line is (the decoder's console line, the all-decodes file's
// line), or nothing.
inline std::optional<decode> parse_decode(const std::string &line) {
    decode d{};
    return detail::checked(zarv_decode_parse(line.c_str(), &d)) == ZARV_FOUND
               ? std::optional<decode>(d)
               : std::nullopt;
}

struct decodes_options {
    std::string from;     // the station: a locator or LAT,LON, "" for no paths
    int flags = 0;        // ZARV_DECODES_CSV, ZARV_DECODES_NEEDED, ZARV_DECODES_CQ
    double dial_mhz = 0;  // the dial for lines that do not say theirs
    double radius_km = earth_radius_km;
    std::string udp;             // "[HOST:]PORT" to listen on instead of reading `in`
    std::function<bool()> stop;  // with udp: true ends the run
    build_notes notes;           // "listening on ...", refused datagrams
    log_table *log = nullptr;    // each station's status against it
};

namespace detail {
inline void ZARV_STATION_CALL ask_stop(void *context, int *stop) {
    const decodes_options &o = *static_cast<const decodes_options *>(context);
    *stop = o.stop && o.stop() ? 1 : 0;
}
inline void ZARV_STATION_CALL pass_decodes_note(void *context, const char *text) {
    static_cast<const decodes_options *>(context)->notes(text);
}
}  // namespace detail

// Decodes annotated as they arrive (see zarv_decodes_file): from `in`'s
// lines, or with options.udp from the decoder's datagrams.
inline decodes_summary answer_decodes(countries &index, const std::string &in,
                                      const std::string &out, const decodes_options &options) {
    decodes_summary s{};
    void *context = const_cast<decodes_options *>(&options);
    detail::checked(zarv_decodes_file(
        index.handle(), options.log == nullptr ? nullptr : options.log->handle(),
        options.udp.empty() ? in.c_str() : nullptr, detail::or_null(options.udp), out.c_str(),
        detail::or_null(options.from), options.flags, options.dial_mhz, options.radius_km,
        detail::ask_stop, options.notes ? detail::pass_decodes_note : nullptr, context, &s));
    return s;
}

// Which spots answer_spots shows (zarv_spots_filtered): empty texts and 0
// leave every spot in.
struct spot_filter {
    std::string bands;               // "20m,40m"
    std::string modes;               // "cw,ft8", "phone"
    std::string spotter_continents;  // "EU,NA"
    int dupe_minutes = 0;            // a DX call again on a band within this: not shown
};

// A DX cluster session (zarv_cluster_run): connected to `address`, logged
// in as `call`, every line the node sends answered as spots are, onto
// standard output; `commands` ("-": standard input, "": none) passed on.
// `log` may be null; `filter` as answer_spots'; `note` is told of
// connections and drops.
using cluster_options = zarv_cluster_options;
using cluster_summary = zarv_cluster_summary;
inline cluster_summary run_cluster(countries &index, log_table *log, const std::string &address,
                                   const std::string &call, const std::string &from,
                                   const std::string &commands, const cluster_options &options,
                                   const spot_filter &filter = {}, zarv_note_fn note = nullptr,
                                   void *context = nullptr) {
    cluster_summary s{};
    detail::checked(zarv_cluster_run(
        index.handle(), log != nullptr ? log->handle() : nullptr, address.c_str(), call.c_str(),
        detail::or_null(from), detail::or_null(commands), "-", detail::or_null(filter.bands),
        detail::or_null(filter.modes), detail::or_null(filter.spotter_continents),
        filter.dupe_minutes, &options, note, context, &s));
    return s;
}

// answer_spots through a filter, with a log's status where log is not null
// (zarv_spots_filtered).
inline spots_summary answer_spots(countries &index, log_table *log, const std::string &in,
                                  const std::string &out, const std::string &from, int flags,
                                  const spot_filter &filter, double radius_km = earth_radius_km) {
    spots_summary s{};
    detail::checked(
        zarv_spots_filtered(index.handle(), log ? log->handle() : nullptr, in.c_str(), out.c_str(),
                            detail::or_null(from), flags, radius_km, detail::or_null(filter.bands),
                            detail::or_null(filter.modes),
                            detail::or_null(filter.spotter_continents), filter.dupe_minutes, &s));
    return s;
}

// One line read as a spot (zarv_spot_parse): nothing for a line that is no
// spot; its status says what its DX call was.
using spot = zarv_spot;
inline std::optional<spot> parse_spot(countries &index, const std::string &line,
                                      const position *from = nullptr) {
    spot s{};
    zarv_position station{};
    if (from != nullptr) {
        station = zarv_position{from->latitude, from->longitude};
    }
    const int status = zarv_spot_parse(index.handle(), line.data(), static_cast<int>(line.size()),
                                       from != nullptr ? &station : nullptr, &s);
    if (status == ZARV_BLANK) {
        return std::nullopt;
    }
    if (status < ZARV_NOT_A_CALL) {  // a DX call that is no call sign is still a spot
        detail::checked(status);
    }
    return s;
}

}  // namespace zarv::station
