// countries --update and the note on an old country file: zarv-host's own
// business (the download), with the checks and the install left to the
// library (zarv_countries_install).
#pragma once

#include <string>

namespace zarv_host {

// Where countries --update downloads from when --url names nothing: the
// publisher's folder that holds cty.dat and cty.csv of one release.
constexpr const char *country_files_url = "https://www.country-files.com/cty/";

struct update_options {
    std::string url = country_files_url;  // a folder: cty.dat and cty.csv are read from it
    double timeout_seconds = 30;
    bool force = false;
    double wait_seconds = -1;  // for another build of the index, as countries --wait
};

// Downloads, checks and installs; says what it did in one line (standard
// output) or why not (standard error). 0 installed or current, 2 a bad file,
// 3 the network (or no HTTP in this build, or an index that cannot be
// written).
int update_countries(const update_options &options);

// Says on standard error, at most once a day (remembered in the user's data
// folder), that the country file in use is more than 120 days old.
void note_country_file_age(const std::string &release);

}  // namespace zarv_host
