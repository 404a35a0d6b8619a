/*
 * Turns the platform layer's error numbers into std::runtime_error messages and adds the rules the
 * station keeps on top of it. The lock-file helpers build a lock file's text (a mark line, then
 * one name a line) and decide, check by check, whether the record found in one may be obeyed.
 * patience paces retries with a growing pause for replace, which tries again only while a reader
 * holds the target. Every interrupt_cleanup shares one process-wide table of paths that a stop
 * handler removes, guarded by a lock and by a flag for each slot. atomic_file writes a temporary
 * file beside its target, registers it there, and on commit replaces the target with the signals
 * held back.
 */
#include "files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "core.hpp"
#include "lock.h"
#include "lock_file.h"
#include "platform/platform.h"
#include "text.h"

namespace fs = std::filesystem;

namespace zarv::station::core::files {

// The message ends with strerror's text for system_error: what "open the index" and path "x.idx"
// give "cannot open the index x.idx: " followed by that text.
std::runtime_error error(const std::string &what, const std::string &path, int system_error) {
    return std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(system_error));
}

namespace {

std::runtime_error not_regular(const std::string &path, const std::string &what) {
    return std::runtime_error(what + " " + path + " is not a regular file");
}

// Every name, the last included, ends with a newline, so {"a","b"} gives "a\nb\n" and {} gives "".
std::string joined_lines(const std::vector<std::string> &names) {
    std::string bytes;
    for (const std::string &name : names) {
        bytes += name + "\n";
    }
    return bytes;
}

// The steady clock, so a change of the wall clock neither shortens nor stretches a wait.
std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::string lock_held(const std::string &index_name, const std::string &path, double seconds) {
    // Written as !(seconds > 0) so that zero, negatives and NaN all take the message without a
    // wait time.
    if (!(seconds > 0)) {
        return "another build of " + index_name + " holds " + path + ": not waiting for it";
    }
    return "another build of " + index_name + " holds " + path + ": gave up after waiting " +
           seconds_text(seconds) + " for it to finish";
}

// The first line of a lock file a build made: it names the file itself, so a
// copy of it, or a lock an older build made, does not count.
std::string lock_mark(const std::string &identity) { return "#zarv build lock " + identity; }

// Why the record in a lock file may not be obeyed, or "": it must be a file a
// build made for itself, new and for its user alone (see exclusive_lock).
std::string not_obeyed(const lock_look &look) {
    // The checks run in this order and the first that fails is the reason given, so a file that is
    // both another user's and hard-linked reports only its owner.
    if (!look.own) {
        return "belongs to another user";
    }
    if (look.others_may_write) {
        return "can be written by other users";
    }
    if (!look.one_name) {
        return "has more than one name (a hard link)";
    }
    if (!look.writable) {
        return "cannot be written by this user";
    }
    // With no newline, end is npos and the whole contents are compared with the mark.
    const std::size_t end = look.bytes.find('\n');
    if (look.bytes.substr(0, end) != lock_mark(look.identity)) {
        return "has no mark of a lock file a build made for itself";
    }
    if (!look.sealed) {
        return "has been written since a build last wrote it (its modification time)";
    }
    return {};
}

// Everything after the first line, split at newlines: "M\na\nb\n" gives {"a","b"}, and bytes with
// no newline at all give no records.
std::vector<std::string> records_after_mark(const std::string &bytes) {
    const std::size_t end = bytes.find('\n');
    return end == std::string::npos ? std::vector<std::string>()
                                    : nonempty_parts(bytes.substr(end + 1), '\n');
}

// The inverse of records_after_mark: mark "M" and {"a","b"} give "M\na\nb\n".
std::string lock_text(const std::string &mark, const std::vector<std::string> &record) {
    return mark + "\n" + joined_lines(record);
}

// Whether the record of the lock file found is obeyed; `note` is told why
// not. A lock file that nobody but the user's builds can have written is
// obeyed only when a new one took its place (replaced), so that nothing
// opened on it before can write the next build's record.
bool obeyed(const lock_look &look, const std::string &why, bool replaced,
            const std::string &failure, const std::string &path, const notes &note) {
    // Obeyed only when no check failed and the replacement took place; either one failing alone
    // gives false.
    if (why.empty() && replaced) {
        return true;
    }
    // An empty lock file has no record to ignore.
    const bool nothing_to_ignore = !why.empty() && replaced && look.bytes.empty();
    // An empty lock file that fails a check raises no note, since there are no records to lose.
    if (note && !nothing_to_ignore) {
        note(path + " " +
             (!why.empty() ? why : "cannot be replaced by a new lock file (" + failure + ")") +
             ": its records are ignored");
    }
    return false;
}

// A name beside path such as path + ".tmp123456789"; whether it is free is left to the create or
// rename that uses it.
std::string fresh_lock_name(const std::string &path) {
    std::random_device random;
    return path + ".tmp" + std::to_string(random() % 1000000000);
}

// A negative wait counts as 0, and so does NaN, since NaN >= 0 is false; the clock starts here, so
// time between construction and the first wait() counts.
patience::patience(double seconds, notes note, std::string waiting_for)
    : seconds_(seconds >= 0 ? seconds : 0),
      note_(std::move(note)),
      waiting_for_(std::move(waiting_for)),
      started_ns_(steady_ns()) {}

bool patience::wait() {
    const double waited = static_cast<double>(steady_ns() - started_ns_) / 1e9;
    // With seconds_ at 0 this gives false on the first call, so nothing is retried.
    if (!(waited < seconds_)) {
        return false;
    }
    // The note is given at most once, and only on a wait that begins after two seconds have
    // passed.
    if (!said_ && waited >= 2 && note_) {
        note_(waiting_for_);
        said_ = true;
    }
    const double left_ms = (seconds_ - waited) * 1000;
    // The pause is the current step, or what is left of the wait when that is shorter, rounded up
    // to at least 1 ms: with 0.3 s allowed and 0.298 s gone, left_ms is 2 and the pause is 2 ms.
    platform::pause_ms(left_ms < step_ms_ ? std::max(1, static_cast<int>(std::ceil(left_ms)))
                                          : step_ms_);
    // Steps double from 5 ms: 5, 10, 20, 40, 80, then 100 ms each.
    step_ms_ = std::min(step_ms_ * 2, 100);
    return true;
}

std::string seconds_text(double seconds) {
    char text[64];
    // %g drops trailing zeros: 3 gives "3 s", 0.5 gives "0.5 s".
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

identity regular_file(const std::string &path, const std::string &what) {
    platform::look found;
    // Looks at the path without opening it, so the type is known before anything could block on
    // it; readability is checked last, and only for regular files.
    if (const int failure = platform::look_at(path, found)) {
        throw error("open " + what, path, failure);
    }
    if (!found.regular) {
        throw not_regular(path, what);
    }
    if (const int failure = platform::may_read(path)) {
        throw error("open " + what, path, failure);
    }
    return found.id;
}

bool is_regular_file(const std::string &path) noexcept { return platform::is_regular_file(path); }

bool exists(const std::string &path) noexcept { return platform::anything_at(path); }

void replace(const std::string &from, const std::string &to, const notes &note,
             double wait_seconds) {
    // Windows: a file that a reader holds open (sharing reading and writing,
    // not deletion) cannot be replaced: wait for it to let go.
    patience waiting(wait_seconds, note,
                     "waiting for a program that reads " + to + " to let go of it");
    // Only platform::in_use is retried; every other failure throws at once, and a wait of 0 gives
    // up after the first refusal.
    for (;;) {
        const int failure = platform::replace(from, to);
        if (failure == 0) {
            return;
        }
        if (failure != platform::in_use) {
            throw error("rename " + from + " to", to, failure);
        }
        if (!waiting.wait()) {
            throw std::runtime_error(
                "cannot replace " + to + ": a program " +
                (waiting.seconds() > 0 ? "has held it open for " + seconds_text(waiting.seconds())
                                       : std::string("holds it open")) +
                "; try again when its look-ups are done");
        }
    }
}

int sync_folder(const std::string &folder) noexcept { return platform::sync_folder(folder); }

bool remove_file(const std::string &path) noexcept { return platform::remove(path); }

bool same_name(const std::string &a, const std::string &b) { return platform::same_name(a, b); }

bool rename_new(const std::string &from, const std::string &to) {
    const int failure = platform::rename_new(from, to);
    // A taken name is an expected outcome, reported as false rather than thrown.
    if (failure == platform::name_taken) {
        return false;
    }
    if (failure != 0) {
        throw error("rename " + from + " to", to, failure);
    }
    return true;
}

std::string identity_text(const identity &id) {
    // Device and inode as decimal numbers joined by a colon, such as "2049:131075".
    return std::to_string(id.device) + ":" + std::to_string(id.inode);
}

std::string file_identity(const std::string &path) {
    identity id;
    // The two identity functions differ only in the flag passed to identity_at; an empty string
    // stands for a failed look.
    return platform::identity_at(path, false, id) ? identity_text(id) : std::string();
}

std::string own_file_identity(const std::string &path) {
    identity id;
    return platform::identity_at(path, true, id) ? identity_text(id) : std::string();
}

pinned pinned::open(const std::string &path, const std::string &what) {
    pinned p;
    const int failure = platform::hold(path, p.held_, p.id_);
    // in_use becomes busy, which callers can catch apart from the plain runtime_error of the other
    // failures and try again.
    if (failure == platform::in_use) {
        throw busy("cannot open " + what + " " + path + ": another program is replacing it");
    }
    if (failure == platform::not_a_regular_file) {
        throw not_regular(path, what);
    }
    if (failure != 0) {
        throw error("open " + what, path, failure);
    }
    // Until read_through_descriptor succeeds, reads go by the name given here.
    p.read_path_ = path;
    return p;
}

bool pinned::read_through_descriptor() {
    // Repeated calls keep the first descriptor path; a failure leaves read_path_ and
    // by_descriptor_ unchanged.
    if (by_descriptor_) {
        return true;
    }
    std::string through;
    if (!platform::held_file_path(held_, through)) {
        return false;
    }
    read_path_ = through;
    by_descriptor_ = true;
    return true;
}

bool pinned::named_by(const std::string &path) const { return platform::names_file(path, id_); }

void pinned::release() noexcept { platform::release_hold(held_); }

bool pinned::held() const { return held_.is_open(); }

exclusive_lock::~exclusive_lock() = default;

std::vector<std::string> names_in(const std::string &folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    // "" means the current folder; an error opening it is caught by the error_code, so a missing
    // or unreadable folder gives an empty list.
    for (const auto &entry : fs::directory_iterator(folder.empty() ? "." : folder, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

bool write_new_file(const std::string &path, const std::string &bytes, interrupt_cleanup &cleanup) {
    platform::file made;
    const int refused = platform::create_new(path, made);
    // create_new refuses an existing name of any kind as name_taken, turned into false before
    // anything is written.
    if (refused == platform::name_taken) {
        return false;
    }
    if (refused != 0) {
        throw error("write", path, refused);
    }
    // Registered before the first byte is written, so a stop during the write removes the partial
    // file.
    cleanup.add(path);
    int failure = platform::write_all(made, bytes.data(), bytes.size());
    // Flushed only when the write succeeded, so the first failure is the one reported.
    if (failure == 0) {
        failure = platform::flush_to_disk(made);
    }
    made.close();
    if (failure != 0) {
        remove_file(path);
        throw error("write", path, failure);
    }
    return true;
}

// The paths a stop removes, of every interrupt_cleanup alive. The signal
// handler reads them, so they are plain arrays: a slot's path is written
// before the flag that makes it visible, and the flag cleared before the
// path is written again.
namespace {

// The table: 32 process-wide slots of 4096 bytes each, shared by every interrupt_cleanup, of which
// each object may take at most most_slots.
constexpr int max_pending = 32;
char pending_paths[max_pending][4096];
// volatile sig_atomic_t so the handler reads whole values; a slot counts only while its flag is 1.
volatile sig_atomic_t pending_used[max_pending];
core::lock registry;  // the slots and the count of objects alive
int alive = 0;

// Runs on a stop, in a signal handler on POSIX: plain memory and removals
// only.
void remove_pending() {
    // Goes over every slot rather than a count, so it takes no lock and reads nothing but the
    // flags and the paths.
    for (int i = 0; i < max_pending; ++i) {
        if (pending_used[i]) {
            platform::remove_at_stop(pending_paths[i]);
        }
    }
}

}  // namespace

interrupt_cleanup::interrupt_cleanup() {
    const held taken(registry);
    // Only the first live object installs the handlers; the count changes under registry, so two
    // threads constructing at once install them once.
    if (alive++ > 0) {
        return;  // the handlers are in place
    }
    platform::catch_stops(remove_pending);
}

interrupt_cleanup::~interrupt_cleanup() {
    // Held first, so a stop on this thread cannot run the handler while this object's slots are
    // removed and cleared.
    hold_signals();
    // Files still registered here were never kept and are removed now; after keep() slot_count_ is
    // 0 and nothing is removed.
    for (int i = 0; i < slot_count_; ++i) {
        remove_file(pending_paths[slots_[i]]);
    }
    forget_all();
    {
        const held taken(registry);
        // The last object alive gives the handlers back.
        if (--alive == 0) {
            platform::let_stops_be();
        }
    }
    release_signals();
}

void interrupt_cleanup::add(const std::string &path) {
    // Held across the slot write so a stop on this thread cannot interrupt it; on a throw the hold
    // is released before rethrowing.
    hold_signals();
    try {
        add_held(path);
    } catch (...) {
        release_signals();
        throw;
    }
    release_signals();
}

void interrupt_cleanup::add_held(const std::string &path) {
    // >= because the terminating zero needs a byte too: a path of 4095 characters fits, one of
    // 4096 throws.
    if (path.size() >= sizeof pending_paths[0]) {
        throw std::runtime_error("too long a temporary name: " + path);
    }
    const held taken(registry);
    int slot = 0;
    while (slot < max_pending && pending_used[slot]) {
        ++slot;
    }
    // Throws when the table is full or this object already has 8 paths.
    if (slot == max_pending || slot_count_ == most_slots) {
        throw std::runtime_error("too many temporary files at once: " + path);
    }
    // The path goes in before the flag is set, so the handler never sees a slot marked used with a
    // half-written path.
    std::memcpy(pending_paths[slot], path.c_str(), path.size() + 1);
    pending_used[slot] = 1;
    slots_[slot_count_++] = slot;
}

bool interrupt_cleanup::rename_new(const std::string &from, const std::string &to) {
    // Checked before anything is renamed, so a name too long for a slot fails with nothing moved.
    if (to.size() >= sizeof pending_paths[0]) {
        throw std::runtime_error("too long a name: " + to);
    }
    hold_signals();
    bool moved = false;
    try {
        // Signals are held across the rename and the slot update, so a stop on this thread lands
        // either before both or after both.
        moved = files::rename_new(from, to);
        if (moved) {
            const held taken(registry);
            for (int i = 0; i < slot_count_; ++i) {
                char *path = pending_paths[slots_[i]];
                if (from == path) {
                    // The flag is cleared while the path is overwritten and set again after, so a
                    // handler on another thread sees nothing or a whole path.
                    pending_used[slots_[i]] = 0;
                    std::memcpy(path, to.c_str(), to.size() + 1);
                    pending_used[slots_[i]] = 1;
                }
            }
        }
    } catch (...) {
        release_signals();
        throw;
    }
    release_signals();
    return moved;
}

void interrupt_cleanup::forget_all() {
    // Clears only this object's flags; the files stay on disk.
    const held taken(registry);
    for (int i = 0; i < slot_count_; ++i) {
        pending_used[slots_[i]] = 0;
    }
    slot_count_ = 0;
}

// The outermost hold of this object's keeps the thread's mask to give back.
void interrupt_cleanup::hold_signals() {
    // Nested holds (add inside keep) only count: the mask is saved when the depth goes from 0 to 1
    // and given back when it returns to 0.
    if (held_depth_++ == 0) {
        platform::hold_stops(held_);
    }
}

void interrupt_cleanup::release_signals() {
    if (--held_depth_ == 0) {
        platform::release_stops(held_);
    }
}

atomic_file::atomic_file(const std::string &path) : path_(path) {
    // What is there may be replaced only when it is a regular file or a link
    // (which the rename replaces, never writing through it): a FIFO would wait
    // for a reader, a device or folder is no place for a file.
    if (exists(path) && !is_regular_file(path) && !fs::is_symlink(path)) {
        throw std::runtime_error("cannot write " + path + ": it is not a regular file");
    }
    const fs::path target(path);
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        // The temporary is "." + NAME + ".tmp" + a number, in path's own folder, so the later
        // replace renames within one folder.
        const std::string candidate =
            (target.parent_path() /
             ("." + target.filename().string() + ".tmp" + std::to_string(random() % 1000000000)))
                .string();
        const int refused = platform::create_new(candidate, file_);
        if (refused == 0) {
            temporary_ = candidate;
            cleanup_.add(candidate);
            return;
        }
        if (refused != platform::name_taken) {
            throw error("write", path, refused);
        }
        // A taken name is retried with a new random number, 101 names in all, before giving up.
        if (attempt == 100) {
            throw std::runtime_error("cannot write " + path +
                                     ": no free name beside it for the new file");
        }
    }
}

atomic_file::~atomic_file() {
    // Not committed: the temporary is closed and removed, leaving path as it was.
    if (!temporary_.empty()) {
        file_.close();
        remove_file(temporary_);
    }
}

void atomic_file::write(std::string_view bytes) {
    // Failures name path_, the target, not the temporary.
    if (const int failure = platform::write_all(file_, bytes.data(), bytes.size())) {
        throw error("write", path_, failure);
    }
}

void atomic_file::commit() {
    // Flushed and closed before the rename, so the file that replaces path is whole on disk.
    const int failure = platform::flush_to_disk(file_);
    file_.close();
    if (failure != 0) {
        remove_file(temporary_);
        // Cleared so the destructor does not try to remove it again.
        temporary_.clear();
        throw error("write", path_, failure);
    }
    const std::string temporary = temporary_;
    // keep runs replace with the signals held back and then forgets the temporary, so neither a
    // stop nor cleanup_'s destructor removes anything once it has taken path's place.
    cleanup_.keep([&] { replace(temporary, path_); });
    temporary_.clear();
    // Syncs the folder so that the rename itself reaches the disk.
    sync_folder(fs::path(path_).parent_path().string());
}

std::string read_bytes(const std::string &path, const std::string &what) {
    std::string bytes;
    bool reading = false;
    // reading tells whether the failure came after the file was opened, which picks "read" or
    // "open" for the message.
    const int failure = platform::read_whole_file(path, bytes, reading);
    if (failure == platform::not_a_regular_file) {
        throw not_regular(path, what);
    }
    if (failure != 0) {
        throw error(reading ? "read" : "open", path, failure);
    }
    return bytes;
}

}  // namespace zarv::station::core::files

namespace zarv::station::core {

std::string read_file(const std::string &path) {
    // The look without opening comes first, so a FIFO is refused before read_bytes opens anything.
    files::regular_file(path, "the file");
    return files::read_bytes(path, "the file");
}

}  // namespace zarv::station::core

namespace zarv::station::core {

bool is_regular_file(const std::string &path) noexcept { return files::is_regular_file(path); }

void check_regular_file(const std::string &path, const std::string &what) {
    files::regular_file(path, what);
}

bool same_file(const std::string &a, const std::string &b) noexcept {
    std::error_code failed;
    // equivalent with an error_code returns false rather than throwing when either path cannot be
    // looked at.
    return fs::equivalent(a, b, failed) && !failed;
}

}  // namespace zarv::station::core
