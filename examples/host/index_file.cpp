/*
 * Builds a fixed-width index from CALL,VALUE text and looks calls up in it through the loaded
 * library. read_input checks each line, sorts the entries by key and rejects duplicates.
 * write_index turns the sorted entries into NAME.idx and NAME.dat: a 48-byte header followed by
 * 6-byte key slots, and 20-byte value slots, so the key in slot i has its value at byte 20*i of
 * the data file. The lookup constructor creates a library handle and checks the header and both
 * file sizes once. find then binary-searches the key slots using the library's own reads and
 * comparison.
 */
#include "index_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>

namespace fs = std::filesystem;

namespace index_file {

namespace {

// Bytes the library's text-mode reads would drop or stop at, or that would
// end the text early.
const char *altered_byte(const std::string &text) {
    // Scans in order and names the first offending byte, so a text holding both a NUL and a later
    // CR reports the NUL; an empty text gives nullptr.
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

std::string in_quotes(const std::string &text) { return "'" + text + "'"; }

// "cannot <what> PATH: <the system's reason>".
std::runtime_error file_error(const char *what, const std::string &path, int error) {
    // error is an errno value that the caller saved before any other call could overwrite it.
    return std::runtime_error(std::string("cannot ") + what + " " + path + ": " +
                              std::strerror(error));
}

std::string read_whole(const std::string &path) {
    // Binary mode lets CR LF pairs and 0x1A bytes reach read_input unchanged, so it can strip or
    // reject them itself.
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        throw file_error("open", path, errno);
    }
    std::string bytes;
    char chunk[65536];
    std::size_t got;
    // fread returns 0 both at end of file and on error; the ferror test below tells the two apart.
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        bytes.append(chunk, got);
    }
    // errno is saved before fclose runs, since fclose may change it.
    const int error = std::ferror(in) ? errno : 0;
    std::fclose(in);
    if (error != 0) {
        throw file_error("read", path, error);
    }
    return bytes;
}

// Pads with NULs to exactly width bytes, and would cut a longer text to width, so callers check
// lengths first; padded("6", 8) gives '6' followed by seven NULs.
std::string padded(const std::string &text, std::size_t width) {
    std::string field = text;
    field.resize(width, '\0');
    return field;
}

// A file written under a temporary name beside its target, removed again
// unless it was committed.
class pending_file {
public:
    // The temporary name is the target plus .tmp and two random numbers, so it lies in the
    // target's folder and commit can replace the target with a rename.
    explicit pending_file(const fs::path &target) : target_(target) {
        std::random_device random;
        temporary_ = target;
        temporary_ += ".tmp" + std::to_string(random()) + std::to_string(random());
    }
    // Runs when a later step throws before commit and removes the half-written file; errors are
    // ignored because a destructor must not throw.
    ~pending_file() {
        if (!committed_) {
            std::error_code ignored;
            fs::remove(temporary_, ignored);
        }
    }
    // Opens the temporary file afresh on each call, so a second write replaces the first. A short
    // fwrite and a failing fclose both count as failure, and EIO is reported when neither set
    // errno.
    void write(const std::string &bytes) {
        std::FILE *out = std::fopen(temporary_.string().c_str(), "wb");
        if (out == nullptr) {
            throw file_error("write", temporary_.string(), errno);
        }
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        int error = written ? 0 : errno;
        // fclose flushes buffered bytes, so a full disk may only show up here.
        if (std::fclose(out) != 0 && error == 0) {
            error = errno;
        }
        if (!written || error != 0) {
            throw file_error("write", temporary_.string(), error != 0 ? error : EIO);
        }
    }
    // fs::rename throws on failure before committed_ is set, so the destructor still removes the
    // temporary file.
    void commit() {
        fs::rename(temporary_, target_);
        committed_ = true;
    }

private:
    fs::path target_;
    fs::path temporary_;
    bool committed_ = false;
};

// A header text as a number: decimal digits only.
long header_number(const char *text, const char *field) {
    // Accepts 1 to 7 ASCII digits, so the largest value is 9999999 and stol cannot overflow; an
    // empty field, a sign or a space counts as damage.
    const std::size_t length = std::strlen(text);
    if (length == 0 || length > 7 ||
        !std::all_of(text, text + length, [](char c) { return c >= '0' && c <= '9'; })) {
        throw std::runtime_error(std::string("index header damaged: ") + field + " is " +
                                 in_quotes(text) + ", not a number");
    }
    return std::stol(text);
}

}  // namespace

// Lines are numbered from 1, counting empty lines too, so every message points at the real line of
// the file; each kept entry carries its line number until the duplicate check.
std::vector<entry> read_input(const std::string &csv_path) {
    const std::string bytes = read_whole(csv_path);
    struct numbered {
        entry e;
        long line;
    };
    std::vector<numbered> rows;
    long line_number = 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        std::string line = bytes.substr(start, end - start);
        // When no LF is left, end is bytes.size() and start moves past it, which ends the loop; a
        // file that ends in LF therefore yields no extra empty line.
        start = end + 1;
        ++line_number;
        // Only one trailing CR is removed; a CR anywhere else stays in the text and altered_byte
        // rejects it.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();  // a CR LF line end
        }
        if (line.empty()) {
            continue;
        }
        // Only the first comma splits the line, so 'K1ABC,42.1,-71.2' gives key K1ABC and value
        // '42.1,-71.2'.
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) {
            throw input_error(line_number, "no comma; each line is CALL,VALUE");
        }
        entry e{line.substr(0, comma), line.substr(comma + 1)};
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
        // value_width - 1 keeps at least one NUL in each 20-byte slot, and find relies on that NUL
        // to end the value: 19 bytes fit, 20 are rejected.
        if (e.value.size() > value_width - 1) {
            throw input_error(line_number, "value " + in_quotes(e.value) + " is " +
                                               std::to_string(e.value.size()) +
                                               " bytes long, at most 19 fit");
        }
        rows.push_back({std::move(e), line_number});
    }
    // The count limit is checked only after every line, so errors on single lines are reported
    // first.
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

// Both files are built completely in memory before anything is written to disk.
void write_index(const std::vector<entry> &entries, const std::string &name) {
    const fs::path base(name);
    // The header stores only the bare file name plus .dat, because lookup looks for it in the
    // index's own folder. For name 'out/sample' it is 'sample.dat', 10 bytes; at most 15 fit,
    // which leaves a NUL in the 16-byte field.
    const std::string data_name = base.filename().string() + ".dat";
    if (base.filename().empty() || data_name.size() > data_name_width - 1 ||
        altered_byte(data_name) != nullptr) {
        throw std::runtime_error("the data file's name " + in_quotes(data_name) +
                                 " does not fit the header: at most 15 bytes, no CR, 0x1A or NUL");
    }
    fs::path index_path = base, data_path = base;
    index_path += ".idx";
    data_path += ".dat";

    // The header fields are, in order: DataName (16 bytes), then BytesPerKey, NumKeys, KeyLen and
    // version (8 bytes each), 48 bytes in all. BytesPerKey and KeyLen are both 6, so the keys sit
    // back to back.
    std::string index = padded(data_name, data_name_width) + padded(std::to_string(key_width), 8) +
                        padded(std::to_string(entries.size()), 8) +
                        padded(std::to_string(key_width), 8) + padded(version, 8);
    std::string data;
    index.reserve(header_size + entries.size() * key_width);
    data.reserve(entries.size() * value_width);
    // Key i lands at byte 48 + 6*i of the index and its value at byte 20*i of the data file; entry
    // 3 is at bytes 66 and 60.
    for (const entry &e : entries) {
        index += padded(e.key, key_width);
        data += padded(e.value, value_width);
    }
    // Both temporary files are fully written before either is renamed, so a failure during writing
    // leaves both old files as they were. The data file is renamed first, so the new index never
    // appears without its data.
    pending_file pending_index(index_path), pending_data(data_path);
    pending_index.write(index);
    pending_data.write(data);
    pending_data.commit();
    pending_index.commit();
}

// The library handle is created first. Every later throw passes through the catch below, which
// releases the handle, because the destructor does not run for a constructor that throws.
lookup::lookup(const zarv_library &library, const std::string &index_path)
    : library_(library), index_path_(index_path) {
    qrz_ = library_.uo_qrz_CPP_CONSTRUCTOR();
    if (qrz_ == nullptr) {
        throw std::bad_alloc();
    }
    try {
        // The library says only that it cannot open a file; the system says why.
        if (std::FILE *index = std::fopen(index_path.c_str(), "rb")) {
            std::fclose(index);
        } else {
            throw file_error("open the index", index_path, errno);
        }
        char dataname[ZARV_DATANAME_SIZE] = "", bytesperkey[ZARV_HEADER_FIELD_SIZE] = "",
             numkeys[ZARV_HEADER_FIELD_SIZE] = "", keylen[ZARV_HEADER_FIELD_SIZE] = "",
             version_text[ZARV_HEADER_FIELD_SIZE] = "";
        // The returned value is used as the position of the first key: 0 is taken as failure, and
        // any value other than 48 as a header of the wrong shape.
        first_key_ = library_.uo_qrzcf_get_qrz_header_index(
            qrz_, index_path.c_str(), dataname, bytesperkey, numkeys, keylen, version_text);
        if (first_key_ == 0) {
            throw std::runtime_error("cannot read the index header of " + index_path);
        }
        if (first_key_ != static_cast<std::int32_t>(header_size)) {
            throw std::runtime_error("index header damaged: it is not 48 plain bytes");
        }
        header_.data_name = dataname;
        header_.version = version_text;
        header_.bytes_per_key = header_number(bytesperkey, "BytesPerKey");
        header_.num_keys = header_number(numkeys, "NumKeys");
        header_.key_len = header_number(keylen, "KeyLen");
        if (header_.version != version) {
            throw std::runtime_error("index version " + in_quotes(header_.version) +
                                     " is not supported (this host reads version 1)");
        }
        // KeyLen must be 1 to 6, and BytesPerKey at least KeyLen, so consecutive key reads never
        // overlap.
        if (header_.key_len < 1 || header_.key_len > static_cast<long>(key_width) ||
            header_.bytes_per_key < header_.key_len) {
            throw std::runtime_error("index header damaged: KeyLen " +
                                     std::to_string(header_.key_len) + ", BytesPerKey " +
                                     std::to_string(header_.bytes_per_key));
        }
        // The data file is named by the index and lies in its folder. The name
        // comes from the file, so it must be a plain file name, never a path
        // that leads elsewhere.
        const std::string &name = header_.data_name;
        // Rejecting '/', '\\' and ':' keeps the name from naming a folder or a drive.
        if (name.empty() || name == "." || name == ".." ||
            name.find_first_of("/\\:") != std::string::npos) {
            throw std::runtime_error("index header damaged: DataName " + in_quotes(name) +
                                     " is not a plain file name");
        }
        data_path_ = (fs::path(index_path).parent_path() / name).string();

        // The sizes are worked out in uintmax_t so that large header numbers cannot wrap before
        // the comparison; both ends must fit int32_t, the type the library takes positions in.
        // With 1000 keys of 6 bytes, keys_end is 48 + 6000 = 6048.
        const auto keys_end = static_cast<std::uintmax_t>(header_size) +
                              static_cast<std::uintmax_t>(header_.num_keys) *
                                  static_cast<std::uintmax_t>(header_.bytes_per_key);
        const auto data_end = static_cast<std::uintmax_t>(header_.num_keys) * value_width;
        if (keys_end > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max()) ||
            data_end > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max())) {
            throw std::runtime_error("index too large for 32-bit positions");
        }
        std::error_code error;
        const std::uintmax_t index_size = fs::file_size(index_path, error);
        // A file longer than needed is accepted; only a short one counts as damage.
        if (error || index_size < keys_end) {
            throw std::runtime_error("index damaged: " + index_path + " holds " +
                                     std::to_string(index_size) + " bytes, its header promises " +
                                     std::to_string(header_.num_keys) + " keys, " +
                                     std::to_string(keys_end) + " bytes");
        }
        const std::uintmax_t data_size = fs::file_size(data_path_, error);
        if (error) {
            throw std::runtime_error("the data file " + data_path_ +
                                     " named by the index: " + error.message());
        }
        if (data_size < data_end) {
            throw std::runtime_error("data file damaged: " + data_path_ + " holds " +
                                     std::to_string(data_size) + " bytes, the index needs " +
                                     std::to_string(data_end));
        }
    } catch (...) {
        // Releases the handle, then rethrows the original exception unchanged.
        library_.uo_qrz_CPP_DESTRUCTOR(qrz_);
        throw;
    }
}

lookup::~lookup() { library_.uo_qrz_CPP_DESTRUCTOR(qrz_); }

// Binary search over slots 0 to num_keys - 1; with no keys, high starts at -1 and the loop never
// runs. With 1000 keys the first probe is slot 499, at byte 48 + 499*6 = 3042. Each probe adds one
// to key_reads.
lookup::result lookup::find(const std::string &call) const {
    result r;
    long low = 0, high = header_.num_keys - 1;
    while (low <= high) {
        const long middle = low + (high - low) / 2;
        const auto position =
            static_cast<std::int32_t>(first_key_ + middle * header_.bytes_per_key);
        char key[ZARV_BLOCK_SIZE];
        const std::int32_t after = library_.uo_qrzcf_get_qrz_index_block(
            qrz_, index_path_.c_str(), static_cast<std::int32_t>(header_.key_len), key, position);
        ++r.key_reads;
        // The library is expected to return the position just after the key it read; any other
        // value is treated as a short or altered read.
        if (after != position + header_.key_len) {
            throw std::runtime_error("index damaged: key " + std::to_string(middle) + " at byte " +
                                     std::to_string(position) +
                                     " is cut short or holds a CR or 0x1A byte");
        }
        // The library's comparison decides which half to search, so it must agree with the byte
        // order read_input sorted by, or keys can be missed.
        const std::int16_t order = library_.uo_qrzcf_get_qrz_strcmp(qrz_, call.c_str(), key);
        if (order == 0) {
            // Filled with a byte that is not NUL: the library always leaves a
            // NUL when it writes, so a buffer without one was not written.
            char found[ZARV_FOUND_SIZE];
            std::memset(found, 1, sizeof found);
            // The value lies at byte 20 * middle of the data file; slot 499 is at byte 9980.
            library_.uo_qrzcf_get_qrz_data(qrz_, data_path_.c_str(),
                                           static_cast<std::int32_t>(middle * value_width), found);
            if (std::memchr(found, '\0', sizeof found) == nullptr) {
                throw std::runtime_error("cannot read the data file " + data_path_);
            }
            r.found = true;
            r.value = found;
            return r;
        }
        // A negative order means call sorts before this key, so the search continues in the lower
        // half.
        if (order < 0) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return r;
}

}  // namespace index_file
