// Reads files the way the index format has always been read: in text mode.
//
// Text mode changes the bytes delivered, not the positions:
// - a carriage return (0x0D) is dropped and the byte after it is delivered
//   unchanged, whatever it is, so CR LF gives LF and CR CR LF gives CR LF; a
//   carriage return that is the file's last byte is dropped and ends the read;
// - a byte 0x1A ends the read as end of file, also right after a carriage
//   return; it is consumed but not delivered;
// - every other byte, NUL and 0x80..0xFF included, is delivered unchanged.
// Positions are raw byte offsets counting every byte consumed, the dropped
// carriage returns and the 0x1A included; nothing past the last byte
// delivered (or the 0x1A) is consumed. A negative offset reads from 0; an
// offset beyond the end delivers nothing and leaves the position there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarv {

struct text_read {
    // False when the file cannot be opened or cannot be read at an offset
    // (missing, a directory, a FIFO, a null name); nothing was written then.
    bool opened;
    // The raw position after the bytes consumed.
    std::int64_t position;
    // The system's error number when opened is false.
    int error;
};

// Opens path, reads count delivered bytes from the raw offset and closes the
// file again. The first keep_size delivered bytes land in keep, which is
// cleared first, so bytes the read did not deliver are NUL; delivered bytes
// beyond keep_size are consumed and dropped. A count of 0 or less reads
// nothing, but the file must still be readable.
text_read read_text(const char *path, std::int64_t offset, std::int64_t count, char *keep,
                    std::size_t keep_size) noexcept;

// Copies a field's text to a host's output area: the bytes up to the first
// NUL, at most width of them, then a NUL. A null output is skipped.
void copy_text(char *output, const char *field, std::size_t width) noexcept;

// A raw position as the host's 32-bit result: -1 when it does not fit.
std::int32_t host_position(std::int64_t position) noexcept;

}  // namespace zarv
