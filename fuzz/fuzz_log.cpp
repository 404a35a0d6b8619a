// ADIF logs read into a log's status table (zarv_log_open): the first two
// bytes choose the sources of confirmations and where the log is split, the
// rest is the log, byte for byte.
//
// The oracle:
// - Any log that can be opened gives a table: its records are those placed
//   and those left out, each kind of which names a first record and a byte
//   within the log; the placed are those placed by DXCC and by call; the
//   entities' rows hold as many QSOs as were placed.
// - A followed log written in two pieces, the second appended after the
//   first was looked at, gives the table of the same log followed whole:
//   the same counts, first records and offsets, the same rows (the first
//   broken record's reason may quote fewer of the bytes after its fault).
// - Every row's status is answered for its entity's code on its bands.
#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "station_fuzz.h"

namespace {

struct table {
    zarv_log_summary summary{};
    std::vector<zarv_log_row> rows;
};

table read_table(zarv_log *log) {
    table t;
    int count = 0;
    int status = zarv_log_table(log, nullptr, 0, &count, &t.summary);
    if (status == ZARV_TOO_SMALL) {
        t.rows.resize(static_cast<std::size_t>(count));
        status = zarv_log_table(log, t.rows.data(), count, &count, &t.summary);
    }
    if (status != ZARV_OK) {
        fail("zarv_log_table: %d %s", status, zarv_station_error());
    }
    return t;
}

void check_counts(const zarv_log_summary &s, std::size_t size,
                  const std::vector<zarv_log_row> &rows) {
    if (s.records != s.qsos + s.no_call + s.broken + s.unknown_band + s.no_entity) {
        fail("%d records, %d placed and %d, %d, %d, %d left out", s.records, s.qsos, s.no_call,
             s.broken, s.unknown_band, s.no_entity);
    }
    if (s.qsos != s.from_dxcc + s.from_call) {
        fail("%d placed, %d by DXCC and %d by call", s.qsos, s.from_dxcc, s.from_call);
    }
    for (const auto &[count, record, offset] :
         {std::make_tuple(s.no_call, s.no_call_record, s.no_call_offset),
          std::make_tuple(s.broken, s.broken_record, s.broken_offset),
          std::make_tuple(s.unknown_band, s.unknown_band_record, s.unknown_band_offset),
          std::make_tuple(s.no_entity, s.no_entity_record, s.no_entity_offset)}) {
        if (count > 0 &&
            (record < 1 || record > s.records || offset < 0 || offset >= double(size))) {
            fail("a first record %d at byte %.0f of %d records, %zu bytes", record, offset,
                 s.records, size);
        }
    }
    long placed = 0;
    for (const zarv_log_row &r : rows) {
        placed += r.kind == ZARV_LOG_ENTITY ? r.qsos : 0;
    }
    if (placed != s.qsos) {
        fail("the entities' rows hold %ld QSOs of %d", placed, s.qsos);
    }
}

bool same(const table &a, const table &b) {
    zarv_log_summary x = a.summary, y = b.summary;
    // Whole reads and bytes read are the only counts the pieces change; the
    // first broken record's reason quotes the bytes after its fault that
    // were there when it was read.
    x.reads = y.reads = 0;
    x.bytes_read = y.bytes_read = 0;
    std::memset(x.broken_reason, 0, sizeof x.broken_reason);
    std::memset(y.broken_reason, 0, sizeof y.broken_reason);
    return std::memcmp(&x, &y, sizeof x) == 0 && a.rows.size() == b.rows.size() &&
           (a.rows.empty() ||
            std::memcmp(a.rows.data(), b.rows.data(), a.rows.size() * sizeof a.rows[0]) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const int sources = take<std::uint8_t>(data, size) & 7;
    const std::size_t split = take<std::uint8_t>(data, size);
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string path = in_scratch("log.adi");
    put_file(path, text);

    const zarv_log_options once = {fuzz_countries(), sources, 0};
    zarv_log *log = zarv_log_open(path.c_str(), &once);
    if (log == nullptr) {
        fail("zarv_log_open: %s", zarv_station_error());
    }
    const table whole = read_table(log);
    check_counts(whole.summary, text.size(), whole.rows);
    zarv_log_answer answer;
    for (const zarv_log_row &r : whole.rows) {
        if (r.kind == ZARV_LOG_ENTITY &&
            zarv_log_status(log, std::to_string(r.code).c_str(), "", "", &answer) != ZARV_FOUND) {
            fail("no status for entity %d: %s", r.code, zarv_station_error());
        }
    }
    zarv_log_close(log);

    const zarv_log_options followed = {fuzz_countries(), sources, 1};
    const std::size_t first = std::min(split * text.size() / 255, text.size());
    put_file(path, text.substr(0, first));
    zarv_log *in_pieces = zarv_log_open(path.c_str(), &followed);
    if (in_pieces == nullptr) {
        fail("zarv_log_open to follow: %s", zarv_station_error());
    }
    read_table(in_pieces);
    {
        std::ofstream grown(path, std::ios::binary | std::ios::app);
        grown << text.substr(first);
    }
    const table pieces = read_table(in_pieces);
    zarv_log *at_once = zarv_log_open(path.c_str(), &followed);
    if (at_once == nullptr) {
        fail("zarv_log_open to follow: %s", zarv_station_error());
    }
    const table all = read_table(at_once);
    if (!same(pieces, all)) {
        fail("the log split at byte %zu gives another table: %d records, %d QSOs against %d, %d",
             first, pieces.summary.records, pieces.summary.qsos, all.summary.records,
             all.summary.qsos);
    }
    zarv_log_close(in_pieces);
    zarv_log_close(at_once);
    return 0;
}
