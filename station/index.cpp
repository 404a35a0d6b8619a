// Index files in the reference layout (docs/index-format.md): making one
// from CALL,VALUE lines, and looking keys up in it through the library.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <thread>

#include "reader.h"
#include "text.h"

namespace fs = std::filesystem;

namespace zarv::station::core {

using namespace layout;

namespace {

std::string in_quotes(const std::string &text) { return "'" + message_text(text) + "'"; }

std::string padded(const std::string &text, std::size_t width) {
    std::string field = text;
    field.resize(width, '\0');
    return field;
}

// A header text as a number: decimal digits only, as many as the field holds
// with its NUL.
long header_number(const char *text, const char *field) {
    const std::string digits = text;
    if (digits.size() > 7 || !all_digits(digits)) {
        throw std::runtime_error(std::string("index header damaged: ") + field + " is " +
                                 in_quotes(digits) + ", not a number of 1 to 7 digits");
    }
    return std::stol(digits);
}

// The data files of an index NAME are NAME.dat (its first generation) and
// NAME.N.dat (N = 1, 2, ...): each build writes a new one, so a reader that
// read an index's header always finds that index's own data.
constexpr const char *data_suffix = ".dat";

std::string data_name(const std::string &stem, unsigned long generation) {
    return generation == 0 ? stem + data_suffix
                           : stem + "." + std::to_string(generation) + data_suffix;
}

// The generation of a data file name of this index, or -1 for another name.
long generation_of(const std::string &stem, const std::string &name) {
    const std::string suffix = data_suffix;
    // As the system takes names: on Windows calls.dat is CALLS.dat.
    if (name.size() < stem.size() + suffix.size() ||
        !files::same_name(name.substr(0, stem.size()), stem) ||
        !files::same_name(name.substr(name.size() - suffix.size()), suffix)) {
        return -1;
    }
    const std::string middle = name.substr(stem.size(), name.size() - stem.size() - suffix.size());
    if (middle.empty()) {
        return 0;
    }
    if (middle[0] != '.' || middle.size() > 8 || !all_digits(middle.substr(1))) {
        return -1;
    }
    return std::stol(middle.substr(1));
}

// The data file name the header of an existing index names, or "": read
// only from a regular file, so a FIFO planted there never makes it wait.
std::string current_data_name(const std::string &index_path) {
    if (!files::is_regular_file(index_path)) {
        return {};
    }
    std::ifstream in(index_path, std::ios::binary);
    char bytes[data_name_width + 1] = {};
    in.read(bytes, data_name_width);
    return bytes;
}

}  // namespace

input_error::input_error(long line, const std::string &reason)
    : bad_input("line " + std::to_string(line) + ": " + reason) {}

input_error::input_error(const std::string &file, const input_error &error)
    : bad_input(file + ": " + error.what()) {}

input_error::input_error(const std::string &what) : bad_input(what) {}

const char *altered_byte(std::string_view text) {
    for (char c : text) {
        if (c == '\r') {
            return "a carriage return (0x0D)";
        }
        if (c == '\x1a') {
            return "a 0x1A byte";
        }
        if (c == '\0') {
            return "a NUL byte";
        }
    }
    return nullptr;
}

std::string message_text(std::string_view bytes, std::size_t most) {
    static const char hex[] = "0123456789ABCDEF";
    std::string shown;
    for (std::size_t i = 0; i < bytes.size() && i < most; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x20 || byte >= 0x7F || byte == '\\') {
            shown += {'\\', 'x', hex[byte >> 4], hex[byte & 0xF]};
        } else {
            shown += static_cast<char>(byte);
        }
    }
    if (bytes.size() > most) {
        shown += "...";
    }
    return shown;
}

std::string upper_case(std::string_view typed) {
    std::string call(typed);
    for (char &c : call) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return call;
}

std::vector<entry> read_entries(const std::string &csv_path) {
    const std::vector<std::string> lines =
        file_lines(without_byte_order_mark(files::read_bytes(csv_path, "the input")));
    struct numbered {
        entry e;
        long line;
    };
    std::vector<numbered> rows;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string &line = lines[n];
        const long line_number = static_cast<long>(n + 1);
        if (trimmed(line).empty()) {
            continue;
        }
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) {
            throw input_error(line_number, "no comma; each line is CALL,VALUE");
        }
        entry e{upper_case(trimmed(line.substr(0, comma))), trimmed(line.substr(comma + 1))};
        if (e.key.empty()) {
            throw input_error(line_number, "empty key");
        }
        if (const char *bad = altered_byte(e.key)) {
            throw input_error(line_number, std::string("the key holds ") + bad);
        }
        if (const char *bad = altered_byte(e.value)) {
            throw input_error(line_number, std::string("the value holds ") + bad);
        }
        if (e.key.size() > key_width) {
            throw input_error(line_number, "key " + in_quotes(e.key) + " is " +
                                               std::to_string(e.key.size()) +
                                               " bytes long, at most 6 fit");
        }
        if (e.value.size() > value_width - 1) {
            throw input_error(line_number, "value " + in_quotes(e.value) + " is " +
                                               std::to_string(e.value.size()) +
                                               " bytes long, at most 19 fit");
        }
        rows.push_back({std::move(e), line_number});
    }
    if (rows.size() > static_cast<std::size_t>(max_keys)) {
        throw std::runtime_error(std::to_string(rows.size()) + " keys; an index holds at most " +
                                 std::to_string(max_keys));
    }
    // std::string compares bytes as unsigned values, a prefix first: the
    // library's key order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const numbered &a, const numbered &b) { return a.e.key < b.e.key; });
    std::vector<entry> entries;
    entries.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0 && rows[i].e.key == entries.back().key) {
            const long first = std::min(rows[i].line, rows[i - 1].line);
            const long again = std::max(rows[i].line, rows[i - 1].line);
            throw input_error(again, "duplicate key " + in_quotes(rows[i].e.key) +
                                         " (first on line " + std::to_string(first) + ")");
        }
        entries.push_back(std::move(rows[i].e));
    }
    return entries;
}

namespace {

// The files of an index NAME, all in NAME's folder: NAME.idx, its data files
// and the temporary files of its builds (NAME.idx.tmp and digits;
// NAME.lock.tmp and digits, a new lock file before it takes the old one's
// place). Only the data and temporary files are ever removed, and only once
// the lock's record or an index's header names them.
struct index_names {
    explicit index_names(const std::string &name)
        : base(name),
          stem(base.filename().string()),
          folder(base.parent_path().string()),
          index_path((base.parent_path() / (stem + ".idx")).string()),
          temporary_start(stem + ".idx.tmp") {}

    std::string in_folder(const std::string &file) const {
        return (base.parent_path() / file).string();
    }
    // The folder as a message names it.
    std::string folder_shown() const { return folder.empty() ? std::string(".") : folder; }

    bool temporary_name(const std::string &file) const {
        for (const std::string &start : {temporary_start, stem + ".lock.tmp"}) {
            if (plain_file_name(file) && file.size() > start.size() &&
                files::same_name(file.substr(0, start.size()), start) &&
                all_digits(file.substr(start.size()))) {
                return true;
            }
        }
        return false;
    }

    bool ours(const std::string &file) const {
        return (plain_file_name(file) && generation_of(stem, file) >= 0) || temporary_name(file);
    }

    fs::path base;
    std::string stem, folder, index_path, temporary_start;
};

// NAME.N.dat must fit the header's 15 bytes with one digit at least, and
// NAME must not look like another index's generation.
void check_index_name(const std::string &stem) {
    const std::size_t longest_stem = data_name_width - 1 - std::strlen(".1.dat");
    const std::size_t dot = stem.rfind('.');
    if (stem.empty() || stem.size() > longest_stem || altered_byte(stem) != nullptr ||
        stem == "." || stem == ".." ||
        (dot != std::string::npos && all_digits(stem.substr(dot + 1)))) {
        throw std::runtime_error(
            "the index name " + in_quotes(stem) +
            " cannot be used: its data files are named NAME.dat and NAME.N.dat in the "
            "header's 15 bytes, so NAME has at most 9 bytes, no CR, 0x1A or NUL, and does "
            "not end in a dot and digits");
    }
}

// The data file: value k at k * 20.
std::string data_file_bytes(const std::vector<entry> &entries) {
    std::string data;
    data.reserve(entries.size() * value_width);
    for (const entry &e : entries) {
        data += padded(e.value, value_width);
    }
    return data;
}

// The keys as the index holds them after its header: key k at k * 6.
std::string key_bytes(const std::vector<entry> &entries) {
    std::string keys;
    keys.reserve(entries.size() * key_width);
    for (const entry &e : entries) {
        keys += padded(e.key, key_width);
    }
    return keys;
}

// The index file: the header's five text fields, then the keys.
std::string index_file_bytes(const std::string &data_name, std::size_t count,
                             const std::string &keys) {
    return padded(data_name, data_name_width) + padded(std::to_string(key_width), 8) +
           padded(std::to_string(count), 8) + padded(std::to_string(key_width), 8) +
           padded(version_text, 8) + keys;
}

// A line of the lock's record: "NAME IDENTITY" for a file this index's
// builds made ("-" for a temporary name recorded before the file was made).
// A recorded file is removed only while it is still that file, and this
// user's.
struct made {
    std::string name, identity;
};

// The lines of the record the lock obeys that name files of this index: a
// line with "-" counts only for a temporary name, never for a data file.
std::vector<made> recorded(const files::exclusive_lock &lock, const index_names &names) {
    std::vector<made> record;
    for (const std::string &line : lock.record()) {
        const std::size_t space = line.find(' ');
        const made m{line.substr(0, space),
                     space == std::string::npos ? "-" : line.substr(space + 1)};
        if (m.identity == "-" ? names.temporary_name(m.name) : names.ours(m.name)) {
            record.push_back(m);
        }
    }
    return record;
}

// The data file the index names now, when it is one of this index's, with
// its identity: it stays for the readers that still use it; the next build
// removes it.
made current_data(const index_names &names) {
    std::string current = current_data_name(names.index_path);
    if (!names.ours(current)) {
        current.clear();
    }
    const std::string identity =
        current.empty() ? std::string() : files::file_identity(names.in_folder(current));
    return {current, identity};
}

// One build of an index, under its lock: every file it makes is recorded in
// the lock file before it is made, so that a build killed at any moment
// leaves nothing the next build cannot find, and removed if the build fails
// or is stopped before the index is in place.
class index_build {
public:
    index_build(const index_names &names, files::exclusive_lock &lock)
        : names_(names),
          lock_(lock),
          record_(recorded(lock, names)),
          current_(current_data(names)) {}

    made new_temporary(const std::string &bytes);
    made install_data(const made &temporary);
    void publish(const std::string &index_bytes, const build_notes &note, double wait_seconds);
    void remove_superseded(const made &new_data);

private:
    void write_record() {
        std::vector<std::string> lines;
        for (const made &m : record_) {
            lines.push_back(m.name + " " + m.identity);
        }
        lock_.write_record(lines);
    }

    const index_names &names_;
    files::exclusive_lock &lock_;
    // In the order of the build's steps: the record is read and the current
    // index looked at before the stop signals are taken over.
    std::vector<made> record_;
    const made current_;
    files::interrupt_cleanup cleanup_;
    std::random_device random_;
};

// A new file of this build's under a random temporary name, recorded before
// it is made.
made index_build::new_temporary(const std::string &bytes) {
    for (int tries = 0;; ++tries) {
        if (tries == 1000) {
            throw std::runtime_error("no free name for a temporary file beside " +
                                     names_.index_path);
        }
        const std::string candidate =
            names_.temporary_start + std::to_string(random_() % 1000000000) + std::to_string(tries);
        record_.push_back({candidate, "-"});
        write_record();
        if (files::write_new_file(names_.in_folder(candidate), bytes, cleanup_)) {
            record_.back().identity = files::file_identity(names_.in_folder(candidate));
            write_record();
            return record_.back();
        }
        record_.pop_back();  // not ours
        write_record();
    }
}

// The data file, written as a temporary: the new generation follows the one
// the index names now (the numbers wrap round when they outgrow the header's
// field), and is given a generation's name that no file has, of any kind and
// in any case.
made index_build::install_data(const made &temporary) {
    long generation = generation_of(names_.stem, current_.name) + 1;
    std::string new_data;
    for (int tries = 0; new_data.empty(); ++tries, ++generation) {
        if (data_name(names_.stem, static_cast<unsigned long>(generation)).size() >
            data_name_width - 1) {
            generation = 1;
        }
        const std::string candidate =
            data_name(names_.stem, static_cast<unsigned long>(generation));
        if (tries == 1000) {
            throw std::runtime_error("no free name for a data file of " + names_.stem + " in " +
                                     names_.folder_shown());
        }
        if (files::same_name(candidate, current_.name)) {
            continue;
        }
        record_.push_back({candidate, temporary.identity});
        write_record();
        if (cleanup_.rename_new(names_.in_folder(temporary.name), names_.in_folder(candidate))) {
            new_data = candidate;
        } else {
            record_.pop_back();
            write_record();
        }
    }
    return {new_data, temporary.identity};
}

// The index, written as a temporary and renamed over NAME.idx in one step:
// until then a reader sees the old index with its old data file, from then
// on the new one with the new.
void index_build::publish(const std::string &index_bytes, const build_notes &note,
                          double wait_seconds) {
    const made temporary = new_temporary(index_bytes);
    cleanup_.keep([&] {
        files::replace(names_.in_folder(temporary.name), names_.index_path, note, wait_seconds);
    });
    if (const int failure = files::sync_folder(names_.folder)) {
        if (note) {
            note("cannot flush the folder " + names_.folder_shown() + " to the disk (" +
                 std::strerror(failure) + "): the new index may not outlast a power cut");
        }
    }
}

// What no index names any more: every file this index's builds made but the
// new data file and the one the replaced index named, while it is still the
// file recorded. A file a reader holds (Windows) stays recorded for the next
// build.
void index_build::remove_superseded(const made &new_data) {
    std::vector<made> kept = {new_data};
    if (!current_.name.empty() && !current_.identity.empty()) {
        kept.push_back(current_);
    }
    for (const made &m : record_) {
        const bool keep = std::any_of(kept.begin(), kept.end(), [&](const made &k) {
            return files::same_name(k.name, m.name);
        });
        if (keep) {
            continue;
        }
        const std::string now = files::own_file_identity(names_.in_folder(m.name));
        if (now.empty() || (m.identity != "-" && now != m.identity)) {
            continue;  // gone, another user's, or another file now: not ours to remove
        }
        if (!files::remove_file(names_.in_folder(m.name))) {
            kept.push_back(m);
        }
    }
    record_ = kept;
    write_record();
}

}  // namespace

std::string write_index(const std::vector<entry> &entries, const std::string &name,
                        const build_notes &note, double wait_seconds) {
    const index_names names(name);
    check_index_name(names.stem);
    if (entries.size() > static_cast<std::size_t>(max_keys)) {
        throw std::runtime_error(std::to_string(entries.size()) + " keys; an index holds at most " +
                                 std::to_string(max_keys));
    }
    const std::string data = data_file_bytes(entries);
    const std::string keys = key_bytes(entries);

    // The lock's record is obeyed only when it can be no one's but this
    // user's builds' (files::exclusive_lock), in a lock file a new one of
    // this build's replaced; otherwise it is ignored, and the files of
    // earlier builds stay.
    files::exclusive_lock lock(names.in_folder(names.stem + ".lock"), name, wait_seconds, note);
    index_build build(names, lock);
    const made new_data = build.install_data(build.new_temporary(data));
    build.publish(index_file_bytes(new_data.name, entries.size(), keys), note, wait_seconds);
    build.remove_superseded(new_data);
    return new_data.name;
}

// ---------------------------------------------------------------------------
// Looking up.

namespace {

// The rules a header must meet before a search trusts it: the position after
// it, its numbers, a data file name that leads nowhere else, and sizes that
// fit 32-bit positions and the files.
header checked_header(std::int32_t position, const std::string (&texts)[5],
                      const std::string &index_path) {
    if (position == 0) {
        throw std::runtime_error("cannot read the index header of " + index_path);
    }
    // A data file, a CSV or anything else given as the index: its first 48
    // bytes are no header of text fields.
    if (position != static_cast<std::int32_t>(header_size)) {
        throw std::runtime_error(index_path +
                                 " is not an index of this layout: its header "
                                 "is not 48 plain bytes");
    }
    if (texts[4].empty() || texts[4].size() > 7 || !all_digits(texts[4])) {
        throw std::runtime_error(index_path +
                                 " is not an index of this layout: its header "
                                 "has no version number");
    }
    header h;
    h.data_name = texts[0];
    h.bytes_per_key = header_number(texts[1].c_str(), "BytesPerKey");
    h.num_keys = header_number(texts[2].c_str(), "NumKeys");
    h.key_len = header_number(texts[3].c_str(), "KeyLen");
    if (texts[4] != layout::version_text) {
        throw std::runtime_error("index version " + in_quotes(texts[4]) +
                                 " is not supported (this host reads version 1)");
    }
    if (h.key_len < 1 || h.key_len > static_cast<long>(key_width) || h.bytes_per_key < h.key_len) {
        throw std::runtime_error("index header damaged: KeyLen " + std::to_string(h.key_len) +
                                 ", BytesPerKey " + std::to_string(h.bytes_per_key));
    }
    // The data file is named by the index and lies in its folder. The name
    // comes from the file, so it must be a plain file name, never a path
    // that leads elsewhere.
    const std::string &name = h.data_name;
    if (!plain_file_name(name)) {
        throw std::runtime_error("index header damaged: DataName " + in_quotes(name) +
                                 " is not a plain file name");
    }
    const auto keys_end =
        static_cast<std::uintmax_t>(header_size) +
        static_cast<std::uintmax_t>(h.num_keys) * static_cast<std::uintmax_t>(h.bytes_per_key);
    const auto data_end = static_cast<std::uintmax_t>(h.num_keys) * value_width;
    if (keys_end > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max()) ||
        data_end > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::runtime_error("index too large for 32-bit positions");
    }
    return h;
}

std::string data_path_of(const std::string &index_path, const std::string &data_name) {
    return (fs::path(index_path).parent_path() / data_name).string();
}

}  // namespace

namespace {
std::atomic<std::uint64_t> versions_made{0};

// The last search of the calling thread, which its next often asks again
// (the whole-call rule and the prefix rule search the same text).
struct remembered_search {
    std::uint64_t serial = 0;
    std::uint64_t target = 0;
    long position = -1;
};
thread_local remembered_search last_search;
thread_local bool kept_only_now = false;
thread_local int key_reads_now = 0;
}  // namespace

bool &reading_kept_only() noexcept { return kept_only_now; }
int &last_key_reads() noexcept { return key_reads_now; }

version::version(const library::exports &dll, uo_qrz *qrz, std::string path, files::pinned index,
                 files::pinned data, const header &h)
    : dll_(dll),
      qrz_(qrz),
      path_(std::move(path)),
      index_(std::move(index)),
      data_(std::move(data)),
      header_(h),
      serial_(++versions_made),
      entity_rows_(std::make_unique<std::atomic<const entity *>[]>(max_entity_rows)) {
    keys_.reset(h.num_keys);
    values_.reset(h.num_keys);
    for (int r = 0; r < max_entity_rows; ++r) {
        entity_rows_[r].store(nullptr, std::memory_order_relaxed);
    }
}

void version::hold_files() {
    for (files::pinned *file : {&index_, &data_}) {
        if (!file->held()) {
            files::pinned again =
                files::pinned::open(file == &index_ ? path_ : file->read_path(),
                                    file == &index_ ? "the index" : "the data file");
            if (again.id() != file->id()) {
                throw files::busy("the index " + path_ + " changed");
            }
            *file = std::move(again);
        }
    }
}

void version::forget_kept() {
    keys_.reset(header_.num_keys);
    values_.reset(header_.num_keys);
    for (int r = 0; r < max_entity_rows; ++r) {
        entity_rows_[r].store(nullptr, std::memory_order_relaxed);
    }
    jumps_.reset();
    last_search = remembered_search();
}

std::string_view version::key_at(long k) {
    if (k < 0 || k >= header_.num_keys) {
        throw std::runtime_error("index damaged: it has no key " + std::to_string(k));
    }
    if (keys_.number(k) != kept_keys::none) {
        return keys_.text(k);
    }
    if (kept_only_now) {
        throw not_kept();
    }
    hold_files();
    const auto position = static_cast<std::int32_t>(header_size + k * header_.bytes_per_key);
    char key[ZARV_BLOCK_SIZE];
    const std::int32_t after = dll_.uo_qrzcf_get_qrz_index_block(
        qrz_, index_.read_path().c_str(), static_cast<std::int32_t>(header_.key_len), key,
        position);
    ++key_reads_;
    if (after != position + header_.key_len) {
        throw std::runtime_error("index damaged: key " + std::to_string(k) + " at byte " +
                                 std::to_string(position) +
                                 " is cut short or holds a CR or 0x1A byte");
    }
    keys_.keep(k, key);
    return keys_.text(k);
}

std::string_view version::value_at(long k) {
    if (const auto kept = values_.find(k)) {
        return *kept;
    }
    if (kept_only_now) {
        throw not_kept();
    }
    hold_files();
    // Filled with a byte that is not NUL: the library always leaves a NUL
    // when it writes, so a buffer without one was not written.
    char found[ZARV_FOUND_SIZE];
    std::memset(found, 1, sizeof found);
    dll_.uo_qrzcf_get_qrz_data(qrz_, data_.read_path().c_str(),
                               static_cast<std::int32_t>(k * value_width), found);
    if (std::memchr(found, '\0', sizeof found) == nullptr) {
        throw std::runtime_error("cannot read the data file of " + path_);
    }
    return values_.keep(k, found);
}

version::floor_result version::floor(std::string_view wanted) {
    // Keys hold at most 6 bytes and no NUL: a longer text, or one with a NUL,
    // is searched by its first 6 bytes before the NUL and equals no key.
    std::uint64_t target = 0;
    std::size_t length = 0;
    for (; length < wanted.size() && length < layout::key_width && wanted[length] != '\0';
         ++length) {
        target |= std::uint64_t{static_cast<unsigned char>(wanted[length])} << (56 - 8 * length);
    }
    if (last_search.serial != serial_ || last_search.target != target) {
        last_search = {serial_, target, search(target)};
    }
    const long position = last_search.position;
    floor_result best;
    if (position >= 0) {
        const kept_keys::kept key = keys_.at(position);
        best.position = position;
        best.key = key.text;
        // A text longer than the key it begins with sorts after it.
        best.equal = length == wanted.size() && key.number == target;
    }
    return best;
}

long version::search(std::uint64_t target) {
    // The same positions for every search: the upper levels are read once
    // and kept for all that follow. A search meets keys of other first two
    // bytes than the target's first, and takes the same way as every search
    // for a text of those two bytes, until a key of those two bytes comes:
    // where that way leads is kept, and the next such search starts there.
    const auto lead = static_cast<std::size_t>(target >> 48);
    long low = 0, high = header_.num_keys - 1;
    const std::uint64_t jump = jumps_.find(lead);
    bool kept_way = jump != 0;
    if (kept_way) {
        low = static_cast<long>(jump >> 32) - 1;
        high = static_cast<long>(jump & 0xFFFFFFFF) - 1;
    }
    while (low <= high) {
        const long middle = low + (high - low) / 2;
        std::uint64_t key = keys_.number(middle);
        if (key == kept_keys::none) {
            key = key_number(key_at(middle));
        }
        if (!kept_way && key >> 48 == lead) {
            jumps_.keep(lead, low, high);
            kept_way = true;
        }
        if (key == target) {
            return middle;
        }
        if (target < key) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    if (!kept_way) {
        jumps_.keep(lead, low, high);
    }
    // What lies left of low sorts at or before the target.
    return low - 1;
}

index::state::state(const library &dll_, std::string path_, mode how_)
    : dll(dll_), path(std::move(path_)), how(how_) {
    qrz = dll.calls().uo_qrz_CPP_CONSTRUCTOR();
    if (qrz == nullptr) {
        throw std::bad_alloc();
    }
}

index::state::~state() {
    current.reset();
    dll.calls().uo_qrz_CPP_DESTRUCTOR(qrz);
}

std::unique_ptr<version> index::state::open_version() {
    // The library says only that it cannot open a file; the system says why.
    // Held without opening it for reading, so that a FIFO never makes it wait.
    files::pinned index_file = files::pinned::open(path, "the index");
    try {
        char dataname[ZARV_DATANAME_SIZE] = "", bytesperkey[ZARV_HEADER_FIELD_SIZE] = "",
             numkeys[ZARV_HEADER_FIELD_SIZE] = "", keylen[ZARV_HEADER_FIELD_SIZE] = "",
             version_text[ZARV_HEADER_FIELD_SIZE] = "";
        const std::int32_t position =
            dll.calls().uo_qrzcf_get_qrz_header_index(qrz, index_file.read_path().c_str(), dataname,
                                                      bytesperkey, numkeys, keylen, version_text);
        const std::string texts[5] = {dataname, bytesperkey, numkeys, keylen, version_text};
        const header h = checked_header(position, texts, path);
        const auto keys_end = header_size + static_cast<std::uint64_t>(h.num_keys) *
                                                static_cast<std::uint64_t>(h.bytes_per_key);
        if (index_file.id().size < keys_end) {
            throw std::runtime_error("index damaged: " + path + " holds " +
                                     std::to_string(index_file.id().size) +
                                     " bytes, its header promises " + std::to_string(h.num_keys) +
                                     " keys, " + std::to_string(keys_end) + " bytes");
        }
        const std::string data_path = data_path_of(path, h.data_name);
        files::pinned data_file = files::pinned::open(data_path, "the data file");
        const auto data_end = static_cast<std::uint64_t>(h.num_keys) * value_width;
        if (data_file.id().size < data_end) {
            throw std::runtime_error("data file damaged: " + data_path + " holds " +
                                     std::to_string(data_file.id().size) +
                                     " bytes, the index needs " + std::to_string(data_end));
        }
        // The data file is the one of this version only while the name still
        // stands for the index read: a build never touches the data file of
        // the index in place.
        if (!index_file.named_by(path)) {
            return nullptr;
        }
        // A snapshot reads the files it holds from the start where the
        // system can (Linux: through /proc/self/fd), so that all it keeps is
        // its own for good and threads can share it without a lock.
        if (how == mode::snapshot && !files::pinned::keeps_name) {
            if (index_file.read_through_descriptor()) {
                data_file.read_through_descriptor();
            }
        }
        return std::make_unique<version>(dll.calls(), qrz, path, std::move(index_file),
                                         std::move(data_file), h);
    } catch (const files::busy &) {
        return nullptr;
    } catch (const std::runtime_error &) {
        // Only an index that stayed the same is called damaged.
        if (!index_file.named_by(path)) {
            return nullptr;
        }
        throw;
    }
}

version *index::state::begin(int attempt) {
    if (attempt >= tries) {
        drop_current();
        throw std::runtime_error("the index " + path +
                                 " kept changing: it was rebuilt during each of " +
                                 std::to_string(tries) + " tries; try again");
    }
    if (attempt > 0) {
        // A rebuild is under way: give it a moment to finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1 << attempt, 100)));
    }
    // One look at the name (a stat; on Windows an open for its attributes
    // only, which keeps nobody from replacing the file): the version kept is
    // still the one it stands for, or another must be opened. Where the files
    // were let go of after the last look-up (Windows), they are held again
    // only when the library must read them.
    if (current && how == mode::live && (attempt > 0 || live_run::name_due(*this)) &&
        (moved_to_followed() || !current->index_file().named_by(path))) {
        drop_current();
    }
    if (!current) {
        try {
            current = open_version();
        } catch (const files::busy &) {
            return nullptr;  // the name is being replaced just now (Windows)
        }
    }
    return current.get();
}

bool index::state::finish(bool reads, bool failed) {
    version &v = *current;
    bool stands = true;
    if (failed && how == mode::live && v.index_file().held() && !v.index_file().named_by(path)) {
        // A version that is damaged, but no longer the index's: the one that
        // is now may answer.
        stands = false;
    }
    if (stands && reads && !v.index_file().by_descriptor() && !files::pinned::keeps_name &&
        !v.index_file().named_by(path)) {
        // The library read by the name, which no longer stands for this
        // version: what it read may be another's.
        stands = false;
        if (how == mode::snapshot) {
            // The run goes on with the version it began with, read through
            // the files held, and what this look-up read is forgotten.
            if (!v.index_file().read_through_descriptor() ||
                !v.data_file().read_through_descriptor()) {
                throw std::runtime_error(
                    "the index " + path +
                    " was replaced during the run, and this system cannot read the version "
                    "the run began with any more (no /proc)");
            }
            v.forget_kept();
            return false;
        }
    }
    if (how == mode::live) {
        v.index_file().release();
        v.data_file().release();
    }
    if (!stands) {
        drop_current();
    }
    return stands;
}

void index::state::share(version &v) {
    if (how == mode::snapshot && shared.load(std::memory_order_relaxed) != &v &&
        v.reads_own_files()) {
        shared.store(&v, std::memory_order_release);
    }
}

void index::state::drop_current() {
    if (current && shared.load(std::memory_order_relaxed) == current.get()) {
        shared.store(nullptr, std::memory_order_release);
        retired.push_back(std::move(current));
    }
    current.reset();
}

namespace {
// The run of the calling thread, innermost first.
thread_local live_run *run_now = nullptr;

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

live_run::live_run(index &looked_up) : state_(looked_up.state_.get()), outer_(run_now) {
    run_now = this;
}

live_run::~live_run() { run_now = outer_; }

bool live_run::name_due(const index::state &state) {
    live_run *run = run_now;
    while (run != nullptr && run->state_ != &state) {
        run = run->outer_;
    }
    if (run == nullptr) {
        return true;
    }
    const std::int64_t now = now_ms();
    if (run->due_ || now - run->last_ms_ >= interval_ms) {
        run->due_ = false;
        run->last_ms_ = now;
        return true;
    }
    return false;
}

index::index(const library &dll, std::string path, mode how)
    : state_(std::make_unique<state>(dll, std::move(path), how)) {}

index::~index() = default;

std::optional<std::string> index::lookup(std::string_view key) {
    return state_->read([&](version &v) -> std::optional<std::string> {
        const version::floor_result at = v.floor(key);
        if (!at.equal) {
            return std::nullopt;
        }
        return std::string(v.value_at(at.position));
    });
}

int index::key_reads() const { return last_key_reads(); }

bool index::state::moved_to_followed() {
    if (followed.empty() || !files::is_regular_file(followed)) {
        return false;
    }
    const held taken(path_lock);
    path = std::move(followed);
    followed.clear();
    return true;
}

std::string index::path() const {
    const held taken(state_->path_lock);
    return state_->path;
}

void index::follow(std::string place) {
    if (state_->how != mode::live || place.empty()) {
        return;
    }
    const held taken(state_->lock);
    const held named(state_->path_lock);
    if (!files::same_name(place, state_->path)) {
        state_->followed = std::move(place);
    }
}

bool index::replaced() const {
    const held taken(state_->lock);
    if (!state_->current) {
        return false;
    }
    return !state_->current->index_file().named_by(state_->path);
}

}  // namespace zarv::station::core
