/*
 * zarv_station.h: the station's job over zarv_dll, for every host language.
 *
 * A call sign heard becomes its country (the amateur radio country file), its
 * zones, DXCC entity and local time, and the beam heading and distance from
 * the station, short path and long path; one call, a list of calls, a whole
 * ADIF log, or a beam map of every country. The library zarv_station loads
 * zarv_dll at run time and reaches it only through its fourteen exports: its
 * geometry for every distance and bearing, its index reads for every look-up.
 *
 *   zarv_countries *cty = zarv_countries_open(NULL, ZARV_LIVE);
 *   zarv_country c;
 *   double lat, lon;
 *   zarv_paths p;
 *   if (cty && zarv_countries_resolve(cty, "dl1abc/p", &c) == ZARV_FOUND &&
 *       zarv_locator_centre("JO62QM", &lat, &lon) == ZARV_OK &&
 *       zarv_beam(lat, lon, c.latitude, c.longitude, &p) == ZARV_OK)
 *       printf("%s %.1f deg %.0f km\n", c.entity, p.short_bearing, p.short_km);
 *   else
 *       fprintf(stderr, "%s\n", zarv_station_error());
 *   zarv_countries_close(cty);
 *
 * The boundary:
 * - Handles are opaque; each comes from an _open function and goes back
 *   through its _close function (a null handle is ignored there).
 * - Texts in are NUL-terminated bytes (8-bit; call signs and locators are
 *   ASCII, file names as the platform's ANSI file functions take them). A
 *   null text in counts as "" unless the function says otherwise.
 * - Texts out go into fixed-size fields of a struct or into a caller's area
 *   of `size` bytes: always NUL-terminated, never more than `size` bytes
 *   written. An area too small for the whole text gets "" and the call
 *   returns ZARV_TOO_SMALL: a text is never cut.
 * - Every function returns a status (or a handle, null on failure). The
 *   reason of the last failure on the calling thread is one call away:
 *   zarv_station_error().
 * - Nothing crosses the boundary but these C types: no exception, no
 *   allocation the host must free, no C++ type.
 * - Nothing prints and nothing shows a message box. zarv_dll shows a box (a
 *   line on standard error on Linux) when it cannot open a file: the station
 *   checks every file before zarv_dll reads it and returns the fault instead.
 *   Only the whole-file functions write, and only where told (an output file,
 *   or standard output for "-").
 *
 * Calling convention: ZARV_STATION_CALL is __stdcall on 32-bit Windows (what
 * VB's Declare, Pascal's stdcall and C#'s default P/Invoke call), the
 * platform's default everywhere else; the names are undecorated on every
 * target. Callbacks (zarv_note_fn, zarv_mismatch_fn) use the same
 * convention.
 *
 * Threads: every function may be called from any thread. A handle may be
 * shared by threads: a snapshot handle answers without taking turns once
 * the keys a look-up needs have been read; a live handle takes turns where
 * it must look at the index's name. Close a handle only when no other
 * thread uses it.
 *
 * Numbers: latitudes and longitudes in degrees, north and east positive;
 * bearings in degrees 0 to 360 clockwise from north; distances in km on a
 * sphere (6371 km unless a radius is given). Every int is 32 bits.
 */
#ifndef ZARV_STATION_H
#define ZARV_STATION_H

#include <stddef.h>

#define ZARV_STATION_VERSION_MAJOR 1
#define ZARV_STATION_VERSION_MINOR 0
#define ZARV_STATION_VERSION_PATCH 0
#define ZARV_STATION_VERSION "1.0.0"
/* The same as one number, MAJOR * 1000000 + MINOR * 1000 + PATCH, which
 * compares as the versions do: the version of this header, where
 * zarv_station_version_number() is the version of the library that runs. */
#define ZARV_STATION_VERSION_NUMBER 1000000

#if defined(_WIN32) && !defined(_WIN64)
#define ZARV_STATION_CALL __stdcall
#else
#define ZARV_STATION_CALL
#endif

/* ZARV_STATION_API marks the exports. Building the library defines
 * ZARV_STATION_BUILDING. */
#if defined(ZARV_STATION_BUILDING) && !defined(_WIN32) && defined(__GNUC__)
#define ZARV_STATION_API __attribute__((visibility("default")))
#else
#define ZARV_STATION_API
#endif

#if defined(__cplusplus) && \
    (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L))
#define ZARV_STATION_NOEXCEPT noexcept
#else
#define ZARV_STATION_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Statuses
 * ------------------------------------------------------------------------ */

#define ZARV_OK 0
#define ZARV_FOUND 1         /* a look-up or a resolution found its answer */
#define ZARV_NOT_FOUND 0     /* a key that is not in the index */
#define ZARV_NO_COUNTRY 0    /* a call sign of no country of the file */
#define ZARV_MARITIME 2      /* a maritime mobile (/MM): no country */
#define ZARV_AERONAUTICAL 3  /* an aeronautical mobile (/AM): no country */
#define ZARV_BLANK 4         /* a line of a list that holds no call (blank, # comment) */
#define ZARV_NOT_A_CALL (-1) /* letters, digits and '/' are a call sign; this is not */
#define ZARV_FAILED (-2)     /* an index, a file or the library that cannot be used */
#define ZARV_BAD_INPUT (-3)  /* input that cannot be used: a locator, a number, a file's line */
#define ZARV_TOO_SMALL (-4)  /* a caller's area too small for the text; it holds "" */

/* ZARV_OK, ZARV_NOT_FOUND and ZARV_NO_COUNTRY are one value, 0, and stay so
 * (ABI 1.0 keeps every value): 0 is no failure wherever it comes, and which
 * of the three it says is the function's to tell. A negative status is a
 * failure, with its reason one call away (zarv_station_error); a status
 * text for a person is zarv_status_name(). */

/* How a look-up object knows it answers from one whole version of an index
 * (the index file and its data file as one build wrote them):
 *   ZARV_LIVE      every look-up answers from the version the index's name
 *                  stands for when the look-up begins (one stat() a look-up);
 *                  a rebuild is seen at the next look-up. For hosts that run
 *                  long. A run over one input (zarv_calls_file,
 *                  zarv_spots_file, zarv_adif_enrich) looks at the name at
 *                  its first look-up, then once a second at most and at the
 *                  first look-up after its input had to wait for more: a
 *                  live feed sees a rebuild at its next line.
 *   ZARV_SNAPSHOT  every look-up answers from the version of the first one,
 *                  whatever happens to the name meanwhile; _replaced() tells
 *                  at the end whether it was rebuilt during the run. For a
 *                  run over a list or a log. Threads share it freely. */
#define ZARV_LIVE 0
#define ZARV_SNAPSHOT 1

/* The reason of the last failure on the calling thread ("" when no call on
 * it has failed yet): a line fit for a person, naming the file and, for a
 * file's content, the line or record. Valid until the thread's next failing
 * call. */
ZARV_STATION_API const char *ZARV_STATION_CALL zarv_station_error(void) ZARV_STATION_NOEXCEPT;

/* The library's version, ZARV_STATION_VERSION of the build. */
ZARV_STATION_API const char *ZARV_STATION_CALL zarv_station_version(void) ZARV_STATION_NOEXCEPT;

/* The same as ZARV_STATION_VERSION_NUMBER of the build, 1000000 for 1.0.0:
 * a host compiled with one header and run with another library can compare
 * the two (a library older than the header may lack a function it
 * declares). */
ZARV_STATION_API int ZARV_STATION_CALL zarv_station_version_number(void) ZARV_STATION_NOEXCEPT;

/* A short text fit for a person for a status: "found", "maritime mobile",
 * "aeronautical mobile", "no call on the line" (ZARV_BLANK), "not a call
 * sign", "failed", "bad input", "too small"; for 0, which is ZARV_OK,
 * ZARV_NOT_FOUND and ZARV_NO_COUNTRY alike, "not an error"; for any other
 * number "unknown status". Never null; the text is the library's and lives
 * as long as it is loaded. It names the kind of status only: the reason of
 * a failure, with its file and line, is zarv_station_error(). */
ZARV_STATION_API const char *ZARV_STATION_CALL zarv_status_name(int status) ZARV_STATION_NOEXCEPT;

/* ------------------------------------------------------------------------
 * zarv_dll, the library underneath
 * ------------------------------------------------------------------------ */

typedef struct zarv_library zarv_library;

/* Loads zarv_dll.
 *   [in] path  the file to load; null or "" for the default: zarv_dll beside
 *              the zarv_station library itself, then beside the running
 *              program, then the name the platform's loader searches for
 *              (libzarv_dll.so.1 by the usual rules; zarv_dll.dll in the
 *              program's and the system folder, never the current folder).
 * Null on failure, with the loader's reason; a name longer than the system
 * takes (a bare name over NAME_MAX, a path over PATH_MAX - 1; on Windows 255
 * characters and MAX_PATH * 4 - 1) is refused before the loader sees it,
 * with the limit named. Every handle opened with it keeps it loaded: it may
 * be closed before them. Functions that take a zarv_library take null for
 * the default library, loaded once per process. */
ZARV_STATION_API zarv_library *ZARV_STATION_CALL zarv_library_open(const char *path)
    ZARV_STATION_NOEXCEPT;
ZARV_STATION_API void ZARV_STATION_CALL zarv_library_close(zarv_library *library)
    ZARV_STATION_NOEXCEPT;
/* The path it was loaded by, into out (size bytes). */
ZARV_STATION_API int ZARV_STATION_CALL zarv_library_path(const zarv_library *library, char *out,
                                                         int size) ZARV_STATION_NOEXCEPT;

/* The path of one of the station's data files (countries.idx, sample.idx,
 * land.txt): in the user's data folder (zarv_user_data_folder, where
 * zarv_countries_install puts an updated index), beside the zarv_station library, in ../share/zarv_dll/ from it
 * (an installed tree), beside the running program, or in ../share/zarv_dll/
 * from the program. Nothing of the build is compiled in, so a tree can be
 * moved. name is a file's name only: "", ".", ".." or a name that holds '/',
 * '\\' or ':' is ZARV_BAD_INPUT (on every system), never looked for.
 * ZARV_FOUND, or ZARV_NOT_FOUND with the places tried in the error; out is ""
 * unless found. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_data_file(const char *name, char *out, int size)
    ZARV_STATION_NOEXCEPT;

/* ------------------------------------------------------------------------
 * Places, locators, paths
 * ------------------------------------------------------------------------ */

typedef struct zarv_position {
    double latitude;  /* -90 to 90 */
    double longitude; /* any finite number */
} zarv_position;

typedef struct zarv_paths {
    double short_bearing; /* the initial bearing, 0 to 360 (never 360) */
    double short_km;
    double long_bearing; /* the opposite bearing */
    double long_km;      /* the rest of the great circle */
} zarv_paths;

typedef struct zarv_route {
    double central_angle;      /* radians, zarv_dll's uo_anglecf_ewinkel */
    double distance_km;        /* central_angle times the radius */
    double bearing;            /* 0 to 360, from zarv_dll's uo_anglecf_angle and _r */
    double bearing_from_terms; /* the same, from zarv_dll's zarv_dllcf_angle */
} zarv_route;

/* Short and long path from (lat1, lon1) to (lat2, lon2) on the earth (6371
 * km), through the default library. ZARV_BAD_INPUT for a latitude outside
 * -90 to 90 or a number that is not finite; ZARV_FAILED when the library
 * cannot be loaded. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_beam(double lat1, double lon1, double lat2, double lon2,
                                                 zarv_paths *out) ZARV_STATION_NOEXCEPT;
/* The same through a given library (null: the default) on a sphere of
 * radius_km (1 to 1000000; ZARV_BAD_INPUT otherwise). */
ZARV_STATION_API int ZARV_STATION_CALL zarv_beam_with(zarv_library *library, double radius_km,
                                                      double lat1, double lon1, double lat2,
                                                      double lon2, zarv_paths *out)
    ZARV_STATION_NOEXCEPT;
/* Every figure of zarv_dll's geometry for two points: the central angle, the
 * distance, the bearing, and the bearing again from terms computed here. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_measure(zarv_library *library, double radius_km,
                                                    double lat1, double lon1, double lat2,
                                                    double lon2, zarv_route *out)
    ZARV_STATION_NOEXCEPT;

/* The centre of the square a Maidenhead locator of 4, 6 or 8 characters
 * names (JO62QM, jo62qm). ZARV_BAD_INPUT for any other text. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_locator_centre(const char *locator, double *lat,
                                                           double *lon) ZARV_STATION_NOEXCEPT;
/* The locator of `characters` (4, 6 or 8) capital letters and digits of the
 * square that holds (lat, lon), the longitude taken modulo 360; a point on a
 * border belongs to the square east or north of it. 9 bytes are room for
 * any. ZARV_BAD_INPUT for a latitude outside -90 to 90, a number that is not
 * finite, or another count of characters. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_locator(double lat, double lon, int characters,
                                                    char *out, int size) ZARV_STATION_NOEXCEPT;
/* A place as operators give one: a locator (the centre of its square) or
 * "LAT,LON" (decimal numbers, the latitude -90 to 90). locator_out (may be
 * null) gets the locator upper-cased, or the 6-character locator of LAT,LON.
 * ZARV_BAD_INPUT, with the text in the error, for anything else. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_place(const char *text, zarv_position *out,
                                                  char *locator_out, int size)
    ZARV_STATION_NOEXCEPT;
/* A number as people write one: decimal digits with a point perhaps, a sign
 * and an exponent perhaps; no blanks, no hexadecimal, no "inf" or "nan";
 * finite. ZARV_BAD_INPUT otherwise. Never depends on the locale. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_number(const char *text, double *out)
    ZARV_STATION_NOEXCEPT;

/* ------------------------------------------------------------------------
 * Texts as the station shows them
 * ------------------------------------------------------------------------ */

/* A call sign as people type it, made ready to resolve: the blanks around it
 * dropped, a-z made A-Z. ZARV_NOT_A_CALL when what is left is not letters,
 * digits and '/' with at least one letter and one digit (TEST, CQ
 * and 599 are none). */
ZARV_STATION_API int ZARV_STATION_CALL zarv_call_sign(const char *typed, char *out, int size)
    ZARV_STATION_NOEXCEPT;
/* "UTC+1", "UTC-3.5", "UTC+5.75", "UTC+0" for an offset in hours east, -14
 * to 14. ZARV_BAD_INPUT (out "") for an offset outside or one that is not
 * finite. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_utc_text(double hours_east, char *out, int size)
    ZARV_STATION_NOEXCEPT;
/* A bearing of 0 to 360 degrees with one decimal, "0.0" to "359.9" (what
 * would show as 360.0 shows as 0.0). ZARV_BAD_INPUT (out "") for a bearing
 * outside or one that is not finite. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_bearing_text(double degrees, char *out, int size)
    ZARV_STATION_NOEXCEPT;
/* length bytes (NUL among them allowed) fit for one line of a message:
 * control bytes, bytes of 0x80 and above and the backslash as \xNN, cut
 * after `most` bytes and then marked with "...". */
ZARV_STATION_API int ZARV_STATION_CALL zarv_message_text(const char *bytes, int length, int most,
                                                         char *out, int size)
    ZARV_STATION_NOEXCEPT;

/* ------------------------------------------------------------------------
 * Countries: call sign to country (the country index)
 * ------------------------------------------------------------------------ */

typedef struct zarv_countries zarv_countries;

/* A call's country: an entity of the country file. */
typedef struct zarv_country {
    int status;           /* what zarv_countries_resolve returned */
    char entity[64];      /* the entity's name */
    char prefix[16];      /* its primary prefix as the file gives it (*IT9) */
    char dxcc_name[64];   /* the DXCC entity it counts for ("" when unknown) */
    char dxcc_prefix[16]; /* that entity's primary prefix */
    char continent[4];    /* AF, AN, AS, EU, NA, OC, SA */
    int dxcc;             /* the DXCC number, 0 when the index holds none */
    int cq;               /* CQ zone, with the file's override for the call */
    int itu;              /* ITU zone, likewise */
    double utc_offset;    /* hours east of UTC */
    double latitude;      /* the entity's reference point in the file */
    double longitude;
} zarv_country;

/* Opens the country index (zarv-host countries makes one from cty.dat or
 * cty.csv); nothing is read until the first look-up.
 *   [in] index  NAME.idx; null or "" for countries.idx as zarv_data_file
 *               finds it
 *   [in] mode   ZARV_LIVE or ZARV_SNAPSHOT
 * Null on failure (no default index, another mode, no library). */
ZARV_STATION_API zarv_countries *ZARV_STATION_CALL zarv_countries_open(const char *index, int mode)
    ZARV_STATION_NOEXCEPT;
/* The same through a given library (null: the default). */
ZARV_STATION_API zarv_countries *ZARV_STATION_CALL zarv_countries_open_with(zarv_library *library,
                                                                            const char *index,
                                                                            int mode)
    ZARV_STATION_NOEXCEPT;
ZARV_STATION_API void ZARV_STATION_CALL zarv_countries_close(zarv_countries *countries)
    ZARV_STATION_NOEXCEPT;

/* The country of a call sign as typed (trimmed and upper-cased as
 * zarv_call_sign does): the file's whole calls, then its rules for portable
 * and special forms, then its longest prefix (docs/countries.md). Returns
 * and sets out->status: ZARV_FOUND (every field set), ZARV_NO_COUNTRY,
 * ZARV_MARITIME, ZARV_AERONAUTICAL (fields empty), ZARV_NOT_A_CALL, or
 * ZARV_FAILED when the index cannot be read, is damaged or is no country
 * index. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_countries_resolve(zarv_countries *countries,
                                                              const char *call, zarv_country *out)
    ZARV_STATION_NOEXCEPT;

/* The same resolution as a number, for a host that makes its own object of
 * each answer once (where strings cost, as in Python or VB): the answer's
 * number, which stands for the same status, entity and zones for as long as
 * the handle lives. ZARV_NO_COUNTRY (0), ZARV_MARITIME (2) and
 * ZARV_AERONAUTICAL (3) stand for themselves, a country found is 16 or
 * more; ZARV_NOT_A_CALL and ZARV_FAILED as zarv_countries_resolve. */
ZARV_STATION_API int ZARV_STATION_CALL
zarv_countries_resolve_number(zarv_countries *countries, const char *call) ZARV_STATION_NOEXCEPT;
/* What an answer's number of this handle stands for, written as
 * zarv_countries_resolve writes it: returns and sets out->status
 * (ZARV_FOUND, ZARV_NO_COUNTRY, ZARV_MARITIME, ZARV_AERONAUTICAL), or
 * ZARV_BAD_INPUT for a number of no entity the handle has made. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_countries_answer(
    zarv_countries *countries, int number, zarv_country *out) ZARV_STATION_NOEXCEPT;

/* Every entity of the file, once each, in its order, into out[0..room-1]
 * (cq and itu 0: zones belong to prefixes). *count gets the number of
 * entities; ZARV_TOO_SMALL when room is less (nothing written then). */
ZARV_STATION_API int ZARV_STATION_CALL zarv_countries_list(zarv_countries *countries,
                                                           zarv_country *out, int room, int *count)
    ZARV_STATION_NOEXCEPT;

/* The release of the country file the index was made from (VER20230502), ""
 * when the file named none. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_countries_release(zarv_countries *countries, char *out,
                                                              int size) ZARV_STATION_NOEXCEPT;
/* The index's path as opened (the default's full path). */
ZARV_STATION_API int ZARV_STATION_CALL zarv_countries_path(const zarv_countries *countries,
                                                           char *out, int size)
    ZARV_STATION_NOEXCEPT;
/* 1 when the index's name stands for another file now than the version the
 * handle answers from (a rebuild), 0 when not, ZARV_FAILED. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_countries_replaced(const zarv_countries *countries)
    ZARV_STATION_NOEXCEPT;
/* Keys read through zarv_dll by the calling thread's last look-up (the rest
 * were kept from earlier ones). */
ZARV_STATION_API int ZARV_STATION_CALL zarv_countries_key_reads(const zarv_countries *countries)
    ZARV_STATION_NOEXCEPT;

/* ------------------------------------------------------------------------
 * Any index of the reference layout (docs/index-format.md): CALL -> VALUE
 * ------------------------------------------------------------------------ */

typedef struct zarv_index zarv_index;

/* Room for any value of an index: 19 bytes and the NUL. */
#define ZARV_VALUE_SIZE 20

/* Opens NAME.idx (null or "" for sample.idx as zarv_data_file finds it);
 * nothing is read until the first look-up. */
ZARV_STATION_API zarv_index *ZARV_STATION_CALL zarv_index_open(const char *index, int mode)
    ZARV_STATION_NOEXCEPT;
ZARV_STATION_API zarv_index *ZARV_STATION_CALL zarv_index_open_with(zarv_library *library,
                                                                    const char *index, int mode)
    ZARV_STATION_NOEXCEPT;
ZARV_STATION_API void ZARV_STATION_CALL zarv_index_close(zarv_index *index) ZARV_STATION_NOEXCEPT;

/* The value stored for key, its bytes as stored (zarv-host's indexes hold
 * upper-case calls: upper-case the key first). ZARV_FOUND, ZARV_NOT_FOUND
 * (out ""), ZARV_FAILED when the index cannot be read or is damaged. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_index_lookup(zarv_index *index, const char *key,
                                                         char *out, int size)
    ZARV_STATION_NOEXCEPT;
ZARV_STATION_API int ZARV_STATION_CALL zarv_index_path(const zarv_index *index, char *out,
                                                       int size) ZARV_STATION_NOEXCEPT;
ZARV_STATION_API int ZARV_STATION_CALL zarv_index_replaced(const zarv_index *index)
    ZARV_STATION_NOEXCEPT;
ZARV_STATION_API int ZARV_STATION_CALL zarv_index_key_reads(const zarv_index *index)
    ZARV_STATION_NOEXCEPT;

/* A key whose value differs from the one a CSV line expects (found: null
 * when the key is not in the index). */
typedef void(ZARV_STATION_CALL *zarv_mismatch_fn)(void *context, const char *key,
                                                  const char *found, const char *expected);

typedef struct zarv_check_summary {
    int keys;      /* looked up */
    int wrong;     /* not found, or another value */
    int most_reads; /* key reads of the look-up that read the most */
    double mean_reads;
} zarv_check_summary;

/* Looks every CALL of a CALL,VALUE file up (read as zarv_index_build reads
 * it) and compares its value; mismatch (may be null) is told of each that
 * differs. ZARV_OK (wrong may be more than 0), ZARV_BAD_INPUT for a file
 * that is not a regular file (a FIFO, a device, a folder: refused before it
 * is opened, so nothing waits or reads for ever), cannot be read or has a
 * line that cannot be, ZARV_FAILED. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_index_check(zarv_index *index, const char *csv,
                                                        zarv_mismatch_fn mismatch, void *context,
                                                        zarv_check_summary *out)
    ZARV_STATION_NOEXCEPT;

/* ------------------------------------------------------------------------
 * Builds: a new index from a CSV or a country file
 * ------------------------------------------------------------------------ */

/* Something a build tells while it goes on (it waits for another build or
 * for a reader, a flush failed); may be null. */
typedef void(ZARV_STATION_CALL *zarv_note_fn)(void *context, const char *text);

typedef struct zarv_build_summary {
    int keys;
    char data_file[16]; /* the new data file's name, in the index's folder */
} zarv_build_summary;

/* Writes NAME.idx and a new data file from a file of CALL,VALUE lines (the
 * key upper-cased, at most 6 bytes; the value at most 19; a UTF-8 byte-order
 * mark skipped). The index is renamed into place in one step, flushed to the
 * disk; a reader sees the old index or the new one. One build at a time per
 * index (NAME.lock): a build that finds another at work says so through note
 * after 2 s and gives up after wait_seconds (negative: the default, 60; 0:
 * at once) with ZARV_FAILED. Each build puts a new NAME.lock of its own (0600)
 * in the place of the one it found; the records of older files in a lock
 * file someone else could have written, now or earlier, are not obeyed, and
 * note is told so (docs/index-format.md, "Whose record").
 * ZARV_OK; ZARV_BAD_INPUT for an input that is not a regular file, cannot be
 * read, or has a line that cannot go into an index (its line named);
 * ZARV_FAILED when the index cannot be written. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_index_build(const char *csv, const char *name,
                                                        double wait_seconds, zarv_note_fn note,
                                                        void *context, zarv_build_summary *out)
    ZARV_STATION_NOEXCEPT;

typedef struct zarv_countries_build_summary {
    char format[8];   /* "cty.dat" or "cty.csv": what the file was read as */
    char release[16]; /* the file's release (VER20230502), or "" */
    int countries;    /* entities of the file */
    int dxcc_numbers; /* entities with a DXCC number */
    int variants;     /* extra rows for position, continent or UTC overrides */
    int prefixes;     /* prefix keys */
    int whole_calls;  /* whole calls held */
    int long_calls;   /* of which longer than a key's 6 bytes */
    int too_long;     /* whole calls longer than 16 bytes, left out */
    int listed_twice; /* a prefix or whole call listed again */
    int keys;         /* keys in the index */
} zarv_countries_build_summary;

/* Writes the country index NAME.idx from a country file, cty.dat or cty.csv
 * (told apart by content); dxcc_csv (null or "" for none) is the cty.csv of
 * the same release as a cty.dat, for its DXCC numbers. As zarv_index_build
 * otherwise. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_countries_build(const char *country_file,
                                                            const char *dxcc_csv, const char *name,
                                                            double wait_seconds,
                                                            zarv_note_fn note,
                                                            void *context,
                                                            zarv_countries_build_summary *out)
    ZARV_STATION_NOEXCEPT;

typedef struct zarv_countries_install_summary {
    char release[16];       /* the new files' release (VER20260430) */
    char previous[16];      /* the release of the index in use before, or "" */
    int countries;          /* entities of the new file */
    int previous_countries; /* entities of the index in use before, or 0 */
    int installed;          /* 1 installed; 0 not newer than the one in use: nothing written */
} zarv_countries_install_summary;

/* Installs a country file a host downloaded itself, a cty.dat and the cty.csv
 * of the same release, as the user's country index: countries.idx in the
 * user's data folder (zarv_user_data_folder, made when missing), which
 * zarv_data_file finds first, so every handle opened by default, and a live
 * one at its next call, answers from it. Checked first, nothing written when
 * a check fails (ZARV_BAD_INPUT, the reason in the error): both files parse
 * whole, are a cty.dat and a cty.csv that name one release (=VERyyyymmdd),
 * and the file holds at least the entities of the index in use less 5. Only
 * a release newer than the one in use is installed unless force is not 0
 * (out->installed says which). Built as zarv_countries_build builds an index
 * (atomic, locked, safe with readers; wait_seconds and note as there); the
 * installed data of a tree is never written. ZARV_OK; ZARV_BAD_INPUT;
 * ZARV_FAILED when the index cannot be written or no user folder is named. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_countries_install(const char *dat_path,
                                                              const char *csv_path, int force,
                                                              double wait_seconds,
                                                              zarv_note_fn note, void *context,
                                                              zarv_countries_install_summary *out)
    ZARV_STATION_NOEXCEPT;

/* The user's own data folder, where zarv_countries_install puts the index:
 * $ZARV_DATA_DIR when set, else $XDG_DATA_HOME/zarv, else
 * ~/.local/share/zarv; Windows %ZARV_DATA_DIR%, else %LOCALAPPDATA%\zarv.
 * It need not exist. ZARV_OK (out "" when the environment names none), or
 * ZARV_TOO_SMALL. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_user_data_folder(char *out, int size)
    ZARV_STATION_NOEXCEPT;

/* ------------------------------------------------------------------------
 * Lists of calls: one call a line in, one line of CSV a call out
 * ------------------------------------------------------------------------ */

/* The CSV's first line, without its line end. */
ZARV_STATION_API const char *ZARV_STATION_CALL zarv_calls_header(void) ZARV_STATION_NOEXCEPT;

/* The room an answer of one line needs beyond the line's own bytes: length
 * + ZARV_LINE_ROOM bytes hold any answer of zarv_calls_line or
 * zarv_spot_line, its NUL included; 2 * length + ZARV_LINE_ROOM with
 * ZARV_SPOTS_CSV, where a spot's fields may double in CSV quotes. A call
 * has no bound of its own, so no fixed area holds every answer. */
#define ZARV_LINE_ROOM 256

/* The longest line of a list or a cluster's text read for what it says (1
 * MiB): a longer line is no call sign (a list answers it ZARV_NOT_A_CALL,
 * "not a call sign: a line longer than 1048576 bytes") and no spot (passed
 * through). The whole-file calls read such a line without holding it and
 * count it in their summary's long_lines. */
#define ZARV_LONGEST_LINE 1048576

/* The CSV line (with its LF) for one line of input (length bytes, its line
 * end may be there): the call and its country, the paths from `from` (null
 * for none); a call with no country has empty fields, a line that is not a
 * call (one longer than ZARV_LONGEST_LINE too) its reason in the entity
 * column. Returns what the line was:
 * ZARV_FOUND, ZARV_NO_COUNTRY, ZARV_MARITIME, ZARV_AERONAUTICAL,
 * ZARV_NOT_A_CALL, ZARV_BLANK (out ""), or ZARV_FAILED, ZARV_TOO_SMALL (out
 * "": length + ZARV_LINE_ROOM bytes are room for any answer). */
ZARV_STATION_API int ZARV_STATION_CALL zarv_calls_line(zarv_countries *countries, const char *line,
                                                       int length, const zarv_position *from,
                                                       double radius_km, char *out, int size)
    ZARV_STATION_NOEXCEPT;

typedef struct zarv_calls_summary {
    int calls; /* lines that held anything */
    int found;
    int no_country; /* maritime and aeronautical mobiles included */
    int not_calls;
    int replaced;   /* 1 when the index was rebuilt during the run */
    int long_lines; /* of the not_calls, lines longer than ZARV_LONGEST_LINE */
} zarv_calls_summary;

/* A whole list: every line of `in` answered as zarv_calls_line does, the
 * header first, written to `out` as it goes (each line at once where out is
 * not a regular file, so a pipe sees each answer before the next call is
 * read). A line ends at CR LF, LF CR, CR or LF, each as soon as it is read.
 * in "-": standard input; out null or "-": standard output. `from`:
 * the station as a locator or LAT,LON, null or "" for no paths.
 * ZARV_OK; ZARV_BAD_INPUT (from, radius, an input that cannot be read);
 * ZARV_FAILED (the index, a write). */
ZARV_STATION_API int ZARV_STATION_CALL zarv_calls_file(zarv_countries *countries, const char *in,
                                                       const char *out, const char *from,
                                                       double radius_km, zarv_calls_summary *summary)
    ZARV_STATION_NOEXCEPT;

/* ------------------------------------------------------------------------
 * DX cluster spots: the text a cluster sends, a spot line answered
 *
 *   DX de W3LPL:     14025.0  DL1ABC       cq cq                          1234Z
 * ------------------------------------------------------------------------ */

/* Flags */
#define ZARV_SPOTS_CSV 1 /* a row of CSV a spot (spot's fields and the answer), other lines none */

/* The CSV form's first line, without its line end. */
ZARV_STATION_API const char *ZARV_STATION_CALL zarv_spots_header(void) ZARV_STATION_NOEXCEPT;

/* One line of a cluster's text (length bytes, its line end may be there):
 * a spot line with, after two spaces, the DX call's prefix and entity and
 * the short path from `from` (null for none): "  [DL Fed. Rep. of Germany
 * 235° 287 km]" (UTF-8 degree sign), "  [no country]"; any other line (one
 * longer than ZARV_LONGEST_LINE too) as it came; its line end an LF. In the
 * CSV form a row for a spot, "" for any other line. Returns what the DX
 * call was (ZARV_FOUND, ZARV_NO_COUNTRY,
 * ZARV_MARITIME, ZARV_AERONAUTICAL, ZARV_NOT_A_CALL), or ZARV_BLANK for a
 * line that is no spot; ZARV_TOO_SMALL (out "": length + ZARV_LINE_ROOM
 * bytes are room for any answer, 2 * length + ZARV_LINE_ROOM with
 * ZARV_SPOTS_CSV). A text out ends at its first NUL, so a line whose answer
 * would carry a NUL byte (a line that passes through, a spot's fields) is
 * ZARV_BAD_INPUT, out "", the byte's place in the error: the answer could
 * not come back whole. zarv_spots_file writes such a line as it came. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_spot_line(zarv_countries *countries, const char *line,
                                                      int length, const zarv_position *from,
                                                      double radius_km, int flags, char *out,
                                                      int size) ZARV_STATION_NOEXCEPT;

typedef struct zarv_spots_summary {
    int lines; /* read */
    int spots; /* of which spot lines */
    int found; /* of which with a country */
    int replaced; /* 1 when the index was rebuilt during the run */
    int long_lines; /* lines longer than ZARV_LONGEST_LINE: no spots, passed through */
} zarv_spots_summary;

/* A cluster's text as it arrives: every line of `in` ("-": standard input,
 * e.g. a cluster connection piped in) answered as zarv_spot_line does and
 * written to `out` (null or "-": standard output) at once, line by line. A
 * line ends at CR LF, LF CR, CR or LF, each as soon as it is read; every
 * line written ends with an LF. `from`: the station as a locator or
 * LAT,LON, null or "" for no paths. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_spots_file(zarv_countries *countries, const char *in,
                                                       const char *out, const char *from, int flags,
                                                       double radius_km, zarv_spots_summary *summary)
    ZARV_STATION_NOEXCEPT;

/* ------------------------------------------------------------------------
 * ADIF logs (.adi)
 * ------------------------------------------------------------------------ */

/* The fields zarv_adif_enrich adds, in this order in the summary's arrays. */
#define ZARV_ADIF_COUNTRY 0
#define ZARV_ADIF_DXCC 1
#define ZARV_ADIF_CQZ 2
#define ZARV_ADIF_ITUZ 3
#define ZARV_ADIF_CONT 4
#define ZARV_ADIF_DISTANCE 5
#define ZARV_ADIF_MY_GRIDSQUARE 6 /* added with DISTANCE from `from` */
#define ZARV_ADIF_FIELDS 7

/* Flags */
#define ZARV_ADIF_OVERWRITE 1        /* replace those fields where a record has them */
#define ZARV_ADIF_COUNTRY_DISTANCE 2 /* DISTANCE also to a country's reference point */
#define ZARV_ADIF_COUNTRY_FILE_NAMES 4 /* COUNTRY as the country file names the entity */

typedef struct zarv_adif_summary {
    int records;
    int without_call; /* no CALL field, or one that is not a call sign */
    int no_country;
    int added[ZARV_ADIF_FIELDS];
    int replaced[ZARV_ADIF_FIELDS];     /* with ZARV_ADIF_OVERWRITE */
    int contradicted[ZARV_ADIF_FIELDS]; /* kept, but not what the country file says */
    int replaced_index;                 /* 1 when the index was rebuilt during the run */
    int end_tag;                        /* 1 when an end-of-file tag ended the log */
} zarv_adif_summary;

/* Adds to each record of an ADIF log, where the record lacks them or has
 * them empty (filled where they stand), COUNTRY (the DXCC entity's name:
 * ADIF's, "FEDERAL REPUBLIC OF GERMANY" for 230, where the entity has a
 * DXCC code of ADIF's table; the country file's, "Fed. Rep. of Germany",
 * with ZARV_ADIF_COUNTRY_FILE_NAMES or for an entity without one), DXCC,
 * CQZ, ITUZ, CONT and DISTANCE (km, short path); every other byte stays
 * as it was, a UTF-8 byte-order mark too. DISTANCE is added where both places are known: where the
 * record was logged from is its MY_GRIDSQUARE (or MY_LAT and MY_LON), else
 * `from` (a locator or LAT,LON; null or "" for none), and then MY_GRIDSQUARE
 * is added too (LAT,LON as its 6-character square) and the distance measured
 * from that square's centre, so the log enriched again says the same; the other station's is its GRIDSQUARE (or LAT and LON), or
 * with ZARV_ADIF_COUNTRY_DISTANCE its country's reference point. A field the
 * record has is never changed but with ZARV_ADIF_OVERWRITE; where it says
 * otherwise than the country file it is counted in contradicted (a COUNTRY
 * holding either name of the entity, ADIF's or the country file's, in any
 * case, says the same). The log is
 * read and written record by record as it comes, so its size needs no
 * memory; to standard output going to a pipe or a terminal, each record goes
 * out once whole when the rest of the log is not there yet. After the
 * last <EOR> a tag with no length that names an end of file (<EOF>,
 * <APP_LoTW_EOF>) ends the log, kept as it is (end_tag). Field names are any
 * characters but , : < > { }, in any case.
 *   [in] in   the log; "-" for standard input
 *   [in] out  a new file, written beside its name and renamed over it when
 *             whole (never the log itself); null or "-" for standard output
 *   [in] report  null or "", or a file (written as `out` is) that gets a
 *             line "record,call,field,log,country_file" for each field the
 *             log holds that says otherwise than the country file
 * ZARV_OK; ZARV_BAD_INPUT for a log that cannot be read (the record and
 * byte offset in the error), `from`, the radius, out naming the log;
 * ZARV_FAILED (the index, a write). */
ZARV_STATION_API int ZARV_STATION_CALL zarv_adif_enrich(zarv_countries *countries, const char *in,
                                                        const char *out, const char *from,
                                                        int flags, double radius_km,
                                                        const char *report,
                                                        zarv_adif_summary *summary)
    ZARV_STATION_NOEXCEPT;

/* ------------------------------------------------------------------------
 * The beam map: every country at its bearing and distance (SVG)
 * ------------------------------------------------------------------------ */

#define ZARV_PAPER_A4 0
#define ZARV_PAPER_LETTER 1
#define ZARV_PAPER_A3 2
#define ZARV_PAPER_TABLOID 3

/* Flags */
#define ZARV_MAP_DXCC_ONLY 1 /* leave out the entities that are no DXCC entities */

typedef struct zarv_map_summary {
    int countries;   /* drawn */
    char locator[12]; /* the station's, as shown */
} zarv_map_summary;

/* An azimuthal equidistant map centred on the station, one printed page:
 * the land, and every country at its bearing and distance with its prefix.
 *   [in] from   the station: a locator or LAT,LON (required)
 *   [in] call   the station's call for the title; null or "" for none
 *   [in] to     places to draw the short path to, separated by blanks: call
 *               signs (their country's point), locators or LAT,LON; null or
 *               "" for none; at most 100 (ZARV_BAD_INPUT for more: each
 *               path's label is placed clear of all the others)
 *   [in] paper  ZARV_PAPER_A4, _LETTER, _A3 or _TABLOID
 *   [in] land   the land file; null or "" for land.txt as zarv_data_file
 *               finds it
 *   [in] date   printed small in a corner; null or "" for today's (UTC)
 *   [in] out    the SVG file, written as zarv_adif_enrich writes; "-" for
 *               standard output
 * ZARV_OK; ZARV_BAD_INPUT; ZARV_FAILED. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_map_write(zarv_countries *countries, const char *from,
                                                      const char *call, const char *to,
                                                      int paper, int flags,
                                                      double radius_km, const char *land,
                                                      const char *date, const char *out,
                                                      zarv_map_summary *summary)
    ZARV_STATION_NOEXCEPT;

/* ------------------------------------------------------------------------
 * Files, as the hosts look at them before they name one
 * ------------------------------------------------------------------------ */

/* 1 when path is a regular file (looked at without opening it: a FIFO never
 * makes it wait), 0 otherwise. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_is_regular_file(const char *path) ZARV_STATION_NOEXCEPT;
/* 1 when the two paths name one file, 0 otherwise. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_same_file(const char *a, const char *b)
    ZARV_STATION_NOEXCEPT;

/* ------------------------------------------------------------------------
 * A log's status: what the station's log says it needs (docs/log.md)
 * ------------------------------------------------------------------------ */

typedef struct zarv_log zarv_log;

/* The bands of the ADIF table, numbered 0 (2190M) to ZARV_LOG_BANDS - 1
 * (1MM) from the longest wave up; zarv_log_band_name names each. */
#define ZARV_LOG_BANDS 32

/* Where a QSO's confirmation may come from: LOTW_QSL_RCVD, QSL_RCVD (a
 * card), EQSL_QSL_RCVD; Y or V (verified), any case. */
#define ZARV_LOG_LOTW 1
#define ZARV_LOG_CARD 2
#define ZARV_LOG_EQSL 4

/* The DXCC award's mode groups; in a row, bit 1 << group, and
 * ZARV_LOG_NO_MODE for QSOs of no mode of the ADIF table. */
#define ZARV_LOG_CW 0
#define ZARV_LOG_PHONE 1
#define ZARV_LOG_DIGITAL 2
#define ZARV_LOG_NO_MODE 8

/* A candidate's status: the first that applies, in this order. */
#define ZARV_LOG_NEW_ONE 0  /* the entity never worked */
#define ZARV_LOG_NEW_BAND 1 /* not on this band */
#define ZARV_LOG_NEW_MODE 2 /* not in this mode group */
#define ZARV_LOG_NEW_SLOT 3 /* on the band and in the group, never both together */
#define ZARV_LOG_WORKED 4   /* the slot worked, not confirmed */
#define ZARV_LOG_CONFIRMED 5

/* The kinds of a table's rows. */
#define ZARV_LOG_ENTITY 0
#define ZARV_LOG_ZONE 1
#define ZARV_LOG_CONTINENT 2

typedef struct zarv_log_options {
    zarv_countries *countries; /* places QSOs without a valid DXCC and gives the zone and
                                  continent a QSO lacks; null: only DXCC, CQZ and CONT count.
                                  It must stay open while the log handle lives. */
    int confirmed_by;          /* ZARV_LOG_LOTW | ZARV_LOG_CARD | ZARV_LOG_EQSL; 0 for
                                  ZARV_LOG_LOTW | ZARV_LOG_CARD */
    int follow;                /* 1: a growing log, read on at each call (below) */
} zarv_log_options;

/* Reads an ADIF log (.adi, any size: record by record) into a status table:
 * each QSO placed by its DXCC entity (its DXCC field when that is a valid
 * code, else its CALL through the country index), band (BAND, else FREQ in
 * MHz), mode group (MODE, else SUBMODE), CQ zone and continent (CQZ and
 * CONT, else the country index's), and whether a chosen source confirmed
 * it. A record of no call, that cannot be read, of a band of no ADIF band,
 * or of no entity is counted (zarv_log_summary) and the table built from
 * the rest.
 *   [in] path     the log; "-" for standard input (not to be followed)
 *   [in] options  null for the defaults (no countries, LoTW and cards, not
 *                 followed)
 * Null on failure (the log cannot be opened, options of no meaning; the
 * reason in zarv_station_error). A followed log is read on, at every
 * zarv_log_status and zarv_log_table, from where the last one left it: one
 * stat when it has not changed, only the bytes appended when it grew (a
 * record half written is read once whole), the whole log again when it was
 * replaced or shortened. */
ZARV_STATION_API zarv_log *ZARV_STATION_CALL zarv_log_open(const char *path,
                                                          const zarv_log_options *options)
    ZARV_STATION_NOEXCEPT;
ZARV_STATION_API void ZARV_STATION_CALL zarv_log_close(zarv_log *log) ZARV_STATION_NOEXCEPT;

typedef struct zarv_log_answer {
    int status;       /* ZARV_LOG_NEW_ONE ... ZARV_LOG_CONFIRMED */
    int dupe;         /* 1: this very call was worked on this band (on any band, the band
                         unknown; 0 for an entity given by its code) */
    int dxcc;         /* the entity's code */
    int deleted;      /* 1: a deleted entity (worked where a log has it, never needed) */
    int band;         /* 0 to ZARV_LOG_BANDS - 1; -1 unknown: the status is over every band */
    int mode;         /* ZARV_LOG_CW, _PHONE, _DIGITAL; -1 unknown: over every group */
    char entity[40];  /* the entity's name as ADIF's COUNTRY writes it */
} zarv_log_answer;

/* The status of a candidate against the log: the entity never worked, then
 * not on the band, not in the mode group, not both together, worked,
 * confirmed. With the band or the mode unknown the status is over what is
 * known (band or mode -1 in the answer says so).
 *   [in] candidate  a call sign (its entity through the log's country
 *                   index), or a DXCC entity's code ("230")
 *   [in] band       a band of the table ("20m", any case) or a frequency in
 *                   MHz ("14.074"); null or "" for unknown
 *   [in] mode       a group (CW, PHONE, DIGITAL) or a mode or submode of the
 *                   ADIF table (FT8, USB), any case; null or "" for unknown
 * ZARV_FOUND (out set); ZARV_NO_COUNTRY for a call of no entity (out
 * zeroed, status -1); ZARV_NOT_A_CALL; ZARV_BAD_INPUT for a band, a mode or
 * a code of none, or a call where the log has no country index;
 * ZARV_FAILED (a followed log that cannot be read any more, the index). */
ZARV_STATION_API int ZARV_STATION_CALL zarv_log_status(zarv_log *log, const char *candidate,
                                                       const char *band, const char *mode,
                                                       zarv_log_answer *out) ZARV_STATION_NOEXCEPT;

/* One entity, CQ zone or continent worked, with its QSOs by band: for each,
 * bit 1 << ZARV_LOG_CW, _PHONE, _DIGITAL for a mode group worked (or
 * confirmed), ZARV_LOG_NO_MODE for QSOs of no known mode. */
typedef struct zarv_log_row {
    int kind;    /* ZARV_LOG_ENTITY, ZARV_LOG_ZONE, ZARV_LOG_CONTINENT */
    int code;    /* the DXCC code, the zone (1 to 40); 0 for a continent */
    char name[40]; /* the entity's ADIF name, the continent (EU); "" for a zone */
    int deleted; /* 1: a deleted entity */
    int qsos;
    int worked[ZARV_LOG_BANDS];
    int confirmed[ZARV_LOG_BANDS];
    int modes_worked; /* the same bits over every QSO, its band known or not */
    int modes_confirmed;
} zarv_log_row;

typedef struct zarv_log_summary {
    int records;      /* read, broken ones too */
    int qsos;         /* in the table */
    int from_dxcc;    /* placed by their DXCC field */
    int from_call;    /* placed by their call through the country index */
    int without_band; /* in the table, with neither BAND nor FREQ */
    int without_mode; /* in the table, of no mode of the ADIF table */
    int confirmed;    /* in the table and confirmed */
    int entities;     /* rows of each kind */
    int zones;
    int continents;
    /* Records left out, each kind with the first's number (from 1) and byte
     * offset: no call sign; not readable as a record; a band of none; no
     * entity. */
    int no_call;
    int no_call_record;
    double no_call_offset;
    int broken;
    int broken_record;
    double broken_offset;
    int unknown_band;
    int unknown_band_record;
    double unknown_band_offset;
    int no_entity;
    int no_entity_record;
    double no_entity_offset;
    char broken_reason[160]; /* "record N at byte B: why" of the first broken */
    int reads;               /* whole reads: the first, and after a replace */
    double bytes_read;       /* by every read, each to the end of its last whole record */
} zarv_log_summary;

/* The table: every entity worked (by code), then every zone, then every
 * continent, into out[0..room-1]; *count gets the number of rows, and
 * ZARV_TOO_SMALL when room is less (no row written). summary (may be null)
 * is written either way. ZARV_OK; ZARV_FAILED as zarv_log_status. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_log_table(zarv_log *log, zarv_log_row *out, int room,
                                                      int *count, zarv_log_summary *summary)
    ZARV_STATION_NOEXCEPT;

/* The name of band 0 to ZARV_LOG_BANDS - 1 ("20M"); ZARV_BAD_INPUT for
 * another number. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_log_band_name(int band, char *out, int size)
    ZARV_STATION_NOEXCEPT;

/* What a log says of the dots of a map (zarv_map_write_log). */
typedef struct zarv_map_log_summary {
    int confirmed;  /* dots of an entity confirmed on some band in some mode */
    int worked;     /* of one worked and never confirmed */
    int not_worked; /* of one the log does not have */
    int qsos;       /* the QSOs of the log's table */
} zarv_map_log_summary;

/* The map zarv_map_write draws, each entity's dot coloured by what the log
 * says of its DXCC entity over every band and mode: confirmed (green),
 * worked and not confirmed (amber), not worked (red); the key counts the
 * dots of each. An entity of the country index without a DXCC code is not
 * worked. A followed log is read on first. The arguments are those of
 * zarv_map_write, and:
 *   [in] log          the station's log; null draws the map of
 *                     zarv_map_write, byte for byte
 *   [out] log_summary the dots of each colour (may be null; zeroed
 *                     without a log)
 * ZARV_OK; ZARV_BAD_INPUT; ZARV_FAILED (and as zarv_log_status). */
ZARV_STATION_API int ZARV_STATION_CALL zarv_map_write_log(
    zarv_countries *countries, zarv_log *log, const char *from, const char *call, const char *to,
    int paper, int flags, double radius_km, const char *land, const char *date, const char *out,
    zarv_map_summary *summary, zarv_map_log_summary *log_summary) ZARV_STATION_NOEXCEPT;

/* Flags of zarv_log_awards */
#define ZARV_LOG_AWARDS_CSV 1    /* CSV rows: award,band,mode,worked,confirmed */
#define ZARV_LOG_AWARDS_NEEDED 2 /* only the entities not worked (CSV: dxcc,prefix,name) */

/* The awards the log counts, line by line (each with its LF) to write: the
 * DXCC entities worked and confirmed in total, by band (each band worked,
 * 160M to 6M always), by mode group and by both; the DXCC Challenge
 * (band-entities of 160M to 6M but 60M, deleted entities not counted); WAZ
 * (the 40 CQ zones, the missing listed); WAC (AF AS EU NA OC SA); then the
 * entities of the log's country index (the ADIF table's without one) not
 * worked, deleted ones never: DXCC code, prefix, name and, with `from` (a
 * locator or LAT,LON; null or "" for none), the short path's bearing.
 * ZARV_LOG_AWARDS_CSV: the counts as rows award,band,mode,worked,confirmed
 * (DXCC,all,all / DXCC,20M,all / DXCC,all,CW / DXCC,20M,CW / CHALLENGE /
 * WAZ / WAC, each all,all), no list. ZARV_LOG_AWARDS_NEEDED: only the list (as
 * CSV rows dxcc,prefix,name with ZARV_LOG_AWARDS_CSV). ZARV_OK; ZARV_BAD_INPUT
 * (from, radius, flags); ZARV_FAILED as zarv_log_status. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_log_awards(zarv_log *log, const char *from,
                                                       double radius_km, int flags,
                                                       zarv_note_fn write, void *context)
    ZARV_STATION_NOEXCEPT;

/* zarv_calls_file with each call's status against the log (over every band
 * and mode): the column log_status (new-one ... confirmed, empty for a call
 * the log cannot place) before status. The log must have been opened with a
 * country index (ZARV_BAD_INPUT otherwise); a followed log is read on at
 * each call. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_log_calls_file(zarv_countries *countries,
                                                           zarv_log *log, const char *in,
                                                           const char *out, const char *from,
                                                           double radius_km,
                                                           zarv_calls_summary *summary)
    ZARV_STATION_NOEXCEPT;

/* Flag of zarv_log_spots_file: a spot of no new-* status (or that the log
 * cannot place) is not written; other lines pass as they do. */
#define ZARV_LOG_SPOTS_NEEDED 2

/* zarv_spots_file with each spot's status against the log: its band from
 * its frequency (kHz), its mode group from its comment's words or the band
 * plan (docs/log.md). The annotation ends with the status in capitals (NEW
 * ONE, NEW BAND, NEW MODE, NEW SLOT, WORKED, CONFIRMED, then DUPE for a call
 * worked on that band): "[DL Fed. Rep. of Germany 235° 287 km WORKED
 * DUPE]"; the CSV gains the column log_status (new-one ... confirmed) before
 * status. The log must have been opened with a country index; a followed
 * log is read on at each spot, so a QSO logged now counts at the next. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_log_spots_file(zarv_countries *countries,
                                                           zarv_log *log, const char *in,
                                                           const char *out, const char *from,
                                                           int flags, double radius_km,
                                                           zarv_spots_summary *summary)
    ZARV_STATION_NOEXCEPT;

/* ------------------------------------------------------------------------
 * The rotator, through Hamlib's rotator daemon (rotctld)
 * ------------------------------------------------------------------------ */

/* A connection to a rotctld, which turns the antenna: its plain text
 * protocol over TCP ("P AZ EL" answered "RPRT 0"; "p" answered by the
 * azimuth and the elevation). Every answer is awaited at most the handle's
 * timeout; one that does not come in time, or that is not what the command
 * answers, fails the call and closes the connection (the daemon's later
 * bytes would be out of step), and each later call on the handle fails
 * until it is opened again. A handle may be shared by threads: their calls
 * take turns. A failure's reason (zarv_station_error) names the daemon and,
 * for an "RPRT n" below 0, the Hamlib error ("RPRT -1: invalid parameter"). */
typedef struct zarv_rotator zarv_rotator;

/* Where the rotator can turn, in degrees, as the daemon tells it (its
 * dump_caps); a daemon that does not tell gives 0 to 360 and 0 to 90. */
typedef struct zarv_rotator_range {
    double min_azimuth;
    double max_azimuth;
    double min_elevation;
    double max_elevation;
    int from_daemon; /* 1: the daemon's own limits; 0: the defaults */
    int unused;      /* 0; the struct is 40 bytes where ints pack to 4 (VB6) too */
} zarv_rotator_range;

/* Connects to the daemon at address, "HOST:PORT", "[IPV6]:PORT" or "PORT"
 * (on 127.0.0.1), and asks its range; timeout_ms (1 to 600000; 0: 5000)
 * bounds the connection and each answer. Null on failure (refused, no
 * answer in time, not a daemon's answer, a bad address or timeout). */
ZARV_STATION_API zarv_rotator *ZARV_STATION_CALL zarv_rotator_open(const char *address,
                                                                   int timeout_ms)
    ZARV_STATION_NOEXCEPT;

/* Turns the rotator: sends "P AZ EL" and reads the daemon's "RPRT n". The
 * azimuth (a heading, 0 to 360) goes as it is when the range holds it, else
 * a whole turn less or more (270 goes as -90 to a rotator of -180 to 180);
 * *sent (may be null) gets what went. ZARV_OK once the daemon took it (it
 * turns meanwhile: zarv_rotator_position tells where it is); ZARV_BAD_INPUT,
 * nothing sent, for an azimuth or elevation outside the range; ZARV_FAILED
 * for a Hamlib error or a connection that failed. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_rotator_turn(zarv_rotator *rotator, double azimuth,
                                                         double elevation, double *sent)
    ZARV_STATION_NOEXCEPT;

/* Where the rotator points now ("p"): *azimuth and *elevation in degrees,
 * as the daemon says (0 both on failure). ZARV_OK; ZARV_FAILED. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_rotator_position(zarv_rotator *rotator,
                                                             double *azimuth, double *elevation)
    ZARV_STATION_NOEXCEPT;

/* The rotator's range, as asked when it was opened. ZARV_OK; ZARV_FAILED
 * for a null handle or out. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_rotator_range_of(zarv_rotator *rotator,
                                                             zarv_rotator_range *out)
    ZARV_STATION_NOEXCEPT;

/* Says goodbye to the daemon ("q") and closes the connection. */
ZARV_STATION_API void ZARV_STATION_CALL zarv_rotator_close(zarv_rotator *rotator)
    ZARV_STATION_NOEXCEPT;

/* The text of a Hamlib status, the n below 0 of "RPRT n" ("invalid
 * parameter"), into out (size bytes). ZARV_OK, also for a number Hamlib
 * does not have ("an unknown Hamlib error"); ZARV_BAD_INPUT for n of 0 or
 * above; ZARV_TOO_SMALL. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_hamlib_error_text(int code, char *out, int size)
    ZARV_STATION_NOEXCEPT;

/* ------------------------------------------------------------------------
 * FT8 and FT4 decodes: the decoder's console lines, the all-decodes file's
 * lines and its UDP datagrams, the station that sent each annotated
 *
 *   000001 -12 -0.0 1500 ~  CQ DL1ABC JO62
 *   261215_120000    14.074 Rx FT8    -10  0.1 2100 CQ DX VP8LP GD18
 * ------------------------------------------------------------------------ */

/* One decode. The message's words: caller is the transmitting station (the
 * CQ caller, or the second call of a directed message "CALL1 CALL2 ..."),
 * addressee the first call of a directed message, grid its 4-character
 * locator, report its -12, R+05, RRR, RR73 or 73; cq 1 for a CQ, with
 * cq_modifier (DX, NA, EU, POTA, TEST ...). A hashed call comes without its
 * brackets; "<...>" is no call (""). A message of no standard form (free
 * text) has them all empty. */
typedef struct zarv_decode {
    double dt;        /* seconds */
    double dial_mhz;  /* the dial frequency, 0 where the source does not say */
    int snr;          /* dB */
    int audio_hz;     /* the audio frequency */
    int cq;
    char time[16];    /* HHMMSS (the console's), YYMMDD_HHMMSS (the file's) */
    char mode[16];    /* FT8 for ~, FT4 for +, the file's mode word; else the mark */
    char message[80]; /* blanks around it dropped */
    char caller[16];
    char addressee[16];
    char grid[8];
    char report[8];
    char cq_modifier[12];
} zarv_decode;

/* One line (NUL-ended, its line end may be there): the decoder's console
 * line "HHMMSS SNR DT FREQ MARK  MESSAGE" or the all-decodes file's
 * "YYMMDD_HHMMSS MHZ Rx MODE SNR DT AF MESSAGE". ZARV_FOUND with *decode
 * filled; ZARV_BLANK (*decode zeroed) for any other line: the decoder's
 * "<DecodeFinished>", the file's Tx lines (the station's own sending), a
 * message or mode longer than its field; ZARV_BAD_INPUT for no line or no
 * decode to fill. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_decode_parse(const char *line, zarv_decode *decode)
    ZARV_STATION_NOEXCEPT;

/* The decoder's Status: its dial frequency and mode. */
typedef struct zarv_decoder_status {
    double dial_mhz;
    char mode[16];
} zarv_decoder_status;

/* What a datagram was (zarv_decode_datagram's *kind). */
#define ZARV_DATAGRAM_OTHER 0  /* Heartbeat and the rest: looked at, not read */
#define ZARV_DATAGRAM_STATUS 1 /* *status filled */
#define ZARV_DATAGRAM_DECODE 2 /* *decode filled (no dial: the Status has it) */

/* One UDP datagram of the decoder's network protocol (schema 2, size
 * bytes): a Decode (type 2) into *decode, a Status (type 1) into *status,
 * any other type only its header checked. ZARV_OK with *kind set;
 * ZARV_BAD_INPUT for a datagram that is short, of another magic number or
 * schema, or whose fields run past its end (the error says which); nothing
 * past bytes + size is read. decode and status may be null where not
 * wanted. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_decode_datagram(const char *bytes, int size,
                                                            int *kind, zarv_decode *decode,
                                                            zarv_decoder_status *status)
    ZARV_STATION_NOEXCEPT;

/* The CSV form's first line, without its line end. */
ZARV_STATION_API const char *ZARV_STATION_CALL zarv_decodes_header(void) ZARV_STATION_NOEXCEPT;

/* Flags of zarv_decodes_file */
#define ZARV_DECODES_CSV 1    /* a row of CSV a decode (zarv_decodes_header), other lines none */
#define ZARV_DECODES_NEEDED 2 /* with a log: only stations of a new-* status */
#define ZARV_DECODES_CQ 4     /* only CQs */

/* Asked between datagrams: setting *stop to non-zero ends the run (it comes
 * 0). */
typedef void(ZARV_STATION_CALL *zarv_stop_fn)(void *context, int *stop);

typedef struct zarv_decodes_summary {
    int lines;      /* lines read */
    int datagrams;  /* datagrams received */
    int refused;    /* of which refused: short or malformed */
    int decodes;    /* decodes read, from lines or datagrams */
    int found;      /* of which the station has a country */
    int shown;      /* of which written (ZARV_DECODES_CQ, _NEEDED leave some out) */
    int replaced;   /* 1 when the index was rebuilt during the run */
    int long_lines; /* lines longer than ZARV_LONGEST_LINE: passed through */
} zarv_decodes_summary;

/* Decodes as they arrive, each written to `out` (null or "-": standard
 * output) at once: a decode line with, after two spaces, its transmitting
 * station, that station's prefix and entity and, from `from` (a locator or
 * LAT,LON; null or "" for none), the short path's bearing and distance, to
 * its grid square where the message carries one, else to its country's
 * point: "  [DL1ABC: DL Fed. Rep. of Germany 235° 287 km]", "  [K1ABC/MM:
 * maritime mobile]"; a decode whose message names no station, and every
 * other line, as it came. In the CSV form a row a decode.
 *
 * From lines: every line of `in` ("-": standard input, e.g. the decoder's
 * output or `tail -F ALL.TXT` piped in; a file read as it comes), with udp
 * null. From datagrams: udp "[HOST:]PORT" (a bare port: 127.0.0.1, where
 * the decoder sends by default) is listened on, `in` must be null; each
 * Decode is written as its console line would be answered, the dial and
 * mode of the last Status going with it; the run ends when stop(context, &flag)
 * sets the flag (asked about every 0.2 s and after each datagram; null: never) or
 * on a failure. note(context, text), where given, is told "listening on
 * HOST:PORT" once the socket is bound, and why each refused datagram was.
 *
 * With a log (null for none), each station's status against it on the
 * dial's band (the Status's, the file line's, else dial_mhz; 0 for none: no
 * band) in the digital modes, after the annotation in capitals as
 * zarv_log_spots_file does, or the column log_status before status.
 * ZARV_OK; ZARV_BAD_INPUT (from, radius, flags, dial, the address, an input
 * that cannot be read); ZARV_FAILED (the index, a socket, a write). */
ZARV_STATION_API int ZARV_STATION_CALL zarv_decodes_file(
    zarv_countries *countries, zarv_log *log, const char *in, const char *udp, const char *out,
    const char *from, int flags, double dial_mhz, double radius_km, zarv_stop_fn stop,
    zarv_note_fn note, void *context, zarv_decodes_summary *summary) ZARV_STATION_NOEXCEPT;

/* ------------------------------------------------------------------------
 * A DX cluster session: connected to a node, logged in, every line the node
 * sends answered as zarv_spots_file answers it
 * ------------------------------------------------------------------------ */

/* The numbers of a session; a field 0 takes its default. */
typedef struct zarv_cluster_options {
    double radius_km; /* the sphere of the paths; 0: the Earth's, 6371 km */
    int flags; /* ZARV_SPOTS_CSV; ZARV_LOG_SPOTS_NEEDED with a log */
    int retries; /* failed attempts in a row before giving up; 0: 10, -1: never */
    int keepalive_seconds; /* an empty line after this long sending nothing; 0: 300, -1: never */
    int connect_timeout_ms; /* each attempt's limit; 0: 10000 */
    int first_pause_ms; /* before the first new attempt, then doubled up to 60 s; 0: 1000 */
    int prompt_wait_ms; /* a line not yet ended is shown after this long quiet; 0: 300 */
} zarv_cluster_options;

typedef struct zarv_cluster_summary {
    int lines; /* whole lines from the node */
    int spots; /* of which spots */
    int found; /* of which with a country */
    int connections; /* made */
    int commands; /* lines of `commands` passed on to the node */
    int stopped; /* the signal that ended the session (2 SIGINT, 15 SIGTERM, 1 SIGHUP), or 0 */
} zarv_cluster_summary;

/* Connects over TCP to the node at `address` ("HOST:PORT", "[V6]:PORT")
 * and stays: answers the node's login prompt ("login:", "call:", "Please
 * enter your call:", at the end of a line not yet ended, any case) with
 * `call`, once a connection; takes out telnet's negotiation (IAC IAC is a
 * 0xFF byte; the node's DO and WILL are refused, WONT and DONT, once an
 * option, other sequences dropped); answers every line the node sends as
 * zarv_spots_file does (zarv_log_spots_file with a log: may be null) into
 * `out` (null or "-": standard output, the only output there is, written
 * as it comes); shows a line not yet ended (a prompt) once the node has
 * sent nothing more for 300 ms (not in the CSV form), its rest after it
 * when it ends; passes each line of `commands` ("-": standard input; null:
 * none) to the node, ended with CR LF, once the login is answered (or
 * after 5 s without a prompt); sends an empty line when nothing has been
 * sent for keepalive_seconds (nodes log idle users out). When the node
 * closes the connection, or none can be made, `note` is told (may be null:
 * "the node closed the connection; again in 1 s") and the next attempt
 * follows a pause that doubles each time (1, 2, 4 ... 60 s) until a
 * connection has lasted a minute; after `retries` failed attempts in a row
 * (no connection, or one closed before the node sent a whole line) it
 * gives up: ZARV_FAILED, the error saying why. It ends, ZARV_OK, at the end
 * of `commands` or on a stop (SIGINT, SIGTERM, SIGHUP; Windows Ctrl+C,
 * Ctrl+Break, the console closing: caught during the call, the host's
 * handlers given back after it; summary->stopped says which): sends "bye",
 * shows what the node says for up to 2 s or until it closes, and closes.
 * bands, modes, spotter_continents and dupe_minutes filter the spots as
 * zarv_spots_filtered's do (null or "" and 0: every spot).
 * ZARV_BAD_INPUT for an address, call, position, radius, flag, filter or
 * option that cannot be. */
ZARV_STATION_API int ZARV_STATION_CALL zarv_cluster_run(
    zarv_countries *countries, zarv_log *log, const char *address, const char *call,
    const char *from, const char *commands, const char *out, const char *bands, const char *modes,
    const char *spotter_continents, int dupe_minutes, const zarv_cluster_options *options,
    zarv_note_fn note, void *context, zarv_cluster_summary *summary) ZARV_STATION_NOEXCEPT;

/* ------------------------------------------------------------------------
 * Spots as data, and spots filtered
 * ------------------------------------------------------------------------ */

/* zarv_spots_file (log null) or zarv_log_spots_file (a log) with filters;
 * null or "" and 0 leave every spot in:
 *   [in] bands               ADIF band names, any case: "20m,40m" (commas or blanks)
 *   [in] modes               modes or groups: "cw,ft8", "phone,digital" (see zarv_spot.mode)
 *   [in] spotter_continents  the spotter's continent: "EU", "EU,NA"
 *   [in] dupe_minutes        0 to 1440: a DX call spotted again on the same
 *                            band within this many minutes (by the spots'
 *                            times, HHMMZ) of when it was last shown is not
 *                            shown again; 0 shows every repeat
 * A spot left out is not written at all (no row in the CSV form); lines
 * that are no spots pass as they do. The CSV form's columns are
 * zarv_spots_header's, with log_status before status where a log is given.
 * In the text form (this call and zarv_spots_file, zarv_log_spots_file), a
 * line from standard input on which nothing more has come for 300 ms (a
 * node's login: prompt, which waits for an answer) is written as far as it
 * has come, with no line end; its rest follows as it comes, and such a line
 * is never read for a spot. ZARV_OK; ZARV_BAD_INPUT also for a word that is
 * no band, mode or continent, or minutes outside 0 to 1440. */
ZARV_STATION_API int ZARV_STATION_CALL
zarv_spots_filtered(zarv_countries *countries, zarv_log *log, const char *in, const char *out,
                    const char *from, int flags, double radius_km, const char *bands,
                    const char *modes, const char *spotter_continents, int dupe_minutes,
                    zarv_spots_summary *summary) ZARV_STATION_NOEXCEPT;

/* One spot read: a spot line ("DX de SPOTTER: FREQUENCY CALL COMMENT TIME")
 * or a line of a cluster's listing (its answer to sh/dx: "FREQUENCY CALL
 * DD-Mon-YYYY TIME COMMENT <SPOTTER>"). Texts are "" where unknown. */
typedef struct zarv_spot {
    int status;              /* what the DX call was: zarv_spot_parse's answer */
    char spotter[32];        /* as the line gives it: "W3LPL-#" */
    char spotter_entity[64]; /* the spotter's country (its -2 or -# dropped) */
    char spotter_continent[4];
    double frequency_khz;
    char band[8];    /* ADIF band name, lower case: "20m"; "" outside every band */
    char mode[12];   /* upper case: the comment's mode (CW, SSB for SSB, USB and
                      * LSB, FM, FT8, FT4, RTTY, PSK31, JS8 ...), else the band
                      * plan's FT8, FT4, CW or SSB (docs/log.md) */
    char call[32];   /* the DX call as the line gives it */
    char entity[64]; /* its country, as zarv_country gives it */
    char prefix[16];
    int dxcc;
    char continent[4];
    int cq;
    int itu;
    int has_paths;   /* 1 where `from` was given and the country known */
    double latitude; /* the country's reference point */
    double longitude;
    double short_bearing;
    double short_km;
    double long_bearing;
    double long_km;
    char time[8];      /* "1655Z" */
    char date[16];     /* a listing line's "04-Dec-2023"; "" for a spot line */
    char comment[128]; /* cut at a character's edge where longer */
} zarv_spot;

/* Reads one line (length bytes; its line end may be there) as a spot, its
 * control bytes (a node's beeps) dropped first; a spot line without its
 * time is no spot. `from` (null for none) gives paths. Returns what the DX
 * call was (ZARV_FOUND, ZARV_NO_COUNTRY, ZARV_MARITIME, ZARV_AERONAUTICAL,
 * ZARV_NOT_A_CALL), or ZARV_BLANK, out zeroed, for a line that is no spot
 * (ZARV_NOT_FOUND would read as ZARV_NO_COUNTRY, its same number);
 * ZARV_BAD_INPUT, out zeroed, for a spotter or call longer than its field,
 * or a length below 0; ZARV_FAILED (the index). */
ZARV_STATION_API int ZARV_STATION_CALL zarv_spot_parse(zarv_countries *countries, const char *line,
                                                       int length, const zarv_position *from,
                                                       zarv_spot *out) ZARV_STATION_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ZARV_STATION_H */
