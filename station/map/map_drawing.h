// The beam map as it is drawn: the page's layout, the places asked for, the
// windows, and the drawing object whose stages draw the map in turn.
// beam_map.cpp lays out the page and draws; windows.cpp plans the windows.
#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core.hpp"
#include "labels.h"
#include "land.h"
#include "plane.h"

namespace zarv::station::core::drawing {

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
    // numbers, their size, the room it takes above the rim and beside it,
    // and how far from the centre it reaches at most.
    double tick = 0, gap = 0, number = 0, above_rim = 0, beside_rim = 0, reach = 0;
    box main_area;  // the page within its margins, below the heading
    slot slots[2];  // the windows', left and right below the world
    double list_top = 0;
    double bottom = 0;  // of the windows and the list
};

// The page for a paper: the heading, the largest world that leaves the two
// windows below it their room, the windows' places and the list's.
layout page(paper size);

// A step for rings: 1, 2 or 5 times a power of ten, about a fourth of span.
double ring_step(double span);

// A place the map draws the short path to.
struct target {
    std::string name;  // as given: a call, a locator, LAT,LON
    double bearing;    // degrees
    double distance;   // km
};

// What the station's log says of a dot's entity.
enum class log_mark { not_worked, worked, confirmed };

struct drawing_input {
    std::string locator;
    position where;
    double radius;  // of the sphere, km
    std::string release;
    std::vector<target> targets;
    std::vector<log_mark> marks;  // by place; empty: no log, one colour for every dot
    long log_qsos = 0;            // the QSOs of the log's table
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
    point station;  // at its scale; inside it or not
    point badge;    // its number on the world
    std::vector<dot> dots;
    std::string id() const { return "window-" + std::to_string(number); }
    double reach() const { return r / times; }  // its radius on the world
    point to_page(point p) const {
        return {centre.x + times * (p.x - source.x), centre.y + times * (p.y - source.y)};
    }
    bool holds(point p) const { return std::hypot(p.x - source.x, p.y - source.y) < reach() - 0.8; }
    double to_station() const { return std::hypot(station.x - centre.x, station.y - centre.y); }
    bool round_station() const { return to_station() < r; }
};

// The map as it is drawn: the page's layout, the world's scale, the places
// and their dots, and what each stage lays out for the stages after it. The
// stages run in the order of svg(); each draws its part of the picture.
class map_drawing {
public:
    map_drawing(const map_options &options, const drawing_input &from,
                const std::vector<map_place> &places, const std::vector<polygon> &land);

    // The stages, in the order of svg(). The rings' labels, the short
    // paths' and the windows' plan lay out what the stages after them keep
    // clear of or draw.
    std::string title() const;
    std::string world_and_rings() const;
    std::string bearing_scale() const;
    std::string ring_labels();
    void label_paths();
    void plan_windows();
    std::string key() const;
    std::string short_paths() const;
    std::string window_marks() const;
    std::string entity_dots() const;
    std::string labels() const;
    std::string station_dot() const;
    std::string drawn_windows() const;
    std::string not_labelled() const;
    std::string footer() const;

private:
    // A window's labels and its grid as fill() lays them out.
    struct window_drawing {
        labeller placed;
        std::string grid, grid_text;
    };

    std::string window_caption(const window &w) const;
    std::string place_dot(const char *kind, const dot &d) const;
    std::string key_dots(double x, double &at, double line, double size) const;
    std::string drawn_window(const window &w, const window_drawing &drawing) const;

    // The window planning (windows.cpp).
    bool badge_clear(point at) const;
    window make_window(point source, double reach) const;
    bool in_window(std::size_t place) const;
    labeller label_world() const;
    bool held_before(const window &w, point p) const;
    window_drawing fill(window &w) const;
    void label_window_dots(window &w, labeller &placed) const;
    void window_rings(const window &w, window_drawing &drawn) const;
    void window_spokes(const window &w, window_drawing &drawn) const;
    std::pair<std::size_t, std::size_t> left_over(const labeller &done) const;
    void first_window();
    window first_window_round(const circle &around);
    std::optional<window> crowd_window();
    std::vector<window> crowd_candidates() const;

    const map_options &options;
    const drawing_input &from;
    const std::vector<map_place> &places;
    const std::vector<polygon> &land;
    const layout l;
    const double k;
    const double half_globe;  // km from the station to its antipode
    const double scale;       // mm a km
    const double font;        // of a label: 5.1 points on A4
    const double window_font;
    const double ring_font, window_grid_font;
    const double badge_r;
    // Every entity this near the station has its label, on the world or in
    // the first window: 3000 km of the Earth.
    const double near_km;
    const double dot_r;  // grows less than the labels
    const double step;   // between the world's rings, km
    std::vector<double> rings;
    std::vector<dot> dots;        // the entities on the world, in the order of places
    std::vector<dot> near_first;  // the same, the near ones first
    std::vector<point> ends;      // of the short paths asked for
    labeller base;                // what every label of the world keeps clear of
    labeller path_labels;
    std::vector<window> windows;
    labeller world;                      // the labels on the world
    std::vector<window_drawing> filled;  // the windows' dots, grids and labels
};

}  // namespace zarv::station::core::drawing
