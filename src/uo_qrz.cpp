/*
 * Reads a call-sign index file's 48-byte header and its keys, and 20-byte values from a data file,
 * each through read_text in text mode, then copies the fields into host buffers with a closing
 * NUL. When a file cannot be opened, an error box is shown and the call returns 0 or nothing. A
 * returned position is a raw offset, or -1 past 32 bits, which the host passes back as curpos for
 * the next key. Key comparison needs no file.
 */
#include "uo_qrz.h"

#include "platform.h"
#include "text_reader.h"

namespace {

// The index header is 48 bytes of five text fields, each ended by a NUL
// within the field when it is shorter than the field.
struct defIndexHeader {
    char DataName[16];
    char BytesPerKey[8];
    char NumKeys[8];
    char KeyLen[8];
    char Version[8];
};
static_assert(sizeof(defIndexHeader) == 48, "the index header is 48 bytes");

constexpr std::size_t key_width = 6;
constexpr std::size_t value_width = 20;

constexpr char index_open_error[] = "Error opening index header file";
constexpr char data_open_error[] = "Error opening data file";

}  // namespace

std::int32_t uo_qrz::cf_get_qrz_header_index(const char *filename, char *dataname,
                                             char *bytesperkey, char *numkeys, char *keylen,
                                             char *version) noexcept {
    defIndexHeader header;
    // read_text clears the whole header first, so a file shorter than 48 bytes leaves the missing
    // fields NUL and they copy as empty text.
    const zarv::text_read read = zarv::read_text(filename, 0, sizeof header,
                                                 reinterpret_cast<char *>(&header), sizeof header);
    if (!read.opened) {
        zarv::platform::show_open_error(index_open_error, filename, read.error);
        return 0;
    }
    // Each output needs its field's width plus one byte: 17 for dataname, 9 for the others.
    zarv::copy_text(dataname, header.DataName, sizeof header.DataName);
    zarv::copy_text(bytesperkey, header.BytesPerKey, sizeof header.BytesPerKey);
    zarv::copy_text(numkeys, header.NumKeys, sizeof header.NumKeys);
    zarv::copy_text(keylen, header.KeyLen, sizeof header.KeyLen);
    zarv::copy_text(version, header.Version, sizeof header.Version);
    // The position counts dropped carriage returns, so it can exceed 48.
    return zarv::host_position(read.position);
}

std::int32_t uo_qrz::cf_get_qrz_index_block(const char *filename, std::int32_t keylen, char *block,
                                            std::int32_t curpos) noexcept {
    // A key is at most 6 bytes. A longer keylen is still consumed as asked,
    // so the result stays the host's next position, but only 6 bytes are kept.
    char KeyValue[key_width];
    // A negative curpos reads from 0; a keylen of 0 or less consumes nothing and returns curpos
    // (or 0).
    const zarv::text_read read = zarv::read_text(filename, curpos, keylen, KeyValue, key_width);
    if (!read.opened) {
        zarv::platform::show_open_error(index_open_error, filename, read.error);
        return 0;
    }
    // block needs at least 7 bytes.
    zarv::copy_text(block, KeyValue, key_width);
    return zarv::host_position(read.position);
}

std::int16_t uo_qrz::cf_get_qrz_strcmp(const char *scall, const char *scallheader) noexcept {
    // A null key compares as the empty string.
    const auto *a = reinterpret_cast<const unsigned char *>(scall != nullptr ? scall : "");
    const auto *b =
        reinterpret_cast<const unsigned char *>(scallheader != nullptr ? scallheader : "");
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    // Equal bytes here mean both keys ended; bytes compare unsigned, so "K1A" against "K1AB" stops
    // at NUL against 'B' and gives -1.
    if (*a == *b) {
        return 0;
    }
    return *a < *b ? -1 : 1;
}

void uo_qrz::cf_get_qrz_data(const char *filename, std::int32_t dataoffset, char *found) noexcept {
    char Value[value_width];
    // found needs at least 21 bytes; on failure it is left untouched.
    const zarv::text_read read =
        zarv::read_text(filename, dataoffset, value_width, Value, value_width);
    if (!read.opened) {
        zarv::platform::show_open_error(data_open_error, filename, read.error);
        return;
    }
    zarv::copy_text(found, Value, value_width);
}

uo_qrz::~uo_qrz() = default;
