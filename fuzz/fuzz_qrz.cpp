// The four uo_qrz operations on random files with random keylen, curpos and
// dataoffset (negative, zero, huge, around the file's end). Every output area
// lies between guard bytes that must be unchanged beyond its width plus one;
// texts and positions must be what the reading rules give.
#include <cstring>

#include "reference_reader.h"
#include "scratch_file.h"
#include "zarv_dll_api.h"

namespace {

constexpr unsigned char guard = 0xA5;
constexpr std::size_t margin = 16;

struct guarded {
    unsigned char bytes[margin + 32 + margin];
    guarded() { std::memset(bytes, guard, sizeof bytes); }
    char *area() { return reinterpret_cast<char *>(bytes + margin); }
    // Guards intact outside [margin, margin + width + 1), and the text within
    // it equals want up to its first NUL, at most width bytes.
    void check(std::size_t width, const std::string &want) const {
        for (std::size_t i = 0; i < sizeof bytes; ++i) {
            if ((i < margin || i >= margin + width + 1) && bytes[i] != guard) {
                std::abort();
            }
        }
        std::string text = want.substr(0, width);
        text = text.substr(0, text.find('\0'));
        if (std::memcmp(bytes + margin, text.c_str(), text.size() + 1) != 0) {
            std::abort();
        }
    }
};

std::int32_t position_near(std::int32_t raw, std::uint8_t mode, std::size_t size) {
    switch (mode % 4) {
        case 0:
            return raw;  // anything: negative, zero, huge
        case 1:
            return static_cast<std::int32_t>(size) + raw % 8;  // around the end
        case 2:
            return raw % 64;  // near the start
        default:
            return 48;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::uint8_t modes = take<std::uint8_t>(data, size);
    auto keylen = take<std::int32_t>(data, size);
    const auto raw_curpos = take<std::int32_t>(data, size);
    const auto raw_offset = take<std::int32_t>(data, size);
    if (modes & 0x80) {
        keylen %= 16;  // mostly the sizes a host asks for
    }
    const std::int32_t curpos = position_near(raw_curpos, modes, size);
    const std::int32_t dataoffset = position_near(raw_offset, modes >> 2, size);
    write_scratch(data, size);
    const std::string file(reinterpret_cast<const char *>(data), size);
    const char *path = scratch_path().c_str();

    uo_qrz *qrz = uo_qrz_CPP_CONSTRUCTOR();

    guarded fields[5];
    const std::int32_t after_header =
        uo_qrzcf_get_qrz_header_index(qrz, path, fields[0].area(), fields[1].area(),
                                      fields[2].area(), fields[3].area(), fields[4].area());
    const reference_read header = read_reference(file, 0, 48);
    if (after_header != header.position) {
        std::abort();
    }
    std::string record = header.delivered;
    record.resize(48, '\0');
    const std::size_t offsets[5] = {0, 16, 24, 32, 40}, widths[5] = {16, 8, 8, 8, 8};
    for (int i = 0; i < 5; ++i) {
        fields[i].check(widths[i], record.substr(offsets[i], widths[i]));
    }

    guarded block;
    const std::int32_t after_key =
        uo_qrzcf_get_qrz_index_block(qrz, path, keylen, block.area(), curpos);
    const reference_read key = read_reference(file, curpos, keylen);
    if (after_key != key.position) {
        std::abort();
    }
    block.check(6, key.delivered);

    guarded found;
    uo_qrzcf_get_qrz_data(qrz, path, dataoffset, found.area());
    found.check(20, read_reference(file, dataoffset, 20).delivered);

    guarded a, b;
    const std::size_t split = size / 2;
    std::memcpy(a.area(), data, split < 31 ? split : 31);
    a.area()[split < 31 ? split : 31] = '\0';
    const std::size_t rest = size - split < 31 ? size - split : 31;
    std::memcpy(b.area(), data + split, rest);
    b.area()[rest] = '\0';
    const std::int16_t order = uo_qrzcf_get_qrz_strcmp(qrz, a.area(), b.area());
    const int want = std::strcmp(a.area(), b.area());
    if (order != (want < 0 ? -1 : want > 0 ? 1 : 0)) {
        std::abort();
    }

    uo_qrz_CPP_DESTRUCTOR(qrz);
    return 0;
}
