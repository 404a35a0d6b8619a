// Input and output of the station's whole-file calls: standard input and
// output read and written through the system, byte for byte (no text mode,
// no C stdio buffer shared with the host), every failure reported; files
// read as they come and written beside their name, put in its place whole.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "files.h"

namespace zarv::station::streams {

// What a whole-file call reads: standard input ("-", or /dev/stdin), or a
// regular file (looked at before it is opened: a FIFO never makes it wait).
// Read in pieces, so a log of any size needs only a piece's memory; a UTF-8
// byte-order mark at the start is dropped.
class input {
public:
    explicit input(const std::string &path);
    ~input();
    input(const input &) = delete;
    input &operator=(const input &) = delete;

    // Appends what comes next (up to a piece) to text; false at the end.
    // Throws std::runtime_error naming the input.
    bool read_more(std::string &text);
    // The next line without its LF (a CR before it stays), into line;
    // false at the end. A last line without a line end counts.
    bool next_line(std::string &line);
    // Whether the next line can be had without waiting for more to come: it
    // is read already, or the input holds more now (a file always does).
    bool line_ready();
    // Tells `told` before each read that would wait for more to come
    // (standard input from a live source, between its lines).
    void on_waiting(std::function<void()> told) { waiting_ = std::move(told); }
    // The bytes read and dropped before the first kept (a byte-order mark).
    std::size_t skipped() const { return skipped_; }
    // The input's name for messages: its path, or "standard input".
    const std::string &name() const { return name_; }

private:
    std::size_t read_piece(char *into, std::size_t room);
    bool read_would_wait();
    std::function<void()> waiting_;
    std::string name_;
    bool standard_ = false;
    bool at_start_ = true;
    bool ended_ = false;
    std::size_t skipped_ = 0;
    std::string buffered_;  // for next_line
    std::size_t line_start_ = 0;
#if defined(_WIN32)
    void *handle_ = nullptr;
#else
    int fd_ = -1;
#endif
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

}  // namespace zarv::station::streams
