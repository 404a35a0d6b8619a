// Input and output of the station's whole-file calls: standard input and
// output read and written through the system, byte for byte (no text mode,
// no C stdio buffer shared with the host), every failure reported; files
// read as they come and written beside their name, put in its place whole.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core.hpp"
#include "files.h"
#include "platform/platform.h"

namespace zarv::station::core::streams {

// What a whole-file call reads: standard input ("-", or /dev/stdin), or a
// regular file (looked at before it is opened: a FIFO never makes it wait).
// Read in pieces, so a log of any size needs only a piece's memory; a UTF-8
// byte-order mark at the start is dropped (dropped() has it, for a copy
// that keeps every byte).
class input {
public:
    explicit input(const std::string &path);
    ~input();
    input(const input &) = delete;
    input &operator=(const input &) = delete;

    // Appends what comes next (up to a piece) to text; false at the end.
    // Throws std::runtime_error naming the input.
    bool read_more(std::string &text);
    // The next line without its line end, into line; false at the end. A
    // line ends at a CR or an LF, at once, so that a source that ends its
    // lines with CR alone is answered line by line; an LF right after the CR
    // that ended a line, or a CR right after its LF, belongs to that end,
    // even when it comes in a later read (CR LF, LF CR, CR and LF each end
    // one line). A last line without a line end counts. A line longer than
    // longest_line comes back as soon as it is seen to be, with its first
    // longest_line + 1 bytes, and cut() true: rest_of_line() reads the rest,
    // or the next call skips it.
    bool next_line(std::string &line);
    // Whether the line next_line gave was cut (see there).
    bool cut() const { return cut_; }
    // From standard input: where a line has begun and nothing more has come
    // for `milliseconds` (a prompt that waits for an answer), next_line gives
    // what there is of it, with partial() true; what comes after is given as
    // the next line (partial() again after another pause), with continued()
    // true. 0 (the default): a line is given whole.
    void give_partial_lines(int milliseconds) { partial_wait_ = milliseconds; }
    bool partial() const { return partial_; }
    bool continued() const { return continued_; }
    // The next piece of a cut line's rest (its line end left out), into
    // piece; false once the whole line is read.
    bool rest_of_line(std::string &piece);
    // Whether the next line can be had without waiting for more to come
    // (from a file it always can): what the source holds now is read to see.
    bool line_ready();
    // Whether a read would wait now: standard input with nothing there yet
    // (a file never waits).
    bool would_wait();
    // Tells `told` before each read that would wait for more to come
    // (standard input from a live source, between its lines).
    void on_waiting(std::function<void()> told) { waiting_ = std::move(told); }
    // The bytes read and dropped before the first kept (a byte-order mark).
    std::string_view dropped() const;
    std::size_t skipped() const { return dropped().size(); }
    // The input's name for messages: its path, or "standard input".
    const std::string &name() const { return name_; }
    // Reads on from byte `offset` of the file, before anything is read (a
    // file only: a log read on from where it was left); no byte-order mark
    // is dropped there. Throws std::runtime_error naming the input.
    void start_at(std::uint64_t offset);

private:
    std::size_t read_piece(char *into, std::size_t room);
    std::size_t find_line_end();
    bool read_on();
    std::function<void()> waiting_;
    std::string name_;
    bool standard_ = false;
    bool at_start_ = true;
    bool ended_ = false;
    std::size_t skipped_ = 0;
    // For next_line: what is read and not yet given, from line_start_; no
    // line end lies between line_start_ and scanned_.
    std::string buffered_;
    std::size_t line_start_ = 0;
    std::size_t scanned_ = 0;
    // The byte that, coming next, belongs to the line end before it ('\n'
    // after a CR, '\r' after an LF), or 0.
    char paired_ = 0;
    bool cut_ = false;
    int partial_wait_ = 0;
    bool partial_ = false;    // the line given is the start of one
    bool continued_ = false;  // the line given goes on one given in part
    // A read that failed while line_ready looked ahead, for next_line.
    std::exception_ptr failed_;
    platform::file source_;
};

// Where a whole-file call writes: standard output ("" or "-"), or a file
// written beside its name and put in its place, whole, by commit().
class output {
public:
    explicit output(std::string path);
    ~output();
    output(const output &) = delete;
    output &operator=(const output &) = delete;

    void write(std::string_view bytes);
    // Ends a line: where the output is standard output going to a pipe, a
    // terminal or a socket, and the next line of `from` is not there yet
    // (a live source), what is written so far goes out now, so that whoever
    // reads sees each answer before the next line comes. Otherwise it is
    // gathered into pieces.
    void end_line(input &from);
    // Ends a line of a source with no next line to look at (datagrams, each
    // whole when it comes): where the output is live, it goes out now.
    void end_line();
    // Before `from` is read on: where the output is live (as for end_line)
    // and that read would wait, what is written so far goes out now, so
    // that whoever reads has every part made whole (a log's records) while
    // the input is waited for.
    void before_reading(input &from);
    // Where the output is standard output, what is written so far goes out
    // now, live or not: a session with no end in sight (a cluster node's
    // text) is written as it comes.
    void send_now();
    // Everything written goes out (standard output), or the file takes the
    // name's place. Throws std::runtime_error naming what could not be
    // written; a file's name then stays as it was.
    void commit();

private:
    void flush();
    std::string path_;
    std::string pending_;
    bool at_once_ = false;
    std::unique_ptr<files::atomic_file> file_;
};

}  // namespace zarv::station::core::streams
