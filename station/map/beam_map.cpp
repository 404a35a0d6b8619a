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
#include "log_status.h"
#include "map_drawing.h"
#include "plane.h"
#include "platform/platform.h"
#include "svg.h"

namespace zarv::station::core {

namespace drawing {

// ---------------------------------------------------------------------------
// The page

namespace {

// The paper: its size, the type's size on it, the heading's room, the
// bearing scale's measures, and where the windows and the list end.
layout paper_layout(paper size) {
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
    l.above_rim = l.tick + l.gap + 0.72 * l.number + 0.5 * k;
    l.beside_rim = l.tick + l.gap + text_em("000") * l.number;
    l.bottom = l.height - l.margin - 2 * k;
    l.main_area = {l.margin, l.top, l.width - l.margin, l.bottom};
    return l;
}

// The world of radius rim below the heading, and two windows in the corners
// below it, the list between them: whether each has its room.
bool place_world(layout &l, double rim) {
    const double k = l.k;
    const double side = 6 * k, list = 32 * k, caption = 56 * k;
    const double window_r = ((l.width - 2 * l.margin - list) / 2 - 2 * side) / 2;
    l.rim = rim;
    l.reach = rim + l.beside_rim;
    l.centre = {l.width / 2, l.top + l.above_rim + rim};
    const circle world = {l.centre, l.reach + 1 * k};
    bool fits = l.bottom - (l.centre.y + rim + l.above_rim) >= 30 * k;
    for (int i = 0; i < 2; ++i) {
        slot &s = l.slots[i];
        s.r = window_r;
        s.right = i == 1;
        const double x = i == 0 ? l.margin + side + window_r : l.width - l.margin - side - window_r;
        s.centre = {x, l.bottom - window_r - 1 * k};
        s.caption_y = s.centre.y - window_r - 2 * k;
        s.area = {x - window_r - side, s.caption_y + 1 * k, x + window_r + side, l.bottom};
        const double w = std::min(s.area.right - s.area.left, caption);
        const box strip = {s.right ? s.area.right - w : s.area.left, s.caption_y - 2.2 * k,
                           s.right ? s.area.right : s.area.left + w, s.caption_y + 0.6 * k};
        fits = fits &&
               std::hypot(x - l.centre.x, s.centre.y - l.centre.y) >= world.r + window_r + 1 * k &&
               !touches(strip, world);
    }
    l.list_top = l.centre.y + rim + l.above_rim + 3 * k;
    return fits;
}

}  // namespace

// The largest world that leaves the windows their room.
layout page(paper size) {
    layout l = paper_layout(size);
    double low = 40 * l.k, high = (l.width - 2 * l.margin) / 2 - l.beside_rim;
    if (!place_world(l, high)) {
        for (int i = 0; i < 40; ++i) {
            const double middle = (low + high) / 2;
            (place_world(l, middle) ? low : high) = middle;
        }
        place_world(l, low);
    }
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

// ---------------------------------------------------------------------------
// The drawing

namespace {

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

// An entity's dot with its tooltip, "PREFIX Name: B.B degrees, D km", and
// what a log says of it when there is one (its own fill and a note).
std::string entity_dot(const std::string &kind, point at, double r, const map_place &p,
                       const std::string &fill = "", const std::string &note = "") {
    const std::string shown =
        ": " + fixed(p.bearing, 1) + " degrees, " + fixed(p.distance, 0) + " km" + note;
    return "<circle class=\"" + kind + "\"" + fill + " cx=\"" + mm(at.x) + "\" cy=\"" + mm(at.y) +
           "\" r=\"" + mm(r) + "\"><title>" + escaped(p.prefix + " " + p.name) + shown +
           "</title></circle>\n";
}

// By log_mark: the class a dot gets, its colour, the words of its tooltip
// and of the key.
const char *const mark_classes[] = {"not-worked", "worked", "confirmed"};
const char *const mark_colours[] = {dot_colour, worked_colour, confirmed_colour};
const char *const mark_notes[] = {"not worked", "worked, not confirmed", "confirmed"};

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

}  // namespace

// The page for the paper, the world's rings, and each entity and each place
// asked for at its bearing and distance.
map_drawing::map_drawing(const map_options &options, const drawing_input &from,
                         const std::vector<map_place> &places, const std::vector<polygon> &land)
    : options(options),
      from(from),
      places(places),
      land(land),
      l(page(options.size)),
      k(l.k),
      half_globe(pi * from.radius),
      scale(l.rim / half_globe),
      font(1.8 * k),
      window_font(1.8 * k),
      ring_font(2.0 * k),
      window_grid_font(1.7 * k),
      badge_r(1.5 * k),
      near_km(3000 * from.radius / earth_radius_km),
      dot_r(0.55 * std::sqrt(k)),
      step(ring_step(half_globe)),
      base(l.main_area, font),
      path_labels(base),
      world(base) {
    for (double km = step; km < half_globe - step / 4; km += step) {
        rings.push_back(km);
    }
    for (std::size_t i = 0; i < places.size(); ++i) {
        const map_place &p = places[i];
        const point spot = polar(l.centre, p.bearing, p.distance * scale);
        dots.push_back({spot, dot_r, i});
    }
    // The near ones are labelled first, where the world and the windows are
    // most crowded.
    near_first = dots;
    std::stable_partition(near_first.begin(), near_first.end(),
                          [&](const dot &d) { return places[d.place].distance <= near_km; });

    // What every label of the world keeps clear of: the rim and the scale
    // outside it, the station, the short paths asked for and their labels,
    // the rings' labels.
    base.keep_inside(circle{l.centre, l.rim - 0.3 * k});
    base.keep_clear(circle{l.centre, 1.6 * k});  // a leader may start under it
    for (const target &t : from.targets) {
        ends.push_back(polar(l.centre, t.bearing, std::min(t.distance, half_globe) * scale));
        base.keep_clear(l.centre, ends.back());
        base.keep_clear(circle{ends.back(), 1.0 * k});
    }
}

// The page and its heading: whose map, and how it is drawn.
std::string map_drawing::title() const {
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
    return out;
}

// The world: sea, land, rings and spokes.
std::string map_drawing::world_and_rings() const {
    std::string out;
    out += "<circle id=\"edge\" cx=\"" + mm(l.centre.x) + "\" cy=\"" + mm(l.centre.y) + "\" r=\"" +
           mm(l.rim) + "\" fill=\"" + sea + "\" stroke=\"" + ink + "\" stroke-width=\"" +
           fixed(0.4 * k, 2) + "\"/>\n";
    const projection to_map(from.where, l.centre, l.rim);
    out += "<g stroke=\"" + std::string(coast) +
           "\" stroke-width=\"0.12\"><path id=\"land\" fill=\"" + land_colour +
           "\" fill-rule=\"evenodd\" stroke-linejoin=\"round\" d=\"" + land_path(land, to_map) +
           "\"/></g>\n";
    std::string grid;
    for (const double km : rings) {
        grid += circle_at(l.centre, km * scale, "");
    }
    for (int degrees = 0; degrees < 360; degrees += 30) {
        grid += line_between(l.centre, polar(l.centre, degrees, l.rim));
    }
    out += "<g id=\"grid\" stroke=\"#6f8aa0\" stroke-width=\"0.15\" fill=\"none\">\n" + grid +
           "</g>\n";
    return out;
}

// The bearing scale round the rim: a tick every degree, a longer one every
// 5, a number every 10.
std::string map_drawing::bearing_scale() const {
    std::string out;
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
    return out;
}

// Each ring's label on the ring, between two spokes and as near the top as
// it is clear of dots.
std::string map_drawing::ring_labels() {
    std::string texts;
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
                texts += centred_text(at, ring_font, text, " class=\"ring-label\"");
                base.keep_clear(b);
                break;
            }
        }
    }
    return "<g id=\"grid-labels\" fill=\"" + std::string(ink) + "\" " + halo + ">\n" + texts +
           "</g>\n";
}

// The short paths' labels, before every other: "CALL 123°, 4567 km".
void map_drawing::label_paths() {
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
    path_labels = base;
    path_labels.place(with_ends, with_targets, l.centre,
                      [&](std::size_t place) { return place >= places.size(); });
    for (const label &placed : path_labels.labels) {
        base.keep_clear(placed.bounds);
        if (placed.leader) {
            base.keep_clear(placed.from, placed.to);
        }
    }
}

// The key, in the corners above the world: the marks on the left, what the
// map says on the right.
std::string map_drawing::key() const {
    std::string out = "<g id=\"key\" font-size=\"" + fixed(1.9 * k, 2) + "\" fill=\"#111\">\n";
    const double x = l.margin, line = 2.9 * k, y = l.top + 2.5 * k, size = 1.9 * k;
    double at = y;
    out += "<rect x=\"" + mm(x) + "\" y=\"" + mm(at - 1.5 * k) + "\" width=\"" + mm(3.6 * k) +
           "\" height=\"" + mm(1.9 * k) + "\" fill=\"" + land_colour + "\" stroke=\"" + coast +
           "\" stroke-width=\"0.12\"/>\n";
    out += text_at({x + 5 * k, at}, size, "land");
    at += line;
    out += key_dots(x, at, line, size);
    at += line;
    out += circle_at(
        {x + 1.8 * k, at - 0.65 * k}, 1.1 * k,
        " fill=\"" + std::string(station_colour) + "\" stroke=\"white\" stroke-width=\"0.3\"");
    out += text_at({x + 5 * k, at}, size, "the station");
    if (!windows.empty()) {
        at += line;
        const point c = {x + 1.8 * k, at - 0.65 * k + line / 2};
        out += circle_at(c, 1.8 * k,
                         " fill=\"none\" stroke=\"" + std::string(ink) + "\" stroke-width=\"" +
                             fixed(0.25 * k, 2) + "\" stroke-dasharray=\"" + fixed(0.8 * k, 2) +
                             " " + fixed(0.6 * k, 2) + "\"");
        out += centred_text(c, 1.5 * k, "1",
                            " font-weight=\"bold\" fill=\"" + std::string(ink) + "\"");
        out += "<text x=\"" + mm(x + 5 * k) + "\" y=\"" + mm(at) + "\">enlarged below, in the " +
               "<tspan x=\"" + mm(x + 5 * k) + "\" dy=\"" + mm(line) +
               "\">window of the same number</tspan></text>\n";
        at += line;
    }
    if (!from.targets.empty()) {
        at += line;
        out += line_between({x, at - 0.65 * k}, {x + 3.6 * k, at - 0.65 * k},
                            " stroke=\"" + std::string(station_colour) + "\" stroke-width=\"" +
                                fixed(0.45 * k, 2) + "\"");
        out += text_at({x + 5 * k, at}, size, "short path asked for");
    }
    const double right = l.width - l.margin;
    out += "<text id=\"reference-points\" x=\"" + mm(right) + "\" y=\"" + mm(y) +
           "\" text-anchor=\"end\">each country at its reference point <tspan x=\"" + mm(right) +
           "\" dy=\"" + mm(line) + "\">in the country file</tspan></text>\n";
    out += text_at({right, y + 2 * line}, size, "rings every " + km_text(step) + " km",
                   " text-anchor=\"end\"");
    out +=
        text_at({right, y + 3 * line}, size, "long path: opposite bearing", " text-anchor=\"end\"");
    if (!from.marks.empty()) {
        out += text_at({right, y + 4 * line}, size,
                       "colours: the log's " + std::to_string(from.log_qsos) +
                           (from.log_qsos == 1 ? " QSO" : " QSOs") + " by DXCC entity",
                       " id=\"log-note\" text-anchor=\"end\"");
    }
    return out + "</g>\n";
}

// The key's dots: one for every entity, or with a log one for each of what
// it says, with how many dots have it. `at` ends at the last line drawn.
std::string map_drawing::key_dots(double x, double &at, double line, double size) const {
    if (from.marks.empty()) {
        return circle_at({x + 1.8 * k, at - 0.65 * k}, dot_r,
                         " fill=\"" + std::string(dot_colour) + "\"") +
               text_at({x + 5 * k, at}, size,
                       std::string(options.dxcc_only ? "DXCC entity" : "country") + " (" +
                           std::to_string(places.size()) + ")");
    }
    std::string out;
    const char *const words[] = {"not worked", "worked", "confirmed"};
    for (int m = 2; m >= 0; --m) {
        const auto count = std::count(from.marks.begin(), from.marks.end(), log_mark(m));
        out += circle_at({x + 1.8 * k, at - 0.65 * k}, dot_r,
                         " fill=\"" + std::string(mark_colours[m]) + "\"");
        out += text_at({x + 5 * k, at}, size,
                       std::string(words[m]) + " (" + std::to_string(count) + ")",
                       std::string(" class=\"key-") + mark_classes[m] + "\"");
        at += m > 0 ? line : 0;
    }
    return out;
}

// The short paths: a line from the station to each place, its end and its
// leader.
std::string map_drawing::short_paths() const {
    std::string paths;
    for (std::size_t j = 0; j < from.targets.size(); ++j) {
        paths += line_between(l.centre, ends[j], " class=\"to-path\"");
        paths += circle_at(ends[j], 0.8 * k, " class=\"to-end\" fill=\"white\"");
    }
    for (const label &placed : path_labels.labels) {
        if (placed.leader) {
            paths += line_between(placed.from, placed.to,
                                  " stroke-width=\"" + fixed(0.15 * k, 2) + "\"");
        }
    }
    return "<g id=\"paths\" stroke=\"" + std::string(station_colour) + "\" stroke-width=\"" +
           fixed(0.45 * k, 2) + "\">\n" + paths + "</g>\n";
}

// Each window's circle on the world, dashed, and its number beside it.
std::string map_drawing::window_marks() const {
    std::string marks;
    for (const window &w : windows) {
        marks +=
            circle_at(w.source, w.reach(),
                      " class=\"window\" id=\"" + w.id() + "-mark\" fill=\"none\" stroke=\"" + ink +
                          "\" stroke-width=\"" + fixed(0.25 * k, 2) + "\" stroke-dasharray=\"" +
                          fixed(0.8 * k, 2) + " " + fixed(0.6 * k, 2) + "\"");
        marks += number_badge(w.badge, badge_r, w.number);
    }
    return "<g id=\"windows\">\n" + marks + "</g>\n";
}

// An entity's dot, of its log's colour when there is a log.
std::string map_drawing::place_dot(const char *kind, const dot &d) const {
    if (from.marks.empty()) {
        return entity_dot(kind, d.at, d.r, places[d.place]);
    }
    const auto m = static_cast<std::size_t>(from.marks[d.place]);
    return entity_dot(std::string(kind) + " " + mark_classes[m], d.at, d.r, places[d.place],
                      " fill=\"" + std::string(mark_colours[m]) + "\"",
                      "; " + std::string(mark_notes[m]));
}

// The entities on the world, each with its tooltip.
std::string map_drawing::entity_dots() const {
    std::string circles;
    for (const dot &d : dots) {
        circles += place_dot("country", d);
    }
    return "<g id=\"countries\" fill=\"" + std::string(dot_colour) + "\" stroke=\"none\">\n" +
           circles + "</g>\n";
}

// The labels on the world, and the short paths' labels.
std::string map_drawing::labels() const {
    std::string path_texts;
    for (const label &placed : path_labels.labels) {
        const target &t = from.targets[placed.place - places.size()];
        path_texts += "<text class=\"to-label\" x=\"" + mm(placed.text.x) + "\" y=\"" +
                      mm(placed.text.y) + "\">" + escaped(t.name) + " " + degrees_text(t.bearing) +
                      "&#176;, " + km_text(t.distance) + " km</text>\n";
    }
    return labels_svg(world, places, font, "labels") + "<g id=\"to-labels\" font-size=\"" +
           fixed(font, 2) + "\" fill=\"" + std::string(station_colour) + "\" " + halo + ">\n" +
           path_texts + "</g>\n";
}

// The station, at the centre.
std::string map_drawing::station_dot() const {
    return circle_at(l.centre, 1.3 * k,
                     " id=\"station\" fill=\"" + std::string(station_colour) +
                         "\" stroke=\"white\" stroke-width=\"0.3\"");
}

// The windows, each clipped to its circle.
std::string map_drawing::drawn_windows() const {
    std::string out = "<defs>\n";
    for (const window &w : windows) {
        out += "<clipPath id=\"" + w.id() + "-clip\">" + circle_at(w.centre, w.r, "") +
               "</clipPath>\n";
    }
    out += "</defs>\n";
    for (std::size_t i = 0; i < windows.size(); ++i) {
        out += drawn_window(windows[i], filled[i]);
    }
    return out;
}

// A window's number and caption: where it is and how much larger.
std::string map_drawing::window_caption(const window &w) const {
    const point bearing_of = {w.source.x - l.centre.x, w.source.y - l.centre.y};
    const double middle_bearing = std::atan2(bearing_of.x, -bearing_of.y) * 180 / pi;
    const std::string caption =
        (w.round_station()
             ? std::string("Round the station, ")
             : "Around " + degrees_text(middle_bearing) + "&#176;, " +
                   km_text(std::hypot(bearing_of.x, bearing_of.y) / scale) + " km, ") +
        fixed(w.times, 1) + " times the scale";
    const double caption_font = 2.1 * k;
    const double caption_width = text_em(caption) * caption_font;  // the entity as one
    const double caption_x =
        w.caption_right ? w.area.right - caption_width : w.area.left + 2 * badge_r + 1 * k;
    return number_badge({caption_x - badge_r - 1 * k, w.caption_y - 0.75 * k}, badge_r, w.number) +
           text_at({caption_x, w.caption_y}, caption_font, caption,
                   " class=\"caption\" font-weight=\"bold\"");
}

// A window: its number and caption, sea, the land clipped to it, rings and
// spokes from the station, the paths, its dots and their labels.
std::string map_drawing::drawn_window(const window &w, const window_drawing &drawing) const {
    std::string out = "<g id=\"" + w.id() + "\">\n";
    out += window_caption(w);
    out += circle_at(w.centre, w.r, " fill=\"" + std::string(sea) + "\"");
    out += "<g clip-path=\"url(#" + w.id() + "-clip)\">\n<use xlink:href=\"#land\" stroke=\"" +
           coast + "\" stroke-width=\"" + fixed(0.12 / w.times, 3) + "\" transform=\"translate(" +
           mm(w.centre.x) + " " + mm(w.centre.y) + ") scale(" + fixed(w.times, 4) + ") translate(" +
           mm(-w.source.x) + " " + mm(-w.source.y) + ")\"/>\n";
    out += "<g id=\"" + w.id() +
           "-grid\" stroke=\"#6f8aa0\" stroke-width=\"0.15\" fill=\"none\">\n" + drawing.grid +
           "</g>\n";
    std::string window_paths;
    for (std::size_t j = 0; j < from.targets.size(); ++j) {
        window_paths += line_between(w.station, w.to_page(ends[j]), " class=\"to-path\"");
        window_paths += circle_at(w.to_page(ends[j]), 0.8 * k, " class=\"to-end\" fill=\"white\"");
    }
    if (!window_paths.empty()) {
        out += "<g stroke=\"" + std::string(station_colour) + "\" stroke-width=\"" +
               fixed(0.45 * k, 2) + "\">\n" + window_paths + "</g>\n";
    }
    out += "</g>\n";
    out += "<g id=\"" + w.id() + "-grid-labels\" fill=\"" + std::string(ink) + "\" " +
           std::string(halo) + ">\n" + drawing.grid_text + "</g>\n";
    out += circle_at(w.centre, w.r,
                     " fill=\"none\" stroke=\"" + std::string(ink) + "\" stroke-width=\"" +
                         fixed(0.4 * k, 2) + "\"");
    out += "<g id=\"" + w.id() + "-countries\" fill=\"" + std::string(dot_colour) + "\">\n";
    for (const dot &d : w.dots) {
        out += place_dot("near", d);
    }
    out += "</g>\n";
    out += labels_svg(drawing.placed, places, window_font, w.id() + "-labels");
    if (w.round_station()) {
        out += circle_at(
            w.station, 1.1 * k,
            " fill=\"" + std::string(station_colour) + "\" stroke=\"white\" stroke-width=\"0.3\"");
    }
    out += "</g>\n";
    return out;
}

// What is still without a label: its bearing and distance in a list.
std::string map_drawing::not_labelled() const {
    std::string out;
    std::vector<std::size_t> missing = world.missing;
    for (const window_drawing &w : filled) {
        missing.insert(missing.end(), w.placed.missing.begin(), w.placed.missing.end());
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
    return out;
}

// The country file's release and the day of drawing, below on the right;
// the end of the picture.
std::string map_drawing::footer() const {
    return "<text id=\"release\" x=\"" + mm(l.width - l.margin) + "\" y=\"" +
           mm(l.height - l.margin + 2 * k) + "\" font-size=\"" + fixed(1.8 * k, 2) +
           "\" fill=\"#555\" text-anchor=\"end\">" +
           escaped("Country file " +
                   (from.release.empty() ? std::string("of unknown release") : from.release) +
                   ", drawn " + (options.date.empty() ? today() : options.date)) +
           "</text>\n</svg>\n";
}

}  // namespace drawing

namespace {

using namespace drawing;

// What the log says of each entity drawn, in the order of the places: of
// its DXCC entity over every band and mode. An entity of no DXCC code (an
// index without them) is one the log cannot have.
std::vector<log_mark> log_marks(const log_table &log, countries &index, bool dxcc_only) {
    std::vector<log_mark> marks;
    for (const auto &c : index.every_country()) {
        if (dxcc_only && !c->is_dxcc_entity()) {
            continue;
        }
        log_mark mark = log_mark::not_worked;
        if (entity_of_code(c->dxcc) != nullptr) {
            const log_status s = log.status_of_entity(c->dxcc, -1, -1).status;
            mark = s == log_status::confirmed ? log_mark::confirmed
                   : s == log_status::worked  ? log_mark::worked
                                              : log_mark::not_worked;
        }
        marks.push_back(mark);
    }
    return marks;
}

std::string svg(const map_options &options, const drawing_input &from,
                const std::vector<map_place> &places, const std::vector<polygon> &land) {
    map_drawing map(options, from, places, land);
    std::string out = map.title();
    out += map.world_and_rings();
    out += map.bearing_scale();
    out += map.ring_labels();
    map.label_paths();
    map.plan_windows();
    out += map.key();
    out += map.short_paths();
    out += map.window_marks();
    out += map.entity_dots();
    out += map.labels();
    out += map.station_dot();
    out += map.drawn_windows();
    out += map.not_labelled();
    out += map.footer();
    return out;
}

}  // namespace

std::string beam_map(const library &dll, countries &index, const map_options &options,
                     map_counts *counts) {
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
        options.from.locator, options.from.where, options.radius_km, index.release(), {}, {}, 0};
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
    if (options.log != nullptr) {
        input.marks = log_marks(*options.log, index, options.dxcc_only);
        input.log_qsos = options.log->summary().qsos;
        if (counts != nullptr) {
            const auto have = [&](log_mark m) {
                return static_cast<long>(std::count(input.marks.begin(), input.marks.end(), m));
            };
            *counts = {have(log_mark::confirmed), have(log_mark::worked),
                       have(log_mark::not_worked), input.log_qsos};
        }
    }
    const std::vector<polygon> land = read_land(land_file);
    return svg(options, input, places, land);
}

}  // namespace zarv::station::core
