// What a station's log says it needs: each QSO of an ADIF log placed by its
// DXCC entity, band, mode group, CQ zone and continent, worked or confirmed,
// and the status of a station heard against that (new one, new band, new
// mode, new slot, worked, confirmed) with whether the very call was worked on
// the band. The ADIF tables it needs (entities, bands, modes) are compiled
// in from data/adif/. docs/log.md says what each rule is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core.hpp"

namespace zarv::station::core {

// ---------------------------------------------------------------------------
// The ADIF tables (ADIF 3.1.6), compiled in

struct adif_entity {
    int code;
    const char *name;  // as COUNTRY writes it, upper case
    int deleted;       // 1 for a deleted entity
};
struct adif_band {
    const char *name;  // upper case: 20M, 70CM
    double lower_mhz, upper_mhz;
};
struct adif_mode {
    const char *mode;
    const char *submode;  // "" for a mode's own row
};

// The bands of the table, 0 to log_bands - 1 from the longest wave up.
constexpr int log_bands = 32;
const adif_band &band_at(int band);
// The band a BAND value names (any case, blanks around it), or -1.
int band_named(std::string_view name);
// The band that holds a frequency in MHz (its edges included), or -1.
int band_of_frequency(double mhz);
// The entity of a DXCC code, or nullptr for a code of none (0 too).
const adif_entity *entity_of_code(int code);

// The DXCC award's mode groups: a QSO's MODE and SUBMODE fall into one.
enum mode_group { cw_group, phone_group, digital_group };
constexpr int mode_groups = 3;
extern const char *const mode_group_names[mode_groups];  // "CW", "PHONE", "DIGITAL"
// The group of a QSO's MODE, else its SUBMODE (any case; a submode given as
// MODE counts as its mode), or -1 when neither is a mode of the table.
int mode_group_of(std::string_view mode, std::string_view submode);
// A group's name (CW, PHONE, DIGITAL, any case) or a mode or submode of the
// table: its group, or -1.
int mode_group_named(std::string_view text);

// ---------------------------------------------------------------------------
// The status table of a log

enum class log_status { new_one, new_band, new_mode, new_slot, worked, confirmed };
// "new-one", "new-band", "new-mode", "new-slot", "worked", "confirmed".
extern const char *const log_status_names[6];

// Where a QSO's confirmation may come from.
enum log_source : unsigned { lotw_source = 1, card_source = 2, eqsl_source = 4 };

struct log_options {
    // The country index that places a QSO without a valid DXCC, and gives the
    // zone and continent a QSO lacks; null: only DXCC, CQZ and CONT count.
    countries *index = nullptr;
    unsigned confirmed_by = lotw_source | card_source;
    // Read only what is appended at each look; the whole log again when it
    // was replaced or shortened.
    bool follow = false;
};

// What the QSOs of one entity, zone or continent were: by band, a bit for
// each mode group (1 << group) and mode_unknown for QSOs of no known mode.
constexpr std::uint8_t mode_unknown = 8;
struct log_slots {
    long qsos = 0;
    std::uint8_t worked[log_bands] = {};
    std::uint8_t confirmed[log_bands] = {};
    // Over every QSO, a band known or not.
    std::uint8_t modes_worked = 0;
    std::uint8_t modes_confirmed = 0;
    bool any_confirmed = false;
};

// Records of a kind the table cannot use: how many, and the first.
struct log_unusable {
    long count = 0;
    long first_record = 0;
    std::uint64_t first_offset = 0;
    std::string reason;  // "record N at byte B: why" of the first
};

struct log_summary {
    long records = 0;              // read, broken ones too
    long qsos = 0;                 // placed in the table
    long from_dxcc = 0;            // placed by their DXCC field
    long from_call = 0;            // placed by their call through the country file
    long without_band = 0;         // placed, with neither BAND nor FREQ
    long without_mode = 0;         // placed, of no mode of the table
    long confirmed = 0;            // placed and confirmed by a source chosen
    log_unusable no_call;          // no CALL, or one that is no call sign
    log_unusable broken;           // cannot be read as a record
    log_unusable unknown_band;     // a BAND or FREQ of no band of the table
    log_unusable no_entity;        // neither a valid DXCC nor a call of an entity
    long reads = 0;                // whole reads of the log (the first, and after a replace)
    std::uint64_t bytes_read = 0;  // by every read, each to the end of its last whole record
};

// A candidate's status: band or mode -1 when unknown, and then the status
// is over every band or mode group.
struct log_answer {
    log_status status = log_status::new_one;
    bool dupe = false;  // this call worked on this band (on any band, the band unknown)
    int dxcc = 0;
    bool deleted = false;
    int band = -1;
    int mode = -1;
};

class log_table {
public:
    // Reads the log ("-": standard input, not to be followed). Throws
    // std::runtime_error when it cannot be opened, bad_input for "-" to follow.
    log_table(std::string path, const log_options &options);
    ~log_table();
    log_table(const log_table &) = delete;
    log_table &operator=(const log_table &) = delete;

    // A log followed: reads what was appended since the last look (the
    // whole log again when it was replaced or shortened); one stat when it
    // is as it was. Whether the table changed. Nothing for a log not
    // followed.
    bool look();

    // The status of an entity (a DXCC code of the table: bad_input
    // otherwise) or of a call's entity (nothing when it has none); call may
    // be empty for an entity given by code.
    log_answer status_of_entity(int dxcc, int band, int mode) const;
    std::optional<log_answer> status_of_call(std::string_view call, int band, int mode) const;

    const log_summary &summary() const;
    // The entities, CQ zones (1 to 40) and continents worked, by code.
    std::vector<std::pair<int, const log_slots *>> entities() const;
    std::vector<std::pair<int, const log_slots *>> zones() const;
    std::vector<std::pair<std::string, const log_slots *>> continents() const;

    struct state;

private:
    std::unique_ptr<state> state_;
};

// ---------------------------------------------------------------------------
// A spot's band and mode group, and the awards of a log

// The band of a spot's frequency in kHz, or -1.
int spot_band(double khz);
// The mode group of a spot: from its comment's words (CW; SSB, USB, LSB, AM,
// FM; FT8, FT4, RTTY, PSK31, JS8 ...), else from the band plan of
// docs/log.md (the common digital frequencies, the CW and phone segments);
// -1 when neither tells.
int spot_mode(std::string_view comment, double khz);
// The mode behind spot_mode(), upper case: the comment's word for it (USB
// and LSB as SSB), else the band plan's FT8, FT4, CW or SSB; "" when
// neither tells.
std::string spot_mode_name(std::string_view comment, double khz);
// The group of a mode spot_mode_name() gives, or -1.
int spot_mode_group(const std::string &mode);

struct awards_options {
    // The country index whose entities not worked are listed (prefix, name);
    // null: the ADIF table's (no prefix). dll with from: their beam heading.
    countries *index = nullptr;
    const library *dll = nullptr;
    std::optional<position> from;
    double radius_km = earth_radius_km;
    bool csv = false;     // rows award,band,mode,worked,confirmed
    bool needed = false;  // only the entities not worked (CSV: dxcc,prefix,name)
};

// The DXCC table (in total, by band, by mode group, by both), the DXCC
// Challenge, WAZ and WAC of a log, then the entities not worked; each line
// with its LF given to put.
void write_awards(const log_table &table, const awards_options &options,
                  const std::function<void(const std::string &)> &put);

}  // namespace zarv::station::core
