/* A Windows host that links zarv_station.dll at build time through an
 * import library (MinGW's zarv_station.dll.a or MSVC's zarv_station.lib),
 * with no LoadLibrary and no GetProcAddress: every function is called by the
 * name the header declares, __stdcall on 32-bit. It needs no C run-time, so
 * the same source builds with MinGW and with clang for the MSVC ABI; it
 * speaks to Windows through three kernel32 functions. Nothing is named: the
 * station finds zarv_dll.dll beside itself and its country index beside
 * itself or in ../share/zarv_dll/, as in a build tree or an unpacked archive.
 *
 *   link_station_host
 *
 * Prints one line per failed check, then "N passed, N failed"; the exit code
 * is the number failed. */
#include "zarv_station.h"

#include "bare_host.h"

static void check(int ok, const char *what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        say("FAIL: ");
        say(what);
        say(": ");
        say(zarv_station_error());
        say("\r\n");
    }
}

static int same(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

/* One call of the shared table and what it answers. */
struct call_case {
    const char *typed;
    int status;
    const char *entity, *prefix;
    int dxcc, cq, itu;
};

static const struct call_case calls[] = {
    {"DL1ABC", ZARV_FOUND, "Fed. Rep. of Germany", "DL", 230, 14, 28},
    {" dl1abc/p ", ZARV_FOUND, "Fed. Rep. of Germany", "DL", 230, 14, 28},
    {"IT9ABC", ZARV_FOUND, "Sicily", "*IT9", 248, 15, 28},
    {"KH6ABC/4", ZARV_FOUND, "United States of America", "K", 291, 5, 8},
    {"S5AB/0", ZARV_FOUND, "Slovenia", "S5", 499, 15, 28},
    {"KG4AB", ZARV_FOUND, "Guantanamo Bay", "KG4", 105, 8, 11},
    {"DL1ABC/MM", ZARV_MARITIME, "", "", 0, 0, 0},
    {"Q1ABC", ZARV_NO_COUNTRY, "", "", 0, 0, 0},
    {"DL1 ABC", ZARV_NOT_A_CALL, "", "", 0, 0, 0},
};

static int run(void) {
    zarv_countries *countries = zarv_countries_open(0, ZARV_SNAPSHOT);
    zarv_country c;
    zarv_paths p;
    double lat = 0, lon = 0;
    char text[64], tiny[4];
    unsigned long i;
    int count = 0;

    check(same(zarv_station_version(), ZARV_STATION_VERSION), "zarv_station_version");
    check(zarv_station_version_number() == ZARV_STATION_VERSION_NUMBER,
          "zarv_station_version_number");
    check(same(zarv_status_name(ZARV_TOO_SMALL), "too small") &&
              same(zarv_status_name(ZARV_NO_COUNTRY), "not an error"),
          "zarv_status_name");
    check(countries != 0, "zarv_countries_open(NULL): countries.idx where the station looks");
    for (i = 0; countries != 0 && i < sizeof calls / sizeof calls[0]; ++i) {
        const int status = zarv_countries_resolve(countries, calls[i].typed, &c);
        check(status == calls[i].status && c.status == status &&
                  same(c.entity, calls[i].entity) && same(c.prefix, calls[i].prefix) &&
                  c.dxcc == calls[i].dxcc && c.cq == calls[i].cq && c.itu == calls[i].itu,
              calls[i].typed);
    }
    check(countries != 0 && zarv_countries_list(countries, 0, 0, &count) == ZARV_TOO_SMALL &&
              count > 300,
          "zarv_countries_list: the count of entities");
    check(countries != 0 && zarv_countries_release(countries, text, sizeof text) == ZARV_OK &&
              same(text, "VER20230502"),
          "zarv_countries_release");
    zarv_countries_close(countries);
    zarv_countries_close(0);

    check(zarv_locator_centre("JO62QM", &lat, &lon) == ZARV_OK && near(lat, 52.520833, 1e-6) &&
              near(lon, 13.375, 1e-9),
          "zarv_locator_centre");
    check(zarv_beam(lat, lon, 51.0, 10.0, &p) == ZARV_OK && near(p.short_bearing, 235.3, 0.05) &&
              near(p.short_km, 287, 0.5) && near(p.long_bearing, 55.3, 0.05),
          "zarv_beam: Berlin to the centre of Germany");
    check(zarv_beam(91, 0, 0, 0, &p) == ZARV_BAD_INPUT, "zarv_beam: a latitude beyond the pole");
    check(zarv_locator(52.52, 13.405, 8, text, sizeof text) == ZARV_OK && same(text, "JO62QM84"),
          "zarv_locator");
    tiny[3] = '#';
    check(zarv_locator(52.52, 13.405, 6, tiny, 3) == ZARV_TOO_SMALL && tiny[0] == '\0' &&
              tiny[3] == '#',
          "zarv_locator: an area too small gets \"\" and nothing past it");
    check(zarv_bearing_text(359.96, text, sizeof text) == ZARV_OK && same(text, "0.0"),
          "zarv_bearing_text");
    check(zarv_call_sign("  vk9xx/p ", text, sizeof text) == ZARV_OK && same(text, "VK9XX/P"),
          "zarv_call_sign");

    return summary();
}

#if defined(ZARV_NO_CRT)
void host_start(void) { ExitProcess((unsigned int)run()); }
#else
int main(void) { return run(); }
#endif
