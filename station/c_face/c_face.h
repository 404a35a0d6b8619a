// What the C face's functions share: the handles behind its opaque types,
// the calling thread's last error, and the one way every function turns what
// the C++ inside throws into a status.
#pragma once

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core.hpp"
#include "lock.h"
#include "reader.h"
#include "zarv_station.h"

struct zarv_library {
    std::shared_ptr<const zarv::station::core::library> dll;
};

// Each look-up handle keeps its library loaded for as long as it lives: the
// library is declared first, so it goes last.
struct zarv_countries {
    zarv_countries(std::shared_ptr<const zarv::station::core::library> library, std::string path,
                   zarv::station::core::mode how)
        : dll(std::move(library)), index(*dll, std::move(path), how) {
        images.reset(most_images);
    }
    std::shared_ptr<const zarv::station::core::library> dll;
    zarv::station::core::countries index;

    // Each entity as zarv_countries_resolve writes it (zones 0), made once
    // and kept by the entity's serial: an answer is a copy of it. Read
    // without a lock, as a version's keys are; made under `making`.
    struct image {
        std::atomic<bool> made{false};
        zarv_country country{};
    };
    static constexpr long most_images = 1L << 16;
    zarv::station::core::kept_pages<image> images;
    zarv::station::core::lock making;
};

struct zarv_index {
    zarv_index(std::shared_ptr<const zarv::station::core::library> library, std::string path,
               zarv::station::core::mode how)
        : dll(std::move(library)), index(*dll, std::move(path), how) {}
    std::shared_ptr<const zarv::station::core::library> dll;
    zarv::station::core::index index;
};

namespace zarv::station::core {
class decode_list;
namespace streams {
class output;
}
}  // namespace zarv::station::core

namespace zarv::station::core::c_face {

// Keeps text as the calling thread's last error and returns status.
int failed(int status, std::string_view text) noexcept;

// Runs body, which returns a status; what it throws becomes one:
// bad_input ZARV_BAD_INPUT, anything else ZARV_FAILED, with its text.
template <class Body>
int guarded(Body &&body) noexcept {
    try {
        return body();
    } catch (const bad_input &e) {
        return failed(ZARV_BAD_INPUT, e.what());
    } catch (const std::bad_alloc &) {
        return failed(ZARV_FAILED, "out of memory");
    } catch (const std::exception &e) {
        return failed(ZARV_FAILED, e.what());
    } catch (...) {
        return failed(ZARV_FAILED, "an unexpected failure inside zarv_station");
    }
}

// Runs body, which returns a new handle; nullptr for what it throws.
template <class Handle, class Body>
Handle *made(Body &&body) noexcept {
    Handle *handle = nullptr;
    guarded([&] {
        handle = body();
        return ZARV_OK;
    });
    return handle;
}

// Puts text and its NUL into out (size bytes): ZARV_OK, or ZARV_TOO_SMALL
// with out "" where it does not fit.
int put(std::string_view text, char *out, int size) noexcept;

// Puts text into a fixed field of a struct; a text that does not fit is an
// index that cannot be what it claims.
template <std::size_t width>
void put_field(std::string_view text, char (&field)[width], const char *what) {
    if (text.size() >= width) {
        throw std::runtime_error(std::string(what) + " '" + message_text(text) +
                                 "' is longer than " + std::to_string(width - 1) + " bytes");
    }
    text.copy(field, text.size());
    field[text.size()] = '\0';
}

// A text in: "" for null.
inline std::string_view text_in(const char *text) {
    return text == nullptr ? std::string_view() : std::string_view(text);
}

// The library a function was given, or the default one (loaded once).
std::shared_ptr<const library> library_of(zarv_library *given);

// The station's place given as text (a locator or LAT,LON): bad_input
// naming the text otherwise.
place place_of(std::string_view text);

// A sphere's radius from 1 to 1000000 km: bad_input otherwise.
double checked_radius(double radius_km);

// What a log handle says of a call heard, for a list or spots: each
// question takes the log's turn and reads on a followed log first.
log_lookup lookup_of(zarv_log &log);

// What a run over decodes is told by its host: when to stop, and notes.
struct decodes_run {
    zarv_stop_fn stop;
    zarv_note_fn note;
    void *context;
};

// The decodes of the datagrams that come to `at` ([HOST:]PORT, a bare port
// on 127.0.0.1) answered by list into sink, until run.stop says so. A
// datagram that cannot be read is counted and told to run.note. Throws
// bad_input for the address, std::runtime_error for the socket.
void decodes_from_udp(const std::string &at, decode_list &list, streams::output &sink,
                      const decodes_run &run, zarv_decodes_summary &s);

// Throws when handle is null: a host's mistake said plainly, not a crash.
template <class Handle>
Handle &handle_of(Handle *handle, const char *what) {
    if (handle == nullptr) {
        throw std::runtime_error(std::string("no ") + what + " handle (null)");
    }
    return *handle;
}

// The texts of a map's call, as a host gave them (each may be null).
struct map_texts {
    const char *from, *call, *to, *land, *date, *out;
};

// Draws the map zarv_map_write draws, its dots of the log's colours when
// log is not null (the caller holds the log's turn); counts too when asked.
// Throws as the library does.
void map_write(zarv_countries *countries, const log_table *log, const map_texts &texts, int paper,
               int flags, double radius_km, zarv_map_summary *summary, map_counts *counts);

}  // namespace zarv::station::core::c_face
