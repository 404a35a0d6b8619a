#include "text_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform.h"

namespace zarv {

namespace {

constexpr unsigned char carriage_return = 0x0D;
constexpr unsigned char end_of_file = 0x1A;

// The raw bytes that can still be needed for `remaining` delivered bytes:
// each may come after a dropped carriage return. At least one, because the
// first read also tells a readable file from a directory or a FIFO.
std::size_t raw_wanted(std::int64_t remaining, std::size_t room) noexcept {
    if (remaining <= 0) {
        return 1;
    }
    if (remaining >= static_cast<std::int64_t>(room / 2)) {
        return room;
    }
    return static_cast<std::size_t>(2 * remaining);
}

}  // namespace

text_read read_text(const char *path, std::int64_t offset, std::int64_t count, char *keep,
                    std::size_t keep_size) noexcept {
    platform::read_only_file file;
    if (!file.open(path)) {
        return {false, 0, file.error()};
    }
    std::memset(keep, 0, keep_size);

    std::int64_t position = std::max<std::int64_t>(offset, 0);
    std::int64_t delivered = 0;
    bool after_carriage_return = false;
    unsigned char raw[512];
    std::size_t filled = 0;
    std::size_t next = 0;
    bool first_read = true;
    bool at_end = false;

    for (;;) {
        if (next == filled) {
            if (at_end || (!first_read && delivered >= count)) {
                break;
            }
            const std::size_t wanted = raw_wanted(count - delivered, sizeof raw);
            const std::int64_t got = file.read_at(position, raw, wanted);
            if (got < 0 && first_read) {
                return {false, 0, file.error()};
            }
            first_read = false;
            // The end of the file, or an I/O error in the middle of it: the
            // read delivers what it has. A regular file reads short only at
            // its end, which saves asking again.
            if (got <= 0) {
                break;
            }
            at_end = static_cast<std::size_t>(got) < wanted;
            filled = static_cast<std::size_t>(got);
            next = 0;
        }
        if (delivered >= count) {
            break;
        }
        const unsigned char byte = raw[next++];
        ++position;
        if (byte == end_of_file) {
            break;
        }
        if (byte == carriage_return && !after_carriage_return) {
            after_carriage_return = true;
            continue;
        }
        after_carriage_return = false;
        if (delivered < static_cast<std::int64_t>(keep_size)) {
            keep[delivered] = static_cast<char>(byte);
        }
        ++delivered;
    }
    return {true, position, 0};
}

void copy_text(char *output, const char *field, std::size_t width) noexcept {
    if (output == nullptr) {
        return;
    }
    const void *nul = std::memchr(field, '\0', width);
    const std::size_t length =
        nul == nullptr ? width : static_cast<std::size_t>(static_cast<const char *>(nul) - field);
    std::memcpy(output, field, length);
    output[length] = '\0';
}

std::int32_t host_position(std::int64_t position) noexcept {
    return position > std::numeric_limits<std::int32_t>::max()
               ? -1
               : static_cast<std::int32_t>(position);
}

}  // namespace zarv
