// The C face (include/zarv_station.h): handles, statuses, the thread's last
// error; geometry, locators, texts and look-ups. Every function catches what
// the C++ inside throws; nothing leaves it but a status.
#include "c_face.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "lock.h"
#include "log_status.h"
#include "numbers.h"
#include "text.h"

using namespace zarv::station::core;
using namespace zarv::station::core::c_face;

namespace zarv::station::core::c_face {

namespace {

// A plain array, so that a thread's end needs no destructor (the win32
// thread model of MinGW-w64 runs none for a DLL's thread_local objects).
thread_local char last_error[2048];

}  // namespace

// Stores the text as this thread's last error and hands the status back unchanged, so callers can
// write return failed(...). Text shorter than the 2048-byte buffer is copied whole with its
// terminator. Longer text keeps at most 2044 bytes, which leaves exactly room for "..." and its
// terminator.
int failed(int status, std::string_view text) noexcept {
    constexpr std::size_t room = sizeof last_error;
    if (text.size() < room) {
        text.copy(last_error, text.size());
        last_error[text.size()] = '\0';
    } else {
        // Cut where a UTF-8 sequence does not go on, then marked as cut.
        std::size_t keep = room - 4;
        // text[keep] is the first byte left out. While it is a UTF-8 continuation byte (10xxxxxx),
        // the cut would split a character, so the cut moves back to that character's lead byte.
        // For example, if byte 2044 continues a two-byte character, keep becomes 2043.
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) {
            --keep;
        }
        text.copy(last_error, keep);
        std::memcpy(last_error + keep, "...", 4);
    }
    return status;
}

// Succeeds only when size is greater than text.size(), because the terminator needs a byte. "JO62"
// needs size 5; with size 4 the call reports "the text needs 5 bytes, the area has 4". On any
// failure a writable area is emptied, and a null area is reported as having 0 bytes.
int put(std::string_view text, char *out, int size) noexcept {
    if (out == nullptr || size <= 0 || text.size() >= static_cast<std::size_t>(size)) {
        if (out != nullptr && size > 0) {
            out[0] = '\0';
        }
        return failed(ZARV_TOO_SMALL, "the text needs " +
                                          counted(text.size() + 1, "byte", "bytes") +
                                          ", the area has " +
                                          std::to_string(out == nullptr ? 0 : std::max(size, 0)));
    }
    text.copy(out, text.size());
    out[text.size()] = '\0';
    return ZARV_OK;
}

// A handle's own library is shared as it stands. Without a handle, every caller in the process
// shares one library, made under the lock so two first calls cannot both build it. If the
// constructor throws, loaded stays null and the next call builds it again.
std::shared_ptr<const library> library_of(zarv_library *given) {
    if (given != nullptr) {
        return given->dll;
    }
    // Loaded once, on first use; a load that fails is tried again next time.
    static core::lock guard;
    static std::shared_ptr<const library> loaded;
    const held taken(guard);
    if (!loaded) {
        loaded = std::make_shared<const library>();
    }
    return loaded;
}

// A text that place_text rejects becomes a bad_input carrying the text as message_text renders it.
place place_of(std::string_view text) {
    if (const auto p = place_text(text)) {
        return *p;
    }
    throw bad_input("'" + message_text(text) +
                    "' is not a locator of 4, 6 or 8 characters, nor LAT,LON");
}

double checked_radius(double radius_km) {
    // The condition is written as a negated range so that NaN also fails: both comparisons are
    // false for NaN.
    if (!(radius_km >= 1 && radius_km <= 1e6)) {
        throw bad_input("the radius must be from 1 to 1000000 km");
    }
    return radius_km;
}

}  // namespace zarv::station::core::c_face

namespace {

// Infinities and NaN are refused before the range test, which they would otherwise slip past or
// fail confusingly. Only latitude is range checked; longitude is passed on as given.
position checked_point(double lat, double lon) {
    if (!std::isfinite(lat) || !std::isfinite(lon)) {
        throw bad_input("a latitude or longitude that is not a finite number");
    }
    if (lat < -90 || lat > 90) {
        throw bad_input("latitude " + numbers::shortest(lat) + " is outside -90 to 90");
    }
    return {lat, lon};
}

// Turns a null output pointer into an exception, so the guarded lambda ends before anything is
// written through it.
template <class Out>
Out &out_of(Out *out, const char *what) {
    if (out == nullptr) {
        throw std::runtime_error(std::string("no ") + what + " to write to (null)");
    }
    return *out;
}

// Only ZARV_LIVE and ZARV_SNAPSHOT are accepted; any other integer throws rather than defaulting
// to one of them.
mode mode_of(int how) {
    if (how != ZARV_LIVE && how != ZARV_SNAPSHOT) {
        throw std::runtime_error("mode " + std::to_string(how) +
                                 " is neither ZARV_LIVE (0) nor ZARV_SNAPSHOT (1)");
    }
    return how == ZARV_LIVE ? mode::live : mode::snapshot;
}

// The index a host named, or the station's own one of that name.
std::string index_path(const char *given, const char *name) {
    // A non-empty given path is returned verbatim, unchecked. Otherwise the station's default is
    // used, and when none is found the message lists each folder data_file_places gave, joined by
    // ", ".
    if (given != nullptr && *given != '\0') {
        return given;
    }
    const std::string found = default_data_file(name);
    if (found.empty()) {
        std::string tried;
        for (const std::string &place : data_file_places(name)) {
            tried += (tried.empty() ? "" : ", ") + place;
        }
        throw std::runtime_error(std::string("no ") + name + " where the station looks (" +
                                 (tried.empty() ? std::string("no folder known") : tried) +
                                 "); name the index");
    }
    return found;
}

// Copies the entity's text fields through put_field and its numbers as they are. The zones come
// from the caller, not the entity, because one entity answers with different zones.
void fill_country(const entity &c, int cq, int itu, zarv_country &out) {
    put_field(c.name, out.entity, "the entity name");
    put_field(c.primary, out.prefix, "the primary prefix");
    put_field(c.dxcc_name, out.dxcc_name, "the DXCC entity name");
    put_field(c.dxcc_primary, out.dxcc_prefix, "the DXCC prefix");
    put_field(c.continent, out.continent, "the continent");
    out.dxcc = c.dxcc;
    out.cq = cq;
    out.itu = itu;
    out.utc_offset = c.utc_offset;
    out.latitude = c.where.latitude;
    out.longitude = c.where.longitude;
}

// Zeroes every byte first, so text fields read as empty strings and numbers as 0 before the status
// is set.
void clear_country(zarv_country &out, int status) {
    std::memset(&out, 0, sizeof out);
    out.status = status;
}

// Writes the entity as zarv_countries_resolve does, with the zones: a copy
// of the image made once for it.
void put_country(zarv_countries &c, const entity &e, int cq, int itu, zarv_country &out) {
    // Serials from 1 to below most_images get one cached zarv_country, built once with zones 0. A
    // reader checks made with acquire, without the lock. A writer fills under c.making, rechecks,
    // and stores made with release, so any reader that sees true also sees the filled fields.
    // Other serials are filled directly on every call.
    const bool has_image = e.serial >= 1 && e.serial < zarv_countries::most_images;
    const zarv_countries::image *kept = has_image ? c.images.find(e.serial) : nullptr;
    if (kept == nullptr || !kept->made.load(std::memory_order_acquire)) {
        if (!has_image) {
            clear_country(out, ZARV_FOUND);
            fill_country(e, cq, itu, out);
            return;
        }
        const held taken(c.making);
        zarv_countries::image &made = c.images.fill(e.serial);
        if (!made.made.load(std::memory_order_relaxed)) {
            clear_country(made.country, ZARV_FOUND);
            fill_country(e, 0, 0, made.country);
            made.made.store(true, std::memory_order_release);
        }
        kept = &made;
    }
    // The cached copy holds zones 0; the caller's zones overwrite them on the copy, never on the
    // cache.
    out = kept->country;
    out.cq = cq;
    out.itu = itu;
}

// Any resolution kind other than the three named ones maps to ZARV_NO_COUNTRY.
int status_of(resolution::kind what) {
    switch (what) {
    case resolution::found:
        return ZARV_FOUND;
    case resolution::maritime_mobile:
        return ZARV_MARITIME;
    case resolution::aeronautical_mobile:
        return ZARV_AERONAUTICAL;
    default:
        return ZARV_NO_COUNTRY;
    }
}

// The number of an answer (zarv_countries_resolve_number): a status with no
// country stands for itself, a country found for its entity and zones.
constexpr int first_country_number = 16;

// Packs serial and zones into one int as 16 + ((serial − 1) × 100 + cq) × 100 + itu. For serial 3,
// CQ 14, ITU 27 this gives 16 + 21400 + 27 = 21443, which zarv_countries_answer decodes. The
// serial limit is (2147483647 − 16) / 10000 = 214748, the largest for which the sum still fits an
// int.
int number_of(const resolution &r) {
    if (r.what != resolution::found) {
        return status_of(r.what);
    }
    const int serial = r.country->serial;
    if (serial < 1 || serial > (std::numeric_limits<int>::max() - first_country_number) / 10000) {
        throw std::runtime_error(
            "this countries handle has made more entities than answer "
            "numbers can tell apart; open another");
    }
    return first_country_number + ((serial - 1) * 100 + r.cq_zone) * 100 + r.itu_zone;
}

// A spot's text field: bad_input where it does not fit (a spot line of a
// call or spotter no cluster sends), cut at a character's edge with cut.
template <std::size_t width>
void put_spot_field(const std::string &text, char (&field)[width], const char *what,
                    bool cut = false) {
    // Fields other than the comment and the mode throw when too long. Those two are cut to width −
    // 1 bytes, moving back past UTF-8 continuation bytes so that no character is split.
    std::size_t n = text.size();
    if (n >= width && !cut) {
        throw bad_input(std::string(what) + " '" + message_text(text) + "' is longer than " +
                        std::to_string(width - 1) + " bytes");
    }
    if (n >= width) {
        n = width - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
            --n;  // not within a UTF-8 character
        }
    }
    text.copy(field, n);
    field[n] = '\0';
}

// The resolution of a call heard in a spot, with its status.
resolution resolved(zarv_countries &c, const std::string &heard, int &status) {
    // A text that heard_call does not accept gives ZARV_NOT_A_CALL and an empty resolution,
    // without consulting the index.
    const std::optional<std::string> call = heard_call(heard);
    if (!call) {
        status = ZARV_NOT_A_CALL;
        return {};
    }
    const resolution r = c.index.resolve(*call);
    status = status_of(r.what);
    return r;
}

// The spotter's and the DX call's countries and the paths to the latter.
void put_spot_countries(zarv_countries &c, const spot &s, const zarv_position *from,
                        zarv_spot &out) {
    // The spotter is resolved without anything from its first '-' on, so "W1AW-2" is looked up as
    // W1AW. With no '-', find gives npos and the whole call is kept. The spotter's status goes to
    // a local and never reaches out.status.
    int status = 0;
    const resolution spotter = resolved(c, s.spotter.substr(0, s.spotter.find('-')), status);
    if (spotter) {
        put_field(spotter.country->name, out.spotter_entity, "the entity name");
        put_field(spotter.country->continent, out.spotter_continent, "the continent");
    }
    // Only the DX call's status is written to out.status. When it does not resolve, the country
    // fields stay as the caller zeroed them.
    const resolution r = resolved(c, s.call, out.status);
    if (!r) {
        return;
    }
    const entity &e = *r.country;
    put_field(e.name, out.entity, "the entity name");
    put_field(e.primary, out.prefix, "the primary prefix");
    put_field(e.continent, out.continent, "the continent");
    out.dxcc = e.dxcc;
    out.cq = r.cq_zone;
    out.itu = r.itu_zone;
    out.latitude = e.where.latitude;
    out.longitude = e.where.longitude;
    // Paths are computed only when the host gives a position, always on earth_radius_km. A bad
    // position throws bad_input through checked_point.
    if (from != nullptr) {
        const paths p = beam_paths(*c.dll, checked_point(from->latitude, from->longitude), e.where,
                                   earth_radius_km);
        out.has_paths = 1;
        out.short_bearing = p.short_bearing;
        out.short_km = p.short_km;
        out.long_bearing = p.long_bearing;
        out.long_km = p.long_km;
    }
}

int parse_spot(zarv_countries &c, std::string_view line, const zarv_position *from,
               zarv_spot &out) {
    // Lines longer than longest_line are not parsed at all and report ZARV_BLANK, like any line
    // spot_line rejects.
    const std::optional<spot> s = line.size() > longest_line ? std::nullopt : spot_line(line);
    if (!s) {
        return ZARV_BLANK;
    }
    put_spot_field(s->spotter, out.spotter, "the spotter");
    put_spot_field(s->call, out.call, "the DX call");
    put_spot_field(s->time, out.time, "the time");
    put_spot_field(s->date, out.date, "the date");
    put_spot_field(s->comment, out.comment, "the comment", true);
    // A frequency that numbers::parse rejects becomes 0 kHz. A negative band from spot_band leaves
    // the band name empty; otherwise the name is lower-cased before it is stored.
    const double khz = numbers::parse(s->frequency).value_or(0);
    out.frequency_khz = khz;
    const int band = spot_band(khz);
    std::string band_name = band >= 0 ? band_at(band).name : "";
    for (char &letter : band_name) {
        letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    }
    put_spot_field(band_name, out.band, "the band");
    put_spot_field(spot_mode_name(s->comment, khz), out.mode, "the mode", true);
    put_spot_countries(c, *s, from, out);
    // The result is the DX call's resolution status, set by put_spot_countries.
    return out.status;
}

}  // namespace

extern "C" {

// The buffer is per thread, so the text is the last failure on the calling thread. It stays until
// that thread fails again, and it is empty before any failure because thread_local storage starts
// zeroed.
const char *ZARV_STATION_CALL zarv_station_error(void) noexcept { return last_error; }

const char *ZARV_STATION_CALL zarv_station_version(void) noexcept {
    return ZARV_STATION_VERSION;
}

// For example, version 1.2.3 must give 1002003; the build stops if the header's parts and number
// disagree.
static_assert(ZARV_STATION_VERSION_NUMBER == ZARV_STATION_VERSION_MAJOR * 1000000 +
                                                 ZARV_STATION_VERSION_MINOR * 1000 +
                                                 ZARV_STATION_VERSION_PATCH,
              "ZARV_STATION_VERSION_NUMBER is not the version's parts as one number");

int ZARV_STATION_CALL zarv_station_version_number(void) noexcept {
    return ZARV_STATION_VERSION_NUMBER;
}

const char *ZARV_STATION_CALL zarv_status_name(int status) noexcept {
    switch (status) {
    case ZARV_OK:  // ZARV_NOT_FOUND and ZARV_NO_COUNTRY too
        return "not an error";
    case ZARV_FOUND:
        return "found";
    case ZARV_MARITIME:
        return "maritime mobile";
    case ZARV_AERONAUTICAL:
        return "aeronautical mobile";
    case ZARV_BLANK:
        return "no call on the line";
    case ZARV_NOT_A_CALL:
        return "not a call sign";
    case ZARV_FAILED:
        return "failed";
    case ZARV_BAD_INPUT:
        return "bad input";
    case ZARV_TOO_SMALL:
        return "too small";
    default:
        return "unknown status";
    }
}

// ---------------------------------------------------------------------------
// The library underneath

zarv_library *ZARV_STATION_CALL zarv_library_open(const char *path) noexcept {
    // A null or empty path shares the process-wide library, so closing such a handle drops only
    // its reference. Any other path loads a separate library for each call.
    return made<zarv_library>([&] {
        std::shared_ptr<const library> dll = path == nullptr || *path == '\0'
                                                 ? library_of(nullptr)
                                                 : std::make_shared<const library>(path);
        return new zarv_library{std::move(dll)};
    });
}

void ZARV_STATION_CALL zarv_library_close(zarv_library *library) noexcept { delete library; }

int ZARV_STATION_CALL zarv_library_path(const zarv_library *library, char *out,
                                        int size) noexcept {
    return guarded([&] {
        return put(handle_of(library, "library").dll->path(), out, size);
    });
}

// Success reports ZARV_FOUND rather than ZARV_OK. When nothing is found, the area is emptied and
// ZARV_NOT_FOUND comes with a message naming the folders tried. A too-small area passes
// ZARV_TOO_SMALL through.
int ZARV_STATION_CALL zarv_data_file(const char *name, char *out, int size) noexcept {
    return guarded([&] {
        if (out != nullptr && size > 0) {
            out[0] = '\0';
        }
        const std::string found = default_data_file(std::string(text_in(name)));
        if (found.empty()) {
            put("", out, size);
            std::string tried;
            for (const std::string &place : data_file_places(std::string(text_in(name)))) {
                tried += (tried.empty() ? "" : ", ") + place;
            }
            return failed(ZARV_NOT_FOUND, "no " + std::string(text_in(name)) + " (looked in " +
                                              (tried.empty() ? "no folder" : tried) + ")");
        }
        const int status = put(found, out, size);
        return status == ZARV_OK ? ZARV_FOUND : status;
    });
}

// ---------------------------------------------------------------------------
// Places, locators, paths

int ZARV_STATION_CALL zarv_beam_with(zarv_library *library, double radius_km, double lat1,
                                     double lon1, double lat2, double lon2,
                                     zarv_paths *out) noexcept {
    // result is assigned only after both points, the radius and the computation succeed, so a
    // failure leaves *out untouched.
    return guarded([&] {
        zarv_paths &result = out_of(out, "paths");
        const position from = checked_point(lat1, lon1), to = checked_point(lat2, lon2);
        const paths p = beam_paths(*library_of(library), from, to, checked_radius(radius_km));
        result = {p.short_bearing, p.short_km, p.long_bearing, p.long_km};
        return ZARV_OK;
    });
}

int ZARV_STATION_CALL zarv_beam(double lat1, double lon1, double lat2, double lon2,
                                zarv_paths *out) noexcept {
    // Same as zarv_beam_with on the shared library with the earth's radius.
    return zarv_beam_with(nullptr, earth_radius_km, lat1, lon1, lat2, lon2, out);
}

int ZARV_STATION_CALL zarv_measure(zarv_library *library, double radius_km, double lat1,
                                   double lon1, double lat2, double lon2,
                                   zarv_route *out) noexcept {
    return guarded([&] {
        zarv_route &result = out_of(out, "route");
        const position from = checked_point(lat1, lon1), to = checked_point(lat2, lon2);
        const route r = measure(*library_of(library), from, to, checked_radius(radius_km));
        // The route is likewise written whole, only after every check and the measurement have
        // passed.
        result = {r.ewinkel, r.distance, r.bearing, r.bearing_from_terms};
        return ZARV_OK;
    });
}

int ZARV_STATION_CALL zarv_locator_centre(const char *text, double *lat, double *lon) noexcept {
    return guarded([&] {
        // Latitude and longitude pointers are each checked just before being written.
        const auto centre = locator_centre(text_in(text));
        if (!centre) {
            throw bad_input("'" + message_text(text_in(text)) +
                            "' is not a locator of 4, 6 or 8 characters");
        }
        out_of(lat, "latitude") = centre->latitude;
        out_of(lon, "longitude") = centre->longitude;
        return ZARV_OK;
    });
}

int ZARV_STATION_CALL zarv_locator(double lat, double lon, int characters, char *out,
                                   int size) noexcept {
    return guarded([&] {
        // The length is checked before the position, so a bad count is reported even for a good
        // point.
        if (characters != 4 && characters != 6 && characters != 8) {
            throw bad_input("a locator has 4, 6 or 8 characters, not " +
                            std::to_string(characters));
        }
        return put(locator(checked_point(lat, lon), characters), out, size);
    });
}

int ZARV_STATION_CALL zarv_place(const char *text, zarv_position *out, char *locator_out,
                                 int size) noexcept {
    return guarded([&] {
        // The position is written before the locator is copied. A locator area that is too small
        // therefore still returns with the position filled, and a null locator area skips the
        // locator altogether.
        const place p = place_of(text_in(text));
        out_of(out, "position") = {p.where.latitude, p.where.longitude};
        return locator_out == nullptr ? ZARV_OK : put(p.locator, locator_out, size);
    });
}

int ZARV_STATION_CALL zarv_number(const char *text, double *out) noexcept {
    return guarded([&] {
        // The value is stored only when decimal_number accepts the whole text.
        const auto value = decimal_number(text_in(text));
        if (!value) {
            throw bad_input("'" + message_text(text_in(text)) + "' is not a number");
        }
        out_of(out, "number") = *value;
        return ZARV_OK;
    });
}

// ---------------------------------------------------------------------------
// Texts

int ZARV_STATION_CALL zarv_call_sign(const char *typed, char *out, int size) noexcept {
    return guarded([&] {
        // A rejected call empties the area and returns ZARV_NOT_A_CALL through failed, not by
        // throwing.
        const auto call = call_sign(text_in(typed));
        if (!call) {
            put("", out, size);
            return failed(ZARV_NOT_A_CALL, "'" + message_text(text_in(typed)) +
                                               "' is not a call sign: letters, digits and '/'");
        }
        return put(*call, out, size);
    });
}

int ZARV_STATION_CALL zarv_utc_text(double hours_east, char *out, int size) noexcept {
    return guarded([&] {
        // Offsets from −14 to +14 inclusive are accepted. The area is emptied before the throw, so
        // a host never reads old text.
        if (!std::isfinite(hours_east) || hours_east < -14 || hours_east > 14) {
            put("", out, size);
            throw bad_input(std::isfinite(hours_east)
                                ? "UTC offset " + numbers::shortest(hours_east) +
                                      " hours is outside -14 to +14"
                                : std::string("a UTC offset that is not a finite number"));
        }
        return put(utc_text(hours_east), out, size);
    });
}

int ZARV_STATION_CALL zarv_bearing_text(double degrees, char *out, int size) noexcept {
    return guarded([&] {
        // Bearings from 0 to 360 inclusive are accepted, so 360 reaches bearing_text as it is.
        if (!std::isfinite(degrees) || degrees < 0 || degrees > 360) {
            put("", out, size);
            throw bad_input(std::isfinite(degrees)
                                ? "bearing " + numbers::shortest(degrees) + " is outside 0 to 360"
                                : std::string("a bearing that is not a finite number"));
        }
        return put(bearing_text(degrees), out, size);
    });
}

int ZARV_STATION_CALL zarv_message_text(const char *bytes, int length, int most, char *out,
                                        int size) noexcept {
    return guarded([&] {
        // A null pointer with length 0 is read as an empty text; most is passed to message_text
        // unchanged.
        if (length < 0 || most < 0 || (bytes == nullptr && length > 0)) {
            throw std::runtime_error("zarv_message_text: a negative count, or no bytes");
        }
        const std::string_view text =
            bytes == nullptr ? std::string_view() : std::string_view(bytes, std::size_t(length));
        return put(message_text(text, static_cast<std::size_t>(most)), out, size);
    });
}

// ---------------------------------------------------------------------------
// Countries

zarv_countries *ZARV_STATION_CALL zarv_countries_open_with(zarv_library *library,
                                                           const char *index,
                                                           int mode) noexcept {
    return made<zarv_countries>([&] {
        // The unique_ptr frees the handle if follow throws; release hands it to the host only once
        // every step has succeeded.
        const zarv::station::core::mode how = mode_of(mode);
        auto made = std::make_unique<zarv_countries>(library_of(library),
                                                     index_path(index, "countries.idx"), how);
        // Following happens only when the station chose the index itself and a user data folder
        // exists. It follows the first of data_file_places, not necessarily the file that was
        // opened.
        if ((index == nullptr || *index == '\0') && !user_data_folder().empty()) {
            // Found by the look-up: an index an update installs into the
            // user's data folder later is the one to answer from then.
            made->index.follow(data_file_places("countries.idx").front());
        }
        return made.release();
    });
}

zarv_countries *ZARV_STATION_CALL zarv_countries_open(const char *index, int mode) noexcept {
    return zarv_countries_open_with(nullptr, index, mode);
}

void ZARV_STATION_CALL zarv_countries_close(zarv_countries *countries) noexcept {
    delete countries;
}

int ZARV_STATION_CALL zarv_countries_resolve(zarv_countries *countries, const char *call,
                                             zarv_country *out) noexcept {
    // The country is set to ZARV_FAILED before anything can throw. Statuses below ZARV_NOT_A_CALL
    // zero it again afterwards, and out->status is set on every path where out is given.
    const int status = guarded([&] {
        zarv_country &result = out_of(out, "country");
        clear_country(result, ZARV_FAILED);
        zarv_countries &c = handle_of(countries, "countries");
        const auto typed = call_sign(text_in(call));
        if (!typed) {
            return failed(ZARV_NOT_A_CALL, "'" + message_text(text_in(call)) +
                                               "' is not a call sign: letters, digits and '/'");
        }
        const resolution r = c.index.resolve(*typed);
        if (r.what == resolution::found) {
            put_country(c, *r.country, r.cq_zone, r.itu_zone, result);
        }
        return status_of(r.what);
    });
    if (out != nullptr) {
        if (status < ZARV_NOT_A_CALL) {
            clear_country(*out, status);  // nothing half filled
        }
        out->status = status;
    }
    return status;
}

int ZARV_STATION_CALL zarv_countries_resolve_number(zarv_countries *countries,
                                                    const char *call) noexcept {
    // Returns the packed answer number from number_of, or the bare status when nothing was found.
    return guarded([&] {
        zarv_countries &c = handle_of(countries, "countries");
        const auto typed = call_sign(text_in(call));
        if (!typed) {
            return failed(ZARV_NOT_A_CALL, "'" + message_text(text_in(call)) +
                                               "' is not a call sign: letters, digits and '/'");
        }
        return number_of(c.index.resolve(*typed));
    });
}

int ZARV_STATION_CALL zarv_countries_answer(zarv_countries *countries, int number,
                                            zarv_country *out) noexcept {
    // Answer numbers that are bare statuses come straight back. Otherwise 21443 gives zones 21427,
    // serial 21427 / 10000 + 1 = 3, CQ 214 % 100 = 14, and ITU 27. Numbers below 16, or serials
    // the index never made, throw bad_input.
    const int status = guarded([&] {
        zarv_country &result = out_of(out, "country");
        clear_country(result, ZARV_FAILED);
        zarv_countries &c = handle_of(countries, "countries");
        if (number == ZARV_NO_COUNTRY || number == ZARV_MARITIME || number == ZARV_AERONAUTICAL) {
            return number;
        }
        const int zones = number - first_country_number;
        const entity *e = zones < 0 ? nullptr : c.index.made(zones / 10000 + 1);
        if (e == nullptr) {
            throw bad_input(std::to_string(number) +
                            " is the number of no answer of this countries handle");
        }
        put_country(c, *e, zones / 100 % 100, zones % 100, result);
        return ZARV_FOUND;
    });
    if (out != nullptr) {
        // Negative statuses leave no fields from a partly filled answer.
        if (status < 0) {
            clear_country(*out, status);
        }
        out->status = status;
    }
    return status;
}

int ZARV_STATION_CALL zarv_countries_list(zarv_countries *countries, zarv_country *out, int room,
                                          int *count) noexcept {
    // The count is written before the room check, so a host may pass room 0 and a null area to
    // learn the size. It then gets ZARV_TOO_SMALL unless the list is empty. Listed countries carry
    // zones 0.
    return guarded([&] {
        const std::vector<const entity *> all =
            handle_of(countries, "countries").index.every_country();
        out_of(count, "count") = static_cast<int>(all.size());
        if (room < 0 || static_cast<std::size_t>(room) < all.size() ||
            (out == nullptr && !all.empty())) {
            return failed(ZARV_TOO_SMALL,
                          "the file has " + counted(all.size(), "entity", "entities") +
                              ", the area room for " + std::to_string(out == nullptr ? 0 : room));
        }
        for (std::size_t i = 0; i < all.size(); ++i) {
            clear_country(out[i], ZARV_FOUND);
            fill_country(*all[i], 0, 0, out[i]);
        }
        return ZARV_OK;
    });
}

int ZARV_STATION_CALL zarv_countries_release(zarv_countries *countries, char *out,
                                             int size) noexcept {
    return guarded(
        [&] { return put(handle_of(countries, "countries").index.release(), out, size); });
}

int ZARV_STATION_CALL zarv_countries_path(const zarv_countries *countries, char *out,
                                          int size) noexcept {
    return guarded([&] { return put(handle_of(countries, "countries").index.path(), out, size); });
}

// Gives 1 or 0 from replaced(); a bad handle returns whatever status guarded yields instead.
int ZARV_STATION_CALL zarv_countries_replaced(const zarv_countries *countries) noexcept {
    return guarded([&] { return handle_of(countries, "countries").index.replaced() ? 1 : 0; });
}

int ZARV_STATION_CALL zarv_countries_key_reads(const zarv_countries *countries) noexcept {
    return guarded([&] { return handle_of(countries, "countries").index.key_reads(); });
}

// ---------------------------------------------------------------------------
// Any index

zarv_index *ZARV_STATION_CALL zarv_index_open_with(zarv_library *library, const char *index,
                                                   int mode) noexcept {
    // Unlike the countries handle, a station-chosen index here follows no later file.
    return made<zarv_index>([&] {
        const zarv::station::core::mode how = mode_of(mode);
        return new zarv_index(library_of(library), index_path(index, "sample.idx"), how);
    });
}

zarv_index *ZARV_STATION_CALL zarv_index_open(const char *index, int mode) noexcept {
    return zarv_index_open_with(nullptr, index, mode);
}

void ZARV_STATION_CALL zarv_index_close(zarv_index *index) noexcept { delete index; }

int ZARV_STATION_CALL zarv_index_lookup(zarv_index *index, const char *key, char *out,
                                        int size) noexcept {
    // A missing key empties the area and returns ZARV_NOT_FOUND without setting an error text. A
    // found key returns ZARV_FOUND, or ZARV_TOO_SMALL from put.
    return guarded([&] {
        const auto value = handle_of(index, "index").index.lookup(text_in(key));
        if (!value) {
            put("", out, size);
            return ZARV_NOT_FOUND;
        }
        const int status = put(*value, out, size);
        return status == ZARV_OK ? ZARV_FOUND : status;
    });
}

int ZARV_STATION_CALL zarv_index_path(const zarv_index *index, char *out, int size) noexcept {
    return guarded([&] { return put(handle_of(index, "index").index.path(), out, size); });
}

int ZARV_STATION_CALL zarv_index_replaced(const zarv_index *index) noexcept {
    return guarded([&] { return handle_of(index, "index").index.replaced() ? 1 : 0; });
}

int ZARV_STATION_CALL zarv_index_key_reads(const zarv_index *index) noexcept {
    return guarded([&] { return handle_of(index, "index").index.key_reads(); });
}

// ---------------------------------------------------------------------------
// Files

int ZARV_STATION_CALL zarv_is_regular_file(const char *path) noexcept {
    // A null path gives 0 without touching the file system.
    return path != nullptr && is_regular_file(path) ? 1 : 0;
}

int ZARV_STATION_CALL zarv_same_file(const char *a, const char *b) noexcept {
    // Either path null gives 0 without any comparison.
    return a != nullptr && b != nullptr && same_file(a, b) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Spots

int ZARV_STATION_CALL zarv_spot_parse(zarv_countries *countries, const char *line, int length,
                                      const zarv_position *from, zarv_spot *out) noexcept {
    // The spot is zeroed before the handle and length are checked. The line is read by length, so
    // it needs no terminator.
    const int status = guarded([&] {
        zarv_spot &result = out_of(out, "spot");
        std::memset(&result, 0, sizeof result);
        zarv_countries &c = handle_of(countries, "countries");
        if (length < 0 || (line == nullptr && length > 0)) {
            throw bad_input("a negative length, or no line");
        }
        return parse_spot(c, std::string_view(line == nullptr ? "" : line, std::size_t(length)),
                          from, result);
    });
    // A failure or a blank line zeroes the whole spot again, so only the status is left.
    if (out != nullptr && (status < ZARV_NOT_A_CALL || status == ZARV_BLANK)) {
        std::memset(out, 0, sizeof *out);  // nothing half filled
        out->status = status;
    }
    return status;
}

}  // extern "C"
