// Index and data file reads through the exports: the text-mode rules, the
// output texts, the positions and the open failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "library.h"
#include "temp_files.h"

using namespace std::string_literals;

namespace {

// The fill byte for output areas: any byte that differs from it after a call was written by the
// library.
constexpr char untouched = 0x55;

// Each test gets a fresh object from the exported constructor, released in TearDown, and its own
// temporary folder for the files it writes. The ASSERT in SetUp stops the test before any export
// receives a null object.
class Qrz : public ::testing::Test {
protected:
    void SetUp() override {
        qrz_ = lib_.uo_qrz_CPP_CONSTRUCTOR();
        ASSERT_NE(qrz_, nullptr);
    }
    void TearDown() override { lib_.uo_qrz_CPP_DESTRUCTOR(qrz_); }

    const zarv_library &lib_ = test_library();
    uo_qrz *qrz_ = nullptr;
    temp_folder folder_;
};

// An output area pre-filled with a pattern, to see exactly what was written.
struct area {
    // The 32 bytes leave room past the seven a key read may write and the 21 a data read may
    // write, so an overrun lands on pattern bytes and is seen.
    char bytes[32];
    area() { std::memset(bytes, untouched, sizeof bytes); }
    // The text written, and true when nothing was written past its NUL.
    std::string text() const { return std::string(bytes, strnlen(bytes, sizeof bytes)); }
    // Checks that every byte after the first NUL still holds the pattern. With no NUL, strnlen
    // gives 32, end becomes 33, the loop does nothing and the final test is false, so an
    // unterminated text never counts as clean. For "AB\0" followed by the pattern, end is 3 and
    // bytes 3 to 31 are checked.
    bool clean_after_text() const {
        const std::size_t end = strnlen(bytes, sizeof bytes) + 1;
        for (std::size_t i = end; i < sizeof bytes; ++i) {
            if (bytes[i] != untouched) {
                return false;
            }
        }
        return end <= sizeof bytes;
    }
    // True only when the call wrote no byte at all, as a failed open requires.
    bool untouched_all() const {
        for (char b : bytes) {
            if (b != untouched) {
                return false;
            }
        }
        return true;
    }
};

// One key read: the file, the start position and key length passed in, then the block text and the
// position expected back.
struct key_case {
    const char *what;
    std::string file;
    std::int32_t curpos;
    std::int32_t keylen;
    std::string block;
    std::int32_t position;
};

// Each case writes its own file. CR LF and CR X are two file bytes delivering one, 0x1A stops the
// read but is counted in the position, and a keylen above 6 advances past every requested
// character while the block keeps six. For "ABC\r\nDEFGHIJ" with keylen 8, the characters A B C LF
// D E F G consume 9 bytes, so 9 is returned with "ABC\nDE" kept.
TEST_F(Qrz, KeyReadsFollowTheTextModeRules) {
    const key_case cases[] = {
        {"plain key", "ABCDEFGHIJ", 0, 6, "ABCDEF", 6},
        {"key in the middle", "ABCDEFGHIJ", 2, 3, "CDE", 5},
        {"CR LF delivers LF", "A\r\nBC", 0, 2, "A\n", 3},
        {"CR X delivers X", "A\rXBC", 0, 2, "AX", 3},
        {"CR CR LF delivers CR LF", "\r\r\nZ", 0, 2, "\r\n", 3},
        {"CR as the last byte ends the read", "AB\r", 0, 6, "AB", 3},
        {"0x1A ends the read and is consumed",
         "AB\x1A"
         "CD",
         0, 6, "AB", 3},
        {"0x1A right after CR ends the read",
         "AB\r\x1A"
         "CD",
         0, 6, "AB", 4},
        {"0x1A as the first byte",
         "\x1A"
         "ABC",
         0, 6, "", 1},
        {"NUL is delivered and ends the text", "AB\0CDE"s, 0, 5, "AB", 5},
        {"bytes of 0x80 and above", "\x80\xff\xc3\xa9Z", 0, 4, "\x80\xff\xc3\xa9", 4},
        {"short file delivers what it has", "ABC", 0, 6, "ABC", 3},
        {"negative position reads from 0", "ABCDEF", -5, 3, "ABC", 3},
        {"position beyond the end", "ABC", 10, 6, "", 10},
        {"position at the end", "ABC", 3, 6, "", 3},
        {"keylen 0 reads nothing", "ABC", 1, 0, "", 1},
        {"negative keylen reads nothing", "ABC", 1, -4, "", 1},
        {"keylen above 6 consumes all, keeps 6", "ABCDEFGHIJ", 0, 9, "ABCDEF", 9},
        {"keylen above 6 across CR LF", "ABC\r\nDEFGHIJ", 0, 8, "ABC\nDE", 9},
        {"huge keylen stops at the end", "ABCDEFGHIJ", 1, 0x7fffffff, "BCDEFG", 10},
        {"empty file", "", 0, 6, "", 0},
        {"six bytes, no NUL: seven written", "QX1ABC", 0, 6, "QX1ABC", 6},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string path = folder_.write("key" + std::to_string(n++), c.file);
        area block;
        const std::int32_t got =
            lib_.uo_qrzcf_get_qrz_index_block(qrz_, path.c_str(), c.keylen, block.bytes, c.curpos);
        EXPECT_EQ(got, c.position) << c.what;
        EXPECT_EQ(block.text(), c.block) << c.what;
        EXPECT_TRUE(block.clean_after_text()) << c.what << ": written past the text's NUL";
    }
}

// Across a 4000-byte file the returned position follows keylen up to 3000, yet the block always
// holds six characters and a NUL, so the caller's buffer needs only seven bytes.
TEST_F(Qrz, KeyReadNeverWritesPastSevenBytesWhateverTheFileHolds) {
    const std::string path = folder_.write("long", std::string(4000, 'K'));
    for (std::int32_t keylen : {6, 7, 100, 3000}) {
        area block;
        EXPECT_EQ(lib_.uo_qrzcf_get_qrz_index_block(qrz_, path.c_str(), keylen, block.bytes, 0),
                  keylen);
        EXPECT_EQ(block.text(), "KKKKKK");
        EXPECT_TRUE(block.clean_after_text());
    }
}

// The returned value is the file offset after the bytes consumed, so passing it back reads the
// next key: "AB\r\n" is four bytes giving three characters, hence 4, then 8, then 10 where only
// "EF" is left.
TEST_F(Qrz, ReturnedPositionsChainAsTheNextSeek) {
    const std::string path = folder_.write("chain", "AB\r\nCD\r\nEF");
    const char *want[] = {"AB\n", "CD\n", "EF"};
    const std::int32_t positions[] = {4, 8, 10};
    std::int32_t at = 0;
    for (int i = 0; i < 3; ++i) {
        area block;
        at = lib_.uo_qrzcf_get_qrz_index_block(qrz_, path.c_str(), 3, block.bytes, at);
        EXPECT_EQ(block.text(), want[i]);
        EXPECT_EQ(at, positions[i]);
    }
}

// Both buffers start filled with non-NUL bytes, so the expected texts show that a short read
// terminates what it delivered; reading "AB" at offset 1 gives "B".
TEST_F(Qrz, ShortReadLeavesNoEarlierBytes) {
    const std::string path = folder_.write("short", "AB");
    char block[8] = "ZZZZZZZ";
    lib_.uo_qrzcf_get_qrz_index_block(qrz_, path.c_str(), 6, block, 0);
    EXPECT_STREQ(block, "AB");
    char found[32];
    std::memset(found, 'Y', sizeof found);
    lib_.uo_qrzcf_get_qrz_data(qrz_, path.c_str(), 1, found);
    EXPECT_STREQ(found, "B");
}

// Builds the 48-byte record, a 16-byte field followed by four 8-byte fields, each padded with NULs
// or cut to its width, so a field that fills its width carries no terminator.
std::string header(const std::string &dataname, const std::string &bytesperkey,
                   const std::string &numkeys, const std::string &keylen,
                   const std::string &version) {
    auto field = [](std::string text, std::size_t width) {
        text.resize(width, '\0');
        return text;
    };
    return field(dataname, 16) + field(bytesperkey, 8) + field(numkeys, 8) + field(keylen, 8) +
           field(version, 8);
}

struct header_case {
    const char *what;
    std::string file;
    std::int32_t position;
    std::string fields[5];
};

// with_cr puts a CR at offset 20, just before a padding NUL of the second field. Under the CR X
// rule that NUL is delivered in its place, so the fields read the same and 49 bytes are consumed.
// The 12-byte file ends inside the first field and returns 12. In the 0x1A case, 16 name bytes,
// "12" and the 0x1A itself give 19.
TEST_F(Qrz, HeaderRecord) {
    const std::string plain = header("calls.dat", "6", "3", "6", "1");
    std::string with_cr = plain;
    with_cr.insert(20, "\r");
    const header_case cases[] = {
        {"48 plain bytes and keys after them",
         plain + "QX1AB\0",
         48,
         {"calls.dat", "6", "3", "6", "1"}},
        {"fields filling their width hold no NUL",
         std::string(16, 'D') + std::string(8, 'B') + std::string(8, 'N') + std::string(8, 'K') +
             std::string(8, 'V') + "rest",
         48,
         {std::string(16, 'D'), std::string(8, 'B'), std::string(8, 'N'), std::string(8, 'K'),
          std::string(8, 'V')}},
        {"one CR among the first 48 bytes", with_cr + "XYZ", 49, {"calls.dat", "6", "3", "6", "1"}},
        {"shorter than 48 bytes",
         "short.dat\0"
         "12"s,
         12,
         {"short.dat", "", "", "", ""}},
        {"0x1A inside the record",
         "0123456789ABCDEF"
         "12\x1A"
         "3456"s,
         19,
         {"0123456789ABCDEF", "12", "", "", ""}},
        {"an empty file gives 0 and empty texts", "", 0, {"", "", "", "", ""}},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string path = folder_.write("header" + std::to_string(n++), c.file);
        // One pattern-filled area for each field, so each terminator and any overrun is checked on
        // its own.
        area out[5];
        stderr_capture err;
        const std::int32_t got =
            lib_.uo_qrzcf_get_qrz_header_index(qrz_, path.c_str(), out[0].bytes, out[1].bytes,
                                               out[2].bytes, out[3].bytes, out[4].bytes);
        EXPECT_EQ(err.finish(), "") << c.what << ": no message for a file that opens";
        EXPECT_EQ(got, c.position) << c.what;
        for (int f = 0; f < 5; ++f) {
            EXPECT_EQ(out[f].text(), c.fields[f]) << c.what << ", field " << f;
            EXPECT_TRUE(out[f].clean_after_text()) << c.what << ", field " << f;
        }
    }
}

// A null output pointer is passed over. The header still returns 48 and fills the one field it was
// given, and key and data reads with no buffer must still complete.
TEST_F(Qrz, NullOutputsAreSkipped) {
    const std::string path = folder_.write("h", header("d.dat", "6", "9", "6", "2"));
    area numkeys;
    EXPECT_EQ(lib_.uo_qrzcf_get_qrz_header_index(qrz_, path.c_str(), nullptr, nullptr,
                                                 numkeys.bytes, nullptr, nullptr),
              48);
    EXPECT_EQ(numkeys.text(), "9");
    EXPECT_EQ(lib_.uo_qrzcf_get_qrz_index_block(qrz_, path.c_str(), 6, nullptr, 0), 6);
    lib_.uo_qrzcf_get_qrz_data(qrz_, path.c_str(), 0, nullptr);
}

struct value_case {
    const char *what;
    std::string file;
    std::int32_t offset;
    std::string found;
};

// Values sit in 20-byte slots padded with NULs, so offset 20 is the second value. A read delivers
// at most 20 characters plus a NUL: the 26-letter file gives A to T. CR LF and 0x1A follow the
// key-read rules.
TEST_F(Qrz, DataValues) {
    const std::string values =
        "52.520,13.405\0\0\0\0\0\0\0"s
        "48.857,2.352\0\0\0\0\0\0\0\0"s;
    const value_case cases[] = {
        {"first value", values, 0, "52.520,13.405"},
        {"second value", values, 20, "48.857,2.352"},
        {"full 20 bytes, no NUL: 21 written", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0,
         "ABCDEFGHIJKLMNOPQRST"},
        {"CR LF inside a value", "line1\r\nline2", 0, "line1\nline2"},
        {"0x1A ends a value",
         "abc\x1A"
         "def",
         0, "abc"},
        {"negative offset reads from 0", values, -20, "52.520,13.405"},
        {"offset beyond the end gives the empty text", values, 4000, ""},
        {"value cut by the end of the file", "12345", 2, "345"},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string path = folder_.write("data" + std::to_string(n++), c.file);
        area found;
        lib_.uo_qrzcf_get_qrz_data(qrz_, path.c_str(), c.offset, found.bytes);
        EXPECT_EQ(found.text(), c.found) << c.what;
        EXPECT_TRUE(found.clean_after_text()) << c.what;
    }
}

enum class operation { header, key, data };

// With directory set, the temporary folder itself is passed as the file name; otherwise a name
// that does not exist. null_name passes nullptr instead of either.
struct open_failure_case {
    const char *what;
    operation op;
    bool directory;  // else a missing file
    bool null_name;
};

// For every export and every unopenable name, the expectation is one line on standard error that
// begins with the data or index message and names the path unless the name is null, a result of 0,
// and no output byte touched.
TEST_F(Qrz, FilesThatCannotBeOpened) {
    const open_failure_case cases[] = {
        {"missing index file, header", operation::header, false, false},
        {"missing index file, key", operation::key, false, false},
        {"missing data file", operation::data, false, false},
        {"directory as index file, header", operation::header, true, false},
        {"directory as index file, key", operation::key, true, false},
        {"directory as data file", operation::data, true, false},
        {"null name, header", operation::header, false, true},
        {"null name, key", operation::key, false, true},
        {"null name, data", operation::data, false, true},
    };
    const std::string missing = folder_.path() + "/no-such-file.idx";
    for (const auto &c : cases) {
        const std::string path = c.directory ? folder_.path() : missing;
        const char *name = c.null_name ? nullptr : path.c_str();
        area out[5];
        // The value -7 makes the final check fail if no branch runs. The data export returns
        // nothing, so its branch sets 0 itself.
        std::int32_t result = -7;
        stderr_capture err;
        switch (c.op) {
            case operation::header:
                result =
                    lib_.uo_qrzcf_get_qrz_header_index(qrz_, name, out[0].bytes, out[1].bytes,
                                                       out[2].bytes, out[3].bytes, out[4].bytes);
                break;
            case operation::key:
                // The read starts at 48, just past a header record.
                result = lib_.uo_qrzcf_get_qrz_index_block(qrz_, name, 6, out[0].bytes, 48);
                break;
            case operation::data:
                lib_.uo_qrzcf_get_qrz_data(qrz_, name, 0, out[0].bytes);
                result = 0;
                break;
        }
        const std::string message = err.finish();
        const std::string text = c.op == operation::data ? "Error: Error opening data file"
                                                         : "Error: Error opening index header file";
        // rfind with start 0 equals 0 only when the message begins with the text.
        EXPECT_EQ(message.rfind(text, 0), 0u) << c.what << ": " << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << c.what;
        if (!c.null_name) {
            EXPECT_NE(message.find(path), std::string::npos) << c.what << ": " << message;
        }
        EXPECT_EQ(result, 0) << c.what;
        for (const auto &o : out) {
            EXPECT_TRUE(o.untouched_all()) << c.what << ": an output was written";
        }
    }
}

// The name holds a newline, the byte 0x1B and a byte above 0x7F. The expectation is one line in
// which 0x0A and 0x1B appear as the texts \x0a and \x1b, while 0x80 stays a raw byte.
TEST_F(Qrz, MessageStaysOneLineWhateverTheName) {
    const std::string name = folder_.path() + "/bad\nname\x1b[2J\x80.idx";
    stderr_capture err;
    lib_.uo_qrzcf_get_qrz_data(qrz_, name.c_str(), 0, nullptr);
    const std::string message = err.finish();
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_NE(message.find("bad\\x0aname\\x1b[2J\x80.idx"), std::string::npos) << message;
}

struct compare_case {
    const char *scall;
    const char *scallheader;
    std::int16_t want;
};

// Bytes compare as unsigned, so 0x80 sorts above 0x7F. A prefix sorts lower, a null pointer equals
// the empty text, and results are exactly -1, 0 or 1. The 1000-byte pair differ only in the last
// byte, so any comparison limited to fewer bytes would return 0.
TEST_F(Qrz, CompareKeys) {
    const std::string long_a(1000, 'A');
    const std::string long_b = long_a.substr(0, 999) + "B";
    const compare_case cases[] = {
        {"DL1ABC", "DL1ABC", 0},
        {"DL1ABC", "DL1ABD", -1},
        {"DL1ABD", "DL1ABC", 1},
        {"DL1", "DL1ABC", -1},
        {"DL1ABC", "DL1", 1},
        {"", "A", -1},
        {"A", "", 1},
        {"", "", 0},
        {"\x80", "\x7f", 1},
        {"\x7f", "\x80", -1},
        {"\xff", "\xfe", 1},
        {"a", "A", 1},
        {" A", "A", -1},
        {nullptr, "", 0},
        {nullptr, "A", -1},
        {"A", nullptr, 1},
        {nullptr, nullptr, 0},
        {long_a.c_str(), long_b.c_str(), -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(lib_.uo_qrzcf_get_qrz_strcmp(qrz_, c.scall, c.scallheader), c.want)
            << (c.scall ? c.scall : "(null)") << " vs "
            << (c.scallheader ? c.scallheader : "(null)");
    }
}

}  // namespace
