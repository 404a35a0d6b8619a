// Reading an index in the reference layout (docs/index-format.md) through the
// library: one version at a time, held so that it stays what it is, with
// what it has read kept.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core.hpp"
#include "exports.h"
#include "files.h"
#include "lock.h"

namespace zarv::station::core {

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

// What a version keeps is read without a lock by the threads that share a
// snapshot: a slot is filled once, under the index's lock, and published by
// its last store (release); a reader that sees it published (acquire) sees
// all of it. Pages are made when one of their slots is first filled and live
// as long as the version: a look-up touches a few pages, a search of a large
// index the same upper levels again and again.
template <class Slot>
class kept_pages {
public:
    kept_pages() = default;
    ~kept_pages() { clear(); }
    kept_pages(const kept_pages &) = delete;
    kept_pages &operator=(const kept_pages &) = delete;

    void reset(long count) {
        clear();
        count_ = static_cast<std::size_t>((count + page_size - 1) / page_size);
        pages_ = std::make_unique<std::atomic<Slot *>[]>(count_);
        for (std::size_t i = 0; i < count_; ++i) {
            pages_[i].store(nullptr, std::memory_order_relaxed);
        }
    }
    // The slot of k, or nullptr while its page has none filled.
    const Slot *find(long k) const {
        const Slot *page = pages_[static_cast<std::size_t>(k / page_size)].load(
            std::memory_order_acquire);
        return page == nullptr ? nullptr : &page[k % page_size];
    }
    // The slot of k to fill (under the index's lock).
    Slot &fill(long k) {
        std::atomic<Slot *> &at = pages_[static_cast<std::size_t>(k / page_size)];
        Slot *page = at.load(std::memory_order_relaxed);
        if (page == nullptr) {
            page = new Slot[page_size];
            at.store(page, std::memory_order_release);
        }
        return page[k % page_size];
    }
    // The same, where threads may fill at once: the first page made stays.
    Slot &fill_shared(long k) {
        std::atomic<Slot *> &at = pages_[static_cast<std::size_t>(k / page_size)];
        Slot *page = at.load(std::memory_order_acquire);
        if (page == nullptr) {
            auto made = std::make_unique<Slot[]>(page_size);
            if (at.compare_exchange_strong(page, made.get(), std::memory_order_acq_rel,
                                           std::memory_order_acquire)) {
                page = made.release();
            }
        }
        return page[k % page_size];
    }

private:
    static constexpr long page_size = 64;
    void clear() {
        for (std::size_t i = 0; i < count_; ++i) {
            delete[] pages_[i].load(std::memory_order_relaxed);
        }
        pages_.reset();
        count_ = 0;
    }
    std::unique_ptr<std::atomic<Slot *>[]> pages_;
    std::size_t count_ = 0;
};

// Keys kept, with their numbers for the search.
class kept_keys {
public:
    // No key of at most 6 bytes is this number: its last two bytes are 0.
    static constexpr std::uint64_t none = ~std::uint64_t{0};

    void reset(long count) { pages_.reset(count); }
    // The number of the key kept for slot k, or none.
    std::uint64_t number(long k) const {
        const slot *s = pages_.find(k);
        return s == nullptr ? none : s->number.load(std::memory_order_acquire);
    }
    // The text of a key kept (number(k) != none).
    std::string_view text(long k) const {
        const slot *s = pages_.find(k);
        return std::string_view(s->bytes, s->length);
    }
    // The number and text of a key kept.
    struct kept {
        std::uint64_t number;
        std::string_view text;
    };
    kept at(long k) const {
        const slot *s = pages_.find(k);
        return {s->number.load(std::memory_order_acquire), std::string_view(s->bytes, s->length)};
    }
    void keep(long k, std::string_view key) {
        slot &s = pages_.fill(k);
        std::copy(key.begin(), key.end(), s.bytes);
        s.length = static_cast<unsigned char>(key.size());
        s.number.store(key_number(key), std::memory_order_release);
    }

private:
    struct slot {
        std::atomic<std::uint64_t> number{none};
        char bytes[6] = {};
        unsigned char length = 0;
    };
    kept_pages<slot> pages_;
};

// Values kept, as the keys are.
template <std::size_t width>
class kept_texts {
public:
    void reset(long count) { pages_.reset(count); }
    // The text kept for slot k, or nothing.
    std::optional<std::string_view> find(long k) const {
        const slot *s = pages_.find(k);
        if (s == nullptr || !s->kept.load(std::memory_order_acquire)) {
            return std::nullopt;
        }
        return std::string_view(s->bytes, s->length);
    }
    std::string_view keep(long k, std::string_view text) {
        slot &s = pages_.fill(k);
        std::copy(text.begin(), text.end(), s.bytes);
        s.length = static_cast<unsigned char>(text.size());
        s.kept.store(true, std::memory_order_release);
        return std::string_view(s.bytes, s.length);
    }

private:
    struct slot {
        std::atomic<bool> kept{false};
        unsigned char length = 0;
        char bytes[width] = {};
    };
    kept_pages<slot> pages_;
};

// Where a version's binary search goes for the texts of each first two
// bytes (a direct table of the 65 536): the bounds it narrows to before it
// meets a key of those first two bytes, or its end where it meets none.
// Every search of such a text takes that way, so a search starts there:
// without the comparisons of the upper levels, and their branches the
// processor cannot guess. An entry is written whole, and always the same
// for a version (threads that share a snapshot may write it at once).
class kept_jumps {
public:
    kept_jumps() { reset(); }
    void reset() { pages_.reset(entries); }
    // The bounds kept for lead, as (low + 1) << 32 | (high + 1), or 0.
    std::uint64_t find(std::size_t lead) const {
        const slot *s = pages_.find(static_cast<long>(lead));
        return s == nullptr ? 0 : s->bounds.load(std::memory_order_relaxed);
    }
    void keep(std::size_t lead, long low, long high) {
        // The slots of a page are made 0 before the page is published.
        pages_.fill_shared(static_cast<long>(lead))
            .bounds.store(
                (static_cast<std::uint64_t>(low + 1) << 32) | static_cast<std::uint64_t>(high + 1),
                std::memory_order_relaxed);
    }

private:
    static constexpr long entries = 1L << 16;
    struct slot {
        std::atomic<std::uint64_t> bounds{0};
    };
    kept_pages<slot> pages_;
};

// Thrown inside a look-up that runs on what a version keeps only, without
// the index's lock, when it needs a key or value not kept yet: the look-up
// starts again under the lock. Not a std::exception, so that nothing on the
// way catches it as a failure.
struct not_kept {};

// The header record's texts as numbers, checked.
struct header {
    std::string data_name;
    long bytes_per_key = 0;
    long num_keys = 0;
    long key_len = 0;
};

// The rows of a country index's entities one version can hold.
constexpr int max_entity_rows = 1000;

// Whether the calling thread runs a look-up on what a version keeps only
// (see not_kept), and the keys it read through the library in its last
// look-up.
bool &reading_kept_only() noexcept;
int &last_key_reads() noexcept;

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

    // The entity of a country index's row r made from this version, or
    // nullptr; kept for the version's threads as its keys are.
    const entity *entity_row(int r) const {
        return r >= 0 && r < max_entity_rows ? entity_rows_[r].load(std::memory_order_acquire)
                                             : nullptr;
    }
    void keep_entity_row(int r, const entity *made) {
        entity_rows_[r].store(made, std::memory_order_release);
    }

    // The index's name, for messages.
    const std::string &path() const { return path_; }
    // Keys read through the library so far.
    int key_reads() const { return key_reads_; }
    const files::pinned &index_file() const { return index_; }
    files::pinned &index_file() { return index_; }
    files::pinned &data_file() { return data_; }
    // Whether every read of the library reaches this version's own files,
    // whatever happens to their names: what it keeps is then this version's
    // for good, and threads may read it without a lock.
    bool reads_own_files() const {
        return files::pinned::keeps_name || (index_.by_descriptor() && data_.by_descriptor());
    }
    // Forgets every key, value and entity read.
    void forget_kept();
    // Holds the two files again where they were let go of (Windows, live
    // mode): before the library reads them. Throws files::busy when the
    // index's name stands for another file now.
    void hold_files();

private:
    // The position of the greatest key at or before the text numbered
    // target, or -1, by a binary search that reads the keys not kept.
    long search(std::uint64_t target);

    const library::exports &dll_;
    uo_qrz *qrz_;
    std::string path_;
    files::pinned index_, data_;
    header header_;
    // Tells this version from any other of the process, for the searches a
    // thread remembers.
    const std::uint64_t serial_;
    int key_reads_ = 0;
    kept_keys keys_;
    kept_texts<layout::value_width - 1> values_;
    kept_jumps jumps_;
    std::unique_ptr<std::atomic<const entity *>[]> entity_rows_;
};

struct index::state {
    state(const library &dll, std::string path, mode how);
    ~state();

    // Runs task on one whole version of the index (see mode) and returns what
    // it returns. Throws std::runtime_error when the index cannot be read, is
    // damaged (what the task threw, once the index is seen to have stayed
    // the same), or kept changing for every try. A snapshot whose reads reach
    // its own files runs the task first on what it keeps, without the lock:
    // threads that share it do not take turns once the keys they need are
    // kept.
    template <class Task>
    auto read(Task &&task) -> decltype(task(std::declval<version &>())) {
        if (version *kept = shared.load(std::memory_order_acquire)) {
            bool &kept_only = reading_kept_only();
            kept_only = true;
            try {
                auto result = task(*kept);
                kept_only = false;
                last_key_reads() = 0;
                return result;
            } catch (const not_kept &) {
                kept_only = false;
            } catch (...) {
                kept_only = false;
                last_key_reads() = 0;
                throw;
            }
        }
        const held taken(lock);
        int &reads = last_key_reads();
        reads = 0;
        for (int attempt = 0;; ++attempt) {
            version *v = begin(attempt);
            if (v == nullptr) {
                continue;  // the name moved on while the version was opened
            }
            const int before = v->key_reads();
            try {
                auto result = task(*v);
                reads += v->key_reads() - before;
                if (finish(v->key_reads() != before, false)) {
                    share(*v);
                    return result;
                }
            } catch (const files::busy &) {
                // The name moved on while the files were to be held again.
                reads += v->key_reads() - before;
                finish(false, false);
                drop_current();
            } catch (const std::runtime_error &) {
                reads += v->key_reads() - before;
                if (finish(true, true)) {
                    throw;
                }
            }
        }
    }

    // Tries before a look-up that keeps seeing the index change gives up.
    static constexpr int tries = 10;

    const library &dll;
    // The index's path, and the one it follows to once a file stands there
    // (index::follow): written under both locks, read under either.
    std::string path;
    std::string followed;
    core::lock path_lock;
    const mode how;
    uo_qrz *qrz = nullptr;
    core::lock lock;
    std::unique_ptr<version> current;
    // current, once threads may read it without the lock (a snapshot).
    std::atomic<version *> shared{nullptr};
    // Versions threads may still read without the lock: kept till the end.
    std::vector<std::unique_ptr<version>> retired;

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
    // Lets threads read v without the lock, where that is sound.
    void share(version &v);
    // Lets go of the current version.
    void drop_current();
    // Whether a file now stands at the followed place: the path moves there.
    bool moved_to_followed();
};

}  // namespace zarv::station::core
