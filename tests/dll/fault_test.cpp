// Files that change under the reader, paths that are not plain files, and no
// file descriptor left behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "library.h"
#include "temp_files.h"

namespace {

// Counts the entries of /proc/self/fd, which include the directory's own entries and the
// descriptor opendir holds. That excess is the same on every call, so only the difference between
// two counts means anything. Where /proc is absent this returns 0 and the comparisons pass
// trivially.
int open_descriptors() {
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) {
            ++count;
        }
        closedir(dir);
    }
    return count;
}

// Standard error sent to a file for a test whose calls fail on purpose, many
// times, from several threads.
class quiet_stderr {
public:
    // Flushes first so anything already buffered still reaches the real stderr. It then keeps a
    // duplicate of descriptor 2 and points 2 at /dev/null, closing the temporary descriptor once
    // it has been duplicated.
    quiet_stderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    // Puts the real stderr back and closes the duplicate, so the object leaves no descriptor open;
    // the descriptor counts taken around it depend on that.
    ~quiet_stderr() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

// True only when text ends in a NUL within room bytes and every byte before it is in allowed. With
// room 7, "ABC" passes, seven letters with no NUL fail, and an empty string passes.
bool only_bytes_of(const char *text, std::size_t room, const std::string &allowed) {
    const std::size_t length = strnlen(text, room);
    if (length == room) {
        return false;  // no NUL within the room
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (allowed.find(text[i]) == std::string::npos) {
            return false;
        }
    }
    return true;
}

TEST(Faults, FileChangedByAnotherThreadWhileReadsRun) {
    const auto &lib = test_library();
    temp_folder folder;
    const std::string path = folder.path() + "/changing.idx";
    const std::string spare = folder.path() + "/replacement.idx";
    // Every version of the file is made of these bytes only, so an output
    // holding any other byte came from somewhere else.
    const std::string alphabet = "ABCDEFGH";
    auto content = [&](std::size_t size, std::mt19937 &random) {
        std::string bytes(size, 'A');
        for (auto &b : bytes) {
            b = alphabet[random() % alphabet.size()];
        }
        return bytes;
    };
    std::mt19937 seed_random(1);
    folder.write("changing.idx", content(4096, seed_random));

    // Counted before the changer starts: it holds a descriptor now and then.
    const int descriptors_before = open_descriptors();
    std::atomic<bool> stop{false};
    // The changer cycles through four ways the file can change under a reader. The rename from the
    // spare swaps the whole file at once, while truncation and the gap after unlink let readers
    // meet a short or missing file.
    std::thread changer([&] {
        std::mt19937 random(2);
        while (!stop) {
            switch (random() % 4) {
                case 0:  // truncated
                    truncate(path.c_str(), random() % 200);
                    break;
                case 1: {  // grown
                    const std::string more = content(random() % 300, random);
                    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
                    if (fd >= 0) {
                        (void)!write(fd, more.data(), more.size());
                        close(fd);
                    }
                    break;
                }
                case 2:  // replaced
                    folder.write("replacement.idx", content(random() % 5000, random));
                    rename(spare.c_str(), path.c_str());
                    break;
                default:  // deleted, then back
                    unlink(path.c_str());
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                    folder.write("changing.idx", content(random() % 3000, random));
                    break;
            }
        }
    });

    std::atomic<int> bad{0};
    {
        quiet_stderr quiet;
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t) {
            readers.emplace_back([&, t] {
                uo_qrz *qrz = lib.uo_qrz_CPP_CONSTRUCTOR();
                std::mt19937 random(100 + t);
                for (int i = 0; i < 20000; ++i) {
                    // random() % 6000 - 100 gives starts from -100 to 5899, below zero and past
                    // the end of most versions of the file.
                    const std::int32_t at = static_cast<std::int32_t>(random() % 6000) - 100;
                    char block[16], found[32], h[5][24];
                    // The 0x55 fill is outside the alphabet, so any byte the call did not write
                    // stays recognisable.
                    std::memset(block, 0x55, sizeof block);
                    std::memset(found, 0x55, sizeof found);
                    const std::int32_t after =
                        lib.uo_qrzcf_get_qrz_index_block(qrz, path.c_str(), 6, block, at);
                    // A result of 0 with the fill intact means the open failed, as the changer's
                    // unlink gap can cause, and no other check applies to that read.
                    if (after == 0 && block[0] == 0x55) {
                        continue;  // deleted at that moment: the error line
                    }
                    // A negative start counts as offset 0, so the returned position must lie from
                    // the start to six past it: a start of -40 allows 0 through 6.
                    const std::int32_t from = at < 0 ? 0 : at;
                    // The last test shows the call wrote only the text and its NUL, because the
                    // byte after the NUL still holds the fill.
                    if (!only_bytes_of(block, 7, alphabet) || after < from || after > from + 6 ||
                        static_cast<unsigned char>(block[strlen(block) + 1]) != 0x55) {
                        ++bad;
                    }
                    lib.uo_qrzcf_get_qrz_data(qrz, path.c_str(), at, found);
                    // A data read either leaves found untouched or leaves only alphabet bytes with
                    // a NUL inside its 21-byte room.
                    if (found[0] != 0x55 && !only_bytes_of(found, 21, alphabet)) {
                        ++bad;
                    }
                    const std::int32_t header = lib.uo_qrzcf_get_qrz_header_index(
                        qrz, path.c_str(), h[0], h[1], h[2], h[3], h[4]);
                    if (header < 0 || header > 48) {
                        ++bad;
                    }
                }
                lib.uo_qrz_CPP_DESTRUCTOR(qrz);
            });
        }
        for (auto &r : readers) {
            r.join();
        }
    }
    // The changer is stopped and joined before the count because it briefly holds descriptors of
    // its own.
    stop = true;
    changer.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(open_descriptors(), descriptors_before);
}

struct path_case {
    const char *what;
    std::string path;
};

TEST(Faults, PathsThatAreNotReadableFilesCannotBeOpened) {
    const auto &lib = test_library();
    temp_folder folder;
    const std::string fifo = folder.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string file = folder.write("plain.idx", "QA1AA");
    const path_case cases[] = {
        {"a directory", folder.path()},
        {"a FIFO with no writer (must not hang)", fifo},
        {"a file name with a trailing slash", file + "/"},
        {"a name longer than the system allows", folder.path() + "/" + std::string(5000, 'n')},
        {"a missing name with bytes of 0x80 and above", folder.path() + "/\xc3\xa9\x80\xff.idx"},
        {"an empty name", ""},
        {"the terminal", "/dev/tty"},
    };
    uo_qrz *qrz = lib.uo_qrz_CPP_CONSTRUCTOR();
    for (const auto &c : cases) {
        // Prefilled so the check can show that a failed open writes nothing into the block.
        char block[8] = "keep";
        stderr_capture err;
        const std::int32_t got = lib.uo_qrzcf_get_qrz_index_block(qrz, c.path.c_str(), 6, block, 0);
        const std::string message = err.finish();
        EXPECT_EQ(got, 0) << c.what;
        EXPECT_STREQ(block, "keep") << c.what;
        // rfind from position 0 returns 0 only when the message starts with this text, so this is
        // a prefix test.
        EXPECT_EQ(message.rfind("Error: Error opening index header file", 0), 0u)
            << c.what << ": " << message;
    }
    // A name with bytes of 0x80 and above is a name like any other.
    const std::string high = folder.write("\xc3\xa9\x80\xff.idx", "QB2");
    char block[8];
    // The file holds three bytes, so a read of up to six from offset 0 ends at position 3.
    EXPECT_EQ(lib.uo_qrzcf_get_qrz_index_block(qrz, high.c_str(), 6, block, 0), 3);
    EXPECT_STREQ(block, "QB2");
    lib.uo_qrz_CPP_DESTRUCTOR(qrz);
}

TEST(Faults, NoDescriptorLeftAfterAMillionMixedCalls) {
    const auto &lib = test_library();
    temp_folder folder;
    const std::string index = folder.write("calls.idx", std::string(48, 'H') + "QA1AA\0QB2\r\nX\0");
    const std::string data = folder.write("calls.dat", std::string(40, 'V'));
    const std::string missing = folder.path() + "/missing";
    uo_qrz *qrz = lib.uo_qrz_CPP_CONSTRUCTOR();
    const int before = open_descriptors();
    long calls = 0;
    {
        quiet_stderr quiet;
        char h[5][24], block[8], found[24];
        // The loop counts calls, not iterations, because each iteration makes 3 to 7 of them.
        // Every 20 iterations make 71 calls, so the loop runs about 282,000 times.
        for (int i = 0; calls < 1000000; ++i) {
            lib.uo_qrzcf_get_qrz_index_block(qrz, index.c_str(), 6, block, 48 + (i % 20));
            lib.uo_qrzcf_get_qrz_data(qrz, data.c_str(), i % 30, found);
            lib.uo_qrzcf_get_qrz_strcmp(qrz, block, "QB2");
            calls += 3;
            if (i % 4 == 0) {
                lib.uo_qrzcf_get_qrz_header_index(qrz, index.c_str(), h[0], h[1], h[2], h[3], h[4]);
                ++calls;
            }
            if (i % 10 == 0) {  // open failures: missing file, a directory, no name
                lib.uo_qrzcf_get_qrz_index_block(qrz, missing.c_str(), 6, block, 0);
                lib.uo_qrzcf_get_qrz_data(qrz, folder.path().c_str(), 0, found);
                lib.uo_qrzcf_get_qrz_header_index(qrz, nullptr, h[0], h[1], h[2], h[3], h[4]);
                calls += 3;
            }
        }
    }
    // Both counts are taken while no quiet_stderr exists, so its saved descriptor enters neither
    // count.
    EXPECT_EQ(open_descriptors(), before) << "after " << calls << " calls";
    lib.uo_qrz_CPP_DESTRUCTOR(qrz);
}

}  // namespace
