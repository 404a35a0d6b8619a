// The reference index layout (docs/index-format.md): making an index from
// CALL,VALUE lines, and looking calls up in it through the library.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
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
    // The same, with the file it is in: "FILE: line N: reason".
    input_error(const std::string &file, const input_error &error)
        : std::runtime_error(file + ": " + error.what()) {}
    // A fault of the input as a whole, said as it stands.
    explicit input_error(const std::string &what) : std::runtime_error(what) {}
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
// of its own and the existing index as it was. Returns the data file's name;
// throws std::runtime_error.
std::string write_index(const std::vector<entry> &entries, const std::string &name);

// The header record's texts as numbers, checked.
struct header {
    std::string data_name;
    long bytes_per_key;
    long num_keys;
    long key_len;
    std::string version;
};

// Bytes the library's text-mode reads would alter or cut short in a key or
// value (CR, 0x1A, NUL), named; nullptr when there is none.
const char *altered_byte(const std::string &text);

// Look-ups in an index through the library. Each one reads and checks the
// header, does its key reads, and reads the header again at the end: when
// the index was rebuilt meanwhile, it starts again, so an answer always comes
// from one whole version of the index.
class lookup {
public:
    lookup(const zarv_library &library, const std::string &index_path);
    ~lookup();
    lookup(const lookup &) = delete;
    lookup &operator=(const lookup &) = delete;

    // One version of the index, as a task sees it. Every read throws
    // std::runtime_error when the index is damaged.
    class version {
    public:
        long keys() const { return header_.num_keys; }
        // The key at position k (0 to keys() - 1).
        std::string key_at(long k) const;
        // The value of the key at position k.
        std::string value_at(long k) const;
        // The position of the greatest key that sorts at or before wanted in
        // the library's order, with that key; -1 when every key sorts after.
        // Keys read before in this version are not read again: they narrow
        // the search, so a second search near the first costs a few reads.
        struct floor_result {
            long position = -1;
            std::string key;
            bool equal = false;
        };
        floor_result floor(const std::string &wanted) const;
        // Compares with the library's comparison: -1, 0 or 1.
        int compare(const std::string &a, const std::string &b) const;
        int key_reads() const { return key_reads_; }
        const std::string &path() const { return owner_.index_path_; }

    private:
        friend class lookup;
        version(const lookup &owner, const header &h, std::string data_path)
            : owner_(owner), header_(h), data_path_(std::move(data_path)) {}
        const lookup &owner_;
        header header_;
        std::string data_path_;
        mutable int key_reads_ = 0;
        mutable std::map<long, std::string> seen_;  // keys read, by position
    };

    // Runs task on one whole version of the index: when the index changed
    // while it ran, it runs again. Throws std::runtime_error when the index
    // cannot be read, is damaged (what the task threw, once the index is seen
    // to have stayed the same) or kept changing for every try. Returns the
    // key reads of every try.
    int read(const std::function<void(const version &)> &task) const;

    struct result {
        bool found = false;
        std::string value;
        int key_reads = 0;
    };
    // The value stored for call, looked up by a binary search.
    result find(const std::string &call) const;

    // Tries before a look-up that keeps seeing the index change gives up.
    static constexpr int tries = 10;

private:
    struct version_seen;
    version_seen read_version() const;

    const zarv_library &library_;
    uo_qrz *qrz_ = nullptr;
    std::string index_path_;
};

}  // namespace index_file
