// An azimuthal equidistant map centred on the station, as operators hang
// beside their rig: the land, and every country at its bearing (clockwise
// from straight up) and its distance (in proportion to the radius, the
// antipode on the rim), each with its prefix; the nearest few thousand km
// again at a larger scale when the centre is crowded. One printed page.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "map_labels.h"
#include "map_land.h"
#include "map_plane.h"
#include "station.hpp"

namespace zarv::station {

namespace {

using namespace drawing;

// ---------------------------------------------------------------------------
// Text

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
    // Control bytes below 0x20 become the replacement character (a tab gives "&#65533;"); bytes
    // from 0x7F up become the character with that byte's number (0xE9 gives "&#233;"). Each byte
    // is handled alone, so a multi-byte sequence comes out as several characters.
    return out;
}

// Kilometres as the map shows them: whole ones, or on a small sphere some
// decimals.
std::string km_text(double km) { return fixed(km, km < 10 ? 2 : 0); }

// ---------------------------------------------------------------------------
// The page

struct layout {
    double width, height;  // mm
    // The page size with its unit, for the SVG's width and height, so that the page prints at its
    // real size while the drawing itself works in millimetres.
    std::string width_text, height_text;
    double margin = 8;
    point centre;    // of the world's disc
    double rim = 0;  // its radius
    box main_area;   // where the world's labels may go
    box panel;       // below the world: the inset and the legend
};

layout page(paper size) {
    layout l;
    if (size == paper::letter) {
        l.width = 215.9, l.height = 279.4, l.width_text = "8.5in", l.height_text = "11in";
    } else {
        l.width = 210, l.height = 297, l.width_text = "210mm", l.height_text = "297mm";
    }
    const double title = l.margin + 15;  // the heading and the line under it
    const double around = 6;             // the bearings outside the rim
    const double panel = 62;             // the inset and the legend, at least
    const double footer = 6;
    // The rim is the smaller of two limits: half the width inside the margins, and half the height
    // left after the title, panel, footer and margin, each less the room for bearing labels. On A4
    // these are 91 and (297-8-6-62-2-23)/2-6 = 92, so the width sets it at 91 mm. On letter they
    // are 93.95 and 83.2, so the height sets it.
    l.rim = std::min((l.width - 2 * l.margin) / 2 - around,
                     (l.height - l.margin - footer - panel - 2 - title) / 2 - around);
    l.centre = {l.width / 2, title + around + l.rim};
    // On A4 the centre sits at 23+6+91 = 120 mm, so the panel starts at 120+91+6+2 = 219 mm and
    // runs to 285 mm, 2 mm into the footer.
    const double panel_top = l.centre.y + l.rim + around + 2;
    l.main_area = {l.margin, title, l.width - l.margin, panel_top - 1};
    l.panel = {l.margin, panel_top, l.width - l.margin, l.height - l.margin - footer + 2};
    return l;
}

// A step for rings: 1, 2 or 5 times a power of ten, about a fourth of span.
double ring_step(double span) {
    // Takes the first of 1, 2, 5 or 10 times the power of ten below span/4 that comes within 1.5
    // times of it. For a half globe of 20015 km, rough is 5004 and power 1000; 1500 and 3000 fall
    // short and 7500 does not, so the rings come every 5000 km.
    const double rough = span / 4;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power * 1.5 >= rough) {
            return m * power;
        }
    }
    return 10 * power;
}

// ---------------------------------------------------------------------------
// The drawing

constexpr const char *sea = "#dcebf5";
constexpr const char *land_colour = "#e8dfbf";
constexpr const char *coast = "#9a8a5a";
constexpr const char *dot_colour = "#c02a2a";
constexpr const char *station_colour = "#0a5cc2";
// A white outline painted under each glyph's fill, so that labels stay readable over rings, spokes
// and coast.
constexpr const char *halo =
    "stroke=\"#fff\" stroke-width=\"0.45\" stroke-linejoin=\"round\" paint-order=\"stroke\"";

// `rest` goes inside the tag as it stands, so it must start with a space.
std::string circle_at(point c, double r, const std::string &rest) {
    return "<circle cx=\"" + mm(c.x) + "\" cy=\"" + mm(c.y) + "\" r=\"" + mm(r) + "\"" + rest +
           "/>\n";
}

// `text` is written without escaping: callers pass text already escaped, or entities such as
// "&#176;".
std::string text_at(point at, double font, const std::string &text, const std::string &rest = "") {
    return "<text x=\"" + mm(at.x) + "\" y=\"" + mm(at.y) + "\" font-size=\"" + fixed(font, 2) +
           "\"" + rest + ">" + text + "</text>\n";
}

std::string line_between(point a, point b) {
    return "<line x1=\"" + mm(a.x) + "\" y1=\"" + mm(a.y) + "\" x2=\"" + mm(b.x) + "\" y2=\"" +
           mm(b.y) + "\"/>\n";
}

point polar(point centre, double bearing_degrees, double r) {
    const double b = bearing_degrees * pi / 180;
    // SVG's y grows downward, so the cosine is subtracted. A bearing of 90 gives a point r to the
    // right of the centre, and 180 gives one r below it.
    return {centre.x + r * std::sin(b), centre.y - r * std::cos(b)};
}

std::string labels_svg(const labeller &placed, const std::vector<map_place> &places, double font,
                       const std::string &id) {
    // Leaders go in their own group ahead of the texts, so every text is painted over every leader
    // line. The texts carry no font size and take it from their group.
    std::string leaders, texts;
    for (const label &l : placed.labels) {
        if (l.leader) {
            leaders += line_between(l.from, l.to);
        }
        // `l.place` indexes `places`, the same numbering as the dots handed to the labeller.
        texts += "<text x=\"" + mm(l.text.x) + "\" y=\"" + mm(l.text.y) + "\">" +
                 escaped(places[l.place].label) + "</text>\n";
    }
    return "<g id=\"" + id + "-leaders\" stroke=\"#555\" stroke-width=\"0.12\">\n" + leaders +
           "</g>\n<g id=\"" + id + "\" class=\"labels\" font-size=\"" + fixed(font, 2) +
           "\" fill=\"#111\" " + halo + ">\n" + texts + "</g>\n";
}

std::string today() {
    // The date is taken in UTC, through the reentrant gmtime variant each platform has; the two
    // take their arguments in opposite order.
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &now);
#else
    gmtime_r(&now, &parts);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// An entity's dot with its tooltip, "PREFIX Name: B.B degrees, D km".
std::string entity_dot(const char *kind, point at, double r, const map_place &p) {
    // Bearing to one decimal and distance in whole km: a bearing of 47.26 and 8123.4 km read ":
    // 47.3 degrees, 8123 km". Only the name is escaped, since `shown` holds only digits and ASCII.
    const std::string shown =
        ": " + fixed(p.bearing, 1) + " degrees, " + fixed(p.distance, 0) + " km";
    // `kind` becomes the circle's class: "country" on the world, "near" inside a window.
    return std::string("<circle class=\"") + kind + "\" cx=\"" + mm(at.x) + "\" cy=\"" + mm(at.y) +
           "\" r=\"" + mm(r) + "\"><title>" + escaped(p.prefix + " " + p.name) + shown +
           "</title></circle>\n";
}

struct drawing_input {
    std::string locator;
    position where;
    double radius;  // of the sphere, km
    // The country file's release text for the footer; when empty, the footer says the release is
    // unknown.
    std::string release;
};

// A part of the world's disc again at a larger scale: the circle of radius
// r / times around `source` on the world, drawn `times` as large around
// `centre` on the page.
struct window {
    // One of "inset", "enlarged" or "enlarged-2". It also prefixes the SVG ids of the window's
    // groups and its clip path.
    std::string id;
    // The centre of the magnified part, in page millimetres on the world's disc.
    point source;
    double times = 1;
    point centre;
    // The drawn circle's radius on the page. On the world it covers r / times.
    double r = 0;
    double km = 0;  // of the inset: how far it reaches from the station
    box area;       // where its labels may go
    // The window's dots in page coordinates, with their place numbers. `fill` rebuilds them on
    // each call.
    std::vector<dot> dots;
    point to_page(point p) const {
        // With times 3, a point 2 mm right of `source` lands 6 mm right of `centre`.
        return {centre.x + times * (p.x - source.x), centre.y + times * (p.y - source.y)};
    }
    bool holds(point p) const {
        // Strictly inside the magnified circle, 0.8 mm of the world short of its rim: with r 30
        // and times 3 the circle is 10 mm, and only points nearer than 9.2 mm are held.
        return std::hypot(p.x - source.x, p.y - source.y) < r / times - 0.8;
    }
};

// Where the circle of radius r around c meets the ray from s along u, the
// farther way; nothing when it does not.
bool ray_meets_circle(point s, point u, point c, double r, point &at) {
    // Solves |s + t·u - c| = r for t, with u of unit length: t² + 2bt + q = 0, so t = -b ± sqrt(b²
    // - q).
    const double fx = s.x - c.x, fy = s.y - c.y;
    const double b = fx * u.x + fy * u.y, q = fx * fx + fy * fy - r * r;
    const double disc = b * b - q;
    if (disc < 0) {
        return false;
    }
    // The larger root, the far crossing. With s at c and r 30, b is 0, q is -900 and t is 30. A t
    // of zero or less puts the circle behind the ray's start.
    const double t = -b + std::sqrt(disc);
    if (t <= 0) {
        return false;
    }
    at = {s.x + t * u.x, s.y + t * u.y};
    return true;
}

std::string svg(const map_options &options, const drawing_input &from,
                std::vector<map_place> &places, const std::vector<polygon> &land) {
    const layout l = page(options.size);
    // For a sphere of 6371 km, about 20015 km.
    const double half_globe = pi * from.radius;  // km from the station to its antipode
    // On A4, with a rim of 91 mm, about 0.004547 mm per km, so 10000 km lies 45.5 mm from the
    // centre.
    const double scale = l.rim / half_globe;     // mm a km
    const double font = 1.8;                     // of a label, mm: 5.1 points
    const double window_font = 1.9;

    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The viewBox matches the page size, so one user unit is one millimetre, the unit every
    // coordinate here uses.
    out +=
        "<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"" +
        l.width_text + "\" height=\"" + l.height_text + "\" viewBox=\"0 0 " + fixed(l.width, 1) +
        " " + fixed(l.height, 1) + "\" font-family=\"DejaVu Sans, Verdana, Arial, sans-serif\">\n";
    const std::string where = from.locator + " (" + fixed(from.where.latitude, 2) + "," +
                              fixed(from.where.longitude, 2) + ")";
    const std::string who = options.call.empty() ? where : options.call + " at " + where;
    out += "<title>Beam headings from " + escaped(who) + "</title>\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    out += "<text id=\"heading\" x=\"" + mm(l.width / 2) + "\" y=\"" + mm(l.margin + 6) +
           "\" font-size=\"5.6\" font-weight=\"bold\" text-anchor=\"middle\">Beam headings from " +
           escaped(who) + "</text>\n";
    out += text_at({l.width / 2, l.margin + 11.5}, 2.5,
                   "Azimuthal equidistant: bearings clockwise from true north, distances to "
                   "scale; the rim is the antipode, " +
                       km_text(half_globe) + " km away",
                   " text-anchor=\"middle\" fill=\"#444\"");

    // The world: sea, land, rings and spokes.
    out += "<circle id=\"edge\" cx=\"" + mm(l.centre.x) + "\" cy=\"" + mm(l.centre.y) + "\" r=\"" +
           mm(l.rim) + "\" fill=\"" + sea + "\" stroke=\"#234\" stroke-width=\"0.4\"/>\n";
    // Built from the station's position, the disc's centre and the rim, and used only to turn the
    // land into the one path that the windows later reuse by its id.
    const projection to_map(from.where, l.centre, l.rim);
    out += "<g stroke=\"" + std::string(coast) +
           "\" stroke-width=\"0.12\"><path id=\"land\" fill=\"" + land_colour +
           "\" fill-rule=\"evenodd\" stroke-linejoin=\"round\" d=\"" + land_path(land, to_map) +
           "\"/></g>\n";

    // Rings and spokes, and their labels, which no entity's label may cover.
    const double step = ring_step(half_globe);
    // Each labelling pass starts from a copy of this labeller, so the areas kept clear here hold
    // for the world in every attempt.
    labeller base(l.main_area, font);
    std::string grid, grid_labels;
    // Stops a quarter step short of the rim, so no ring crowds it: with 5000 km steps and a 20015
    // km half globe, rings fall at 5000, 10000 and 15000.
    for (double km = step; km < half_globe - step / 4; km += step) {
        grid += circle_at(l.centre, km * scale, "");
        // The ring's label sits just right of and above where the ring crosses straight up from
        // the centre.
        const point at = {l.centre.x + 0.8, l.centre.y - km * scale - 0.6};
        const std::string text = km_text(km) + " km";
        grid_labels += text_at(at, 2.0, text);
        // The box kept clear is the text's width from text_em at the 2.0 font, from just above the
        // baseline to just below it.
        base.keep_clear(box{at.x, at.y - 1.6, at.x + text_em(text) * 2.0, at.y + 0.5});
    }
    for (int degrees = 0; degrees < 360; degrees += 30) {
        grid += line_between(l.centre, polar(l.centre, degrees, l.rim));
        // Twelve spokes, each labelled 3.4 mm outside the rim; the 0.9 mm drop roughly centres the
        // text on that point.
        const point at = polar(l.centre, degrees, l.rim + 3.4);
        grid_labels += text_at({at.x, at.y + 0.9}, 2.6, std::to_string(degrees) + "&#176;",
                               " text-anchor=\"middle\"");
        base.keep_clear(box{at.x - 3.5, at.y - 1.6, at.x + 3.5, at.y + 1.6});
    }
    out += "<g id=\"grid\" stroke=\"#6f8aa0\" stroke-width=\"0.15\" fill=\"none\">\n" + grid +
           "</g>\n";
    out +=
        "<g id=\"grid-labels\" fill=\"#234\" " + std::string(halo) + ">\n" + grid_labels + "</g>\n";

    // The key, in the corner above the world's left.
    std::string key = "<g id=\"key\" font-size=\"2\" fill=\"#111\">\n";
    {
        // The key's first line sits 2.5 mm below the top of the labelling area, at the left
        // margin.
        const double x = l.margin, top = l.main_area.top + 2.5;
        key += "<rect x=\"" + mm(x) + "\" y=\"" + mm(top - 1.6) +
               "\" width=\"3.6\" height=\"2\" fill=\"" + land_colour + "\" stroke=\"" + coast +
               "\" stroke-width=\"0.12\"/>\n";
        key += text_at({x + 5, top}, 2, "land");
        key +=
            circle_at({x + 1.8, top + 3 - 0.65}, 0.55, " fill=\"" + std::string(dot_colour) + "\"");
        key += text_at({x + 5, top + 3}, 2,
                       std::string(options.dxcc_only ? "DXCC entity" : "country") + " (" +
                           std::to_string(places.size()) + ")");
        key += circle_at(
            {x + 1.8, top + 6 - 0.65}, 1.1,
            " fill=\"" + std::string(station_colour) + "\" stroke=\"white\" stroke-width=\"0.3\"");
        key += text_at({x + 5, top + 6}, 2, "the station");
        key += text_at({x, top + 9}, 2, "rings every " + km_text(step) + " km");
        key += text_at({x, top + 12}, 2, "long path: opposite bearing");
        // The whole key is kept clear, so no country label is placed over it.
        base.keep_clear(box{x, top - 2, x + 30, top + 12.6});
    }
    key += "</g>\n";

    // The entities on the world, each with its tooltip.
    const double dot_r = 0.55;
    std::vector<dot> dots;
    std::string circles;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const map_place &p = places[i];
        const point spot = polar(l.centre, p.bearing, p.distance * scale);
        circles += entity_dot("country", spot, dot_r, p);
        // A dot's index equals its place's index. `in_window` and the window searches look dots up
        // by place number on that account.
        dots.push_back({spot, dot_r, i});
    }
    base.keep_clear(circle{l.centre, 1.6});  // a leader may start under it

    // Labels on the world. Where the centre is too crowded for them, the
    // nearest few thousand km again at a larger scale; where some other part
    // still is, that part too. Their places keep their dots on the world and
    // take their labels there.
    std::vector<window> windows;
    // The panel's height less 6, halved: on A4 (66 - 6) / 2 gives a 30 mm window radius. `side`
    // leaves 10 mm each side for its labels.
    const double window_r = (l.panel.bottom - l.panel.top - 6) / 2, side = 10;
    const auto next_window = [&](const std::string &id, point source, double times) {
        window w;
        w.id = id;
        w.source = source;
        w.times = times;
        w.r = window_r;
        // New windows go to the right of the last one already chosen. Every candidate of a round
        // therefore takes the same slot, and each chosen one moves the next slot along.
        const double left = windows.empty() ? l.panel.left : windows.back().area.right + 2;
        w.area = {left, l.panel.top + 3.5, left + 2 * window_r + 2 * side, l.panel.bottom};
        w.centre = {left + side + window_r, l.panel.top + 4.5 + window_r};
        return w;
    };
    const auto in_window = [&](std::size_t place) {
        for (const window &w : windows) {
            if (w.holds(dots[place].at)) {
                return true;
            }
        }
        return false;
    };
    // Keeps every window's magnified circle, plus 0.4 mm, clear of world labels, and labels on the
    // world only the dots no window holds. The windows label those.
    const auto label_world = [&]() {
        labeller world = base;
        for (const window &w : windows) {
            world.keep_clear(circle{w.source, w.r / w.times + 0.4});
        }
        world.place(dots, places, l.centre, [&](std::size_t place) { return !in_window(place); });
        return world;
    };
    // True only when a window earlier in `windows` than `w` holds `p`, so a dot inside two windows
    // is drawn and labelled in the first only. `w` must be an element of `windows` itself, as it
    // is found by address.
    const auto held_before = [&](const window &w, point p) {
        for (const window &o : windows) {
            if (&o == &w) {
                return false;
            }
            if (o.holds(p)) {
                return true;
            }
        }
        return false;
    };
    struct window_drawing {
        labeller placed;
        std::string grid, grid_text;
    };
    // A window's rings and spokes from the station, its dots and their labels.
    const auto fill = [&](window &w) {
        const bool inset = w.id == "inset";
        // How far the window reaches on the world, in km: its world radius r / times, divided by
        // the mm per km.
        const double inset_km = w.r / w.times / scale;
        labeller placed(w.area, window_font);
        const point station = w.to_page(l.centre);
        const double km_mm = scale * w.times;
        std::string grid, grid_text;
        // An inset reaching 2000 km gets ring_step(2400): rough 600 and power 100 give 500 km
        // rings. Enlarged windows measure from twice their reach.
        const double ring = ring_step(inset_km * (inset ? 1.2 : 2));
        for (double km = ring; km < half_globe; km += ring) {
            const double r = km * km_mm;
            // A ring misses the window when the centres are farther apart than the two radii
            // together, or when the ring is larger than the window by more than the distance
            // between them. A ring wholly inside the window is drawn.
            if (std::hypot(station.x - w.centre.x, station.y - w.centre.y) - r > w.r ||
                r - std::hypot(station.x - w.centre.x, station.y - w.centre.y) > w.r) {
                continue;  // the ring misses the window
            }
            grid += circle_at(station, r, "");
            // Its label where the ring crosses the way from the station to
            // the window's middle (up, for the inset).
            const double dx = w.centre.x - station.x, dy = w.centre.y - station.y;
            const double length = std::hypot(dx, dy);
            // In the inset the station sits at the window's centre, where the direction is
            // undefined, so the label goes straight up.
            const point u = length < 1e-9 ? point{0, -1} : point{dx / length, dy / length};
            const point at = {station.x + u.x * r + 0.6, station.y + u.y * r - 0.5};
            const std::string text = km_text(km) + " km";
            const box b = {at.x, at.y - 1.4, at.x + text_em(text) * 1.7, at.y + 0.4};
            // Ring labels are drawn only 4 mm or more inside the window's rim.
            if (std::hypot(at.x - w.centre.x, at.y - w.centre.y) < w.r - 4) {
                grid_text += text_at(at, 1.7, text);
                placed.keep_clear(b);
            }
        }
        // Inset spokes come every 30 degrees, those of enlarged windows every 10. Each runs from
        // the station to the far side of the window and is trimmed by the clip path when drawn.
        const int spoke = inset ? 30 : 10;
        for (int degrees = 0; degrees < 360; degrees += spoke) {
            const double b = degrees * pi / 180;
            const point u = {std::sin(b), -std::cos(b)};
            point end;
            if (!ray_meets_circle(station, u, w.centre, w.r, end)) {
                continue;
            }
            grid += line_between(station, end);
            point at;
            // Only enlarged windows label spokes, 2.6 mm inside their rim, and not within 3 mm of
            // the station.
            if (!inset && ray_meets_circle(station, u, w.centre, w.r - 2.6, at) &&
                std::hypot(at.x - station.x, at.y - station.y) > 3) {
                grid_text += text_at({at.x, at.y + 0.6}, 1.7, std::to_string(degrees) + "&#176;",
                                     " text-anchor=\"middle\"");
                placed.keep_clear(box{at.x - 2.4, at.y - 1.2, at.x + 2.4, at.y + 1.0});
            }
        }
        w.dots.clear();
        for (const dot &d : dots) {
            if (w.holds(d.at) && !held_before(w, d.at)) {
                // A window's dots are drawn slightly larger than the world's 0.55 mm ones.
                w.dots.push_back({w.to_page(d.at), 0.65, d.place});
            }
        }
        if (inset) {
            placed.keep_clear(circle{station, 1.4});
        }
        // Every dot in a window is offered for a label there.
        placed.place(w.dots, places, w.centre, [](std::size_t) { return true; });
        return window_drawing{placed, grid, grid_text};
    };

    // Up to two windows, each where it leaves the fewest places unlabelled:
    // the nearest km round the station, or the crowd of unlabelled dots at
    // one of a few scales.
    labeller world = label_world();
    // At most two rounds, ending early once every place on the world has a label.
    for (int round = 0; round < 2 && !world.missing.empty(); ++round) {
        std::vector<window> candidates;
        // Only the first window is checked, as only the first round can add an inset.
        const bool have_inset = !windows.empty() && windows.front().id == "inset";
        // The nearest 1500 to 3000 km of the Earth.
        for (double part : {0.075, 0.1, 0.125, 0.15}) {
            // Rounded to two figures: for 20015 km the parts give 1501.1, 2001.5, 2501.9 and
            // 3002.3, so 1500, 2000, 2500 and 3000 km.
            const double rough = part * half_globe;  // to two figures: 2000 of 2001.5
            const double unit = std::pow(10.0, std::floor(std::log10(rough)) - 1);
            const double km = std::round(rough / unit) * unit;
            std::size_t near = 0;
            for (std::size_t i : world.missing) {
                near += places[i].distance <= km ? 1 : 0;
            }
            if (!have_inset && near >= 3) {
                // The magnification makes the window reach exactly `km`: on A4, 2000 km is 9.09
                // mm, so a 30 mm window gives 3.3 times.
                candidates.push_back(next_window("inset", l.centre, window_r / (km * scale)));
                candidates.back().km = km;
            }
        }
        for (double times : {2.5, 3.0, 3.5, 4.0}) {
            // The crowd's reach is 80% of the window's world radius: at 3 times, 30 / 3 × 0.8
            // gives 8 mm.
            const double reach = window_r / times * 0.8;
            std::size_t best = 0, most = 0;
            for (std::size_t i : world.missing) {
                std::size_t around = 0;
                for (std::size_t j : world.missing) {
                    // The count includes the dot itself, so `most` of 3 means it and at least two
                    // others.
                    around += std::hypot(dots[i].at.x - dots[j].at.x, dots[i].at.y - dots[j].at.y) <
                              reach;
                }
                if (around > most) {
                    most = around, best = i;
                }
            }
            if (most < 3) {
                continue;
            }
            point middle = {0, 0};
            for (std::size_t j : world.missing) {
                if (std::hypot(dots[best].at.x - dots[j].at.x, dots[best].at.y - dots[j].at.y) <
                    reach) {
                    // Dividing each term by `most` gives the mean position of exactly the dots
                    // counted for `best`.
                    middle.x += dots[j].at.x / most, middle.y += dots[j].at.y / most;
                }
            }
            // A crowd round the station is the inset's.
            if (std::hypot(middle.x - l.centre.x, middle.y - l.centre.y) > window_r / times) {
                candidates.push_back(
                    next_window(round == 0 ? "enlarged" : "enlarged-2", middle, times));
            }
        }
        // A candidate wins only when the world's unlabelled count plus its own comes to fewer than
        // the world has now. On a tie the earlier candidate stays, and inset candidates come
        // first.
        std::size_t fewest = world.missing.size();
        std::optional<window> chosen;
        for (const window &c : candidates) {
            // Pushed for the trial so that label_world, in_window and held_before see it, then
            // popped.
            windows.push_back(c);
            const std::size_t left =
                label_world().missing.size() + fill(windows.back()).placed.missing.size();
            windows.pop_back();
            if (left < fewest) {
                fewest = left, chosen = c;
            }
        }
        if (!chosen) {
            break;
        }
        windows.push_back(*chosen);
        world = label_world();
    }

    // Each window: sea, the land clipped to it, rings and spokes from the
    // station, its dots and their labels.
    std::string drawn_windows = "<defs>\n";
    for (const window &w : windows) {
        drawn_windows +=
            "<clipPath id=\"" + w.id + "-clip\">" + circle_at(w.centre, w.r, "") + "</clipPath>\n";
    }
    drawn_windows += "</defs>\n";
    std::string marks;
    std::vector<labeller> window_labels;
    for (window &w : windows) {
        const bool inset = w.id == "inset";
        const point station = w.to_page(l.centre);
        // `fill` runs again here on the window kept, rebuilding its dots and labels for drawing.
        const window_drawing drawing = fill(w);
        const labeller &placed = drawing.placed;
        const std::string &grid = drawing.grid, &grid_text = drawing.grid_text;
        const point bearing_of = {w.source.x - l.centre.x, w.source.y - l.centre.y};
        // atan2(x, -y) turns an offset in page coordinates into a bearing clockwise from up: right
        // of the station gives 90, below it 180, and left gives -90, which becomes 270.
        double middle_bearing = std::atan2(bearing_of.x, -bearing_of.y) * 180 / pi;
        if (middle_bearing < 0) {
            middle_bearing += 360;
        }
        const std::string caption =
            inset ? "Within " + km_text(w.km) + " km, " + fixed(w.times, 1) + " times the scale"
                  : "Around " + fixed(middle_bearing, 0) + "&#176;, " +
                        km_text(std::hypot(bearing_of.x, bearing_of.y) / scale) + " km, " +
                        fixed(w.times, 1) + " times the scale";
        drawn_windows += "<g id=\"" + w.id + "\">\n";
        drawn_windows +=
            text_at({w.area.left + 1, l.panel.top + 2.5}, 2.2, caption, " font-weight=\"bold\"");
        drawn_windows += circle_at(w.centre, w.r, " fill=\"" + std::string(sea) + "\"");
        // Reuses the world's land path, transformed the way to_page maps points. The stroke is
        // divided by `times` so the coast stays 0.12 mm wide: at 3 times it is 0.04. The clip
        // group stays open until the grid is closed, so spokes are trimmed too.
        drawn_windows +=
            "<g clip-path=\"url(#" + w.id + "-clip)\">\n<use xlink:href=\"#land\" stroke=\"" +
            coast + "\" stroke-width=\"" + fixed(0.12 / w.times, 3) + "\" transform=\"translate(" +
            mm(w.centre.x) + " " + mm(w.centre.y) + ") scale(" + fixed(w.times, 4) +
            ") translate(" + mm(-w.source.x) + " " + mm(-w.source.y) + ")\"/>\n";
        drawn_windows += "<g id=\"" + w.id +
                         "-grid\" stroke=\"#6f8aa0\" stroke-width=\"0.15\" fill=\"none\">\n" +
                         grid + "</g>\n</g>\n";
        drawn_windows += "<g id=\"" + w.id + "-grid-labels\" fill=\"#234\" " + std::string(halo) +
                         ">\n" + grid_text + "</g>\n";
        // The rim is drawn after the clipped contents, so it lies over them.
        drawn_windows +=
            circle_at(w.centre, w.r, " fill=\"none\" stroke=\"#234\" stroke-width=\"0.4\"");
        drawn_windows +=
            "<g id=\"" + w.id + "-countries\" fill=\"" + std::string(dot_colour) + "\">\n";
        for (const dot &d : w.dots) {
            drawn_windows += entity_dot("near", d.at, d.r, places[d.place]);
        }
        drawn_windows += "</g>\n";
        drawn_windows += labels_svg(placed, places, window_font, w.id + "-labels");
        if (inset) {
            drawn_windows += circle_at(station, 1.1,
                                       " fill=\"" + std::string(station_colour) +
                                           "\" stroke=\"white\" stroke-width=\"0.3\"");
        }
        drawn_windows += "</g>\n";
        // A dashed circle on the world marks the part each window magnifies.
        marks += circle_at(w.source, w.r / w.times,
                           " class=\"window\" fill=\"none\" stroke=\"#234\" stroke-width=\"0.25\" "
                           "stroke-dasharray=\"0.8 0.6\"");
        window_labels.push_back(placed);
    }

    // Later parts are painted over earlier ones: key, window marks, dots, world labels, station,
    // then the windows in the panel.
    out += key;
    out += "<g id=\"windows\">\n" + marks + "</g>\n";
    out += "<g id=\"countries\" fill=\"" + std::string(dot_colour) + "\" stroke=\"none\">\n" +
           circles + "</g>\n";
    out += labels_svg(world, places, font, "labels");
    out += circle_at(l.centre, 1.3,
                     " id=\"station\" fill=\"" + std::string(station_colour) +
                         "\" stroke=\"white\" stroke-width=\"0.3\"");
    out += drawn_windows;

    // What is still without a label: its bearing and distance in a list.
    std::vector<std::size_t> missing = world.missing;
    for (const labeller &w : window_labels) {
        missing.insert(missing.end(), w.missing.begin(), w.missing.end());
    }
    std::sort(missing.begin(), missing.end());
    if (!missing.empty()) {
        // The list goes right of the last window, or at the panel's left edge when there are none.
        const double left = windows.empty() ? l.panel.left : windows.back().area.right + 3;
        const double top = l.panel.top + 2.5, room = l.panel.bottom - top - 3;
        std::vector<std::string> lines;
        double widest = 0;
        for (std::size_t i : missing) {
            lines.push_back(escaped(places[i].label) + " " + fixed(places[i].bearing, 0) +
                            "&#176;, " + fixed(places[i].distance, 0) + " km");
            // The width is measured on the label plus a sample tail as long as a three-digit
            // bearing and a five-digit distance.
            widest = std::max(widest, text_em(places[i].label + " 000 00000 km"));
        }
        // As large as the room lets it be, in as many columns as it needs.
        double size = 1.9;
        // Shrinks the font from 1.9 in steps of 0.1 until the lines fit in as many columns as the
        // width allows; below that it stops at about 1.2 whether they fit or not. On A4 the room
        // is 60.5 mm, so at 1.9 each column holds floor(60.5 / 2.47) = 24 lines.
        for (; size > 1.2; size -= 0.1) {
            const double per_column = std::floor(room / (size * 1.3));
            const double columns =
                std::floor((l.panel.right - left + size) / (widest * size + size));
            if (per_column * columns >= lines.size()) {
                break;
            }
        }
        const double step_down = size * 1.3, column = widest * size + size;
        std::string list = "<g id=\"legend\" fill=\"#111\">\n";
        list += text_at({left, top}, 2.2, "Not labelled:", " font-weight=\"bold\"");
        double x = left, y = top + 3;
        for (const std::string &line : lines) {
            // Starts a new column when the next line would pass the room; the 0.01 allows for
            // rounding in the float steps.
            if (y > top + 3 + room - step_down + 0.01) {
                y = top + 3;
                x += column;
            }
            list += text_at({x, y}, size, line);
            y += step_down;
        }
        out += list + "</g>\n";
    }

    // The footer gives the country file's release and the date given in the options, or today in
    // UTC.
    out += "<text id=\"release\" x=\"" + mm(l.width - l.margin) + "\" y=\"" +
           mm(l.height - l.margin + 2) + "\" font-size=\"1.8\" fill=\"#555\" text-anchor=\"end\">" +
           escaped("Country file " +
                   (from.release.empty() ? std::string("of unknown release") : from.release) +
                   ", drawn " + (options.date.empty() ? today() : options.date)) +
           "</text>\n";
    out += "</svg>\n";
    return out;
}

}  // namespace

std::string beam_map(const library &dll, countries &index, const map_options &options) {
    std::vector<map_place> places;
    for (const auto &c : index.every_country()) {
        // Only DXCC entities when `dxcc_only`; otherwise every country in the index.
        if (options.dxcc_only && !c->is_dxcc_entity()) {
            continue;
        }
        // Bearing and distance from the station, on a sphere of the radius the options give.
        const route r = measure(dll, options.from.where, c->where, options.radius_km);
        // Each label is left empty here, for name_labels to fill.
        places.push_back({c->primary, c->name, "", r.bearing, r.distance});
    }
    name_labels(places);
    // A land file named in the options is used as it stands. Otherwise the default data file is
    // looked up, and an empty result means none was found.
    std::string land_file = options.land.empty() ? default_data_file("land.txt") : options.land;
    if (land_file.empty()) {
        throw std::runtime_error(
            "the land of the map (land.txt) is neither beside the program nor in "
            "../share/zarv_dll/");
    }
    const std::vector<polygon> land = read_land(land_file);
    return svg(options,
               {options.from.locator, options.from.where, options.radius_km, index.release()},
               places, land);
}

}  // namespace zarv::station
