// Each record of an ADIF log as the reader of station/adif.cpp reads it, for
// what reads a log without writing it (the log's status table): the same
// rules for tags, headers and the end-of-file tag as enrich_adif.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "core.hpp"

namespace zarv::station::core {

// One field of a record: its name in upper case, its data as it stands.
struct adif_record_field {
    std::string_view name;
    std::string_view value;
};

// A record read whole: its number (from 1, counting broken ones), the byte
// offsets in the file of its first tag and of the byte after its <EOR>, and
// its fields, valid during the call only.
struct adif_record {
    long number = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    const adif_record_field *fields = nullptr;
    std::size_t count = 0;
};

// What reading a log met besides whole records.
struct adif_reading {
    // A record that cannot be read (the error names its number and byte);
    // reading goes on after the next <EOR>. `at_end` when the log ended
    // inside it, or before an <EOR> came after it: a record being written
    // still, for a log that grows.
    std::function<void(const adif_error &error, bool at_end)> broken;
};

// Reads `log` record by record, from where it stands: a header first when
// `header` (a log read from its start), then each record told to `each`.
// Stops after an end-of-file tag (<APP_LoTW_EOF>) or at the end of the log.
// `first_number` is the number the first record gets, `base` the offset in
// the file of the input's first byte (a log read on from where it was
// left). Returns the offset after the last whole record (or the header):
// where reading a grown log goes on.
std::uint64_t read_adif_records(streams::input &log, bool header, long first_number,
                                std::uint64_t base,
                                const std::function<void(const adif_record &)> &each,
                                const adif_reading &reading);

}  // namespace zarv::station::core
