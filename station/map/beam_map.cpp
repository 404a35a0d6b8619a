// An azimuthal equidistant map centred on the station, as operators hang
// beside their rig: the land, and every country at its bearing (clockwise
// from straight up) and its distance (in proportion to the radius, the
// antipode on the rim), each with its prefix; a bearing scale round the rim;
// where the map is crowded, numbered windows with a part again at a larger
// scale, the first for the near countries; the short paths asked for. One
// printed page.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core.hpp"
#include "labels.h"
#include "land.h"
#include "plane.h"
#include "platform/platform.h"

namespace zarv::station::core {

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
    return out;
}

// Kilometres as the map shows them: whole ones, or on a small sphere some
// decimals.
std::string km_text(double km) { return fixed(km, km < 10 ? 2 : 0); }

// A bearing as the map prints it: whole degrees, 0 to 359.
std::string degrees_text(double degrees) {
    long whole = std::lround(degrees) % 360;
    return std::to_string(whole < 0 ? whole + 360 : whole);
}

// ---------------------------------------------------------------------------
// The page

// A place below the world for a window: its circle, and round it the room
// for its caption and its labels.
struct slot {
    point centre;
    double r = 0;
    box area;              // where its labels may go
    double caption_y = 0;  // the caption's baseline
    bool right = false;    // the caption ends at the area's right
};

struct layout {
    double width = 0, height = 0;  // mm
    std::string width_text, height_text;
    double k = 1;  // the size of the type against A4's
    double margin = 8;
    double top = 0;  // below the heading
    point centre;    // of the world's disc
    double rim = 0;  // its radius
    // The bearing scale outside the rim: the longest tick, the gap to the
    // numbers, their size, and how far from the centre they reach at most.
    double tick = 0, gap = 0, number = 0, reach = 0;
    box main_area;  // the page within its margins, below the heading
    slot slots[2];  // the windows', left and right below the world
    double list_top = 0;
    double bottom = 0;  // of the windows and the list
};

layout page(paper size) {
    layout l;
    switch (size) {
        case paper::letter:
            l.width = 215.9, l.height = 279.4, l.width_text = "8.5in", l.height_text = "11in";
            break;
        case paper::a3:
            l.width = 297, l.height = 420, l.width_text = "297mm", l.height_text = "420mm";
            break;
        case paper::tabloid:
            l.width = 279.4, l.height = 431.8, l.width_text = "11in", l.height_text = "17in";
            break;
        default:
            l.width = 210, l.height = 297, l.width_text = "210mm", l.height_text = "297mm";
    }
    // On the larger pages the type grows, to labels of 2.5 mm, less than the
    // world does: more of it has room for its labels.
    const double k = l.k = size == paper::a3 || size == paper::tabloid ? 2.5 / 1.8 : 1.0;
    l.top = l.margin + 14 * k;
    l.tick = 2.5 * k;
    l.gap = 0.6 * k;
    l.number = 2.2 * k;
    const double top_band = l.tick + l.gap + 0.72 * l.number + 0.5 * k;
    const double side_band = l.tick + l.gap + text_em("000") * l.number;
    l.bottom = l.height - l.margin - 2 * k;
    // Two windows in the corners below the world, the list between them.
    const double side = 6 * k, list = 32 * k, caption = 56 * k;
    const double window_r = ((l.width - 2 * l.margin - list) / 2 - 2 * side) / 2;
    // The largest world that leaves the windows their room.
    const auto place = [&](double rim) {
        l.rim = rim;
        l.reach = rim + side_band;
        l.centre = {l.width / 2, l.top + top_band + rim};
        const circle world = {l.centre, l.reach + 1 * k};
        bool fits = l.bottom - (l.centre.y + rim + top_band) >= 30 * k;
        for (int i = 0; i < 2; ++i) {
            slot &s = l.slots[i];
            s.r = window_r;
            s.right = i == 1;
            const double x =
                i == 0 ? l.margin + side + window_r : l.width - l.margin - side - window_r;
            s.centre = {x, l.bottom - window_r - 1 * k};
            s.caption_y = s.centre.y - window_r - 2 * k;
            s.area = {x - window_r - side, s.caption_y + 1 * k, x + window_r + side, l.bottom};
            const double w = std::min(s.area.right - s.area.left, caption);
            const box strip = {s.right ? s.area.right - w : s.area.left, s.caption_y - 2.2 * k,
                               s.right ? s.area.right : s.area.left + w, s.caption_y + 0.6 * k};
            fits =
                fits &&
                std::hypot(x - l.centre.x, s.centre.y - l.centre.y) >= world.r + window_r + 1 * k &&
                !touches(strip, world);
        }
        l.list_top = l.centre.y + rim + top_band + 3 * k;
        return fits;
    };
    double low = 40 * k, high = (l.width - 2 * l.margin) / 2 - side_band;
    if (!place(high)) {
        for (int i = 0; i < 40; ++i) {
            const double middle = (low + high) / 2;
            (place(middle) ? low : high) = middle;
        }
        place(low);
    }
    l.main_area = {l.margin, l.top, l.width - l.margin, l.bottom};
    return l;
}

// A step for rings: 1, 2 or 5 times a power of ten, about a fourth of span.
double ring_step(double span) {
    const double rough = span / 4;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power * 1.5 >= rough) {
            return m * power;
        }
    }
    return 10 * power;
}

// The smallest circle round the points (at least one).
circle enclosing(const std::vector<point> &points) {
    const auto holds = [](const circle &c, point p) {
        return std::hypot(p.x - c.centre.x, p.y - c.centre.y) <= c.r + 1e-9;
    };
    const auto two = [](point a, point b) {
        return circle{{(a.x + b.x) / 2, (a.y + b.y) / 2}, std::hypot(a.x - b.x, a.y - b.y) / 2};
    };
    const auto three = [&](point a, point b, point c) {
        const double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
        if (std::fabs(d) < 1e-12) {  // in a line: the two farthest apart
            circle best = two(a, b);
            for (const circle &o : {two(a, c), two(b, c)}) {
                best = o.r > best.r ? o : best;
            }
            return best;
        }
        const double aa = a.x * a.x + a.y * a.y, bb = b.x * b.x + b.y * b.y,
                     cc = c.x * c.x + c.y * c.y;
        const point o = {(aa * (b.y - c.y) + bb * (c.y - a.y) + cc * (a.y - b.y)) / d,
                         (aa * (c.x - b.x) + bb * (a.x - c.x) + cc * (b.x - a.x)) / d};
        return circle{o, std::hypot(a.x - o.x, a.y - o.y)};
    };
    circle c = {points.front(), 0};
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (holds(c, points[i])) {
            continue;
        }
        c = {points[i], 0};
        for (std::size_t j = 0; j < i; ++j) {
            if (holds(c, points[j])) {
                continue;
            }
            c = two(points[i], points[j]);
            for (std::size_t m = 0; m < j; ++m) {
                if (!holds(c, points[m])) {
                    c = three(points[i], points[j], points[m]);
                }
            }
        }
    }
    return c;
}

// ---------------------------------------------------------------------------
// The drawing

constexpr const char *sea = "#dcebf5";
constexpr const char *land_colour = "#e8dfbf";
constexpr const char *coast = "#9a8a5a";
constexpr const char *dot_colour = "#c02a2a";
constexpr const char *station_colour = "#0a5cc2";
constexpr const char *ink = "#234";
constexpr const char *halo =
    "stroke=\"#fff\" stroke-width=\"0.45\" stroke-linejoin=\"round\" paint-order=\"stroke\"";

std::string circle_at(point c, double r, const std::string &rest) {
    return "<circle cx=\"" + mm(c.x) + "\" cy=\"" + mm(c.y) + "\" r=\"" + mm(r) + "\"" + rest +
           "/>\n";
}

std::string text_at(point at, double font, const std::string &text, const std::string &rest = "") {
    return "<text x=\"" + mm(at.x) + "\" y=\"" + mm(at.y) + "\" font-size=\"" + fixed(font, 2) +
           "\"" + rest + ">" + text + "</text>\n";
}

std::string line_between(point a, point b, const std::string &rest = "") {
    return "<line x1=\"" + mm(a.x) + "\" y1=\"" + mm(a.y) + "\" x2=\"" + mm(b.x) + "\" y2=\"" +
           mm(b.y) + "\"" + rest + "/>\n";
}

point polar(point centre, double bearing_degrees, double r) {
    const double b = bearing_degrees * pi / 180;
    return {centre.x + r * std::sin(b), centre.y - r * std::cos(b)};
}

// The box of a text of the given size centred on a point, its baseline a
// little below it (as centred_text() writes it).
box centred_box(point at, const std::string &text, double font) {
    const double w = text_em(text) * font, baseline = at.y + 0.36 * font;
    return {at.x - w / 2, baseline - 0.8 * font, at.x + w / 2, baseline + 0.25 * font};
}

// A text centred on a point, as centred_box() has it.
std::string centred_text(point at, double font, const std::string &shown,
                         const std::string &rest = "") {
    return text_at({at.x, at.y + 0.36 * font}, font, shown, " text-anchor=\"middle\"" + rest);
}

std::string labels_svg(const labeller &placed, const std::vector<map_place> &places, double font,
                       const std::string &id) {
    std::string leaders, texts;
    for (const label &l : placed.labels) {
        if (l.leader) {
            leaders += line_between(l.from, l.to);
        }
        texts += "<text x=\"" + mm(l.text.x) + "\" y=\"" + mm(l.text.y) + "\">" +
                 escaped(places[l.place].label) + "</text>\n";
    }
    return "<g id=\"" + id + "-leaders\" stroke=\"#555\" stroke-width=\"0.12\">\n" + leaders +
           "</g>\n<g id=\"" + id + "\" class=\"labels\" font-size=\"" + fixed(font, 2) +
           "\" fill=\"#111\" " + halo + ">\n" + texts + "</g>\n";
}

std::string today() {
    const std::tm parts = platform::utc(std::time(nullptr));
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// An entity's dot with its tooltip, "PREFIX Name: B.B degrees, D km".
std::string entity_dot(const char *kind, point at, double r, const map_place &p) {
    const std::string shown =
        ": " + fixed(p.bearing, 1) + " degrees, " + fixed(p.distance, 0) + " km";
    return std::string("<circle class=\"") + kind + "\" cx=\"" + mm(at.x) + "\" cy=\"" + mm(at.y) +
           "\" r=\"" + mm(r) + "\"><title>" + escaped(p.prefix + " " + p.name) + shown +
           "</title></circle>\n";
}

// A window's number in a ring, on the world beside its circle and in the
// window's caption.
std::string number_badge(point at, double r, int number) {
    return "<g class=\"window-badge\">" +
           circle_at(at, r,
                     " fill=\"white\" stroke=\"" + std::string(ink) + "\" stroke-width=\"" +
                         fixed(r * 0.15, 2) + "\"") +
           centred_text(
               at, r * 1.3, std::to_string(number),
               " class=\"window-number\" font-weight=\"bold\" fill=\"" + std::string(ink) + "\"") +
           "</g>\n";
}

// A place the map draws the short path to.
struct target {
    std::string name;  // as given: a call, a locator, LAT,LON
    double bearing;    // degrees
    double distance;   // km
};

struct drawing_input {
    std::string locator;
    position where;
    double radius;  // of the sphere, km
    std::string release;
    std::vector<target> targets;
};

// A part of the world's disc again at a larger scale: the circle of radius
// r / times around `source` on the world, drawn `times` as large around
// `centre` on the page.
struct window {
    int number = 0;
    point source;
    double times = 1;
    point centre;
    double r = 0;
    box area;  // where its labels may go
    double caption_y = 0;
    bool caption_right = false;
    point badge;  // its number on the world
    std::vector<dot> dots;
    std::string id() const { return "window-" + std::to_string(number); }
    double reach() const { return r / times; }  // its radius on the world
    point to_page(point p) const {
        return {centre.x + times * (p.x - source.x), centre.y + times * (p.y - source.y)};
    }
    bool holds(point p) const { return std::hypot(p.x - source.x, p.y - source.y) < reach() - 0.8; }
};

// Where the circle of radius r around c meets the ray from s along u, the
// farther way; nothing when it does not.
bool ray_meets_circle(point s, point u, point c, double r, point &at) {
    const double fx = s.x - c.x, fy = s.y - c.y;
    const double b = fx * u.x + fy * u.y, q = fx * fx + fy * fy - r * r;
    const double disc = b * b - q;
    if (disc < 0) {
        return false;
    }
    const double t = -b + std::sqrt(disc);
    if (t <= 0) {
        return false;
    }
    at = {s.x + t * u.x, s.y + t * u.y};
    return true;
}

bool inside_circle(const box &b, point c, double r) {
    for (const point corner : {point{b.left, b.top}, point{b.right, b.top}, point{b.left, b.bottom},
                               point{b.right, b.bottom}}) {
        if (std::hypot(corner.x - c.x, corner.y - c.y) > r) {
            return false;
        }
    }
    return true;
}

std::string svg(const map_options &options, const drawing_input &from,
                std::vector<map_place> &places, const std::vector<polygon> &land) {
    const layout l = page(options.size);
    const double k = l.k;
    const double half_globe = pi * from.radius;  // km from the station to its antipode
    const double scale = l.rim / half_globe;     // mm a km
    const double font = 1.8 * k;                 // of a label: 5.1 points on A4
    const double window_font = 1.8 * k;
    const double ring_font = 2.0 * k, window_grid_font = 1.7 * k;
    const double badge_r = 1.5 * k;
    // Every entity this near the station has its label, on the world or in
    // the first window: 3000 km of the Earth.
    const double near_km = 3000 * from.radius / earth_radius_km;

    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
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
    out += "<text id=\"heading\" x=\"" + mm(l.width / 2) + "\" y=\"" + mm(l.margin + 6 * k) +
           "\" font-size=\"" + fixed(5.6 * k, 2) +
           "\" font-weight=\"bold\" text-anchor=\"middle\">Beam headings from " + escaped(who) +
           "</text>\n";
    out += text_at({l.width / 2, l.margin + 11.5 * k}, 2.5 * k,
                   "Azimuthal equidistant: bearings in degrees clockwise from true north, "
                   "distances to scale; the rim is the antipode, " +
                       km_text(half_globe) + " km away",
                   " text-anchor=\"middle\" fill=\"#444\"");

    // The world: sea, land, rings and spokes.
    out += "<circle id=\"edge\" cx=\"" + mm(l.centre.x) + "\" cy=\"" + mm(l.centre.y) + "\" r=\"" +
           mm(l.rim) + "\" fill=\"" + sea + "\" stroke=\"" + ink + "\" stroke-width=\"" +
           fixed(0.4 * k, 2) + "\"/>\n";
    const projection to_map(from.where, l.centre, l.rim);
    out += "<g stroke=\"" + std::string(coast) +
           "\" stroke-width=\"0.12\"><path id=\"land\" fill=\"" + land_colour +
           "\" fill-rule=\"evenodd\" stroke-linejoin=\"round\" d=\"" + land_path(land, to_map) +
           "\"/></g>\n";
    const double step = ring_step(half_globe);
    std::string grid;
    std::vector<double> rings;
    for (double km = step; km < half_globe - step / 4; km += step) {
        grid += circle_at(l.centre, km * scale, "");
        rings.push_back(km);
    }
    for (int degrees = 0; degrees < 360; degrees += 30) {
        grid += line_between(l.centre, polar(l.centre, degrees, l.rim));
    }
    out += "<g id=\"grid\" stroke=\"#6f8aa0\" stroke-width=\"0.15\" fill=\"none\">\n" + grid +
           "</g>\n";

    // The bearing scale round the rim: a tick every degree, a longer one
    // every 5, a number every 10.
    std::string ticks, numbers;
    for (int degrees = 0; degrees < 360; ++degrees) {
        const double length = degrees % 10 == 0  ? l.tick
                              : degrees % 5 == 0 ? 0.68 * l.tick
                                                 : 0.4 * l.tick;
        ticks += line_between(
            polar(l.centre, degrees, l.rim), polar(l.centre, degrees, l.rim + length),
            degrees % 5 == 0 ? " class=\"tick\" stroke-width=\"" + fixed(0.2 * k, 2) + "\""
                             : " class=\"tick\"");
    }
    for (int degrees = 0; degrees < 360; degrees += 10) {
        const std::string text = std::to_string(degrees);
        const double b = degrees * pi / 180;
        const double out_by = l.tick + l.gap +
                              text_em(text) * l.number / 2 * std::fabs(std::sin(b)) +
                              0.36 * l.number * std::fabs(std::cos(b));
        numbers += centred_text(polar(l.centre, degrees, l.rim + out_by), l.number, text,
                                degrees % 30 == 0 ? " class=\"bearing-number\" font-weight=\"bold\""
                                                  : " class=\"bearing-number\"");
    }
    out += "<g id=\"bearing-scale\" stroke=\"" + std::string(ink) + "\" stroke-width=\"" +
           fixed(0.12 * k, 2) + "\">\n" + ticks + "</g>\n";
    out += "<g id=\"bearing-numbers\" fill=\"" + std::string(ink) + "\">\n" + numbers + "</g>\n";

    // The entities on the world, each with its tooltip.
    const double dot_r = 0.55 * std::sqrt(k);  // grows less than the labels
    std::vector<dot> dots;
    std::string circles;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const map_place &p = places[i];
        const point spot = polar(l.centre, p.bearing, p.distance * scale);
        circles += entity_dot("country", spot, dot_r, p);
        dots.push_back({spot, dot_r, i});
    }
    // The near ones are labelled first, where the world and the windows are
    // most crowded.
    std::vector<dot> near_first = dots;
    std::stable_partition(near_first.begin(), near_first.end(),
                          [&](const dot &d) { return places[d.place].distance <= near_km; });

    // What every label of the world keeps clear of: the rim and the scale
    // outside it, the station, the short paths asked for and their labels,
    // the rings' labels.
    labeller base(l.main_area, font);
    base.keep_inside(circle{l.centre, l.rim - 0.3 * k});
    base.keep_clear(circle{l.centre, 1.6 * k});  // a leader may start under it
    std::vector<point> ends;
    for (const target &t : from.targets) {
        ends.push_back(polar(l.centre, t.bearing, std::min(t.distance, half_globe) * scale));
        base.keep_clear(l.centre, ends.back());
        base.keep_clear(circle{ends.back(), 1.0 * k});
    }

    // Each ring's label on the ring, between two spokes and as near the top
    // as it is clear of dots.
    std::string ring_labels;
    for (const double km : rings) {
        const std::string text = km_text(km) + " km";
        for (int i = 0; i < 12 + 72; ++i) {
            // 15, 345, 45, 315 ... degrees, then every 5 degrees from the top.
            const int n = i < 12 ? i : i - 12;
            const double turn = i < 12 ? 15 + 30 * (n / 2) : 5 * ((n + 1) / 2);
            const double degrees = n % 2 == 0 ? turn : 360 - turn;
            const point at = polar(l.centre, degrees, km * scale);
            const box b = centred_box(at, text, ring_font);
            if (base.room_for(b, dots)) {
                ring_labels += centred_text(at, ring_font, text, " class=\"ring-label\"");
                base.keep_clear(b);
                break;
            }
        }
    }
    out += "<g id=\"grid-labels\" fill=\"" + std::string(ink) + "\" " + halo + ">\n" + ring_labels +
           "</g>\n";

    // The short paths' labels, before every other: "CALL 123°, 4567 km".
    std::vector<map_place> with_targets = places;
    std::vector<dot> with_ends = dots;
    for (std::size_t j = 0; j < from.targets.size(); ++j) {
        const target &t = from.targets[j];
        // The degree sign as a character of its width.
        with_targets.push_back(
            {"", t.name,
             t.name + " " + degrees_text(t.bearing) + "o, " + km_text(t.distance) + " km",
             t.bearing, t.distance});
        with_ends.push_back({ends[j], 1.0 * k, places.size() + j});
    }
    labeller path_labels = base;
    path_labels.place(with_ends, with_targets, l.centre,
                      [&](std::size_t place) { return place >= places.size(); });
    for (const label &placed : path_labels.labels) {
        base.keep_clear(placed.bounds);
        if (placed.leader) {
            base.keep_clear(placed.from, placed.to);
        }
    }

    // Labels on the world. Where it is too crowded for them, a part again at
    // a larger scale in a window below it: first the one that holds every
    // entity near the station that the world has no room to label, then the
    // crowd that leaves the fewest without one. Their places keep their dots
    // on the world and take their labels there.
    std::vector<window> windows;
    const auto badge_clear = [&](point at) {
        labeller probe = base;
        for (const window &o : windows) {
            probe.keep_clear(circle{o.source, o.reach() + 0.4});
            probe.keep_clear(circle{o.badge, badge_r + 0.3});
        }
        return probe.room_for(box{at.x - badge_r, at.y - badge_r, at.x + badge_r, at.y + badge_r},
                              dots);
    };
    const auto make_window = [&](point source, double reach) {
        const slot &s = l.slots[windows.size()];
        window w;
        w.number = static_cast<int>(windows.size()) + 1;
        w.source = source;
        w.r = s.r;
        w.times = std::min(s.r / reach, 8.0);
        w.centre = s.centre;
        w.area = s.area;
        w.caption_y = s.caption_y;
        w.caption_right = s.right;
        // Its number beside its circle where it covers no dot: up right, else
        // round the circle.
        const double out_by = w.reach() + badge_r + 0.3 * k;
        w.badge = polar(source, 45, out_by);
        for (int i = 0; i < 24; ++i) {
            const double degrees = 45 + 15 * ((i + 1) / 2) * (i % 2 == 0 ? 1 : -1);
            const point at = polar(source, degrees, out_by);
            if (badge_clear(at)) {
                w.badge = at;
                break;
            }
        }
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
    const auto label_world = [&]() {
        labeller world = base;
        for (const window &w : windows) {
            world.keep_clear(circle{w.source, w.reach() + 0.4});
            world.keep_clear(circle{w.badge, badge_r + 0.2});
        }
        world.place(near_first, places, l.centre,
                    [&](std::size_t place) { return !in_window(place); });
        return world;
    };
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
    // A window's rings and spokes from the station with their labels, each
    // where it covers no dot; its dots and their labels.
    const auto fill = [&](window &w) {
        labeller placed(w.area, window_font);
        placed.keep_out(circle{l.centre, l.reach + 0.5 * k});
        const point station = w.to_page(l.centre);
        const double to_station = std::hypot(station.x - w.centre.x, station.y - w.centre.y);
        const bool round_station = to_station < w.r;
        w.dots.clear();
        for (const dot &d : near_first) {
            if (w.holds(d.at) && !held_before(w, d.at)) {
                w.dots.push_back({w.to_page(d.at), 0.45 * std::sqrt(k), d.place});
            }
        }
        if (round_station) {
            placed.keep_clear(circle{station, 1.4 * k});
        }
        // The dots' labels first, then the grid's where they leave room.
        // Where some dots are left without one, they go first once more.
        const labeller empty = placed;
        placed.place(w.dots, places, w.centre, [](std::size_t) { return true; });
        const auto unlabelled = [&](const labeller &done) {
            std::pair<std::size_t, std::size_t> left = {0, done.missing.size()};
            for (std::size_t i : done.missing) {
                left.first += places[i].distance <= near_km ? 1 : 0;
            }
            return left;
        };
        for (int again = 0; again < 3 && !placed.missing.empty(); ++again) {
            std::vector<dot> order;
            for (const bool first : {true, false}) {
                for (const dot &d : w.dots) {
                    const bool missing = std::find(placed.missing.begin(), placed.missing.end(),
                                                   d.place) != placed.missing.end();
                    if (missing == first) {
                        order.push_back(d);
                    }
                }
            }
            // The same dots in another order: what is placed keeps to them.
            w.dots = order;
            labeller tried = empty;
            tried.place(w.dots, places, w.centre, [](std::size_t) { return true; });
            if (unlabelled(tried) < unlabelled(placed)) {
                placed = tried;
            }
        }
        const double km_mm = scale * w.times;
        std::string grid, grid_text;
        const double ring = ring_step(w.reach() / scale * (round_station ? 1.2 : 2));
        const double inner = w.r - 0.6 * k;  // the grid's labels keep within
        for (double km = ring; km < half_globe; km += ring) {
            const double r = km * km_mm;
            if (to_station - r > w.r || r - to_station > w.r) {
                continue;  // the ring misses the window
            }
            grid += circle_at(station, r, "");
            // Its label on the ring, nearest the way from the station to the
            // window's middle (up, round the station).
            const double towards = to_station < 1e-9
                                       ? -pi / 2
                                       : std::atan2(w.centre.y - station.y, w.centre.x - station.x);
            const std::string text = km_text(km) + " km";
            const double turn = std::min(3.0 * k / r, pi / 8);
            for (int i = 0; (i + 1) / 2 * turn <= pi; ++i) {
                const double a = towards + turn * ((i + 1) / 2) * (i % 2 == 0 ? 1 : -1);
                const point at = {station.x + r * std::cos(a), station.y + r * std::sin(a)};
                const box b = centred_box(at, text, window_grid_font);
                if (inside_circle(b, w.centre, inner) &&
                    std::hypot(at.x - station.x, at.y - station.y) > 3 * k &&
                    placed.room_for(b, w.dots)) {
                    grid_text += centred_text(at, window_grid_font, text, " class=\"ring-label\"");
                    placed.keep_clear(b);
                    break;
                }
            }
        }
        const int spoke = round_station ? 30 : 10;
        for (int degrees = 0; degrees < 360; degrees += spoke) {
            const double b = degrees * pi / 180;
            const point u = {std::sin(b), -std::cos(b)};
            point end;
            if (!ray_meets_circle(station, u, w.centre, w.r, end)) {
                continue;
            }
            grid += line_between(station, end);
            // Its label on it, near the window's edge.
            const std::string text = std::to_string(degrees) + "o";
            for (double in : {2.4, 4.0, 5.6, 7.5, 10.0, 13.0}) {
                const point at = {end.x - in * k * u.x, end.y - in * k * u.y};
                const box bounds = centred_box(at, text, window_grid_font);
                if (std::hypot(at.x - station.x, at.y - station.y) < 4 * k ||
                    (at.x - station.x) * u.x + (at.y - station.y) * u.y < 0) {
                    break;
                }
                if (inside_circle(bounds, w.centre, inner) && placed.room_for(bounds, w.dots)) {
                    grid_text +=
                        centred_text(at, window_grid_font, std::to_string(degrees) + "&#176;",
                                     " class=\"spoke-label\"");
                    placed.keep_clear(bounds);
                    break;
                }
            }
        }
        return window_drawing{placed, grid, grid_text};
    };
    // How many entities are left without a label, near ones first.
    const auto left_over = [&](const labeller &world, const std::vector<window_drawing> &drawn) {
        std::pair<std::size_t, std::size_t> left = {0, world.missing.size()};
        for (std::size_t i : world.missing) {
            left.first += places[i].distance <= near_km ? 1 : 0;
        }
        for (const window_drawing &d : drawn) {
            left.second += d.placed.missing.size();
            for (std::size_t i : d.placed.missing) {
                left.first += places[i].distance <= near_km ? 1 : 0;
            }
        }
        return left;
    };

    labeller world = label_world();
    // The first window: round the near entities the world cannot label, and
    // round those its circle then pushes out of room.
    std::vector<std::size_t> near;
    for (std::size_t i : world.missing) {
        if (places[i].distance <= near_km) {
            near.push_back(i);
        }
    }
    for (int round = 0; !near.empty(); ++round) {
        std::vector<point> spots;
        for (std::size_t i : near) {
            spots.push_back(dots[i].at);
        }
        const circle around = enclosing(spots);
        std::optional<window> chosen;
        std::pair<std::size_t, std::size_t> fewest;
        for (double wider : {1.0, 1.08, 1.16, 1.24, 1.32, 1.4}) {
            windows.clear();
            windows.push_back(make_window(around.centre, (around.r + 1.2 * k) * wider));
            const labeller tried = label_world();
            const auto left = left_over(tried, {fill(windows.front())});
            if (!chosen || left < fewest) {
                fewest = left, chosen = windows.front();
            }
        }
        windows = {*chosen};
        world = label_world();
        std::size_t pushed = 0;
        for (std::size_t i : world.missing) {
            if (places[i].distance <= near_km && !chosen->holds(dots[i].at)) {
                near.push_back(i);
                ++pushed;
            }
        }
        if (pushed == 0 || round == 3) {
            break;
        }
        windows.clear();
    }
    // Then, while there is room, the crowd of unlabelled dots that leaves
    // the fewest without a label, at one of a few scales.
    while (windows.size() < 2 && !world.missing.empty()) {
        std::vector<window> candidates;
        for (double times : {2.5, 3.0, 3.5, 4.0}) {
            const double reach = l.slots[windows.size()].r / times * 0.8;
            std::size_t best = 0, most = 0;
            for (std::size_t i : world.missing) {
                std::size_t around = 0;
                for (std::size_t j : world.missing) {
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
                    middle.x += dots[j].at.x / most, middle.y += dots[j].at.y / most;
                }
            }
            candidates.push_back(make_window(middle, l.slots[windows.size()].r / times));
        }
        std::size_t fewest = world.missing.size();
        std::optional<window> chosen;
        for (const window &c : candidates) {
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

    // The short paths: a line from the station to each place, its end and
    // its label.
    std::string paths, path_texts;
    for (std::size_t j = 0; j < from.targets.size(); ++j) {
        paths += line_between(l.centre, ends[j], " class=\"to-path\"");
        paths += circle_at(ends[j], 0.8 * k, " class=\"to-end\" fill=\"white\"");
    }
    for (const label &placed : path_labels.labels) {
        const target &t = from.targets[placed.place - places.size()];
        if (placed.leader) {
            paths += line_between(placed.from, placed.to,
                                  " stroke-width=\"" + fixed(0.15 * k, 2) + "\"");
        }
        path_texts += "<text class=\"to-label\" x=\"" + mm(placed.text.x) + "\" y=\"" +
                      mm(placed.text.y) + "\">" + escaped(t.name) + " " + degrees_text(t.bearing) +
                      "&#176;, " + km_text(t.distance) + " km</text>\n";
    }

    // Each window: its number and caption, sea, the land clipped to it, rings
    // and spokes from the station, its dots and their labels, the paths.
    std::string drawn_windows = "<defs>\n";
    for (const window &w : windows) {
        drawn_windows += "<clipPath id=\"" + w.id() + "-clip\">" + circle_at(w.centre, w.r, "") +
                         "</clipPath>\n";
    }
    drawn_windows += "</defs>\n";
    std::string marks;
    std::vector<labeller> window_labels;
    for (window &w : windows) {
        const point station = w.to_page(l.centre);
        const window_drawing drawing = fill(w);
        const labeller &placed = drawing.placed;
        const point bearing_of = {w.source.x - l.centre.x, w.source.y - l.centre.y};
        const double middle_bearing = std::atan2(bearing_of.x, -bearing_of.y) * 180 / pi;
        const bool round_station = std::hypot(station.x - w.centre.x, station.y - w.centre.y) < w.r;
        const std::string caption =
            (round_station
                 ? std::string("Round the station, ")
                 : "Around " + degrees_text(middle_bearing) + "&#176;, " +
                       km_text(std::hypot(bearing_of.x, bearing_of.y) / scale) + " km, ") +
            fixed(w.times, 1) + " times the scale";
        const double caption_font = 2.1 * k;
        const double caption_width = text_em(caption) * caption_font;  // the entity as one
        const double caption_x =
            w.caption_right ? w.area.right - caption_width : w.area.left + 2 * badge_r + 1 * k;
        drawn_windows += "<g id=\"" + w.id() + "\">\n";
        drawn_windows +=
            number_badge({caption_x - badge_r - 1 * k, w.caption_y - 0.75 * k}, badge_r, w.number);
        drawn_windows += text_at({caption_x, w.caption_y}, caption_font, caption,
                                 " class=\"caption\" font-weight=\"bold\"");
        drawn_windows += circle_at(w.centre, w.r, " fill=\"" + std::string(sea) + "\"");
        drawn_windows +=
            "<g clip-path=\"url(#" + w.id() + "-clip)\">\n<use xlink:href=\"#land\" stroke=\"" +
            coast + "\" stroke-width=\"" + fixed(0.12 / w.times, 3) + "\" transform=\"translate(" +
            mm(w.centre.x) + " " + mm(w.centre.y) + ") scale(" + fixed(w.times, 4) +
            ") translate(" + mm(-w.source.x) + " " + mm(-w.source.y) + ")\"/>\n";
        drawn_windows += "<g id=\"" + w.id() +
                         "-grid\" stroke=\"#6f8aa0\" stroke-width=\"0.15\" fill=\"none\">\n" +
                         drawing.grid + "</g>\n";
        std::string window_paths;
        for (std::size_t j = 0; j < from.targets.size(); ++j) {
            window_paths += line_between(station, w.to_page(ends[j]), " class=\"to-path\"");
            window_paths +=
                circle_at(w.to_page(ends[j]), 0.8 * k, " class=\"to-end\" fill=\"white\"");
        }
        if (!window_paths.empty()) {
            drawn_windows += "<g stroke=\"" + std::string(station_colour) + "\" stroke-width=\"" +
                             fixed(0.45 * k, 2) + "\">\n" + window_paths + "</g>\n";
        }
        drawn_windows += "</g>\n";
        drawn_windows += "<g id=\"" + w.id() + "-grid-labels\" fill=\"" + std::string(ink) + "\" " +
                         std::string(halo) + ">\n" + drawing.grid_text + "</g>\n";
        drawn_windows += circle_at(w.centre, w.r,
                                   " fill=\"none\" stroke=\"" + std::string(ink) +
                                       "\" stroke-width=\"" + fixed(0.4 * k, 2) + "\"");
        drawn_windows +=
            "<g id=\"" + w.id() + "-countries\" fill=\"" + std::string(dot_colour) + "\">\n";
        for (const dot &d : w.dots) {
            drawn_windows += entity_dot("near", d.at, d.r, places[d.place]);
        }
        drawn_windows += "</g>\n";
        drawn_windows += labels_svg(placed, places, window_font, w.id() + "-labels");
        if (round_station) {
            drawn_windows += circle_at(station, 1.1 * k,
                                       " fill=\"" + std::string(station_colour) +
                                           "\" stroke=\"white\" stroke-width=\"0.3\"");
        }
        drawn_windows += "</g>\n";
        marks +=
            circle_at(w.source, w.reach(),
                      " class=\"window\" id=\"" + w.id() + "-mark\" fill=\"none\" stroke=\"" + ink +
                          "\" stroke-width=\"" + fixed(0.25 * k, 2) + "\" stroke-dasharray=\"" +
                          fixed(0.8 * k, 2) + " " + fixed(0.6 * k, 2) + "\"");
        marks += number_badge(w.badge, badge_r, w.number);
        window_labels.push_back(placed);
    }

    // The key, in the corners above the world: the marks on the left, what
    // the map says on the right.
    std::string key = "<g id=\"key\" font-size=\"" + fixed(1.9 * k, 2) + "\" fill=\"#111\">\n";
    {
        const double x = l.margin, line = 2.9 * k, y = l.top + 2.5 * k, size = 1.9 * k;
        double at = y;
        key += "<rect x=\"" + mm(x) + "\" y=\"" + mm(at - 1.5 * k) + "\" width=\"" + mm(3.6 * k) +
               "\" height=\"" + mm(1.9 * k) + "\" fill=\"" + land_colour + "\" stroke=\"" + coast +
               "\" stroke-width=\"0.12\"/>\n";
        key += text_at({x + 5 * k, at}, size, "land");
        at += line;
        key += circle_at({x + 1.8 * k, at - 0.65 * k}, dot_r,
                         " fill=\"" + std::string(dot_colour) + "\"");
        key += text_at({x + 5 * k, at}, size,
                       std::string(options.dxcc_only ? "DXCC entity" : "country") + " (" +
                           std::to_string(places.size()) + ")");
        at += line;
        key += circle_at(
            {x + 1.8 * k, at - 0.65 * k}, 1.1 * k,
            " fill=\"" + std::string(station_colour) + "\" stroke=\"white\" stroke-width=\"0.3\"");
        key += text_at({x + 5 * k, at}, size, "the station");
        if (!windows.empty()) {
            at += line;
            const point c = {x + 1.8 * k, at - 0.65 * k + line / 2};
            key += circle_at(c, 1.8 * k,
                             " fill=\"none\" stroke=\"" + std::string(ink) + "\" stroke-width=\"" +
                                 fixed(0.25 * k, 2) + "\" stroke-dasharray=\"" + fixed(0.8 * k, 2) +
                                 " " + fixed(0.6 * k, 2) + "\"");
            key += centred_text(c, 1.5 * k, "1",
                                " font-weight=\"bold\" fill=\"" + std::string(ink) + "\"");
            key += "<text x=\"" + mm(x + 5 * k) + "\" y=\"" + mm(at) +
                   "\">enlarged below, in the " + "<tspan x=\"" + mm(x + 5 * k) + "\" dy=\"" +
                   mm(line) + "\">window of the same number</tspan></text>\n";
            at += line;
        }
        if (!from.targets.empty()) {
            at += line;
            key += line_between({x, at - 0.65 * k}, {x + 3.6 * k, at - 0.65 * k},
                                " stroke=\"" + std::string(station_colour) + "\" stroke-width=\"" +
                                    fixed(0.45 * k, 2) + "\"");
            key += text_at({x + 5 * k, at}, size, "short path asked for");
        }
        const double right = l.width - l.margin;
        key += "<text id=\"reference-points\" x=\"" + mm(right) + "\" y=\"" + mm(y) +
               "\" text-anchor=\"end\">each country at its reference point <tspan x=\"" +
               mm(right) + "\" dy=\"" + mm(line) + "\">in the country file</tspan></text>\n";
        key += text_at({right, y + 2 * line}, size, "rings every " + km_text(step) + " km",
                       " text-anchor=\"end\"");
        key += text_at({right, y + 3 * line}, size, "long path: opposite bearing",
                       " text-anchor=\"end\"");
    }
    key += "</g>\n";

    out += key;
    out += "<g id=\"paths\" stroke=\"" + std::string(station_colour) + "\" stroke-width=\"" +
           fixed(0.45 * k, 2) + "\">\n" + paths + "</g>\n";
    out += "<g id=\"windows\">\n" + marks + "</g>\n";
    out += "<g id=\"countries\" fill=\"" + std::string(dot_colour) + "\" stroke=\"none\">\n" +
           circles + "</g>\n";
    out += labels_svg(world, places, font, "labels");
    out += "<g id=\"to-labels\" font-size=\"" + fixed(font, 2) + "\" fill=\"" +
           std::string(station_colour) + "\" " + halo + ">\n" + path_texts + "</g>\n";
    out += circle_at(l.centre, 1.3 * k,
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
        const double left = windows.empty() ? l.margin : l.slots[0].area.right + 2 * k;
        const double right = windows.size() < 2 ? l.width - l.margin : l.slots[1].area.left - 2 * k;
        const double top = l.list_top + 2 * k, room = l.bottom - top - 3 * k;
        std::vector<std::string> lines;
        double widest = 0;
        for (std::size_t i : missing) {
            lines.push_back(escaped(places[i].label) + " " + degrees_text(places[i].bearing) +
                            "&#176;, " + fixed(places[i].distance, 0) + " km");
            widest = std::max(widest, text_em(places[i].label + " 000o, 00000 km"));
        }
        // As large as the room lets it be, in as many columns as it needs.
        double size = 1.9 * k;
        for (; size > 1.2 * k; size -= 0.1 * k) {
            const double per_column = std::floor(room / (size * 1.3));
            const double columns = std::floor((right - left + size) / (widest * size + size));
            if (per_column * columns >= lines.size()) {
                break;
            }
        }
        const double step_down = size * 1.3, column = widest * size + size;
        std::string list = "<g id=\"legend\" fill=\"#111\">\n";
        list += text_at({left, top}, 2.2 * k, "Not labelled:", " font-weight=\"bold\"");
        double x = left, y = top + 3 * k;
        for (const std::string &line : lines) {
            if (y > top + 3 * k + room - step_down + 0.01) {
                y = top + 3 * k;
                x += column;
            }
            list += text_at({x, y}, size, line);
            y += step_down;
        }
        out += list + "</g>\n";
    }

    out += "<text id=\"release\" x=\"" + mm(l.width - l.margin) + "\" y=\"" +
           mm(l.height - l.margin + 2 * k) + "\" font-size=\"" + fixed(1.8 * k, 2) +
           "\" fill=\"#555\" text-anchor=\"end\">" +
           escaped("Country file " +
                   (from.release.empty() ? std::string("of unknown release") : from.release) +
                   ", drawn " + (options.date.empty() ? today() : options.date)) +
           "</text>\n";
    out += "</svg>\n";
    return out;
}

}  // namespace

std::string beam_map(const library &dll, countries &index, const map_options &options) {
    if (options.to.size() > most_map_places) {
        throw bad_input("the map draws the short path to at most " +
                        std::to_string(most_map_places) + " places, not " +
                        std::to_string(options.to.size()));
    }
    std::vector<map_place> places;
    for (const auto &c : index.every_country()) {
        if (options.dxcc_only && !c->is_dxcc_entity()) {
            continue;
        }
        const route r = measure(dll, options.from.where, c->where, options.radius_km);
        places.push_back({c->primary, c->name, "", r.bearing, r.distance});
    }
    name_labels(places);
    std::string land_file = options.land.empty() ? default_data_file("land.txt") : options.land;
    if (land_file.empty()) {
        throw std::runtime_error(
            "the land of the map (land.txt) is neither beside the program nor in "
            "../share/zarv_dll/");
    }
    // The places asked for: a locator (the centre of its square; JO62QM is
    // the square, not a call of Japan's) or LAT,LON, else a call sign at its
    // country's reference point.
    drawing_input input{
        options.from.locator, options.from.where, options.radius_km, index.release(), {}};
    for (const std::string &text : options.to) {
        std::optional<position> there;
        std::string name;
        if (const auto p = place_text(text)) {
            there = p->where;
            name = text.find(',') == std::string::npos
                       ? p->locator
                       : fixed(p->where.latitude, 2) + "," + fixed(p->where.longitude, 2);
        } else if (const auto call = call_sign(text)) {
            const resolution r = index.resolve(*call);
            if (r) {
                there = r.where();
                name = *call;
            }
        }
        if (!there) {
            throw bad_input("'" + message_text(text) +
                            "' is not a call sign of a country in the file, a locator or LAT,LON");
        }
        const route r = measure(dll, options.from.where, *there, options.radius_km);
        input.targets.push_back({name, r.bearing, r.distance});
    }
    const std::vector<polygon> land = read_land(land_file);
    return svg(options, input, places, land);
}

}  // namespace zarv::station::core
