// The country index: call sign to country, from the amateur radio country
// file (cty.dat or cty.csv), in the reference index layout and read through
// the library's exports. docs/countries.md describes it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "index_file.h"

namespace countries {

// The longest whole call an index holds; longer ones are left out and
// counted.
constexpr std::size_t longest_whole_call = 16;

// What writing a country index found in the country file.
struct build_summary {
    std::string format;     // "cty.dat" or "cty.csv": what the file was read as
    std::string release;    // the file's release (VER20230502), or ""
    long countries = 0;     // entities of the file
    long dxcc_numbers = 0;  // entities with a DXCC number (from the csv)
    long variants = 0;      // extra rows for position, continent or UTC overrides
    long prefixes = 0;      // prefix keys
    long whole_calls = 0;   // whole calls held
    long long_calls = 0;    // of which longer than a key's 6 bytes
    long too_long = 0;      // whole calls longer than longest_whole_call, left out
    long listed_twice = 0;  // a prefix or whole call listed again
    long keys = 0;          // keys in the index
};

// Reads the country file at path, cty.dat or cty.csv (recognised by its
// content), and writes the index NAME.idx with its data file. dxcc_csv, when
// not empty, is the cty.csv of the same release as a cty.dat: the DXCC
// numbers come from it, matched by primary prefix. Throws
// index_file::input_error for a line that cannot be read (with the file's
// path in front), and std::runtime_error when the index cannot be written.
build_summary build(const std::string &path, const std::string &dxcc_csv, const std::string &name);

struct country {
    std::string name;
    std::string primary;    // the primary prefix, as the file gives it (*IT9)
    std::string continent;  // AF, AN, AS, EU, NA, OC, SA
    int cq_zone = 0;
    int itu_zone = 0;
    double latitude = 0;    // north positive
    double longitude = 0;   // east positive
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
    country where;
};

// A call sign as people type it, made ready to resolve: blanks around it
// dropped, a-z made A-Z. Nothing when what is left is not a call sign (only
// A-Z, 0-9 and '/', at least one letter or digit).
std::optional<std::string> call_sign(const std::string &typed);

// The country of a call sign (as call_sign() gives it), on one version of
// the index:
//   1. a whole call of the file equal to the call as given wins;
//   2. /MM or /AM as the last part: maritime or aeronautical mobile;
//   3. designators are dropped from the end, repeatedly, retrying rule 1
//      after each: a single letter, QRP, QRPP, LH, BCN, and any part of
//      letters only that is not exactly a prefix of the file;
//   4. with a '/' left, A/B: a digit B is the call area (the digit replaces
//      A's last digit; a call of the United States' blocks stays there, with
//      the zones of that call area); otherwise the part that is a place (a
//      prefix of the file, or the shorter part holding a digit) is looked up;
//   5. the longest prefix of the file that the call starts with gives the
//      country, with that prefix's overrides;
//   6. otherwise no country.
// Throws std::runtime_error when the index is not a country index or is
// damaged.
resolution resolve(const index_file::lookup::version &index, const std::string &call);

// Every country of the index, once each (not the rows of overrides), in the
// order of the country file.
std::vector<country> every_country(const index_file::lookup::version &index);

// The release of the country file the index was made from (VER20230502),
// or "" when the file named none.
std::string release(const index_file::lookup::version &index);

// "UTC+1", "UTC-3.5", "UTC+5.75", "UTC+0" for an offset in hours east.
std::string utc_text(double hours_east);

}  // namespace countries
