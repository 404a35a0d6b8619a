// The land of the map: Natural Earth's polygons as the land file holds
// them, and the land as one SVG path in the azimuthal equidistant projection
// centred on the station.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "core.hpp"
#include "plane.h"

namespace zarv::station::core::drawing {

struct lat_lon {
    double lat, lon;  // degrees
};

using ring = std::vector<lat_lon>;
struct polygon {
    std::vector<ring> rings;  // the outline, then its holes
};

// The land file: comment lines with '#'; a line "P" begins a polygon, the
// lines after it are its rings (its outline first, then its holes), one a
// line of "LON,LAT" points in degrees; the land lies on the right of the way
// round, seen from outside the globe.
// Throws input_error (naming the file and the line) for a line that is none
// of these, std::runtime_error when the file cannot be read.
std::vector<polygon> read_land(const std::string &path);

// Where the projection puts a place: its angular distance c from the station
// and its bearing (radians), and its point on the map. Places within a hair
// of the antipode are "far": drawn on the rim at their bearing.
struct projected {
    double c, bearing;
    point at;
    bool far;
};

class projection {
public:
    projection(const position &station, point centre, double rim)
        : sin0_(std::sin(station.latitude * pi / 180)),
          cos0_(std::cos(station.latitude * pi / 180)),
          lon0_(station.longitude * pi / 180),
          centre_(centre),
          rim_(rim) {}

    projected operator()(const lat_lon &p) const {
        const double lat = p.lat * pi / 180, dlon = p.lon * pi / 180 - lon0_;
        const double east = std::cos(lat) * std::sin(dlon);
        const double north = cos0_ * std::sin(lat) - sin0_ * std::cos(lat) * std::cos(dlon);
        const double along = sin0_ * std::sin(lat) + cos0_ * std::cos(lat) * std::cos(dlon);
        projected out;
        out.c = std::atan2(std::hypot(east, north), along);
        out.bearing = std::atan2(east, north);
        out.far = out.c > pi - 0.002;  // 13 km of the antipode: 0.06 mm on an A4 map
        const double r = out.far ? rim_ : out.c / pi * rim_;
        out.at = {centre_.x + r * std::sin(out.bearing), centre_.y - r * std::cos(out.bearing)};
        return out;
    }
    point centre() const { return centre_; }
    double rim() const { return rim_; }

private:
    double sin0_, cos0_, lon0_;
    point centre_;
    double rim_;
};

// The land as one path, filled even-odd: each ring as it is on the map, and
// the whole disc once more for a polygon whose land holds the antipode (its
// outline there bounds the sea, not the land).
std::string land_path(const std::vector<polygon> &land, const projection &to_map);

}  // namespace zarv::station::core::drawing
