// Reading an index in the reference layout (docs/index-format.md) through the
// library: one version at a time, held so that it stays what it is, with
// what it has read kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "exports.h"
#include "files.h"
#include "lock.h"
#include "station.hpp"

namespace zarv::station {

namespace layout {
constexpr std::size_t header_size = 48;
constexpr std::size_t key_width = 6;     // bytes per key, and the longest key
constexpr std::size_t value_width = 20;  // bytes per value; a value holds at most 19
constexpr std::size_t data_name_width = 16;
constexpr long max_keys = 9999999;  // NumKeys is 7 digits and a NUL
constexpr const char *version_text = "1";
}  // namespace layout

// Bytes the library's text-mode reads would alter or cut short in a key or
// value (CR, 0x1A, NUL), named; nullptr when there is none.
const char *altered_byte(std::string_view text);

// A key of at most 8 bytes without a NUL as a number: its bytes big-endian,
// zeros after them. Keys compare as these numbers compare, as the library
// compares them (bytes as unsigned values, a key that is a prefix of another
// first).
inline std::uint64_t key_number(std::string_view key) {
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        n = (n << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    }
    return n;
}

// Keys kept in pages of slots, a page made when one of its slots is first
// filled: a look-up touches a few pages, a search of a large index the same
// upper levels again and again.
class kept_keys {
public:
    // No key of at most 6 bytes is this number: its last two bytes are 0.
    static constexpr std::uint64_t none = ~std::uint64_t{0};

    void reset(long count) {
        pages_.clear();
        pages_.resize(static_cast<std::size_t>((count + page_size - 1) / page_size));
    }
    // The number of the key kept for slot k, or none.
    std::uint64_t number(long k) const {
        const auto &page = pages_[static_cast<std::size_t>(k / page_size)];
        return page ? page[static_cast<std::size_t>(k % page_size)].number : none;
    }
    std::string_view text(long k) const {
        const slot &s = pages_[static_cast<std::size_t>(k / page_size)]
                              [static_cast<std::size_t>(k % page_size)];
        return std::string_view(s.bytes, s.length);
    }
    void keep(long k, std::string_view key) {
        auto &page = pages_[static_cast<std::size_t>(k / page_size)];
        if (!page) {
            page = std::make_unique<slot[]>(page_size);
        }
        slot &s = page[static_cast<std::size_t>(k % page_size)];
        std::copy(key.begin(), key.end(), s.bytes);
        s.length = static_cast<unsigned char>(key.size());
        s.number = key_number(key);
    }

private:
    static constexpr long page_size = 64;
    struct slot {
        std::uint64_t number = none;
        char bytes[6];
        unsigned char length = 0;
    };
    std::vector<std::unique_ptr<slot[]>> pages_;
};

// Values kept in pages of slots, as the keys are.
template <std::size_t width>
class kept_texts {
public:
    void reset(long count) {
        pages_.clear();
        pages_.resize(static_cast<std::size_t>((count + page_size - 1) / page_size));
    }
    // The text kept for slot k, or nothing.
    const std::string_view *find(long k) const {
        const auto &page = pages_[static_cast<std::size_t>(k / page_size)];
        if (!page) {
            return nullptr;
        }
        const slot &s = page[static_cast<std::size_t>(k % page_size)];
        return s.kept ? &s.view : nullptr;
    }
    std::string_view keep(long k, std::string_view text) {
        auto &page = pages_[static_cast<std::size_t>(k / page_size)];
        if (!page) {
            page = std::make_unique<slot[]>(page_size);
        }
        slot &s = page[static_cast<std::size_t>(k % page_size)];
        std::copy(text.begin(), text.end(), s.bytes);
        s.view = std::string_view(s.bytes, text.size());
        s.kept = true;
        return s.view;
    }

private:
    static constexpr long page_size = 64;
    struct slot {
        char bytes[width];
        std::string_view view;
        bool kept = false;
    };
    std::vector<std::unique_ptr<slot[]>> pages_;
};

// The header record's texts as numbers, checked.
struct header {
    std::string data_name;
    long bytes_per_key = 0;
    long num_keys = 0;
    long key_len = 0;
};

// One version of an index: its index file and data file as one build wrote
// them, held (files::pinned), its header checked, and every key and value
// read from it kept.
class version {
public:
    version(const library::exports &dll, uo_qrz *qrz, std::string path, files::pinned index,
            files::pinned data, const header &h);

    long keys() const { return header_.num_keys; }
    // The key at position k (0 to keys() - 1).
    std::string_view key_at(long k);
    // The value of the key at position k.
    std::string_view value_at(long k);
    // The position of the greatest key that sorts at or before wanted in the
    // library's order (bytes as unsigned values, a prefix first), with that
    // key; -1 when every key sorts after.
    struct floor_result {
        long position = -1;
        std::string_view key;
        bool equal = false;
    };
    floor_result floor(std::string_view wanted);

    // The index's name, for messages.
    const std::string &path() const { return path_; }
    // Keys read through the library so far.
    int key_reads() const { return key_reads_; }
    const files::pinned &index_file() const { return index_; }
    files::pinned &index_file() { return index_; }
    files::pinned &data_file() { return data_; }
    // Forgets every key and value read.
    void forget_kept();
    // Holds the two files again where they were let go of (Windows, live
    // mode): before the library reads them. Throws files::busy when the
    // index's name stands for another file now.
    void hold_files();

private:
    const library::exports &dll_;
    uo_qrz *qrz_;
    std::string path_;
    files::pinned index_, data_;
    header header_;
    int key_reads_ = 0;
    kept_keys keys_;
    kept_texts<layout::value_width - 1> values_;
    // The last search, which the next often asks again.
    std::uint64_t last_wanted_ = kept_keys::none;
    floor_result last_;
};

struct index::state {
    state(const library &dll, std::string path, mode how);
    ~state();

    // Runs task on one whole version of the index (see mode) and returns what
    // it returns. Throws std::runtime_error when the index cannot be read, is
    // damaged (what the task threw, once the index is seen to have stayed
    // the same), or kept changing for every try.
    template <class Task>
    auto read(Task &&task) -> decltype(task(std::declval<version &>())) {
        const held taken(lock);
        key_reads = 0;
        for (int attempt = 0;; ++attempt) {
            version *v = begin(attempt);
            if (v == nullptr) {
                continue;  // the name moved on while the version was opened
            }
            const int before = v->key_reads();
            try {
                auto result = task(*v);
                key_reads += v->key_reads() - before;
                if (finish(v->key_reads() != before, false)) {
                    return result;
                }
            } catch (const files::busy &) {
                // The name moved on while the files were to be held again.
                key_reads += v->key_reads() - before;
                finish(false, false);
                current.reset();
            } catch (const std::runtime_error &) {
                key_reads += v->key_reads() - before;
                if (finish(true, true)) {
                    throw;
                }
            }
        }
    }

    // Tries before a look-up that keeps seeing the index change gives up.
    static constexpr int tries = 10;

    const library &dll;
    const std::string path;
    const mode how;
    uo_qrz *qrz = nullptr;
    station::lock lock;
    std::unique_ptr<version> current;
    // Counts the versions opened, so that what is kept beside them (the rows
    // of a country index) can tell when to start again.
    unsigned long generation = 0;
    int key_reads = 0;

private:
    // The version to answer from, or nullptr to try again; throws when the
    // tries are used up or the index cannot be read.
    version *begin(int attempt);
    // After a task: whether its answer stands (false: try again). reads: the
    // task read through the library; failed: it threw.
    bool finish(bool reads, bool failed);
    // Opens the version the name stands for now, or nullptr when the name
    // moved on meanwhile.
    std::unique_ptr<version> open_version();
};

}  // namespace zarv::station
