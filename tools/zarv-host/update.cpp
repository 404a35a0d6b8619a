// countries --update: the download (http.h), what it remembers between runs,
// and the note on an old country file.
#include "update.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <zarv_station.hpp>

#include "http.h"

namespace zs = zarv::station;
namespace fs = std::filesystem;

namespace zarv_host {

namespace {

constexpr int exit_bad_file = 2;
constexpr int exit_network = 3;
constexpr int redirects_followed = 5;
constexpr long note_after_days = 120;

// What a run remembers for the next (countries.update beside the index):
// the address, the release it found there and cty.dat's validators, so that
// the next run asks only whether cty.dat changed.
struct remembered {
    std::string url, release, etag, last_modified;
};

std::string state_path(const std::string &folder) {
    return (fs::path(folder) / "countries.update").string();
}

remembered read_state(const std::string &folder) {
    remembered r;
    std::ifstream in(state_path(folder));
    for (std::string line; std::getline(in, line);) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, space), value = line.substr(space + 1);
        if (key == "url") {
            r.url = value;
        } else if (key == "release") {
            r.release = value;
        } else if (key == "etag") {
            r.etag = value;
        } else if (key == "last-modified") {
            r.last_modified = value;
        }
    }
    return r;
}

// A file of this program's written whole under another name and renamed
// over the old one: a reader sees one or the other.
void write_replacing(const fs::path &path, const std::string &bytes) {
    const fs::path fresh = path.string() + ".new";
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + fresh.string());
        }
    }
    std::error_code failed;
    fs::rename(fresh, path, failed);
    if (failed) {
        fs::remove(fresh, failed);
    }
}

void write_state(const std::string &folder, const remembered &r) {
    std::error_code failed;
    fs::create_directories(folder, failed);
    write_replacing(state_path(folder), "url " + r.url + "\nrelease " + r.release + "\netag " +
                                            r.etag + "\nlast-modified " + r.last_modified + "\n");
}

bool is_loopback(const std::string &host) {
    return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

// The host of an http(s):// address (a bracketed IPv6 address kept whole).
std::string host_of(const std::string &url) {
    const std::size_t start = url.find("://") + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? end : end - start);
    authority =
        authority.substr(authority.find('@') == std::string::npos ? 0 : authority.find('@') + 1);
    if (!authority.empty() && authority[0] == '[') {
        return authority.substr(0, authority.find(']') + 1);
    }
    return authority.substr(0, authority.find(':'));
}

// Refuses what may not be downloaded from: anything but https://, and
// http:// but to this machine's own loopback (nothing unencrypted crosses a
// network).
void check_address(const std::string &url) {
    if (url.compare(0, 8, "https://") == 0) {
        return;
    }
    if (url.compare(0, 7, "http://") == 0 && is_loopback(host_of(url))) {
        return;
    }
    throw http::failure(url +
                        ": only https:// addresses (http:// only to 127.0.0.1, ::1 or "
                        "localhost)");
}

// A redirect's Location made whole against the address that gave it.
std::string resolved(const std::string &base, const std::string &location) {
    if (location.find("://") != std::string::npos) {
        return location;
    }
    const std::size_t root = base.find('/', base.find("://") + 3);
    const std::string origin = root == std::string::npos ? base : base.substr(0, root);
    if (!location.empty() && location[0] == '/') {
        return location.size() > 1 && location[1] == '/'
                   ? base.substr(0, base.find("://") + 1) + location
                   : origin + location;
    }
    const std::string path = root == std::string::npos ? "/" : base.substr(root);
    return origin + path.substr(0, path.rfind('/') + 1) + location;
}

// A GET that follows redirects, each address checked; a 304 when asked
// conditionally, else a 2xx, else a failure.
http::response fetch(http::request r) {
    for (int hop = 0;; ++hop) {
        check_address(r.url);
        http::response answer = http::get(r);
        if (answer.status >= 300 && answer.status < 400 && answer.status != 304 &&
            !answer.location.empty()) {
            if (hop == redirects_followed) {
                throw http::failure(r.url + ": more than " + std::to_string(redirects_followed) +
                                    " redirects");
            }
            r.url = resolved(r.url, answer.location);
            continue;
        }
        if (answer.status == 304 || (answer.status >= 200 && answer.status < 300)) {
            return answer;
        }
        throw http::failure(r.url + ": HTTP " + std::to_string(answer.status));
    }
}

// The downloaded bytes in a file of their own in the user's folder, removed
// when done.
class download_file {
public:
    download_file(const std::string &folder, const char *name, const std::string &bytes) {
        const auto tag = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = fs::path(folder) / (std::string(name) + "." + std::to_string(tag) + ".download");
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + path_.string());
        }
    }
    ~download_file() {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    download_file(const download_file &) = delete;
    download_file &operator=(const download_file &) = delete;
    std::string path() const { return path_.string(); }

private:
    fs::path path_;
};

std::string in_use_release() {
    try {
        const std::string path = zs::default_data_file("countries.idx");
        return path.empty() ? std::string() : zs::countries(path).release();
    } catch (const std::exception &) {
        return {};
    }
}

}  // namespace

namespace {

std::string folder_url(std::string url) {
    return url.empty() || url.back() == '/' ? url : url + "/";
}

// Says why nothing was installed; the index in use stays and answers.
int not_installed(int code, const std::string &why) {
    std::fprintf(stderr, "countries: not installed: %s\n", why.c_str());
    return code;
}

void say_done(const zs::country_install &s) {
    if (s.installed) {
        std::printf("countries: %s installed (was %s)\n", s.release,
                    s.previous[0] == '\0' ? "none" : s.previous);
    } else if (std::string(s.release) == s.previous) {
        std::printf("countries: %s is current\n", s.release);
    } else {
        std::printf(
            "countries: %s is older than the installed %s; not installed (--force "
            "installs it)\n",
            s.release, s.previous);
    }
}

// A message that names a downloaded file by its address instead.
std::string by_address(std::string text, const std::string &path, const std::string &url) {
    for (std::size_t at; (at = text.find(path)) != std::string::npos;) {
        text.replace(at, path.size(), url);
    }
    return text;
}

zs::country_install install(const download_file &dat, const download_file &csv,
                            const std::string &base, const update_options &o) {
    try {
        return zs::install_countries(
            dat.path(), csv.path(), o.force,
            [](const std::string &text) { std::fprintf(stderr, "zarv-host: %s\n", text.c_str()); },
            o.wait_seconds);
    } catch (const zs::bad_input &e) {
        throw zs::bad_input(by_address(by_address(e.what(), dat.path(), base + "cty.dat"),
                                       csv.path(), base + "cty.csv"));
    }
}

int download_and_install(const update_options &o, const std::string &folder) {
    const std::string base = folder_url(o.url);
    const std::string in_use = in_use_release();
    remembered state = read_state(folder);
    http::request r;
    r.timeout_seconds = o.timeout_seconds;
    r.url = base + "cty.dat";
    // Asked only whether cty.dat changed since the release now in use came
    // from this address.
    const bool ask = !o.force && state.url == base && !in_use.empty() && state.release == in_use;
    if (ask) {
        r.etag = state.etag;
        r.last_modified = state.last_modified;
    }
    const http::response dat = fetch(r);
    if (dat.status == 304) {
        std::printf("countries: %s is current\n", in_use.c_str());
        return 0;
    }
    r.url = base + "cty.csv";
    r.etag.clear();
    r.last_modified.clear();
    const http::response csv = fetch(r);
    const download_file dat_file(folder, "cty.dat", dat.body),
        csv_file(folder, "cty.csv", csv.body);
    const zs::country_install s = install(dat_file, csv_file, base, o);
    if (s.installed || std::string(s.release) == s.previous) {
        try {
            write_state(folder, {base, s.release, dat.etag, dat.last_modified});
        } catch (const std::exception &) {
            // Not remembered: the next run downloads again, no harm done.
        }
    }
    say_done(s);
    return 0;
}

}  // namespace

int update_countries(const update_options &o) {
    if (!http::available()) {
        return not_installed(exit_network,
                             "this build of zarv-host has no HTTP; download cty.dat and cty.csv "
                             "and run zarv-host countries cty.dat --dxcc cty.csv NAME");
    }
    const std::string folder = zs::user_data_folder();
    if (folder.empty()) {
        return not_installed(exit_network, "no user data folder: set ZARV_DATA_DIR");
    }
    try {
        std::error_code failed;
        fs::create_directories(folder, failed);
        return download_and_install(o, folder);
    } catch (const http::failure &e) {
        return not_installed(exit_network, e.what());
    } catch (const zs::bad_input &e) {
        return not_installed(exit_bad_file, e.what());
    } catch (const std::exception &e) {
        return not_installed(exit_network, e.what());
    }
}

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long days_from_civil(long y, long m, long d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The age in days of a release VERyyyymmdd, or -1 for another text.
long age_in_days(const std::string &release, std::time_t now) {
    if (release.size() != 11 || release.compare(0, 3, "VER") != 0 ||
        release.find_first_not_of("0123456789", 3) != std::string::npos) {
        return -1;
    }
    const long y = std::stol(release.substr(3, 4)), m = std::stol(release.substr(7, 2)),
               d = std::stol(release.substr(9, 2));
    return static_cast<long>(now / 86400) - days_from_civil(y, m, d);
}

// Whether the note was given less than a day ago: the time of the last one
// is kept in the user's data folder.
bool noted_today(const fs::path &stamp, std::time_t now) {
    std::ifstream in(stamp);
    long long last = 0;
    return static_cast<bool>(in >> last) && last <= now && now - last < 86400;
}

}  // namespace

void note_country_file_age(const std::string &release) {
    const std::time_t now = std::time(nullptr);
    const long age = age_in_days(release, now);
    if (age <= note_after_days) {
        return;
    }
    const std::string folder = zs::user_data_folder();
    const fs::path stamp = fs::path(folder) / "age-noted";
    if (!folder.empty() && noted_today(stamp, now)) {
        return;
    }
    std::fprintf(stderr,
                 "note: the country file is %s (%ld days old); zarv-host countries --update\n",
                 release.c_str(), age);
    if (!folder.empty()) {
        try {
            std::error_code failed;
            fs::create_directories(folder, failed);
            write_replacing(stamp, std::to_string(static_cast<long long>(now)) + "\n");
        } catch (const std::exception &) {
            // Not remembered: the note comes again next time, no harm done.
        }
    }
}

}  // namespace zarv_host
