// The C face's cluster session: the host's options checked and turned into
// a session over the same spot_list the whole-file spots call answers with.
#include <climits>
#include <cmath>
#include <memory>

#include "c_face.h"
#include "cluster.h"
#include "streams.h"

using namespace zarv::station::core;
using namespace zarv::station::core::c_face;

namespace {

// A number of the options: 0 for its default, -1 for "never" where allowed,
// else from 1 to `most`.
int option_of(int given, int fallback, bool never_allowed, int most, const char *what) {
    // A zero comes from a field the host left unset, or from a null options pointer, which becomes
    // a zeroed struct: every such number takes its default.
    if (given == 0) {
        return fallback;
    }
    // Only where "never" is allowed does -1 pass as it is; elsewhere it falls to the range check
    // below and is refused.
    if (given == -1 && never_allowed) {
        return given;
    }
    // For example, keepalive_seconds 90000 with most 86400 throws "keepalive_seconds 90000 is out
    // of range (1 to 86400, 0 or -1)", which guarded turns into ZARV_BAD_INPUT.
    if (given < 1 || given > most) {
        throw bad_input(std::string(what) + " " + std::to_string(given) +
                        " is out of range (1 to " + std::to_string(most) +
                        (never_allowed ? ", 0 or -1)" : ", or 0)"));
    }
    return given;
}

cluster_options cluster_options_of(const char *address, const char *call,
                                   const zarv_cluster_options &o) {
    cluster_options options;
    options.address = std::string(text_in(address));
    // options.call takes the text call_sign returns, not the host's raw argument; null reaches it
    // as "".
    const std::optional<std::string> c = call_sign(text_in(call));
    if (!c) {
        throw bad_input("the call '" + message_text(text_in(call)) +
                        "' is not a call sign, which a node's login needs");
    }
    options.call = *c;
    // Retries default to 10 and have no upper bound but INT_MAX, so any positive count is taken.
    options.retries = option_of(o.retries, 10, true, INT_MAX, "retries");
    options.keepalive_seconds =
        option_of(o.keepalive_seconds, 300, true, 86400, "keepalive_seconds");
    // A keepalive of -1 ("never") goes to the session as 0; retries keeps its -1.
    options.keepalive_seconds = std::max(0, options.keepalive_seconds);
    options.connect_timeout_ms =
        option_of(o.connect_timeout_ms, 10000, false, 600000, "connect_timeout_ms");
    options.first_pause_ms = option_of(o.first_pause_ms, 1000, false, 60000, "first_pause_ms");
    options.prompt_wait_ms = option_of(o.prompt_wait_ms, 300, false, 60000, "prompt_wait_ms");
    return options;
}

// The long counts are clipped rather than wrapped: 3000000000 lines reach the host as 2147483647.
void put_counts(const cluster_counts &counts, zarv_cluster_summary &out) {
    const auto clipped = [](long n) { return static_cast<int>(std::min<long>(n, INT_MAX)); };
    out.lines = clipped(counts.lines);
    out.spots = clipped(counts.spots);
    out.found = clipped(counts.found);
    out.connections = counts.connections;
    out.commands = counts.commands;
    out.stopped = counts.stopped_by;
}

// Every argument is checked before the commands input and the output are opened, so a bad one
// returns ZARV_BAD_INPUT before anything is written.
int cluster_run(zarv_countries *countries, zarv_log *log, const char *address, const char *call,
                const char *from, const char *commands, const char *out, const spot_filter &filter,
                const zarv_cluster_options *given, zarv_note_fn note, void *context,
                zarv_cluster_summary *summary) {
    zarv_countries &c = handle_of(countries, "countries");
    const zarv_cluster_options o = given != nullptr ? *given : zarv_cluster_options{};
    cluster_options options = cluster_options_of(address, call, o);
    options.filter = filter;
    // A radius of 0 means the earth's; any other value must lie from 1 to 1000000 km.
    const double radius = checked_radius(o.radius_km == 0 ? earth_radius_km : o.radius_km);
    if ((o.flags & ~(ZARV_SPOTS_CSV | ZARV_LOG_SPOTS_NEEDED)) != 0) {
        throw bad_input("cluster flags " + std::to_string(o.flags) + " are not all known");
    }
    const bool needed = (o.flags & ZARV_LOG_SPOTS_NEEDED) != 0;
    if (needed && log == nullptr) {
        throw bad_input("ZARV_LOG_SPOTS_NEEDED needs a log");
    }
    std::optional<position> station;
    // With no station text, station stays empty and the list gets no position.
    if (from != nullptr && *from != '\0') {
        station = place_of(from).where;
    }
    const std::string target(text_in(out));
    // Null, "" and "-" all mean standard output, which the sink below always uses.
    if (!target.empty() && target != "-") {
        throw bad_input("a session writes to standard output only (null or \"-\"), not '" +
                        message_text(target) + "'");
    }
    std::unique_ptr<streams::input> typed;
    // A commands path that cannot be opened is the host's mistake, so its runtime_error becomes
    // bad_input, not ZARV_FAILED.
    if (commands != nullptr) {
        try {
            typed = std::make_unique<streams::input>(std::string(commands));
        } catch (const std::runtime_error &e) {
            throw bad_input(e.what());
        }
    }
    streams::output sink("-");
    const bool csv = (o.flags & ZARV_SPOTS_CSV) != 0;
    spot_list list(*c.dll, c.index, station, radius, csv);
    if (log != nullptr) {
        list.use_log(lookup_of(*log), needed);
    }
    // The CSV header is sent at once, before run_cluster connects, so a reader sees it even while
    // the connection is still being made.
    if (csv) {
        sink.write(log != nullptr ? with_log_status(spots_header) : std::string(spots_header));
        sink.write("\n");
        sink.send_now();
    }
    cluster_counts counts;
    try {
        counts =
            run_cluster(list, options, typed.get(), sink, [note, context](const std::string &text) {
                if (note != nullptr) {
                    note(context, text.c_str());
                }
            });
    } catch (const bad_address &e) {
        throw bad_input(e.what());
    }
    // The output is committed only once the session has returned; a throw skips it.
    sink.commit();
    if (summary != nullptr) {
        *summary = zarv_cluster_summary{};
        put_counts(counts, *summary);
    }
    return ZARV_OK;
}

}  // namespace

extern "C" {

int ZARV_STATION_CALL zarv_cluster_run(zarv_countries *countries, zarv_log *log,
                                       const char *address, const char *call, const char *from,
                                       const char *commands, const char *out, const char *bands,
                                       const char *modes, const char *spotter_continents,
                                       int dupe_minutes, const zarv_cluster_options *options,
                                       zarv_note_fn note, void *context,
                                       zarv_cluster_summary *summary) noexcept {
    // The filter is made inside guarded so that its bad_input becomes a status; its needed flag is
    // read before the options are checked, and a null options pointer means not needed.
    return guarded([&] {
        const spot_filter filter =
            spot_filter::of(bands, modes, spotter_continents,
                            options != nullptr && (options->flags & ZARV_LOG_SPOTS_NEEDED) != 0,
                            dupe_minutes);
        return cluster_run(countries, log, address, call, from, commands, out, filter, options,
                           note, context, summary);
    });
}

}  // extern "C"
