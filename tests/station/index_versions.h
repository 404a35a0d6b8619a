// Two versions of one index for tests that rebuild it under its readers.
#pragma once

#include <cstdio>
#include <string>

// Version `mark` of an index as CALL,VALUE lines: K00000 up to `keys` K keys,
// the values MARK00000...; version B also has A00000 to A00299, which sort
// first and move every K key, so a look-up that mixed two versions shows
// another value or none.
inline std::string index_version(char mark, int keys) {
    std::string lines;
    char line[32];
    if (mark == 'B') {
        for (int i = 0; i < 300; ++i) {
            std::snprintf(line, sizeof line, "A%05d,W\n", i);
            lines += line;
        }
    }
    for (int i = 0; i < keys; ++i) {
        std::snprintf(line, sizeof line, "K%05d,%c%05d\n", i, mark, i);
        lines += line;
    }
    return lines;
}
