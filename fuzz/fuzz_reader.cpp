// The reader against the reference of the text-mode rules: random file
// bytes, offset and count; the delivered bytes and the position must agree.
#include <cstring>

#include "reference_reader.h"
#include "scratch_file.h"
#include "text_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    auto offset = static_cast<std::int64_t>(take<std::int16_t>(data, size));
    const std::int64_t count = take<std::uint16_t>(data, size) % 2048;
    const std::uint8_t around_end = take<std::uint8_t>(data, size);
    if (around_end & 1) {
        offset = static_cast<std::int64_t>(size) + (offset % 8);
    }
    write_scratch(data, size);
    const std::string file(reinterpret_cast<const char *>(data), size);

    constexpr std::size_t keep_size = 32;
    char keep[keep_size + 8];
    std::memset(keep, 0x5A, sizeof keep);
    const zarv::text_read got =
        zarv::read_text(scratch_path().c_str(), offset, count, keep, keep_size);
    const reference_read want = read_reference(file, offset, count);

    if (!got.opened || got.position != want.position) {
        std::abort();
    }
    const std::size_t kept = want.delivered.size() < keep_size ? want.delivered.size() : keep_size;
    if (std::memcmp(keep, want.delivered.data(), kept) != 0) {
        std::abort();
    }
    for (std::size_t i = kept; i < keep_size; ++i) {
        if (keep[i] != 0) {
            std::abort();  // bytes not delivered must be cleared
        }
    }
    for (std::size_t i = keep_size; i < sizeof keep; ++i) {
        if (keep[i] != 0x5A) {
            std::abort();  // written past the buffer
        }
    }
    return 0;
}
