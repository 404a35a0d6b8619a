// An azimuthal equidistant map centred on the station, as operators hang
// beside their rig: every country at its bearing (clockwise from straight up)
// and its distance (in proportion to the radius, the antipode on the rim).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "zarv_station.hpp"

namespace zarv::station {

namespace {

struct map_place {
    std::string prefix;
    std::string name;
    double bearing;   // degrees, 0 to 360
    double distance;  // km
};

struct map_station {
    std::string locator;
    double latitude;
    double longitude;
    double radius;  // of the sphere, km
};

constexpr double pi = 3.141592653589793;
constexpr double width = 1000, height = 1080;
constexpr double centre_x = 500, centre_y = 560, rim = 460;  // pixels

// Text for XML: markup characters as entities, bytes outside ASCII as the
// Latin-1 characters the country file holds.
std::string escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                if (byte < 0x20 || byte >= 0x7F) {
                    out += "&#" + std::to_string(byte < 0x20 ? 0xFFFD : byte) + ";";
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Where a bearing (degrees, clockwise from up) and a distance on the map put
// a point.
struct point {
    double x, y;
};
point at(double bearing, double pixels) {
    const double b = (bearing * pi) / 180.0;
    return {centre_x + pixels * std::sin(b), centre_y - pixels * std::cos(b)};
}

struct box {
    double left, top, right, bottom;
    bool overlaps(const box &o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
};

// The map as an SVG 1.1 document: the world inside <circle id="edge">,
// distance rings every 5000 km and bearing lines every 30 degrees, labelled;
// each place a small circle with a <title> "PREFIX Name: B.B degrees, D km"
// and its prefix as a label where that overlaps no other.
std::string svg(const map_station &from, const std::vector<map_place> &places) {
    const double half_globe = pi * from.radius;  // km from the station to its antipode
    const double scale = rim / half_globe;
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + fixed(width, 0) +
           "\" height=\"" + fixed(height, 0) + "\" viewBox=\"0 0 " + fixed(width, 0) + " " +
           fixed(height, 0) + "\" font-family=\"sans-serif\">\n";
    const std::string where =
        from.locator + " (" + fixed(from.latitude, 2) + "," + fixed(from.longitude, 2) + ")";
    out += "<title>Beam headings from " + escaped(where) + "</title>\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    out += "<text id=\"heading\" x=\"" + fixed(centre_x, 0) +
           "\" y=\"36\" font-size=\"24\" text-anchor=\"middle\">Beam headings from " +
           escaped(where) + "</text>\n";
    out += "<text x=\"" + fixed(centre_x, 0) +
           "\" y=\"60\" font-size=\"13\" text-anchor=\"middle\" fill=\"#555\">azimuthal "
           "equidistant: bearing clockwise from north, distance to scale; the rim is the "
           "antipode, " +
           fixed(half_globe, 0) + " km away</text>\n";
    out += "<circle id=\"edge\" cx=\"" + fixed(centre_x, 1) + "\" cy=\"" + fixed(centre_y, 1) +
           "\" r=\"" + fixed(rim, 1) + "\" fill=\"#eef5fb\" stroke=\"#345\" stroke-width=\"2\"/>\n";

    out += "<g id=\"grid\" stroke=\"#9ab\" stroke-width=\"0.8\" fill=\"none\">\n";
    for (double km = 5000; km < half_globe - 1000; km += 5000) {
        out += "<circle cx=\"" + fixed(centre_x, 1) + "\" cy=\"" + fixed(centre_y, 1) + "\" r=\"" +
               fixed(km * scale, 1) + "\"/>\n";
    }
    for (int degrees = 0; degrees < 360; degrees += 30) {
        const point end = at(degrees, rim);
        out += "<line x1=\"" + fixed(centre_x, 1) + "\" y1=\"" + fixed(centre_y, 1) + "\" x2=\"" +
               fixed(end.x, 1) + "\" y2=\"" + fixed(end.y, 1) + "\"/>\n";
    }
    out += "</g>\n<g id=\"grid-labels\" font-size=\"12\" fill=\"#456\">\n";
    std::vector<box> taken;
    for (double km = 5000; km < half_globe - 1000; km += 5000) {
        const double y = centre_y - km * scale;
        out += "<text x=\"" + fixed(centre_x + 4, 1) + "\" y=\"" + fixed(y - 3, 1) + "\">" +
               fixed(km, 0) + " km</text>\n";
        taken.push_back({centre_x, y - 15, centre_x + 60, y});
    }
    for (int degrees = 0; degrees < 360; degrees += 30) {
        const point label = at(degrees, rim + 20);
        out += "<text x=\"" + fixed(label.x, 1) + "\" y=\"" + fixed(label.y + 4, 1) +
               "\" text-anchor=\"middle\">" + std::to_string(degrees) + "&#176;</text>\n";
    }
    out += "</g>\n";

    // The places, each with its tooltip; labels go where they overlap none
    // placed before, the nearest places first.
    std::vector<std::size_t> order(places.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return places[a].distance < places[b].distance;
    });
    taken.push_back({centre_x - 6, centre_y - 6, centre_x + 6, centre_y + 6});
    std::string dots, labels;
    for (std::size_t i : order) {
        const map_place &p = places[i];
        const point spot = at(p.bearing, p.distance * scale);
        char shown[64];
        std::snprintf(shown, sizeof shown, ": %.1f degrees, %.0f km", p.bearing, p.distance);
        dots += "<circle class=\"country\" cx=\"" + fixed(spot.x, 2) + "\" cy=\"" +
                fixed(spot.y, 2) + "\" r=\"2.5\"><title>" + escaped(p.prefix + " " + p.name) +
                shown + "</title></circle>\n";
        const box label = {spot.x + 3, spot.y - 13, spot.x + 3 + 7.0 * p.prefix.size(), spot.y - 2};
        bool free = label.right < width && label.top > 0;
        for (const box &other : taken) {
            free = free && !label.overlaps(other);
        }
        if (free) {
            taken.push_back(label);
            labels += "<text x=\"" + fixed(label.left, 1) + "\" y=\"" + fixed(label.bottom - 1, 1) +
                      "\">" + escaped(p.prefix) + "</text>\n";
        }
    }
    out += "<g id=\"countries\" fill=\"#c33\" stroke=\"none\">\n" + dots + "</g>\n";
    out += "<g id=\"labels\" font-size=\"11\" fill=\"#222\">\n" + labels + "</g>\n";
    out += "<circle id=\"station\" cx=\"" + fixed(centre_x, 1) + "\" cy=\"" + fixed(centre_y, 1) +
           "\" r=\"5\" fill=\"#06c\"><title>" + escaped(where) + "</title></circle>\n";
    out += "</svg>\n";
    return out;
}

}  // namespace

std::string beam_map(const library &dll, countries &index, const map_options &options) {
    std::vector<map_place> places;
    for (const auto &c : index.every_country()) {
        const route r = measure(dll, options.from.where, c->where, options.radius_km);
        places.push_back({c->primary, c->name, r.bearing, r.distance});
    }
    return svg({options.from.locator, options.from.where.latitude, options.from.where.longitude,
                options.radius_km},
               places);
}

}  // namespace zarv::station
