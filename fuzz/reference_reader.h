// A small, obviously correct statement of the text-mode reading rules, to
// check the library's reader against: a carriage return is dropped and the
// next byte delivered whatever it is; a carriage return at the end of the file
// ends the read; 0x1A ends the read, also right after a carriage return, and
// is consumed; every other byte is delivered. Positions count every byte
// consumed; a negative offset reads from 0.
#pragma once

#include <cstdint>
#include <string>

struct reference_read {
    std::string delivered;
    std::int64_t position;
};

inline reference_read read_reference(const std::string &file, std::int64_t offset,
                                     std::int64_t count) {
    const auto size = static_cast<std::int64_t>(file.size());
    std::int64_t at = offset < 0 ? 0 : offset;
    std::string delivered;
    while (static_cast<std::int64_t>(delivered.size()) < count && at < size) {
        char byte = file[at++];
        if (byte == '\x1a') {
            break;
        }
        if (byte == '\r') {
            if (at == size) {
                break;
            }
            byte = file[at++];
            if (byte == '\x1a') {
                break;
            }
        }
        delivered += byte;
    }
    return {delivered, at};
}
