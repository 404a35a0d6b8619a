/*
 * Reads standard input or a regular file in pieces of 64 KiB, and writes standard output or a file
 * that is written beside its name and put in its place by commit. Every system failure becomes a
 * std::runtime_error that names the input or the output. read_piece is the only place bytes are
 * read: read_more drops a leading UTF-8 byte-order mark, and next_line, rest_of_line and
 * line_ready all read through read_on. line_ready looks ahead without throwing: a failed read is
 * kept in failed_ and thrown by the next next_line. output gathers bytes in pending_ and sends
 * them at 64 KiB, at commit, or earlier through end_line, before_reading and send_now.
 */
#include "streams.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "core.hpp"
#include "platform/platform.h"

namespace zarv::station::core::streams {

namespace {

// Input is read, and output gathered, in pieces of this size.
constexpr std::size_t piece = 1 << 16;

// Compared by prefix as well as whole, so a mark split across reads is still found; dropped()
// hands back as many of its bytes as were skipped.
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

void write_standard_output(std::string_view bytes) {
    int error = 0;
    if (!platform::write_standard_output(bytes, error)) {
        throw std::runtime_error("cannot write standard output: " + platform::error_text(error));
    }
}

}  // namespace

// "-" and "/dev/stdin" both take the standard input handle, so /dev/stdin is never opened by path;
// any other path must pass files::regular_file before it is opened.
input::input(const std::string &path) {
    standard_ = path == "-" || path == "/dev/stdin";
    if (standard_) {
        name_ = "standard input";
        source_ = platform::standard_input();
        return;
    }
    name_ = path;
    files::regular_file(path, "the file");
    if (const int failure = platform::open_to_read(path, source_)) {
        throw std::runtime_error("cannot open " + path + ": " + platform::error_text(failure));
    }
}

input::~input() = default;

// A negative count is a failure and throws; 0 is the end of the source, which read_more records in
// ended_.
std::size_t input::read_piece(char *into, std::size_t room) {
    int error = 0;
    const std::int64_t got = platform::read_some(source_, into, room, error);
    if (got < 0) {
        throw std::runtime_error("cannot read " + name_ + ": " + platform::error_text(error));
    }
    return static_cast<std::size_t>(got);
}

// Once ended_ is set, no read is tried again, so every later call returns false at once.
bool input::read_more(std::string &text) {
    if (ended_) {
        return false;
    }
    // The callback runs only before a read that would block, not before every read.
    if (waiting_ && would_wait()) {
        waiting_();
    }
    // text grows by a whole piece before the read and is cut back to what arrived, so read_piece
    // writes straight into the string.
    const std::size_t before = text.size();
    text.resize(before + piece);
    std::size_t got = read_piece(&text[before], piece);
    // A byte-order mark can come in more than one piece from a pipe.
    while (at_start_ && got > 0 && got < byte_order_mark.size() &&
           byte_order_mark.substr(0, got) == std::string_view(&text[before], got)) {
        // Example: a pipe gives 1 byte equal to the mark's first, so the loop reads into the
        // remaining piece - 1 bytes until got reaches 3 or a byte differs. A zero read leaves the
        // partial match in place as data.
        const std::size_t more = read_piece(&text[before + got], piece - got);
        if (more == 0) {
            break;
        }
        got += more;
    }
    text.resize(before + got);
    if (got == 0) {
        ended_ = true;
        return false;
    }
    // Only the first read that returns bytes may drop the mark; after start_at with a nonzero
    // offset, at_start_ is already false.
    if (at_start_) {
        at_start_ = false;
        if (std::string_view(text).substr(before, byte_order_mark.size()) == byte_order_mark) {
            text.erase(before, byte_order_mark.size());
            skipped_ = byte_order_mark.size();
        }
    }
    return true;
}

// A later call is refused once a read has returned bytes or a nonzero start_at has run (both clear
// at_start_), and always on standard input, which cannot seek.
void input::start_at(std::uint64_t offset) {
    if (standard_ || !at_start_) {
        throw std::runtime_error("cannot read " + name_ + " from byte " + std::to_string(offset));
    }
    // Offset 0 is the file's start, so the mark is still dropped there; any other offset turns
    // that off.
    at_start_ = offset == 0;
    if (const int failure = platform::seek_to(source_, offset)) {
        throw std::runtime_error("cannot read " + name_ + " from byte " + std::to_string(offset) +
                                 ": " + platform::error_text(failure));
    }
}

// Empty until a mark is skipped, then the whole mark, since skipped_ is either 0 or its size.
std::string_view input::dropped() const { return byte_order_mark.substr(0, skipped_); }

bool input::would_wait() {
    if (!standard_ || ended_) {
        return false;
    }
    return platform::read_would_wait(source_);
}

// Where the next line end lies in what is read (the byte paired with the
// last line end dropped first), or npos; the search goes on from where the
// last one stopped, so a long line is looked through once.
std::size_t input::find_line_end() {
    // A pending paired_ is settled only once a byte is buffered after the line end. Example: "a"
    // and CR, then LF and "b" in a later read: the LF at line_start_ is skipped, and "b" begins
    // the next line.
    if (paired_ != 0 && line_start_ < buffered_.size()) {
        if (buffered_[line_start_] == paired_) {
            ++line_start_;
        }
        paired_ = 0;
    }
    const char *const bytes = buffered_.data();
    // scanned_ marks where earlier searches stopped, so bytes known to hold no line end are not
    // searched again; std::max keeps the search from starting before the line.
    for (std::size_t i = std::max(scanned_, line_start_); i < buffered_.size(); ++i) {
        if (bytes[i] == '\n' || bytes[i] == '\r') {
            scanned_ = i;
            return i;
        }
    }
    scanned_ = buffered_.size();
    return std::string::npos;
}

// Reads more after what is not yet given, which moves to the front first;
// false at the end.
bool input::read_on() {
    // Erasing the bytes already given stops buffered_ from growing line after line; scanned_ and
    // line_start_ move down by the same amount, so they still point at the same bytes.
    buffered_.erase(0, line_start_);
    scanned_ = scanned_ > line_start_ ? scanned_ - line_start_ : 0;
    line_start_ = 0;
    return read_more(buffered_);
}

bool input::line_ready() {
    // What the source holds now is read, without waiting, until a line is
    // whole: part of a line written so far does not make the next one ready.
    // A failed read is told by the next call that reads.
    try {
        // The length test ends the lookahead once the pending line passes longest_line, because
        // next_line cuts such a line without reading more.
        while (!cut_ && !ended_ && find_line_end() == std::string::npos &&
               buffered_.size() - line_start_ <= longest_line) {
            if (would_wait()) {
                return false;
            }
            read_on();
        }
    } catch (const std::runtime_error &) {
        // The exception is kept rather than thrown, so a caller that only asks whether to flush is
        // not interrupted; next_line rethrows it.
        failed_ = std::current_exception();
    }
    // After a cut, next_line must first skip the rest of that line, so the next line counts as
    // ready only if a read would not wait.
    return !cut_ || !would_wait();
}

bool input::next_line(std::string &line) {
    if (failed_) {
        // std::exchange clears failed_, so a kept failure is thrown once.
        std::rethrow_exception(std::exchange(failed_, nullptr));
    }
    std::string rest;
    // Reads and throws away whatever is left of a line that the previous call cut.
    while (rest_of_line(rest)) {
    }
    continued_ = partial_;
    partial_ = false;
    for (;;) {
        const std::size_t end = find_line_end();
        const std::size_t length =
            (end == std::string::npos ? buffered_.size() : end) - line_start_;
        // Example: with longest_line 10 and 12 bytes pending with no line end, bytes 0 to 10 are
        // given and cut_ is set; paired_ stays 0 because no line end was taken.
        if (length > longest_line) {
            line.assign(buffered_, line_start_, longest_line + 1);
            line_start_ = scanned_ = line_start_ + longest_line + 1;
            cut_ = true;
            return true;
        }
        if (end != std::string::npos) {
            line.assign(buffered_, line_start_, length);
            paired_ = buffered_[end] == '\r' ? '\n' : '\r';
            line_start_ = scanned_ = end + 1;
            return true;
        }
        // Only live standard input with bytes pending can give a partial line, and only when
        // nothing arrives within partial_wait_ milliseconds; a file reads on to a whole line.
        if (partial_wait_ > 0 && line_start_ < buffered_.size() && would_wait() &&
            !platform::wait_to_read(source_, partial_wait_)) {
            line.assign(buffered_, line_start_, std::string::npos);
            line_start_ = scanned_ = buffered_.size();
            partial_ = true;
            return true;
        }
        // read_on has moved the unread bytes to the front before reporting the end, so what
        // remains in buffered_ is the whole last line.
        if (!read_on()) {
            if (buffered_.empty()) {
                continued_ = false;
                return false;
            }
            line.swap(buffered_);
            buffered_.clear();
            line_start_ = scanned_ = 0;
            return true;
        }
    }
}

bool input::rest_of_line(std::string &piece) {
    if (!cut_) {
        return false;
    }
    // More is read only after every buffered byte of the cut line has been given; at the end of
    // the source, the rest is over and cut_ clears.
    if (line_start_ == buffered_.size() && !read_on()) {
        cut_ = false;
        return false;
    }
    const std::size_t end = find_line_end();
    if (end == std::string::npos) {
        piece.assign(buffered_, line_start_, std::string::npos);
        line_start_ = scanned_ = buffered_.size();
        return true;
    }
    piece.assign(buffered_, line_start_, end - line_start_);
    paired_ = buffered_[end] == '\r' ? '\n' : '\r';
    line_start_ = scanned_ = end + 1;
    cut_ = false;
    return true;
}

// "" and "-" both leave path_ empty and mean standard output; whether it is live is decided once,
// here.
output::output(std::string path) : path_(path == "-" ? std::string() : std::move(path)) {
    if (path_.empty()) {
        at_once_ = platform::standard_output_is_live();
    } else {
        file_ = std::make_unique<files::atomic_file>(path_);
    }
}

output::~output() = default;

void output::write(std::string_view bytes) {
    // Bytes are gathered until at least a piece is pending, so large output goes out in writes of
    // about piece bytes.
    pending_.append(bytes.data(), bytes.size());
    if (pending_.size() >= piece) {
        flush();
    }
}

void output::end_line(input &from) {
    // Flushes only when the input has no next line ready, so several lines already waiting are
    // answered in one write; line_ready may read to find out.
    if (at_once_ && !pending_.empty() && !from.line_ready()) {
        flush();
    }
}

void output::end_line() {
    if (at_once_ && !pending_.empty()) {
        flush();
    }
}

void output::before_reading(input &from) {
    if (at_once_ && !pending_.empty() && from.would_wait()) {
        flush();
    }
}

void output::send_now() {
    // A file is left alone here; its bytes wait for a full piece or commit.
    if (!file_ && !pending_.empty()) {
        flush();
    }
}

// pending_ is cleared only after a write that did not throw, so a failed write keeps the bytes.
void output::flush() {
    if (file_) {
        file_->write(pending_);
    } else {
        write_standard_output(pending_);
    }
    pending_.clear();
}

void output::commit() {
    // Everything pending is written before the file takes its name's place; file_ is then
    // released.
    flush();
    if (file_) {
        file_->commit();
        file_.reset();
    }
}

}  // namespace zarv::station::core::streams
