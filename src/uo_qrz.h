// The class uo_qrz: raw reads from a call-sign index file and its data file.
// Every operation opens its file, reads and closes it within the call.
#pragma once

#include <cstdint>

#include "zarv_dll_api.h"

// A struct, as the public header declares it for C hosts.
struct uo_qrz {
    uo_qrz() noexcept = default;
    // Reads the 48-byte header record; returns the raw position after it.
    virtual std::int32_t cf_get_qrz_header_index(const char *filename, char *dataname,
                                                 char *bytesperkey, char *numkeys, char *keylen,
                                                 char *version) noexcept;
    // Reads one key of keylen bytes at curpos; returns the position after it.
    virtual std::int32_t cf_get_qrz_index_block(const char *filename, std::int32_t keylen,
                                                char *block, std::int32_t curpos) noexcept;
    // Byte-wise comparison of two keys: -1, 0 or 1.
    virtual std::int16_t cf_get_qrz_strcmp(const char *scall, const char *scallheader) noexcept;
    // Reads one 20-byte value at dataoffset of the data file.
    virtual void cf_get_qrz_data(const char *filename, std::int32_t dataoffset,
                                 char *found) noexcept;
    virtual ~uo_qrz();

    uo_qrz(const uo_qrz &) = delete;
    uo_qrz &operator=(const uo_qrz &) = delete;
};
