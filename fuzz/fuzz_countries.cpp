// A country file, cty.dat or cty.csv (the input's bytes as they are), built
// into a country index through zarv_countries_build, in a folder that keeps
// what earlier inputs' builds made there (an index, its data files, its lock
// file NAME.lock), so that each build may replace one.
//
// The oracle:
// - The build succeeds (ZARV_OK) or refuses the file (ZARV_BAD_INPUT, naming
//   the file and a line).
// - A refusal leaves the folder unchanged: the same names, and each file with
//   the same bytes, inode and modification time, NAME.lock included (a build
//   refuses before it takes the lock, so it neither makes nor touches it).
// - A build leaves NAME.idx, NAME.lock and one or two data files (the new
//   one, and the one the index it replaced named, which a reader may still
//   read), no temporary file; and the index answers every whole call the file
//   lists (an item =CALL, its overrides after it) that is a call sign of at
//   most 16 bytes, as listed: zarv_countries_resolve finds an entity that
//   lists it, with that entity's name (cut to 38 bytes, what the index holds)
//   and the listing's CQ and ITU zones (its overrides, else the entity's).
//   The summary counts those calls once each, and the longer ones left out
//   once a listing. This part holds for files without CR; files with CR are
//   built for the rest of the oracle only (their lines are the streams' to
//   split, which is changing).
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "station_fuzz.h"

namespace {

constexpr const char *stem = "cty";
constexpr std::size_t name_kept = 38;  // bytes of an entity's name an index holds

struct listing {
    std::string name;
    int cq, itu;
};

struct whole_calls {
    std::map<std::string, std::vector<listing>> calls;  // of at most 16 bytes
    long too_long = 0;                                  // listings of longer ones
};

// Without the spaces and tabs around it.
std::string trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

std::vector<std::string> split(const std::string &text, char separator, std::size_t most) {
    std::vector<std::string> parts;
    std::size_t start = 0, at;
    while (parts.size() + 1 < most && (at = text.find(separator, start)) != std::string::npos) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// An item of an entity: a whole call is noted with the zones its overrides
// give, (CQ) and [ITU] (the last of each counts).
void note_item(const std::string &item, listing entity, whole_calls &w) {
    if (item.empty() || item[0] != '=') {
        return;
    }
    const std::size_t marks = item.find_first_of("([<{~");
    const std::string call = item.substr(1, marks == std::string::npos ? marks : marks - 1);
    static const std::string open = "([<{~", close = ")]>}~";
    for (std::size_t at = marks; at != std::string::npos && at < item.size();) {
        const std::size_t end = item.find(close[open.find(item[at])], at + 1);
        if (item[at] == '(' || item[at] == '[') {
            (item[at] == '(' ? entity.cq : entity.itu) =
                std::stoi(item.substr(at + 1, end - at - 1));
        }
        at = end + 1;
    }
    if (call.size() > 16) {
        ++w.too_long;
    } else {
        w.calls[call].push_back(entity);
    }
}

// The whole calls of a file the build took, read as docs/countries.md
// describes the two formats: told apart by the first line that holds
// anything (a cty.dat entity line has a ':' before any ','). Lines end at LF.
whole_calls listed_calls(std::string text) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    while (!text.empty() && text.back() == '\x1a') {
        text.pop_back();
    }
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    const std::size_t colon = text.find(':', start);
    const bool dat = start != std::string::npos && colon != std::string::npos &&
                     colon < text.find(',', start) && colon < text.find('\n', start);
    whole_calls w;
    listing entity{};
    bool in_items = false;
    for (const std::string &line : split(text, '\n', std::string::npos)) {
        if (trim(line).empty() && !in_items) {
            continue;
        }
        if (!dat) {
            // PRIMARY,Name,DXCC,Continent,CQ,ITU,Latitude,Longitude,UTC,PREFIXES;
            const std::vector<std::string> f = split(line, ',', 10);
            entity = {f[1].substr(0, name_kept), std::stoi(f[4]), std::stoi(f[5])};
            std::istringstream items(f[9].substr(0, f[9].size() - 1));
            for (std::string item; items >> item;) {
                note_item(item, entity, w);
            }
            continue;
        }
        // Name: CQ: ITU: Continent: Latitude: Longitude: UTC: Primary: and
        // the items up to a ';', over as many lines as they take.
        std::string rest = line;
        if (!in_items) {
            const std::vector<std::string> f = split(line, ':', 9);
            entity = {trim(f[0]).substr(0, name_kept), std::stoi(trim(f[1])),
                      std::stoi(trim(f[2]))};
            rest = f[8];
            in_items = true;
        }
        if (const std::size_t end = rest.find(';'); end != std::string::npos) {
            rest.resize(end);
            in_items = false;
        }
        for (const std::string &item : split(rest, ',', std::string::npos)) {
            note_item(trim(item), entity, w);
        }
    }
    return w;
}

struct file_state {
    ino_t inode;
    long long mtime_ns;
    std::string bytes;
    bool operator==(const file_state &o) const {
        return inode == o.inode && mtime_ns == o.mtime_ns && bytes == o.bytes;
    }
};

std::map<std::string, file_state> folder_state(const std::string &folder) {
    std::map<std::string, file_state> state;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        struct stat s {};
        if (::lstat(entry.path().c_str(), &s) != 0) {
            fail("cannot look at %s", entry.path().c_str());
        }
        state[entry.path().filename().string()] = {
            s.st_ino, static_cast<long long>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec,
            file_bytes(entry.path().string())};
    }
    return state;
}

// NAME.idx, NAME.lock, one or two data files NAME.dat or NAME.N.dat.
void check_built_folder(const std::map<std::string, file_state> &state) {
    int data_files = 0;
    for (const auto &[name, file] : state) {
        const std::string prefix = std::string(stem) + ".";
        if (name == prefix + "idx" || name == prefix + "lock") {
            continue;
        }
        const std::string middle = name.size() >= prefix.size() + 3
                                       ? name.substr(prefix.size(), name.size() - prefix.size() - 3)
                                       : std::string("?");
        if (name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 3, 3, "dat") != 0 ||
            !(middle.empty() || (middle.back() == '.' && middle.size() > 1 &&
                                 middle.find_first_not_of("0123456789") == middle.size() - 1))) {
            fail("a build left %s", name.c_str());
        }
        ++data_files;
    }
    if (!state.count(std::string(stem) + ".idx") || !state.count(std::string(stem) + ".lock") ||
        data_files < 1 || data_files > 2) {
        fail("a build left %zu files, %d of them data files", state.size(), data_files);
    }
}

void check_answers(const std::string &index, const whole_calls &w,
                   const zarv_countries_build_summary &summary) {
    if (summary.whole_calls != static_cast<int>(w.calls.size()) || summary.too_long != w.too_long) {
        fail("the file lists %zu whole calls and %ld too long; the build says %d and %d",
             w.calls.size(), w.too_long, summary.whole_calls, summary.too_long);
    }
    zarv_countries *countries = zarv_countries_open(index.c_str(), ZARV_SNAPSHOT);
    if (countries == nullptr) {
        fail("the index built cannot be opened: %s", zarv_station_error());
    }
    for (const auto &[call, listings] : w.calls) {
        if (!is_call_sign(call)) {
            continue;  // "=/": a whole call of the file no call sign can be
        }
        zarv_country c{};
        if (zarv_countries_resolve(countries, call.c_str(), &c) != ZARV_FOUND) {
            fail("the whole call %s has no country: %s", call.c_str(), zarv_station_error());
        }
        const bool listed = std::any_of(listings.begin(), listings.end(), [&](const listing &l) {
            return l.name == c.entity && l.cq == c.cq && l.itu == c.itu;
        });
        if (!listed) {
            fail(
                "the whole call %s answers %s, CQ %d, ITU %d; the file lists it under %s, CQ %d, "
                "ITU %d",
                call.c_str(), c.entity, c.cq, c.itu, listings[0].name.c_str(), listings[0].cq,
                listings[0].itu);
        }
    }
    zarv_countries_close(countries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::string file = in_scratch("country-file"), folder = in_scratch("index"),
                      name = folder + "/" + stem;
    static const bool made = std::filesystem::create_directory(folder);
    (void)made;
    put_file(file, text);

    const std::map<std::string, file_state> before = folder_state(folder);
    zarv_countries_build_summary summary{};
    const int status =
        zarv_countries_build(file.c_str(), nullptr, name.c_str(), 0, nullptr, nullptr, &summary);
    if (status == ZARV_BAD_INPUT) {
        const std::string why = zarv_station_error();
        if (why.compare(0, file.size() + 7, file + ": line ") != 0) {
            fail("a refusal that names no line of the file: %s", why.c_str());
        }
        if (folder_state(folder) != before) {
            fail("a refusal changed the folder: %s", why.c_str());
        }
        return 0;
    }
    if (status != ZARV_OK) {
        fail("zarv_countries_build returned %d: %s", status, zarv_station_error());
    }
    check_built_folder(folder_state(folder));
    if (text.find('\r') == std::string_view::npos) {
        check_answers(name + ".idx", listed_calls(std::string(text)), summary);
    }
    return 0;
}
