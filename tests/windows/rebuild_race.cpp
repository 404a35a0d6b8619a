// Readers and builds of one index at once, as Windows programs, through
// zarv_station: on Windows a file a reader holds open cannot be replaced, and
// a name being replaced cannot be opened for a moment.
//
//   rebuild_race build NAME ROUNDS     rebuilds NAME.idx ROUNDS times, two
//                                      versions in turn; "builds N, failed F"
//   rebuild_race read NAME.idx STOP    looks keys up in live mode until the
//                                      file STOP exists; "look-ups N, wrong W"
//
// Every value names its key and its version (K00123: A00123 or B00123), and
// version B moves every key, so a look-up that mixed two versions shows
// another value or none. A message box from the library would leave a reader
// waiting for a click: the script that runs this counts that as a failure.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "station/index_versions.h"
#include "zarv_station.hpp"

namespace zs = zarv::station;

namespace {

constexpr int keys = 500;

// The CALL,VALUE file of a version, beside the index.
std::string version_file(const std::string &name, char mark) {
    const std::string path = name + "." + mark + ".csv";
    if (std::FILE *file = std::fopen(path.c_str(), "wb")) {
        const std::string lines = index_version(mark, keys);
        std::fwrite(lines.data(), 1, lines.size(), file);
        std::fclose(file);
    }
    return path;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: rebuild_race build NAME ROUNDS | read NAME.idx STOP\n");
        return 2;
    }
    const std::string command = argv[1], name = argv[2];
    if (command == "build") {
        const int rounds = std::atoi(argv[3]);
        const std::string versions[2] = {version_file(name, 'A'), version_file(name, 'B')};
        int failed = 0;
        for (int round = 0; round < rounds; ++round) {
            try {
                zs::build_index(versions[round % 2], name, [](const std::string &note) {
                    std::fprintf(stderr, "build: %s\n", note.c_str());
                });
            } catch (const std::exception &e) {
                ++failed;
                std::fprintf(stderr, "build %d failed: %s\n", round, e.what());
            }
        }
        std::printf("builds %d, failed %d\n", rounds, failed);
        return failed == 0 ? 0 : 1;
    }
    if (command != "read") {
        return 2;
    }
    zs::index index(name);
    long lookups = 0, wrong = 0;
    char key[16], a[16], b[16];
    for (int i = 0; GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES; i = (i + 37) % keys) {
        std::snprintf(key, sizeof key, "K%05d", i);
        std::snprintf(a, sizeof a, "A%05d", i);
        std::snprintf(b, sizeof b, "B%05d", i);
        try {
            const auto value = index.lookup(key);
            if (value != a && value != b) {
                ++wrong;
                std::fprintf(stderr, "%s: %s\n", key, value.value_or("not found").c_str());
            }
        } catch (const std::exception &e) {
            ++wrong;
            std::fprintf(stderr, "%s: %s\n", key, e.what());
        }
        ++lookups;
    }
    std::printf("look-ups %ld, wrong %ld\n", lookups, wrong);
    return wrong == 0 ? 0 : 1;
}
