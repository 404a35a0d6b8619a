// The line a failed open writes on standard error must never kill, block or
// mislead the host: each case runs in a child process whose standard error
// is what the case needs, and the parent judges how the child ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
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
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        alarm(static_cast<unsigned>(guard.count()) + 10);  // never outlive the parent
        _exit(body());
    }
    ending how;
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return how;
    }
    const auto give_up = std::chrono::steady_clock::now() + guard;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            how.timed_out = true;
            return how;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFSIGNALED(status)) {
        how.signal = WTERMSIG(status);
    } else {
        how.code = WEXITSTATUS(status);
    }
    return how;
}

bool signal_in(const sigset_t &set, int signal_number) {
    return sigismember(&set, signal_number) == 1;
}

// A data read of a file that is not there: the call must return with found
// untouched. Exit codes of the children below name what went wrong.
enum exit_code : int {
    ok = 0,
    wrote_output = 10,
    mask_changed = 11,
    pending_lost = 12,
    pending_left = 13,
    disposition_changed = 14,
    flags_changed = 15,
    no_setup = 16,
};

int read_missing_file(const char *what) {
    const auto &lib = test_library();
    uo_qrz *qrz = lib.uo_qrz_CPP_CONSTRUCTOR();
    char found[ZARV_FOUND_SIZE] = "keep";
    lib.uo_qrzcf_get_qrz_data(qrz, what, 0, found);
    const std::int32_t key = lib.uo_qrzcf_get_qrz_index_block(qrz, what, 6, found, 48);
    lib.uo_qrz_CPP_DESTRUCTOR(qrz);
    return std::strcmp(found, "keep") == 0 && key == 0 ? ok : wrote_output;
}

// Makes standard error a pipe whose reader has gone: a write raises SIGPIPE.
bool pipe_without_reader() {
    int ends[2];
    if (pipe(ends) != 0) {
        return false;
    }
    close(ends[0]);
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    return true;
}

// Makes standard error a file of 1 KiB that the process may not grow: a
// write raises SIGXFSZ.
bool file_at_size_limit(const std::string &path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    const std::string full(1024, 'x');
    if (fd < 0 || write(fd, full.data(), full.size()) != 1024) {
        return false;
    }
    dup2(fd, STDERR_FILENO);
    close(fd);
    const struct rlimit limit = {1024, 1024};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

struct raised_signal_case {
    const char *what;
    int signal_number;
    bool host_blocks_it;
    bool host_has_one_pending;
};

TEST(Message, AWriteThatRaisesASignalNeverEndsTheHost) {
    temp_folder folder;
    const std::string log = folder.path() + "/full.log";
    const raised_signal_case cases[] = {
        {"pipe without reader, SIGPIPE at its default, which ends the process", SIGPIPE, false,
         false},
        {"pipe without reader, SIGPIPE blocked by the host thread", SIGPIPE, true, false},
        {"pipe without reader, SIGPIPE blocked and one already pending", SIGPIPE, true, true},
        {"file at the size limit, SIGXFSZ at its default, which ends the process", SIGXFSZ,
         false, false},
        {"file at the size limit, SIGXFSZ blocked by the host thread", SIGXFSZ, true, false},
        {"file at the size limit, SIGXFSZ blocked and one already pending", SIGXFSZ, true, true},
    };
    for (const auto &c : cases) {
        const ending how = in_child([&c, &log]() -> int {
            const int s = c.signal_number;
            signal(s, SIG_DFL);
            sigset_t only, mask_before, mask_after, pending;
            sigemptyset(&only);
            sigaddset(&only, s);
            if (c.host_blocks_it) {
                pthread_sigmask(SIG_BLOCK, &only, nullptr);
            }
            if (c.host_has_one_pending) {
                raise(s);
            }
            if (!(s == SIGPIPE ? pipe_without_reader() : file_at_size_limit(log))) {
                return no_setup;
            }
            pthread_sigmask(SIG_SETMASK, nullptr, &mask_before);
            const int result = read_missing_file("/nonexistent/zarv-message-test.idx");
            if (result != ok) {
                return result;
            }
            pthread_sigmask(SIG_SETMASK, nullptr, &mask_after);
            if (signal_in(mask_before, s) != signal_in(mask_after, s)) {
                return mask_changed;
            }
            struct sigaction now;
            sigaction(s, nullptr, &now);
            if (now.sa_handler != SIG_DFL) {
                return disposition_changed;
            }
            sigpending(&pending);
            if (c.host_has_one_pending && !signal_in(pending, s)) {
                return pending_lost;
            }
            if (!c.host_has_one_pending && signal_in(pending, s)) {
                return pending_left;
            }
            return ok;
        });
        EXPECT_FALSE(how.timed_out) << c.what;
        EXPECT_EQ(how.signal, 0) << c.what << ": the host was ended by signal " << how.signal;
        EXPECT_EQ(how.code, ok) << c.what;
    }
}

struct terminal_case {
    const char *what;
    bool tostop;
    bool line_expected;
};

// A host in a background process group whose standard error is its
// controlling terminal. With tostop set the terminal stops such a writer;
// the library must neither be stopped nor stop the host, and drops the line.
// Without tostop a background write is allowed and the line is written.
TEST(Message, ABackgroundHostIsNeverStoppedByItsTerminal) {
    const terminal_case cases[] = {
        {"tostop set: the line is dropped", true, false},
        {"tostop not set: the line is written", false, true},
    };
    for (const auto &c : cases) {
        // The child makes a session of its own with a pseudo-terminal as its
        // controlling terminal, then starts the host as a background job.
        const ending how = in_child([&c]() -> int {
            const int master = posix_openpt(O_RDWR | O_NOCTTY);
            if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || setsid() < 0) {
                return no_setup;
            }
            const int terminal = open(ptsname(master), O_RDWR);
            struct termios modes;
            if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0 ||
                tcgetattr(terminal, &modes) != 0) {
                return no_setup;
            }
            modes.c_lflag = c.tostop ? (modes.c_lflag | TOSTOP) : (modes.c_lflag & ~TOSTOP);
            if (tcsetattr(terminal, TCSANOW, &modes) != 0) {
                return no_setup;
            }
            const pid_t job = fork();
            if (job == 0) {
                setpgid(0, 0);
                signal(SIGTTOU, SIG_DFL);
                dup2(terminal, STDERR_FILENO);
                _exit(read_missing_file("/nonexistent/zarv-terminal-test.idx"));
            }
            setpgid(job, job);
            int status = 0;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            pid_t done;
            while ((done = waitpid(job, &status, WNOHANG | WUNTRACED)) == 0 &&
                   std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (done != job || WIFSTOPPED(status)) {
                kill(job, SIGKILL);
                return 30;  // stopped, or still running
            }
            if (!WIFEXITED(status) || WEXITSTATUS(status) != ok) {
                return 31;
            }
            fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
            char shown[4096];
            const ssize_t n = read(master, shown, sizeof shown);
            const bool line = n > 0 && std::string(shown, static_cast<std::size_t>(n))
                                               .find("Error opening data file") !=
                                           std::string::npos;
            return line == c.line_expected ? ok : 32;
        });
        EXPECT_FALSE(how.timed_out) << c.what;
        EXPECT_EQ(how.signal, 0) << c.what;
        EXPECT_NE(how.code, 30) << c.what << ": the host was stopped by its terminal";
        EXPECT_NE(how.code, 32) << c.what << ": the line was " << (c.line_expected ? "not " : "")
                                << "written";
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
        fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
        const std::string chunk(4096, 'x');
        while (write(ends[1], chunk.data(), chunk.size()) > 0) {
        }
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
        static int fd = -1;
        static volatile sig_atomic_t released = 0;
        fd = open(path.c_str(), O_RDONLY);
        signal(SIGIO, [](int) {
            fcntl(fd, F_SETLEASE, F_UNLCK);
            released = 1;
        });
        const char answer = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        while (answer == 'y' && !released) {
            pause();
        }
        _exit(answer == 'y' ? 0 : 1);
    }
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'y') << "the holder could not take a lease on " << path;

    const auto &lib = test_library();
    uo_qrz *qrz = lib.uo_qrz_CPP_CONSTRUCTOR();
    char found[ZARV_FOUND_SIZE] = "keep";
    stderr_capture err;
    lib.uo_qrzcf_get_qrz_data(qrz, path.c_str(), 20, found);
    const std::string message = err.finish();
    lib.uo_qrz_CPP_DESTRUCTOR(qrz);
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_EQ(message, "") << "a leased file counted as one that cannot be opened";
    EXPECT_STREQ(found, "48.857,2.352");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the lease was never broken";
}

TEST(Message, FifoStillNeverMakesACallHang) {
    temp_folder folder;
    const std::string fifo = folder.path() + "/fifo.idx";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ending how = in_child([&fifo]() -> int {
        const int devnull = open("/dev/null", O_WRONLY);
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
        ASSERT_EQ(message.rfind(prefix, 0), 0u) << c.what << ": " << message;
        ASSERT_GT(message.size(), prefix.size() + tail.size()) << c.what;
        ASSERT_EQ(message.substr(message.size() - tail.size()), tail)
            << c.what << ": the line does not end with the quote and the reason: " << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << c.what;
        // Between the quotes: plain characters and whole \xNN escapes,
        // perhaps cut and then marked with "...".
        std::string shown = message.substr(prefix.size(), message.size() - prefix.size() -
                                                               tail.size());
        const bool cut = shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "...") == 0;
        if (cut) {
            shown.resize(shown.size() - 3);
        }
        std::string decoded;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const auto byte = static_cast<unsigned char>(shown[i]);
            ASSERT_FALSE(byte < 0x20 || byte == 0x7f) << c.what << ": a raw control byte";
            if (byte == '\\') {
                ASSERT_LE(i + 4, shown.size()) << c.what << ": an escape cut short";
                ASSERT_EQ(shown[i + 1], 'x') << c.what;
                decoded += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
                i += 3;
            } else {
                decoded += shown[i];
            }
        }
        EXPECT_EQ(path.compare(0, decoded.size(), decoded), 0) << c.what << ": not the name";
        EXPECT_EQ(cut, decoded.size() < path.size()) << c.what;
    }
}

}  // namespace
