// The standard streams as the station's whole-file calls use them: read and
// written through the system, byte for byte (no text mode, no C stdio buffer
// shared with the host), every failure reported.
#pragma once

#include <string>
#include <string_view>

namespace zarv::station::streams {

// Every byte of standard input. Throws std::runtime_error.
std::string read_standard_input();

// Where a whole-file call writes: standard output ("" or "-"), or a file
// written beside its name and put in its place, whole, by commit().
class output {
public:
    explicit output(std::string path);
    ~output();
    output(const output &) = delete;
    output &operator=(const output &) = delete;

    void write(std::string_view bytes);
    // Ends a line: where the output is no regular file (a pipe, a terminal),
    // what is written so far goes out now, so that whoever reads sees each
    // line as it is made.
    void end_line();
    // Everything written goes out (standard output), or the file takes the
    // name's place. Throws std::runtime_error naming what could not be
    // written; the name then stays as it was.
    void commit();

    bool to_standard_output() const { return path_.empty(); }

private:
    void flush();
    std::string path_;
    std::string pending_;
    bool at_once_ = false;
};

}  // namespace zarv::station::streams
