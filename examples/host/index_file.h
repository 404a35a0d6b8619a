// The reference index layout (docs/index-format.md): making an index from
// CALL,VALUE lines, and looking calls up in it through the library.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "files.h"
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

// Bytes from a file, fit for one line of a message: control bytes, bytes of
// 0x80 and above and the backslash as \xNN, cut after `most` bytes and then
// marked with "...".
std::string quoted(const std::string &bytes, std::size_t most = 40);

// Call signs are upper case, however they were typed: a-z become A-Z, every
// other byte stays.
std::string upper_case(std::string call);

// Reads CALL,VALUE lines: the key is everything before the first comma, the
// value everything after it, each without the spaces and tabs around it; the
// key is upper-cased. A UTF-8 byte-order mark at the start is skipped; a line
// may end in LF or CR LF; empty lines are skipped. Throws input_error for a
// key longer than 6 bytes, an empty key, a duplicate key, a value longer than
// 19 bytes, a CR, 0x1A or NUL byte in a key or value (the library's text-mode
// reads would alter them) or a line without a comma. Returns the entries
// sorted in the library's key order.
std::vector<entry> read_input(const std::string &csv_path);

// Writes the index NAME.idx and a data file of a new generation for the
// entries (sorted, as read_input gives them). The data file and the index
// are flushed to the disk first, then the index is renamed over NAME.idx in
// one step, so a reader sees the old index or the new one, each with its own
// data; the data file of the index before the old one is removed then, the
// old one's stays for readers that still use it. One build at a time runs
// per index (NAME.lock). A build that fails or is told to stop leaves no file
// of its own and the existing index as it was. Throws std::runtime_error.
void write_index(const std::vector<entry> &entries, const std::string &name);

// The header record's texts as numbers, checked.
struct header {
    std::string data_name;
    long bytes_per_key;
    long num_keys;
    long key_len;
    std::string version;
};

// A look-up in an index through the library. Each look-up reads and checks
// the header, binary-searches by key reads, and reads the header again at
// the end: when the index was rebuilt meanwhile, it starts again, so an
// answer always comes from one whole version of the index.
class lookup {
public:
    lookup(const zarv_library &library, const std::string &index_path);
    ~lookup();
    lookup(const lookup &) = delete;
    lookup &operator=(const lookup &) = delete;

    struct result {
        bool found = false;
        std::string value;
        int key_reads = 0;
    };
    // Throws std::runtime_error when the index cannot be read, is damaged
    // (texts that are not numbers, sizes that disagree with the files, a data
    // file name that is not a plain file name, a key cut short) or kept
    // changing for every try.
    result find(const std::string &call) const;

    // Tries before a look-up that keeps seeing the index change gives up.
    static constexpr int tries = 10;

private:
    struct version_seen;
    version_seen read_version() const;
    result search(const header &h, const std::string &data_path, const std::string &call) const;

    const zarv_library &library_;
    uo_qrz *qrz_ = nullptr;
    std::string index_path_;
};

}  // namespace index_file
