// The line a failed open writes on standard error must never kill, block or
// mislead the host: each case runs in a child process whose standard error
// is what the case needs, and the parent judges how the child ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "library.h"
#include "temp_files.h"

namespace {

// How a child ended: its exit code, or the signal that ended it, or that the
// guard had to end it because it never returned.
struct ending {
    bool timed_out = false;
    int signal = 0;
    int code = -1;
};

// Runs body in a child process; its result is the child's exit code. A child
// still running after `guard` is killed and counts as timed out: the guard
// only ends a call that hangs, it measures nothing.
ending in_child(const std::function<int()> &body,
                std::chrono::seconds guard = std::chrono::seconds(20)) {
    // The child starts with copies of these stdio buffers, so anything the child flushes would
    // repeat output the parent had not yet written.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        alarm(static_cast<unsigned>(guard.count()) + 10);  // never outlive the parent
        // _exit skips atexit handlers and stdio flushing, so the test framework's teardown never
        // runs in the child; only the low 8 bits of body's result reach the parent as the exit
        // code.
        _exit(body());
    }
    ending how;
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return how;
    }
    // A steady clock is used so that a change to the wall clock cannot shorten or stretch the
    // guard.
    const auto give_up = std::chrono::steady_clock::now() + guard;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, so the loop polls every 5 ms and
    // checks the deadline between polls.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            // After SIGKILL, the blocking waitpid reaps the child so no zombie is left, and status
            // is then ignored.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            how.timed_out = true;
            return how;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal leaves code at -1, so a case that expects ok also fails on its
    // code. For example, a host killed by SIGPIPE reports signal SIGPIPE and code -1.
    if (WIFSIGNALED(status)) {
        how.signal = WTERMSIG(status);
    } else {
        how.code = WEXITSTATUS(status);
    }
    return how;
}

// sigismember gives 1 for a member, 0 for a non-member and -1 on error, so an error counts as
// absent.
bool sigpipe_in(const sigset_t &set) { return sigismember(&set, SIGPIPE) == 1; }

// A data read of a file that is not there: the call must return with found
// untouched. Exit codes of the children below name what went wrong.
enum exit_code : int {
    ok = 0,
    // The library wrote into found or returned a nonzero key for a file that does not exist.
    wrote_output = 10,
    mask_changed = 11,
    pending_lost = 12,
    pending_left = 13,
    disposition_changed = 14,
    flags_changed = 15,
};

// Makes one data read at offset 0 and one index block read with key length 6 at position 48 on the
// same missing path. The result is ok only if the sentinel text in found survives both calls and
// the block read returns 0; otherwise it is wrote_output.
int read_missing_file(const char *what) {
    const auto &lib = test_library();
    uo_qrz *qrz = lib.uo_qrz_CPP_CONSTRUCTOR();
    char found[ZARV_FOUND_SIZE] = "keep";
    lib.uo_qrzcf_get_qrz_data(qrz, what, 0, found);
    const std::int32_t key = lib.uo_qrzcf_get_qrz_index_block(qrz, what, 6, found, 48);
    lib.uo_qrz_CPP_DESTRUCTOR(qrz);
    return std::strcmp(found, "keep") == 0 && key == 0 ? ok : wrote_output;
}

// One broken-pipe scenario: whether the host blocks SIGPIPE, and whether one SIGPIPE is already
// pending before the library call.
struct broken_pipe_case {
    const char *what;
    bool host_blocks_sigpipe;
    bool host_has_one_pending;
};

TEST(Message, StandardErrorIsAPipeWhoseReaderHasGone) {
    const broken_pipe_case cases[] = {
        {"SIGPIPE at its default, which ends the process", false, false},
        {"SIGPIPE blocked by the host thread", true, false},
        {"SIGPIPE blocked and one already pending for the host", true, true},
    };
    for (const auto &c : cases) {
        const ending how = in_child([&c]() -> int {
            // Sets a known disposition first, whatever the test runner had set, so the first case
            // really dies if SIGPIPE is delivered.
            signal(SIGPIPE, SIG_DFL);
            sigset_t pipe_only, mask_before, mask_after, pending;
            sigemptyset(&pipe_only);
            sigaddset(&pipe_only, SIGPIPE);
            if (c.host_blocks_sigpipe) {
                // After fork the child has a single thread, so this thread mask is the whole
                // child's mask.
                pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
            }
            if (c.host_has_one_pending) {
                // SIGPIPE is blocked in this case, so raise only leaves it pending; the check at
                // the end requires that it is still pending after the call.
                raise(SIGPIPE);
            }
            int ends[2];
            if (pipe(ends) != 0) {
                return 2;
            }
            // With the read end closed before the write end becomes standard error, any write to
            // standard error fails with EPIPE and raises SIGPIPE.
            close(ends[0]);
            dup2(ends[1], STDERR_FILENO);
            close(ends[1]);
            // The mask is sampled after setup, so the comparison sees only what the library call
            // changed.
            pthread_sigmask(SIG_SETMASK, nullptr, &mask_before);
            const int result = read_missing_file("/nonexistent/zarv-message-test.idx");
            if (result != ok) {
                return result;
            }
            pthread_sigmask(SIG_SETMASK, nullptr, &mask_after);
            // Only SIGPIPE's membership is compared; other bits of the mask are not checked.
            if (sigpipe_in(mask_before) != sigpipe_in(mask_after)) {
                return mask_changed;
            }
            struct sigaction now;
            sigaction(SIGPIPE, nullptr, &now);
            if (now.sa_handler != SIG_DFL) {
                return disposition_changed;
            }
            sigpending(&pending);
            if (c.host_has_one_pending && !sigpipe_in(pending)) {
                return pending_lost;
            }
            // With nothing pending before the call, a SIGPIPE caused by the library's own write
            // must not be left pending for the host.
            if (!c.host_has_one_pending && sigpipe_in(pending)) {
                return pending_left;
            }
            return ok;
        });
        EXPECT_FALSE(how.timed_out) << c.what;
        // A nonzero signal means the child was ended by a signal, for example the default action
        // of SIGPIPE in the first case.
        EXPECT_EQ(how.signal, 0) << c.what << ": the host was ended by signal " << how.signal;
        EXPECT_EQ(how.code, ok) << c.what;
    }
}

TEST(Message, StandardErrorIsAFullPipeNobodyReads) {
    const ending how = in_child([]() -> int {
        int ends[2];
        if (pipe(ends) != 0) {
            return 2;
        }
        // Fill the pipe, then hand it over as a blocking standard error.
        const int flags = fcntl(ends[1], F_GETFL);
        // The descriptor is non-blocking only while the pipe is filled, so the loop stops at the
        // first write that returns -1 with EAGAIN instead of waiting.
        fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
        const std::string chunk(4096, 'x');
        while (write(ends[1], chunk.data(), chunk.size()) > 0) {
        }
        // The read end ends[0] stays open, so the pipe is full but not broken: a plain write to
        // this restored, blocking standard error would wait forever, and in_child reports that as
        // timed_out.
        fcntl(ends[1], F_SETFL, flags);
        dup2(ends[1], STDERR_FILENO);
        close(ends[1]);
        const int result = read_missing_file("/nonexistent/zarv-message-test.idx");
        if (result != ok) {
            return result;
        }
        // The host's own descriptor keeps its flags.
        return fcntl(STDERR_FILENO, F_GETFL) == flags ? ok : flags_changed;
    });
    EXPECT_FALSE(how.timed_out) << "the call waited for a reader of a full pipe";
    EXPECT_EQ(how.signal, 0);
    EXPECT_EQ(how.code, ok);
}

TEST(Message, FileLeasedByAnotherProcessIsReadOnceTheLeaseIsLetGo) {
    temp_folder folder;
    // The data is 13 characters, then 7 NUL bytes, then 12 characters; the second record therefore
    // starts at 13 + 7 = 20, the offset read below.
    const std::string data(std::string("52.520,13.405") + std::string(7, '\0') + "48.857,2.352");
    const std::string path = folder.write("leased.dat", data);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // The holder takes a write lease and lets it go when the kernel says
        // another open wants the file.
        alarm(30);
        close(ready[0]);
        // These are static so the captureless lambda, which converts to the plain function pointer
        // that signal needs, can reach them.
        static int fd = -1;
        static volatile sig_atomic_t released = 0;
        fd = open(path.c_str(), O_RDONLY);
        // SIGIO is the default signal the kernel sends to a lease holder when another open
        // conflicts; unlocking lets that blocked open go on.
        signal(SIGIO, [](int) {
            fcntl(fd, F_SETLEASE, F_UNLCK);
            released = 1;
        });
        // The answer is 'y' only if both the open and the write lease succeeded.
        const char answer = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        // pause returns after any caught signal, so the flag is tested again before the holder
        // exits.
        while (answer == 'y' && !released) {
            pause();
        }
        _exit(answer == 'y' ? 0 : 1);
    }
    close(ready[1]);
    char answer = 0;
    // Blocking on this byte means the library's open below cannot start before the lease is in
    // place.
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'y') << "the holder could not take a lease on " << path;

    const auto &lib = test_library();
    uo_qrz *qrz = lib.uo_qrz_CPP_CONSTRUCTOR();
    char found[ZARV_FOUND_SIZE] = "keep";
    stderr_capture err;
    // Offset 20 selects the second record, so found must become exactly the second text.
    lib.uo_qrzcf_get_qrz_data(qrz, path.c_str(), 20, found);
    const std::string message = err.finish();
    lib.uo_qrz_CPP_DESTRUCTOR(qrz);
    int status = 0;
    // The holder exits 0 only after its handler ran, which happens only if the library's open
    // broke the lease.
    waitpid(holder, &status, 0);
    EXPECT_EQ(message, "") << "a leased file counted as one that cannot be opened";
    EXPECT_STREQ(found, "48.857,2.352");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the lease was never broken";
}

TEST(Message, FifoStillNeverMakesACallHang) {
    temp_folder folder;
    const std::string fifo = folder.path() + "/fifo.idx";
    // Opening a FIFO for reading with no writer blocks, so a plain open in the library would hang
    // until the guard kills the child.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ending how = in_child([&fifo]() -> int {
        const int devnull = open("/dev/null", O_WRONLY);
        // Standard error goes to /dev/null so that whatever the failed read prints stays out of
        // the test output.
        dup2(devnull, STDERR_FILENO);
        return read_missing_file(fifo.c_str());
    });
    EXPECT_FALSE(how.timed_out) << "a read of a FIFO with no writer waited";
    EXPECT_EQ(how.code, ok);
}

struct long_name_case {
    const char *what;
    std::string name;
};

TEST(Message, ALongNameIsCutAtAWholeCharacterAndTheLineEndsWell) {
    temp_folder folder;
    const long_name_case cases[] = {
        {"290 control bytes", std::string(290, '\x01')},
        {"1000 control bytes", std::string(1000, '\x1b')},
        {"a long plain name", std::string(3000, 'a')},
        {"plain, then control bytes", std::string(900, 'b') + std::string(200, '\n')},
        {"backslashes", std::string(600, '\\')},
        {"a name that just fits", std::string(200, '\x02')},
    };
    const std::string prefix = "Error: Error opening data file: \"";
    for (const auto &c : cases) {
        // Each name is one path component inside the folder, so it is never there: 255 bytes or
        // fewer fail with ENOENT, longer ones with ENAMETOOLONG; for example, 290 bytes gives
        // ENAMETOOLONG and 200 gives ENOENT.
        const std::string path = folder.path() + "/" + c.name;
        stderr_capture err;
        char found[ZARV_FOUND_SIZE] = "keep";
        const auto &lib = test_library();
        uo_qrz *qrz = lib.uo_qrz_CPP_CONSTRUCTOR();
        lib.uo_qrzcf_get_qrz_data(qrz, path.c_str(), 0, found);
        lib.uo_qrz_CPP_DESTRUCTOR(qrz);
        const std::string message = err.finish();
        EXPECT_STREQ(found, "keep") << c.what;
        const int open_error = c.name.size() > 255 ? ENAMETOOLONG : ENOENT;
        const std::string tail = std::string("\": ") + std::strerror(open_error) + "\n";
        // rfind with position 0 can only match at the start, so this tests that the message starts
        // with prefix.
        ASSERT_EQ(message.rfind(prefix, 0), 0u) << c.what << ": " << message;
        ASSERT_GT(message.size(), prefix.size() + tail.size()) << c.what;
        ASSERT_EQ(message.substr(message.size() - tail.size()), tail)
            << c.what << ": the line does not end with the quote and the reason: " << message;
        // Exactly one newline means every newline in the name was escaped and only the terminator
        // is raw.
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << c.what;
        // Between the quotes: plain characters and whole \xNN escapes,
        // perhaps cut and then marked with "...".
        std::string shown = message.substr(prefix.size(), message.size() - prefix.size() -
                                                               tail.size());
        // A trailing "..." marks a cut and is removed before decoding; no case's name ends in
        // dots.
        const bool cut = shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "...") == 0;
        if (cut) {
            shown.resize(shown.size() - 3);
        }
        std::string decoded;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const auto byte = static_cast<unsigned char>(shown[i]);
            // Control bytes between the quotes must all appear as escapes.
            ASSERT_FALSE(byte < 0x20 || byte == 0x7f) << c.what << ": a raw control byte";
            // A raw backslash is never shown as itself: each one must start a \xNN escape, which
            // is why the backslashes case passes only if backslashes are escaped too.
            if (byte == '\\') {
                // An escape takes 4 bytes, so a cut that split one would leave fewer than 4 here.
                ASSERT_LE(i + 4, shown.size()) << c.what << ": an escape cut short";
                ASSERT_EQ(shown[i + 1], 'x') << c.what;
                // The two hex digits give the byte; for example "0A" is 10, a newline.
                decoded += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
                // Together with the loop's ++i, this steps over all 4 bytes of the escape.
                i += 3;
            } else {
                decoded += shown[i];
            }
        }
        // The decoded text must be a prefix of the full path, folder included.
        EXPECT_EQ(path.compare(0, decoded.size(), decoded), 0) << c.what << ": not the name";
        // "..." must appear exactly when the shown name is shorter than the path, never on a whole
        // name.
        EXPECT_EQ(cut, decoded.size() < path.size()) << c.what;
    }
}

}  // namespace
