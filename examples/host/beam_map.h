// An azimuthal equidistant map centred on the station, as operators hang
// beside their rig: every country at its bearing (clockwise from straight up)
// and its distance (in proportion to the radius, the antipode on the rim).
#pragma once

#include <string>
#include <vector>

namespace beam_map {

struct place {
    std::string prefix;
    std::string name;
    double bearing;   // degrees, 0 to 360
    double distance;  // km
};

struct station {
    std::string locator;
    double latitude;
    double longitude;
    double radius;  // of the sphere, km
};

// The map as an SVG 1.1 document: the world inside <circle id="edge">,
// distance rings every 5000 km and bearing lines every 30 degrees, labelled;
// each place a small circle with a <title> "PREFIX Name: B.B degrees, D km"
// and its prefix as a label where that overlaps no other.
std::string svg(const station &from, const std::vector<place> &places);

}  // namespace beam_map
