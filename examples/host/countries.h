// The country index: call sign to country, from the amateur radio country
// file (cty.csv), in the reference index layout and read through the
// library's exports. docs/countries.md describes it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "index_file.h"

namespace countries {

// What writing a country index found in the country file.
struct build_summary {
    long countries = 0;     // lines of the file
    long variants = 0;      // extra rows for position, continent or UTC overrides
    long prefixes = 0;      // prefix keys
    long whole_calls = 0;   // whole-call keys
    long too_long = 0;      // whole calls longer than 6 bytes, left out
    long listed_twice = 0;  // a prefix or whole call listed again, the first kept
    long keys = 0;          // keys in the index
};

// Reads CTY.csv (PRIMARY,Name,DXCC,Continent,CQ,ITU,Latitude,Longitude west
// positive,UTC offset,PREFIXES;) and writes the index NAME.idx with its data
// file. Throws index_file::input_error for a line that cannot be read, and
// std::runtime_error when the index cannot be written.
build_summary build(const std::string &csv_path, const std::string &name);

struct country {
    std::string name;
    std::string primary;    // the primary prefix, as the file gives it
    std::string continent;  // AF, AN, AS, EU, NA, OC, SA
    int cq_zone = 0;
    int itu_zone = 0;
    double latitude = 0;   // north positive
    double longitude = 0;  // east positive
};

struct resolution {
    enum kind { found, none, maritime_mobile, aeronautical_mobile } what = none;
    country where;
};

// Whether a call sign (upper case) holds only what a call can: A-Z, 0-9 and
// '/', at least one letter or digit.
bool plausible_call(const std::string &call);

// The country of a call sign (upper case), on one version of the index:
//   1. a whole call of the file equal to it wins;
//   2. a trailing /P, /M, /QRP or /A is dropped, repeatedly; /MM and /AM mean
//      no country;
//   3. with one '/' left, A/B: a single digit B replaces the last digit of
//      A; otherwise the shorter of A and B (A when as long) is looked up;
//   4. the longest prefix of the file that the call starts with gives the
//      country, with that prefix's zones;
//   5. otherwise no country.
resolution resolve(const index_file::lookup::version &index, const std::string &call);

// Every country of the index, once each (not the rows of overrides), in the
// order of the country file.
std::vector<country> every_country(const index_file::lookup::version &index);

}  // namespace countries
