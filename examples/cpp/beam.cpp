// beam.cpp: the country of a call sign and the short path to it from the
// station's locator, through the station's C++ face (zarv_station.hpp).
//   c++ -std=c++17 beam.cpp $(pkg-config --cflags --libs zarv_station) -o beam && ./beam
#include <cstdio>
#include <zarv_station.hpp>
namespace zs = zarv::station;

int main() try {
    zs::countries cty;  // countries.idx where the station finds it
    zs::resolution r = cty.resolve("dl1abc/p");
    if (!r) {
        return 1;
    }
    zs::paths p = zs::beam_paths(*zs::locator_centre("JO62QM"), r.where());
    std::printf("%s: %.1f degrees, %.0f km\n", r.country->name.c_str(), p.short_bearing,
                p.short_km);
    return 0;
} catch (const std::exception &error) {  // an index or a library that cannot be used
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
}
