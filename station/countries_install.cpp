// Installing a country file a host downloaded as the user's own country
// index: the checks that keep a bad download from ever answering, then the
// index build every other index goes through.
#include <string>

#include "core.hpp"
#include "platform/platform.h"
#include "text.h"

namespace zarv::station::core {

namespace {

// A file that must be a country file of one format and name its release.
country_file_facts read_part(const std::string &path, const char *format) {
    country_file_facts facts = read_country_facts(path);
    if (facts.format != format) {
        throw bad_input(path + ": not a " + format + " (it reads as a " + facts.format + ")");
    }
    if (facts.release.empty()) {
        throw bad_input(path + ": the file names no release (no =VERyyyymmdd)");
    }
    return facts;
}

// The index in use now, as the default look-up finds it: its release and
// entities; nothing of it when there is none or it cannot be read (a new
// one takes its place then).
void read_index_in_use(const library &dll, country_install &result) {
    const std::string path = default_data_file("countries.idx");
    if (path.empty()) {
        return;
    }
    try {
        countries in_use(dll, path, mode::snapshot);
        result.previous = in_use.release();
        result.previous_countries = static_cast<long>(in_use.every_country().size());
        result.index = path;
    } catch (const std::runtime_error &) {
        result.previous.clear();
        result.previous_countries = 0;
    }
}

}  // namespace

country_install install_countries(const library &dll, const std::string &dat,
                                  const std::string &csv, bool force, const build_notes &note,
                                  double wait_seconds) {
    const country_file_facts file = read_part(dat, "cty.dat");
    const country_file_facts numbers = read_part(csv, "cty.csv");
    if (file.release != numbers.release) {
        throw bad_input("the cty.dat is release " + file.release + ", the cty.csv " +
                        numbers.release + ": not one release");
    }
    country_install result;
    result.release = file.release;
    result.countries = file.countries;
    read_index_in_use(dll, result);
    if (result.countries < result.previous_countries - entities_a_release_may_drop) {
        throw bad_input(dat + ": " + std::to_string(result.countries) +
                        " entities, the index in use " + std::to_string(result.previous_countries) +
                        ": more than " + std::to_string(entities_a_release_may_drop) + " fewer");
    }
    // Releases are VERyyyymmdd: as text they sort as their dates.
    if (!force && !result.previous.empty() && result.release <= result.previous) {
        return result;
    }
    const std::string folder = user_data_folder();
    if (folder.empty()) {
        throw std::runtime_error(
            "no user data folder: set ZARV_DATA_DIR (or HOME, XDG_DATA_HOME; Windows "
            "LOCALAPPDATA)");
    }
    if (const int error = platform::make_folders(folder)) {
        throw std::runtime_error("cannot make the folder " + folder + ": " +
                                 platform::error_text(error));
    }
    const std::string name = folder + platform::folder_separator + "countries";
    build_countries(dat, csv, name, note, wait_seconds);
    result.installed = true;
    result.index = name + ".idx";
    return result;
}

}  // namespace zarv::station::core
