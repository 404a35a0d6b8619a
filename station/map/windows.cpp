// Where the map is too crowded for labels, windows below the world with a
// part of it again at a larger scale: where each goes, which entities it
// holds, and its rings, spokes and labels laid out.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core.hpp"
#include "labels.h"
#include "map_drawing.h"
#include "plane.h"
#include "svg.h"

namespace zarv::station::core::drawing {

namespace {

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

}  // namespace

bool map_drawing::badge_clear(point at) const {
    labeller probe = base;
    for (const window &o : windows) {
        probe.keep_clear(circle{o.source, o.reach() + 0.4});
        probe.keep_clear(circle{o.badge, badge_r + 0.3});
    }
    return probe.room_for(box{at.x - badge_r, at.y - badge_r, at.x + badge_r, at.y + badge_r},
                          dots);
}

window map_drawing::make_window(point source, double reach) const {
    const slot &s = l.slots[windows.size()];
    window w;
    w.number = static_cast<int>(windows.size()) + 1;
    w.source = source;
    w.r = s.r;
    w.times = std::min(s.r / reach, 8.0);
    w.centre = s.centre;
    w.station = w.to_page(l.centre);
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
}

bool map_drawing::in_window(std::size_t place) const {
    for (const window &w : windows) {
        if (w.holds(dots[place].at)) {
            return true;
        }
    }
    return false;
}

labeller map_drawing::label_world() const {
    labeller placed = base;
    for (const window &w : windows) {
        placed.keep_clear(circle{w.source, w.reach() + 0.4});
        placed.keep_clear(circle{w.badge, badge_r + 0.2});
    }
    placed.place(near_first, places, l.centre,
                 [&](std::size_t place) { return !in_window(place); });
    return placed;
}

bool map_drawing::held_before(const window &w, point p) const {
    for (const window &o : windows) {
        if (&o == &w) {
            return false;
        }
        if (o.holds(p)) {
            return true;
        }
    }
    return false;
}

// A window's dots and their labels; its rings and spokes from the station
// with their labels, each where it covers no dot.
map_drawing::window_drawing map_drawing::fill(window &w) const {
    window_drawing drawn{labeller(w.area, window_font), "", ""};
    drawn.placed.keep_out(circle{l.centre, l.reach + 0.5 * k});
    w.dots.clear();
    for (const dot &d : near_first) {
        if (w.holds(d.at) && !held_before(w, d.at)) {
            w.dots.push_back({w.to_page(d.at), 0.45 * std::sqrt(k), d.place});
        }
    }
    if (w.round_station()) {
        drawn.placed.keep_clear(circle{w.station, 1.4 * k});
    }
    // The dots' labels first, then the grid's where they leave room.
    label_window_dots(w, drawn.placed);
    window_rings(w, drawn);
    window_spokes(w, drawn);
    return drawn;
}

// Where some dots are left without a label, they go first once more.
void map_drawing::label_window_dots(window &w, labeller &placed) const {
    const labeller empty = placed;
    placed.place(w.dots, places, w.centre, [](std::size_t) { return true; });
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
        if (left_over(tried) < left_over(placed)) {
            placed = tried;
        }
    }
}

// The rings round the station that cross the window, each with its label
// on it, nearest the way from the station to the window's middle (up, round
// the station).
void map_drawing::window_rings(const window &w, window_drawing &drawn) const {
    const point station = w.station;
    const double to_station = w.to_station();
    const double km_mm = scale * w.times;
    const double ring = ring_step(w.reach() / scale * (w.round_station() ? 1.2 : 2));
    const double inner = w.r - 0.6 * k;  // the grid's labels keep within
    for (double km = ring; km < half_globe; km += ring) {
        const double r = km * km_mm;
        if (to_station - r > w.r || r - to_station > w.r) {
            continue;  // the ring misses the window
        }
        drawn.grid += circle_at(station, r, "");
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
                drawn.placed.room_for(b, w.dots)) {
                drawn.grid_text +=
                    centred_text(at, window_grid_font, text, " class=\"ring-label\"");
                drawn.placed.keep_clear(b);
                break;
            }
        }
    }
}

// The spokes from the station across the window, each with its label on
// it, near the window's edge.
void map_drawing::window_spokes(const window &w, window_drawing &drawn) const {
    const point station = w.station;
    const double inner = w.r - 0.6 * k;  // the grid's labels keep within
    const int spoke = w.round_station() ? 30 : 10;
    for (int degrees = 0; degrees < 360; degrees += spoke) {
        const double b = degrees * pi / 180;
        const point u = {std::sin(b), -std::cos(b)};
        point end;
        if (!ray_meets_circle(station, u, w.centre, w.r, end)) {
            continue;
        }
        drawn.grid += line_between(station, end);
        const std::string text = std::to_string(degrees) + "o";
        for (double in : {2.4, 4.0, 5.6, 7.5, 10.0, 13.0}) {
            const point at = {end.x - in * k * u.x, end.y - in * k * u.y};
            const box bounds = centred_box(at, text, window_grid_font);
            if (std::hypot(at.x - station.x, at.y - station.y) < 4 * k ||
                (at.x - station.x) * u.x + (at.y - station.y) * u.y < 0) {
                break;
            }
            if (inside_circle(bounds, w.centre, inner) && drawn.placed.room_for(bounds, w.dots)) {
                drawn.grid_text +=
                    centred_text(at, window_grid_font, std::to_string(degrees) + "&#176;",
                                 " class=\"spoke-label\"");
                drawn.placed.keep_clear(bounds);
                break;
            }
        }
    }
}

// How many entities a labelling leaves without a label: the near ones, and
// all.
std::pair<std::size_t, std::size_t> map_drawing::left_over(const labeller &done) const {
    std::pair<std::size_t, std::size_t> left = {0, done.missing.size()};
    for (std::size_t i : done.missing) {
        left.first += places[i].distance <= near_km ? 1 : 0;
    }
    return left;
}

// Labels on the world. Where it is too crowded for them, a part again at a
// larger scale in a window below it: first the one that holds every entity
// near the station that the world has no room to label, then the crowd that
// leaves the fewest without one. Their places keep their dots on the world
// and take their labels there.
void map_drawing::plan_windows() {
    world = label_world();
    first_window();
    // Then, while there is room, the crowd of unlabelled dots that leaves
    // the fewest without a label.
    while (windows.size() < 2 && !world.missing.empty()) {
        const std::optional<window> crowd = crowd_window();
        if (!crowd) {
            break;
        }
        windows.push_back(*crowd);
        world = label_world();
    }
    for (window &w : windows) {
        filled.push_back(fill(w));
    }
}

// The first window: round the near entities the world cannot label, and
// round those its circle then pushes out of room.
void map_drawing::first_window() {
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
        const window chosen = first_window_round(enclosing(spots));
        windows = {chosen};
        world = label_world();
        std::size_t pushed = 0;
        for (std::size_t i : world.missing) {
            if (places[i].distance <= near_km && !chosen.holds(dots[i].at)) {
                near.push_back(i);
                ++pushed;
            }
        }
        if (pushed == 0 || round == 3) {
            break;
        }
        windows.clear();
    }
}

// Of the first windows round a circle, a little wider each, the one that
// leaves the fewest without a label, near ones first.
window map_drawing::first_window_round(const circle &around) {
    std::optional<window> chosen;
    std::pair<std::size_t, std::size_t> fewest;
    for (double wider : {1.0, 1.08, 1.16, 1.24, 1.32, 1.4}) {
        windows.clear();
        windows.push_back(make_window(around.centre, (around.r + 1.2 * k) * wider));
        const auto world_left = left_over(label_world());
        const auto window_left = left_over(fill(windows.front()).placed);
        const std::pair<std::size_t, std::size_t> left = {world_left.first + window_left.first,
                                                          world_left.second + window_left.second};
        if (!chosen || left < fewest) {
            fewest = left, chosen = windows.front();
        }
    }
    return *chosen;
}

// Of the crowds' windows, the one that leaves the fewest without a label;
// nothing where none leaves fewer than the world does alone.
std::optional<window> map_drawing::crowd_window() {
    std::size_t fewest = world.missing.size();
    std::optional<window> chosen;
    for (const window &c : crowd_candidates()) {
        windows.push_back(c);
        const std::size_t left =
            label_world().missing.size() + fill(windows.back()).placed.missing.size();
        windows.pop_back();
        if (left < fewest) {
            fewest = left, chosen = c;
        }
    }
    return chosen;
}

// At each of a few scales, a window round the largest crowd of dots the
// world leaves without a label (three at least), at their middle.
std::vector<window> map_drawing::crowd_candidates() const {
    std::vector<window> candidates;
    for (double times : {2.5, 3.0, 3.5, 4.0}) {
        const double reach = l.slots[windows.size()].r / times * 0.8;
        std::size_t best = 0, most = 0;
        for (std::size_t i : world.missing) {
            std::size_t around = 0;
            for (std::size_t j : world.missing) {
                around +=
                    std::hypot(dots[i].at.x - dots[j].at.x, dots[i].at.y - dots[j].at.y) < reach;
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
    return candidates;
}

}  // namespace zarv::station::core::drawing
