// A C++ host linked against zarv_station as the package gives it: the
// country of a call and the beam heading to it. With no arguments everything
// is found where the station looks (zarv_dll and the country index beside
// the installed library); otherwise a zarv_dll and a country index to use.
//
//   station_consumer [LIBRARY COUNTRIES.idx]
#include <cstdio>

#include "zarv_station.hpp"

namespace zs = zarv::station;

int main(int argc, char **argv) {
    if (argc != 1 && argc != 3) {
        std::fprintf(stderr, "usage: station_consumer [LIBRARY COUNTRIES.idx]\n");
        return 2;
    }
    try {
        const zs::library dll(argc == 3 ? argv[1] : "");
        zs::countries index(argc == 3 ? argv[2] : "", zs::mode::live, &dll);
        const zs::resolution r = index.resolve("dl1abc/p");
        if (!r) {
            std::printf("no country\n");
            return 1;
        }
        const zs::paths p = zs::beam_paths(*zs::locator_centre("JO62QM"), r.where(),
                                           zs::earth_radius_km, &dll);
        std::printf("DL1ABC/P: %s, CQ %d, %s degrees, %.0f km\n", r.country->name.c_str(),
                    r.cq_zone, zs::bearing_text(p.short_bearing).c_str(), p.short_km);
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "station_consumer: %s\n", e.what());
        return 3;
    }
}
