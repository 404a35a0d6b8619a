// The C face's whole-file calls: builds of indexes, a check of one against
// its CSV, lists of calls, ADIF logs and the map. Each reads its input, then
// writes where it is told; a host prints only its summary.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "c_face.h"
#include "decodes.h"
#include "numbers.h"
#include "streams.h"
#include "text.h"

using namespace zarv::station::core;
using namespace zarv::station::core::c_face;

namespace {

// The summary's counts go across as the library keeps them: at each field's
// number.
static_assert(ZARV_ADIF_FIELDS == adif_fields && ZARV_ADIF_COUNTRY == adif_country &&
                  ZARV_ADIF_DXCC == adif_dxcc && ZARV_ADIF_CQZ == adif_cqz &&
                  ZARV_ADIF_ITUZ == adif_ituz && ZARV_ADIF_CONT == adif_cont &&
                  ZARV_ADIF_DISTANCE == adif_distance &&
                  ZARV_ADIF_MY_GRIDSQUARE == adif_my_gridsquare,
              "the ADIF fields are numbered alike on both sides");

// What a build tells, passed on to the host's callback.
build_notes notes_to(zarv_note_fn note, void *context) {
    if (note == nullptr) {
        return {};
    }
    return [note, context](const std::string &text) { note(context, text.c_str()); };
}

// How long a build waits for another: negative for the default.
double wait_of(double seconds) {
    if (std::isnan(seconds)) {
        throw bad_input("a wait that is not a number");
    }
    return seconds < 0 ? build_wait_seconds : seconds;
}

// The entries of a CALL,VALUE file; a file that cannot be read (a FIFO, a
// device or a folder: refused before it is opened, so nothing waits or reads
// for ever), or a line that cannot go into an index, is bad input named by
// the file.
std::vector<entry> entries_of(const std::string &path) {
    try {
        return read_entries(path);
    } catch (const input_error &e) {
        throw bad_input(path + ": " + e.what());
    } catch (const std::runtime_error &e) {
        throw bad_input(e.what());
    }
}

// An input opened: standard input for "-", else a regular file; one that
// cannot be opened is bad input.
std::unique_ptr<streams::input> input_of(const char *path) {
    try {
        return std::make_unique<streams::input>(std::string(text_in(path)));
    } catch (const std::runtime_error &e) {
        throw bad_input(e.what());
    }
}

// The next line of an input; one that cannot be read is bad input.
bool next_line(streams::input &in, std::string &line) {
    try {
        return in.next_line(line);
    } catch (const std::runtime_error &e) {
        throw bad_input(e.what());
    }
}

// The next piece of a cut line's rest; one that cannot be read is bad input.
bool rest_of_line(streams::input &in, std::string &piece) {
    try {
        return in.rest_of_line(piece);
    } catch (const std::runtime_error &e) {
        throw bad_input(e.what());
    }
}

// Where a whole-file call writes: standard output for null, "" or "-".
std::string output_path(const char *out) {
    return out == nullptr || *out == '\0' ? std::string("-") : std::string(out);
}

std::optional<place> station_of(const char *from) {
    if (from == nullptr || *from == '\0') {
        return std::nullopt;
    }
    return place_of(from);
}

std::optional<position> where_of(const std::optional<place> &station) {
    return station ? std::optional<position>(station->where) : std::nullopt;
}

std::optional<position> where_of(const zarv_position *from) {
    return from ? std::optional<position>(position{from->latitude, from->longitude}) : std::nullopt;
}

// The words of a text between blanks (spaces, tabs, line ends).
std::vector<std::string> split_blanks(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while ((start = text.find_first_not_of(" \t\r\n", start)) != std::string_view::npos) {
        const std::size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
        words.emplace_back(text.substr(start, end - start));
        start = end;
    }
    return words;
}

int status_of(calls_row::kind what) {
    switch (what) {
        case calls_row::found:
            return ZARV_FOUND;
        case calls_row::no_country:
            return ZARV_NO_COUNTRY;
        case calls_row::maritime_mobile:
            return ZARV_MARITIME;
        case calls_row::aeronautical_mobile:
            return ZARV_AERONAUTICAL;
        case calls_row::not_a_call:
            return ZARV_NOT_A_CALL;
        default:
            return ZARV_BLANK;
    }
}

// One line answered by a list (call_list, spot_list) into a caller's area.
// The header's ZARV_LINE_ROOM holds because all but the line's own bytes are
// bounded by what an index can hold (values of 19 bytes, numbers of 12
// digits): a call's row is the call and at most 230 bytes (the name's 38
// bytes doubled in quotes, the prefix and continent likewise, the longest
// positions and UTC offset, the paths on the largest sphere); a line that is
// no call at most 200 (40 bytes shown as \xNN); a spot's annotation under
// 80; a spot's CSV row its fields doubled and under 200 more.
template <class List>
int answer_one(List &list, const char *line, int length, char *out, int size) {
    if (length < 0 || (line == nullptr && length > 0)) {
        throw std::runtime_error("a negative length, or no line");
    }
    std::string_view given(line == nullptr ? "" : line, std::size_t(length));
    // A list answers a line as a stream gives it, without its LF (a CR
    // before it each list drops itself).
    if (!given.empty() && given.back() == '\n') {
        given.remove_suffix(1);
    }
    std::string text;
    const calls_row::kind what = list.answer(given, text);
    // A text out ends at its first NUL: an answer that holds one could only
    // come back cut, and a host would take the cut one for the whole line.
    if (text.find('\0') != std::string::npos) {
        put("", out, size);
        throw bad_input("byte " + std::to_string(given.find('\0') + 1) +
                        " of the line is a NUL, which an answer in a caller's area cannot carry "
                        "(zarv_spots_file writes the line as it came)");
    }
    const int written = put(text, out, size);
    return written == ZARV_OK ? status_of(what) : written;
}

// A spot list that answers each line through a filter.
struct filtered_spots {
    spot_list &list;
    const spot_filter &filter;
    calls_row::kind answer(std::string_view line, std::string &text) {
        return list.answer(line, text, filter);
    }
};

// Whether a list passes a line that it does not answer through as it came.
bool passes_through(const call_list &) { return false; }
bool passes_through(const decode_list &list) { return list.passes_through(); }
bool passes_through(const filtered_spots &spots) { return spots.list.passes_through(); }

// The rest of a line too long to hold (see streams::input::next_line),
// after its answer: passed on as it comes where the list passes such a line
// through (its answer is the line's first bytes, its LF goes after the
// rest), else read past. What is written goes out before the source is
// waited for, as after a line.
template <class List>
void finish_long_line(streams::input &lines, streams::output &sink, const List &list,
                      std::string &text) {
    const bool through = passes_through(list) && !text.empty();
    if (through) {
        text.pop_back();
    }
    sink.write(text);
    text = through ? "\n" : "";
    std::string piece;
    for (;;) {
        sink.before_reading(lines);
        if (!rest_of_line(lines, piece)) {
            return;
        }
        if (through) {
            sink.write(piece);
        }
    }
}

// Every line of an input answered by a list into sink as it comes, after
// the header (none for null); count is told what each line was. Returns the
// lines longer than longest_line, which are never held whole.
template <class List, class Count>
int answer_stream(streams::input &lines, streams::output &sink, List &list, const char *header,
                  Count &&count) {
    static_assert(longest_line == ZARV_LONGEST_LINE, "the header says the longest line");
    if (header != nullptr) {
        sink.write(header);
        sink.write("\n");
        sink.end_line(lines);
    }
    std::string line, text;
    int long_lines = 0;
    while (next_line(lines, line)) {
        if (lines.partial() || lines.continued()) {
            // Part of a line shown as it came (a prompt): the rest goes after
            // it as it comes, and the line is never read for what it says.
            if (!lines.continued()) {
                count(calls_row::skipped);
            }
            sink.write(line);
            if (!lines.partial()) {
                sink.write("\n");
            }
            sink.end_line(lines);
            continue;
        }
        count(list.answer(line, text));
        if (lines.cut()) {
            ++long_lines;
            finish_long_line(lines, sink, list, text);
        }
        if (!text.empty()) {
            sink.write(text);
            sink.end_line(lines);
        }
    }
    sink.commit();
    return long_lines;
}

// A whole-stream call's run over its input (live_run): the index's name is
// looked at again once the input has had to wait.
class run_over_input {
public:
    run_over_input(countries &index, streams::input &in) : run_(index), in_(in) {
        in_.on_waiting([this] { run_.input_waits(); });
    }
    ~run_over_input() { in_.on_waiting({}); }
    run_over_input(const run_over_input &) = delete;
    run_over_input &operator=(const run_over_input &) = delete;

private:
    live_run run_;
    streams::input &in_;
};

bool spots_as_csv(int flags) {
    if ((flags & ~ZARV_SPOTS_CSV) != 0) {
        throw bad_input("spot flags " + std::to_string(flags) + " are not all known");
    }
    return (flags & ZARV_SPOTS_CSV) != 0;
}

// The options zarv_adif_enrich's arguments give; bad_input for one that
// cannot be.
adif_options adif_options_of(const char *from, int flags, double radius_km) {
    adif_options options;
    options.from = station_of(from);
    if ((flags &
         ~(ZARV_ADIF_OVERWRITE | ZARV_ADIF_COUNTRY_DISTANCE | ZARV_ADIF_COUNTRY_FILE_NAMES)) != 0) {
        throw bad_input("ADIF flags " + std::to_string(flags) + " are not all known");
    }
    options.overwrite = (flags & ZARV_ADIF_OVERWRITE) != 0;
    options.country_distance = (flags & ZARV_ADIF_COUNTRY_DISTANCE) != 0;
    options.country_file_names = (flags & ZARV_ADIF_COUNTRY_FILE_NAMES) != 0;
    options.radius_km = checked_radius(radius_km);
    return options;
}

// Refuses an output ("" or "-" for none) that names the log itself: a log is
// never changed in place.
void refuse_the_log_as_output(const streams::input &log,
                              std::initializer_list<std::string> outputs) {
    for (const std::string &written : outputs) {
        if (written != "-" && !written.empty() && log.name() != "standard input" &&
            same_file(log.name(), written)) {
            throw bad_input(
                "the output names the log itself; write to another file, a log is never "
                "changed in place");
        }
    }
}

// The report of a log's contradictions, where a file is named for it: a CSV
// row for each field that says otherwise than the country file, written as
// an output is.
class contradiction_report {
public:
    explicit contradiction_report(const std::string &path) {
        if (!path.empty()) {
            file_ = std::make_unique<streams::output>(path);
            file_->write("record,call,field,log,country_file\n");
        }
    }
    void write(const adif_contradiction &x) {
        if (!file_) {
            return;
        }
        row_ = std::to_string(x.record) + ",";
        for (const std::string *field : {&x.call, &x.field, &x.logged, &x.country_file}) {
            add_csv_field(row_, message_text(*field, 200));
            row_ += field == &x.country_file ? "\n" : ",";
        }
        file_->write(row_);
    }
    void commit() {
        if (file_) {
            file_->commit();
        }
    }

private:
    std::unique_ptr<streams::output> file_;
    std::string row_;
};

// The summary of a log as the C face gives it.
void put_summary(const adif_summary &s, bool replaced_index, zarv_adif_summary &out) {
    std::memset(&out, 0, sizeof out);
    out.records = static_cast<int>(s.records);
    out.without_call = static_cast<int>(s.without_call);
    out.no_country = static_cast<int>(s.no_country);
    for (int i = 0; i < ZARV_ADIF_FIELDS; ++i) {
        out.added[i] = static_cast<int>(s.added[i]);
        out.replaced[i] = static_cast<int>(s.replaced[i]);
        out.contradicted[i] = static_cast<int>(s.contradicted[i]);
    }
    out.replaced_index = replaced_index ? 1 : 0;
    out.end_tag = s.end_tag.empty() ? 0 : 1;
}

paper paper_of(int size) {
    switch (size) {
        case ZARV_PAPER_A4:
            return paper::a4;
        case ZARV_PAPER_LETTER:
            return paper::letter;
        case ZARV_PAPER_A3:
            return paper::a3;
        case ZARV_PAPER_TABLOID:
            return paper::tabloid;
        default:
            throw bad_input("paper " + std::to_string(size) +
                            " is not one of the ZARV_PAPER_ sizes");
    }
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Builds

int ZARV_STATION_CALL zarv_index_build(const char *csv, const char *name, double wait_seconds,
                                       zarv_note_fn note, void *context,
                                       zarv_build_summary *out) noexcept {
    return guarded([&] {
        const std::vector<entry> entries = entries_of(std::string(text_in(csv)));
        const std::string data = write_index(entries, std::string(text_in(name)),
                                             notes_to(note, context), wait_of(wait_seconds));
        if (out != nullptr) {
            std::memset(out, 0, sizeof *out);
            out->keys = static_cast<int>(entries.size());
            put_field(data, out->data_file, "the data file's name");
        }
        return ZARV_OK;
    });
}

int ZARV_STATION_CALL zarv_countries_build(const char *country_file, const char *dxcc_csv,
                                           const char *name, double wait_seconds, zarv_note_fn note,
                                           void *context,
                                           zarv_countries_build_summary *out) noexcept {
    return guarded([&] {
        const std::string file(text_in(country_file)), dxcc(text_in(dxcc_csv));
        try {
            check_regular_file(file, "the country file");
            if (!dxcc.empty()) {
                check_regular_file(dxcc, "the DXCC numbers' file");
            }
        } catch (const std::runtime_error &e) {
            throw bad_input(e.what());
        }
        const country_build s = build_countries(file, dxcc, std::string(text_in(name)),
                                                notes_to(note, context), wait_of(wait_seconds));
        if (out != nullptr) {
            std::memset(out, 0, sizeof *out);
            put_field(s.format, out->format, "the format");
            put_field(s.release, out->release, "the release");
            out->countries = static_cast<int>(s.countries);
            out->dxcc_numbers = static_cast<int>(s.dxcc_numbers);
            out->variants = static_cast<int>(s.variants);
            out->prefixes = static_cast<int>(s.prefixes);
            out->whole_calls = static_cast<int>(s.whole_calls);
            out->long_calls = static_cast<int>(s.long_calls);
            out->too_long = static_cast<int>(s.too_long);
            out->listed_twice = static_cast<int>(s.listed_twice);
            out->keys = static_cast<int>(s.keys);
        }
        return ZARV_OK;
    });
}

int ZARV_STATION_CALL zarv_countries_install(const char *dat_path, const char *csv_path, int force,
                                             double wait_seconds, zarv_note_fn note, void *context,
                                             zarv_countries_install_summary *out) noexcept {
    return guarded([&] {
        if (out != nullptr) {
            std::memset(out, 0, sizeof *out);
        }
        const std::string dat(text_in(dat_path)), csv(text_in(csv_path));
        try {
            check_regular_file(dat, "the country file");
            check_regular_file(csv, "the country file's cty.csv");
        } catch (const std::runtime_error &e) {
            throw bad_input(e.what());
        }
        const country_install s = install_countries(*library_of(nullptr), dat, csv, force != 0,
                                                    notes_to(note, context), wait_of(wait_seconds));
        if (out != nullptr) {
            put_field(s.release, out->release, "the release");
            put_field(s.previous, out->previous, "the release in use");
            out->countries = static_cast<int>(s.countries);
            out->previous_countries = static_cast<int>(s.previous_countries);
            out->installed = s.installed ? 1 : 0;
        }
        return ZARV_OK;
    });
}

int ZARV_STATION_CALL zarv_user_data_folder(char *out, int size) noexcept {
    return guarded([&] { return put(user_data_folder(), out, size); });
}

int ZARV_STATION_CALL zarv_index_check(zarv_index *index, const char *csv,
                                       zarv_mismatch_fn mismatch, void *context,
                                       zarv_check_summary *out) noexcept {
    return guarded([&] {
        zarv_index &x = handle_of(index, "index");
        const std::vector<entry> entries = entries_of(std::string(text_in(csv)));
        zarv_check_summary s{};
        long reads = 0;
        for (const entry &e : entries) {
            const std::optional<std::string> value = x.index.lookup(e.key);
            reads += x.index.key_reads();
            s.most_reads = std::max(s.most_reads, x.index.key_reads());
            if (!value || *value != e.value) {
                ++s.wrong;
                if (mismatch != nullptr) {
                    mismatch(context, e.key.c_str(), value ? value->c_str() : nullptr,
                             e.value.c_str());
                }
            }
        }
        s.keys = static_cast<int>(entries.size());
        s.mean_reads = entries.empty() ? 0.0 : static_cast<double>(reads) / entries.size();
        if (out != nullptr) {
            *out = s;
        }
        return ZARV_OK;
    });
}

// ---------------------------------------------------------------------------
// Lists of calls

const char *ZARV_STATION_CALL zarv_calls_header(void) noexcept { return calls_header; }

int ZARV_STATION_CALL zarv_calls_line(zarv_countries *countries, const char *line, int length,
                                      const zarv_position *from, double radius_km, char *out,
                                      int size) noexcept {
    return guarded([&] {
        zarv_countries &c = handle_of(countries, "countries");
        call_list list(*c.dll, c.index, where_of(from), checked_radius(radius_km));
        return answer_one(list, line, length, out, size);
    });
}

}  // extern "C"

namespace {

int calls_file(zarv_countries *countries, zarv_log *log, const char *in, const char *out,
               const char *from, double radius_km, zarv_calls_summary *summary) {
    zarv_countries &c = handle_of(countries, "countries");
    const std::optional<place> station = station_of(from);
    const double radius = checked_radius(radius_km);
    const std::unique_ptr<streams::input> lines = input_of(in);
    streams::output sink(output_path(out));
    call_list list(*c.dll, c.index, where_of(station), radius);
    std::string header = calls_header;
    if (log != nullptr) {
        list.use_log(lookup_of(*log));
        header = with_log_status(calls_header);
    }
    const run_over_input run(c.index, *lines);
    zarv_calls_summary s{};
    s.long_lines = answer_stream(*lines, sink, list, header.c_str(), [&](calls_row::kind what) {
        if (what != calls_row::skipped) {
            ++s.calls;
            s.found += what == calls_row::found;
            s.not_calls += what == calls_row::not_a_call;
            s.no_country += what != calls_row::found && what != calls_row::not_a_call;
        }
    });
    s.replaced = c.index.replaced() ? 1 : 0;
    if (summary != nullptr) {
        *summary = s;
    }
    return ZARV_OK;
}

}  // namespace

extern "C" {

int ZARV_STATION_CALL zarv_calls_file(zarv_countries *countries, const char *in, const char *out,
                                      const char *from, double radius_km,
                                      zarv_calls_summary *summary) noexcept {
    return guarded(
        [&] { return calls_file(countries, nullptr, in, out, from, radius_km, summary); });
}

int ZARV_STATION_CALL zarv_log_calls_file(zarv_countries *countries, zarv_log *log, const char *in,
                                          const char *out, const char *from, double radius_km,
                                          zarv_calls_summary *summary) noexcept {
    return guarded([&] {
        return calls_file(countries, &handle_of(log, "log"), in, out, from, radius_km, summary);
    });
}

// ---------------------------------------------------------------------------
// Spots

const char *ZARV_STATION_CALL zarv_spots_header(void) noexcept { return spots_header; }

int ZARV_STATION_CALL zarv_spot_line(zarv_countries *countries, const char *line, int length,
                                     const zarv_position *from, double radius_km, int flags,
                                     char *out, int size) noexcept {
    return guarded([&] {
        zarv_countries &c = handle_of(countries, "countries");
        spot_list list(*c.dll, c.index, where_of(from), checked_radius(radius_km),
                       spots_as_csv(flags));
        return answer_one(list, line, length, out, size);
    });
}

}  // extern "C"

namespace {

// How long a live cluster's text may rest within a line before what there
// is of it (a prompt) is shown: longer than a node's pause between the
// pieces of one line, short enough for a person at the prompt.
constexpr int partial_line_wait_ms = 300;

int spots_file(zarv_countries *countries, zarv_log *log, const char *in, const char *out,
               const char *from, int flags, double radius_km, const spot_filter &filter,
               zarv_spots_summary *summary) {
    zarv_countries &c = handle_of(countries, "countries");
    const std::optional<place> station = station_of(from);
    const double radius = checked_radius(radius_km);
    const bool needed = (flags & ZARV_LOG_SPOTS_NEEDED) != 0;
    if (needed && log == nullptr) {
        throw bad_input("ZARV_LOG_SPOTS_NEEDED needs a log");
    }
    const bool csv = spots_as_csv(flags & ~ZARV_LOG_SPOTS_NEEDED);
    const std::unique_ptr<streams::input> lines = input_of(in);
    streams::output sink(output_path(out));
    spot_list list(*c.dll, c.index, where_of(station), radius, csv);
    std::string header = spots_header;
    if (log != nullptr) {
        list.use_log(lookup_of(*log), needed);
        header = with_log_status(spots_header);
    }
    if (!csv) {
        lines->give_partial_lines(partial_line_wait_ms);
    }
    const run_over_input run(c.index, *lines);
    zarv_spots_summary s{};
    filtered_spots spots{list, filter};
    s.long_lines = answer_stream(*lines, sink, spots, csv ? header.c_str() : nullptr,
                                 [&](calls_row::kind what) {
                                     ++s.lines;
                                     s.spots += what != calls_row::skipped;
                                     s.found += what == calls_row::found;
                                 });
    s.replaced = c.index.replaced() ? 1 : 0;
    if (summary != nullptr) {
        *summary = s;
    }
    return ZARV_OK;
}

}  // namespace

extern "C" {

int ZARV_STATION_CALL zarv_spots_file(zarv_countries *countries, const char *in, const char *out,
                                      const char *from, int flags, double radius_km,
                                      zarv_spots_summary *summary) noexcept {
    return guarded([&] {
        return spots_file(countries, nullptr, in, out, from, flags, radius_km, spot_filter{},
                          summary);
    });
}

int ZARV_STATION_CALL zarv_log_spots_file(zarv_countries *countries, zarv_log *log, const char *in,
                                          const char *out, const char *from, int flags,
                                          double radius_km, zarv_spots_summary *summary) noexcept {
    return guarded([&] {
        return spots_file(countries, &handle_of(log, "log"), in, out, from, flags, radius_km,
                          spot_filter{}, summary);
    });
}

int ZARV_STATION_CALL zarv_spots_filtered(zarv_countries *countries, zarv_log *log, const char *in,
                                          const char *out, const char *from, int flags,
                                          double radius_km, const char *bands, const char *modes,
                                          const char *spotter_continents, int dupe_minutes,
                                          zarv_spots_summary *summary) noexcept {
    return guarded([&] {
        const spot_filter filter = spot_filter::of(
            bands, modes, spotter_continents, (flags & ZARV_LOG_SPOTS_NEEDED) != 0, dupe_minutes);
        return spots_file(countries, log, in, out, from, flags, radius_km, filter, summary);
    });
}

// ---------------------------------------------------------------------------
// ADIF logs

int ZARV_STATION_CALL zarv_adif_enrich(zarv_countries *countries, const char *in, const char *out,
                                       const char *from, int flags, double radius_km,
                                       const char *report, zarv_adif_summary *summary) noexcept {
    return guarded([&] {
        zarv_countries &c = handle_of(countries, "countries");
        const adif_options options = adif_options_of(from, flags, radius_km);
        const std::unique_ptr<streams::input> log = input_of(in);
        const std::string target = output_path(out);
        const std::string report_path(text_in(report));
        refuse_the_log_as_output(*log, {target, report_path});
        streams::output sink(target);
        contradiction_report listed(report_path);
        adif_summary s;
        const run_over_input run(c.index, *log);
        try {
            s = enrich_adif(*c.dll, c.index, *log, sink, options,
                            [&listed](const adif_contradiction &x) { listed.write(x); });
        } catch (const adif_error &e) {
            // Named by the log; an unreadable_log names it already. Both are
            // ZARV_BAD_INPUT, the index and a write ZARV_FAILED.
            throw bad_input(log->name() + ": " + e.what());
        }
        sink.commit();
        listed.commit();
        if (summary != nullptr) {
            put_summary(s, c.index.replaced(), *summary);
        }
        return ZARV_OK;
    });
}

// ---------------------------------------------------------------------------
// The map

int ZARV_STATION_CALL zarv_map_write(zarv_countries *countries, const char *from, const char *call,
                                     const char *to, int paper, int flags, double radius_km,
                                     const char *land, const char *date, const char *out,
                                     zarv_map_summary *summary) noexcept {
    return guarded([&] {
        c_face::map_write(countries, nullptr, {from, call, to, land, date, out}, paper, flags,
                          radius_km, summary, nullptr);
        return ZARV_OK;
    });
}

}  // extern "C"

namespace zarv::station::core::c_face {

void map_write(zarv_countries *countries, const log_table *log, const map_texts &texts, int paper,
               int flags, double radius_km, zarv_map_summary *summary, map_counts *counts) {
    zarv_countries &c = handle_of(countries, "countries");
    map_options options;
    if (texts.from == nullptr || *texts.from == '\0') {
        throw bad_input("the map needs the station: a locator or LAT,LON");
    }
    options.from = place_of(texts.from);
    options.radius_km = checked_radius(radius_km);
    if (texts.call != nullptr && *texts.call != '\0') {
        const auto station_call = call_sign(texts.call);
        if (!station_call) {
            throw bad_input("the call '" + message_text(texts.call) + "' is not a call sign");
        }
        options.call = *station_call;
    }
    for (const std::string &place : split_blanks(text_in(texts.to))) {
        options.to.push_back(place);
    }
    options.size = paper_of(paper);
    if ((flags & ~ZARV_MAP_DXCC_ONLY) != 0) {
        throw bad_input("map flags " + std::to_string(flags) + " are not all known");
    }
    options.dxcc_only = (flags & ZARV_MAP_DXCC_ONLY) != 0;
    options.land = std::string(text_in(texts.land));
    options.date = std::string(text_in(texts.date));
    options.log = log;
    const std::string svg = beam_map(*c.dll, c.index, options, counts);
    streams::output sink(output_path(texts.out));
    sink.write(svg);
    sink.commit();
    if (summary != nullptr) {
        std::memset(summary, 0, sizeof *summary);
        int shown = 0;
        for (const entity *e : c.index.every_country()) {
            shown += !options.dxcc_only || e->is_dxcc_entity() ? 1 : 0;
        }
        summary->countries = shown;
        put_field(options.from.locator, summary->locator, "the station's locator");
    }
}

}  // namespace zarv::station::core::c_face

// ---------------------------------------------------------------------------
// FT8 and FT4 decodes

namespace {

// The decodes list a run's arguments make; bad_input for one that cannot be.
std::unique_ptr<decode_list> decodes_list_of(zarv_countries &c, zarv_log *log, const char *from,
                                             int flags, double dial_mhz, double radius_km) {
    if ((flags & ~(ZARV_DECODES_CSV | ZARV_DECODES_NEEDED | ZARV_DECODES_CQ)) != 0) {
        throw bad_input("decode flags " + std::to_string(flags) + " are not all known");
    }
    const bool needed = (flags & ZARV_DECODES_NEEDED) != 0;
    if (needed && log == nullptr) {
        throw bad_input("ZARV_DECODES_NEEDED needs a log");
    }
    if (!(dial_mhz >= 0 && dial_mhz < 1e6)) {
        throw bad_input("a dial frequency of " + numbers::shortest(dial_mhz) +
                        " MHz: 0 (none) or more, below 1000000");
    }
    const std::optional<place> station = station_of(from);
    auto list = std::make_unique<decode_list>(
        *c.dll, c.index, where_of(station), checked_radius(radius_km),
        (flags & ZARV_DECODES_CSV) != 0, (flags & ZARV_DECODES_CQ) != 0);
    list->use_dial(dial_mhz);
    if (log != nullptr) {
        list->use_log(lookup_of(*log), needed);
    }
    return list;
}

int decodes_file(zarv_countries *countries, zarv_log *log, const char *in, const char *udp,
                 const char *out, const char *from, int flags, double dial_mhz, double radius_km,
                 const decodes_run &run, zarv_decodes_summary *summary) {
    zarv_countries &c = handle_of(countries, "countries");
    const std::unique_ptr<decode_list> list =
        decodes_list_of(c, log, from, flags, dial_mhz, radius_km);
    const bool csv = (flags & ZARV_DECODES_CSV) != 0;
    const std::string header = log != nullptr ? with_log_status(decodes_header) : decodes_header;
    zarv_decodes_summary s{};
    if (udp != nullptr) {
        if (in != nullptr) {
            throw bad_input("a run reads either lines (in) or datagrams (udp), not both");
        }
        streams::output sink(output_path(out));
        if (csv) {
            sink.write(header + "\n");
            sink.end_line();
        }
        decodes_from_udp(udp, *list, sink, run, s);
        sink.commit();
    } else {
        const std::unique_ptr<streams::input> lines = input_of(in);
        streams::output sink(output_path(out));
        const run_over_input over(c.index, *lines);
        s.long_lines = answer_stream(*lines, sink, *list, csv ? header.c_str() : nullptr,
                                     [&](calls_row::kind) { ++s.lines; });
    }
    const decode_list::counts &n = list->counted();
    s.decodes = static_cast<int>(n.decodes);
    s.found = static_cast<int>(n.found);
    s.shown = static_cast<int>(n.shown);
    s.replaced = c.index.replaced() ? 1 : 0;
    if (summary != nullptr) {
        *summary = s;
    }
    return ZARV_OK;
}

}  // namespace

extern "C" int ZARV_STATION_CALL zarv_decodes_file(zarv_countries *countries, zarv_log *log,
                                                   const char *in, const char *udp, const char *out,
                                                   const char *from, int flags, double dial_mhz,
                                                   double radius_km, zarv_stop_fn stop,
                                                   zarv_note_fn note, void *context,
                                                   zarv_decodes_summary *summary) noexcept {
    return guarded([&] {
        return decodes_file(countries, log, in, udp, out, from, flags, dial_mhz, radius_km,
                            decodes_run{stop, note, context}, summary);
    });
}
