// zarv_station in a host that has set a locale whose decimal mark is a comma,
// as programs with a window do with setlocale(LC_ALL, ""): what it reads and
// writes is the same as in the C locale, byte for byte.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "temp_files.h"
#include "zarv_station.hpp"

namespace zs = zarv::station;

namespace {

const std::string data = ZARV_SOURCE_DATA;

std::string file_bytes(const std::string &path) {
    std::string bytes;
    if (std::FILE *file = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            bytes.append(chunk, got);
        }
        std::fclose(file);
    }
    return bytes;
}

// Everything the station writes with a decimal in it: a country index made
// from the country file, lines of the list of calls, a log with its fields
// added, a map, and numbers read from text.
std::string station_outputs() {
    temp_folder folder;
    const std::string name = folder.path() + "/countries";
    zs::build_countries(data + "/cty.dat", data + "/cty.csv", name);
    const zs::library dll(ZARV_LIBRARY_PATH);
    zs::countries index(name + ".idx", zs::mode::live, &dll);
    std::string out;
    const auto from = zs::position_text("52.52,13.375");
    out += from && from->latitude == 52.52 && from->longitude == 13.375 ? "52.52,13.375"
                                                                        : "not 52.52,13.375";
    out += "\n" + zs::utc_text(5.75) + "\n";
    const zarv_position station{from->latitude, from->longitude};
    for (const char *call : {"DL1ABC", "VK9XX", "KH6ABC/4", "3D2AG/P", "CE0Y/DL1ABC"}) {
        char line[512];
        zarv_calls_line(index.handle(), call, static_cast<int>(std::strlen(call)), &station,
                        zs::earth_radius_km, line, sizeof line);
        out += line;
    }
    const std::string log = folder.write(
        "log.adi", "<CALL:6>JA1ABC<GRIDSQUARE:6>PM95VQ<EOR>\n<CALL:5>VK9XX<EOR>\n");
    zs::adif_options options;
    options.from = "52.52,13.375";
    zs::enrich_adif(index, log, folder.path() + "/out.adi", options);
    out += file_bytes(folder.path() + "/out.adi");
    zs::map_options map;
    map.from = "JO62QM";
    map.land = data + "/land.txt";
    map.date = "2026-12-15";
    zs::beam_map(index, map, folder.path() + "/map.svg");
    out += file_bytes(folder.path() + "/map.svg");
    return out;
}

TEST(Locale, ACommaForTheDecimalMarkChangesNothing) {
    const std::string in_c = station_outputs();
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        const char *ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true") {
            FAIL() << "no locale de_DE.UTF-8 (the build makes one with localedef; LOCPATH)";
        }
        GTEST_SKIP() << "no locale de_DE.UTF-8";
    }
    char shown[16];
    std::snprintf(shown, sizeof shown, "%.1f", 52.5);
    const std::string in_german = station_outputs();
    std::setlocale(LC_ALL, "C");
    ASSERT_STREQ(shown, "52,5");  // the locale writes what the test is about
    EXPECT_EQ(in_german, in_c);
    EXPECT_NE(in_c.find("DL1ABC,Fed. Rep. of Germany,DL,230,EU,14,28,+1,51.00,10.00,"),
              std::string::npos);
    EXPECT_NE(in_c.find("<DISTANCE:4>8922"), std::string::npos);
}

}  // namespace
