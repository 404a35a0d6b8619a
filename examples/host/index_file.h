// The reference index layout (docs/index-format.md): making an index from
// CALL,VALUE lines, and looking calls up in it through the library.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "zarv_library.h"

namespace index_file {

constexpr std::size_t header_size = 48;
constexpr std::size_t key_width = 6;     // bytes per key, and the longest key
constexpr std::size_t value_width = 20;  // bytes per value; a value holds at most 19
constexpr std::size_t data_name_width = 16;
constexpr long max_keys = 9999999;  // NumKeys is 7 digits and a NUL
constexpr const char *version = "1";

struct entry {
    std::string key;
    std::string value;
};

// A line of the input that cannot go into an index, and why.
struct input_error : std::runtime_error {
    input_error(long line, const std::string &reason)
        : std::runtime_error("line " + std::to_string(line) + ": " + reason) {}
};

// Reads CALL,VALUE lines: the key is everything before the first comma, the
// value everything after it. A line may end in LF or CR LF; empty lines are
// skipped. Throws input_error for a key longer than 6 bytes, an empty key, a
// duplicate key, a value longer than 19 bytes, a CR, 0x1A or NUL byte in a
// key or value (the library's text-mode reads would alter them) or a line
// without a comma. Returns the entries sorted in the library's key order.
std::vector<entry> read_input(const std::string &csv_path);

// Writes NAME.idx and NAME.dat for the entries (sorted, as read_input gives
// them). Both are written to temporary names beside their targets and
// renamed only when everything is written; on any failure nothing is left
// behind and existing files keep their contents. Throws std::runtime_error.
void write_index(const std::vector<entry> &entries, const std::string &name);

// The header record's texts as numbers, checked.
struct header {
    std::string data_name;
    long bytes_per_key;
    long num_keys;
    long key_len;
    std::string version;
};

// A look-up in an index through the library: the header is read and checked
// once, then each look-up is a binary search by key reads.
class lookup {
public:
    // Throws std::runtime_error when the index cannot be read or its header
    // is damaged (texts that are not numbers, sizes that disagree with the
    // file, a data file name that is not a plain file name).
    lookup(const zarv_library &library, const std::string &index_path);
    ~lookup();

    struct result {
        bool found = false;
        std::string value;
        int key_reads = 0;
    };
    // Throws std::runtime_error when a key read shows the index is damaged.
    result find(const std::string &call) const;

private:
    const zarv_library &library_;
    uo_qrz *qrz_ = nullptr;
    std::string index_path_;
    std::string data_path_;
    header header_;
    std::int32_t first_key_ = 0;
};

}  // namespace index_file
