// Two versions of one index for tests that rebuild it under its readers.
#pragma once

#include <cstdio>
#include <vector>

#include "station.hpp"

// Version `mark` of an index: K00000 up to `keys` K keys, the values
// MARK00000...; version B also has A00000 to A00299, which sort first and
// move every K key, so a look-up that mixed two versions shows another value
// or none.
inline std::vector<zarv::station::entry> index_version(char mark, int keys) {
    std::vector<zarv::station::entry> entries;
    char key[16], value[16];
    if (mark == 'B') {
        for (int i = 0; i < 300; ++i) {
            std::snprintf(key, sizeof key, "A%05d", i);
            entries.push_back({key, "W"});
        }
    }
    for (int i = 0; i < keys; ++i) {
        std::snprintf(key, sizeof key, "K%05d", i);
        std::snprintf(value, sizeof value, "%c%05d", mark, i);
        entries.push_back({key, value});
    }
    return entries;
}
