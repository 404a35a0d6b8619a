// An azimuthal equidistant map centred on the station, as operators hang
// beside their rig: the land, and every country at its bearing (clockwise
// from straight up) and its distance (in proportion to the radius, the
// antipode on the rim), each with its prefix; the nearest few thousand km
// again at a larger scale when the centre is crowded. One printed page.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zarv_station.hpp"

namespace zarv::station {

namespace {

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

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Kilometres as the map shows them: whole ones, or on a small sphere some
// decimals.
std::string km_text(double km) { return fixed(km, km < 10 ? 2 : 0); }

// Millimetres on the page, as the drawing gives them.
std::string mm(double value) { return fixed(value, 2); }

// How wide a label is, in em: a generous estimate of a sans-serif face (a
// printer's or a browser's may be wider than the one the map was made with).
double text_em(const std::string &text) {
    double em = 0;
    for (char c : text) {
        if (c == 'M' || c == 'W' || c == 'm' || c == 'w') {
            em += 1.0;
        } else if (c == ' ' || c == '.' || c == 'I' || c == 'i' || c == 'j' || c == 'l') {
            em += 0.35;
        } else {
            em += 0.7;
        }
    }
    return em;
}

// ---------------------------------------------------------------------------
// Plane geometry, in millimetres, y downwards

struct point {
    double x, y;
};

struct box {
    double left, top, right, bottom;
    bool overlaps(const box &o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    bool holds(const box &o) const {
        return o.left >= left && o.right <= right && o.top >= top && o.bottom <= bottom;
    }
    box grown(double by) const { return {left - by, top - by, right + by, bottom + by}; }
};

struct circle {
    point centre;
    double r;
};

bool touches(const box &b, const circle &c) {
    const double x = std::clamp(c.centre.x, b.left, b.right);
    const double y = std::clamp(c.centre.y, b.top, b.bottom);
    return (x - c.centre.x) * (x - c.centre.x) + (y - c.centre.y) * (y - c.centre.y) < c.r * c.r;
}

double cross(point o, point a, point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool segments_cross(point a, point b, point c, point d) {
    if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
        std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y)) {
        return false;
    }
    const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

bool segment_touches(point a, point b, const box &x) {
    if (std::max(a.x, b.x) <= x.left || std::min(a.x, b.x) >= x.right ||
        std::max(a.y, b.y) <= x.top || std::min(a.y, b.y) >= x.bottom) {
        return false;
    }
    const auto inside = [&](point p) {
        return p.x > x.left && p.x < x.right && p.y > x.top && p.y < x.bottom;
    };
    if (inside(a) || inside(b)) {
        return true;
    }
    const point corners[4] = {
        {x.left, x.top}, {x.right, x.top}, {x.right, x.bottom}, {x.left, x.bottom}};
    for (int i = 0; i < 4; ++i) {
        if (segments_cross(a, b, corners[i], corners[(i + 1) % 4])) {
            return true;
        }
    }
    return false;
}

// Whether p is nearer than r to the segment from a to b.
bool near_segment(point p, point a, point b, double r) {
    if (p.x + r < std::min(a.x, b.x) || p.x - r > std::max(a.x, b.x) ||
        p.y + r < std::min(a.y, b.y) || p.y - r > std::max(a.y, b.y)) {
        return false;
    }
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    const double t =
        length2 == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey < r * r;
}

// ---------------------------------------------------------------------------
// The page

struct layout {
    double width, height;  // mm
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
    l.rim = std::min((l.width - 2 * l.margin) / 2 - around,
                     (l.height - l.margin - footer - panel - 2 - title) / 2 - around);
    l.centre = {l.width / 2, title + around + l.rim};
    const double panel_top = l.centre.y + l.rim + around + 2;
    l.main_area = {l.margin, title, l.width - l.margin, panel_top - 1};
    l.panel = {l.margin, panel_top, l.width - l.margin, l.height - l.margin - footer + 2};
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
// The land

struct lat_lon {
    double lat, lon;  // degrees
};

using ring = std::vector<lat_lon>;
struct polygon {
    std::vector<ring> rings;  // the outline, then its holes
};

// A coordinate of the land file: [-]digits[.digits], read without the
// reader's locale.
bool coordinate(const std::string &text, double &value) {
    std::size_t i = text[0] == '-' ? 1 : 0;
    double whole = 0, scale = 1;
    bool digits = false, point_seen = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            whole = whole * 10 + (c - '0');
            if (point_seen) {
                scale *= 10;
            }
        } else if (c == '.' && !point_seen) {
            point_seen = true;
        } else {
            return false;
        }
    }
    value = (text[0] == '-' ? -whole : whole) / scale;
    return digits;
}

// The land file: comment lines with '#'; a line "P" begins a polygon, the
// lines after it are its rings (its outline first, then its holes), one a
// line of "LON,LAT" points in degrees; the land lies on the right of the way
// round, seen from outside the globe.
std::vector<polygon> read_land(const std::string &path) {
    const std::string text = read_file(path);
    std::vector<polygon> land;
    long number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line == "P") {
            land.emplace_back();
            continue;
        }
        if (land.empty()) {
            throw input_error(path, input_error(number, "points before the first line P"));
        }
        ring points;
        std::size_t at = 0;
        while (at < line.size()) {
            std::size_t space = line.find(' ', at);
            if (space == std::string::npos) {
                space = line.size();
            }
            const std::string word = line.substr(at, space - at);
            at = space + 1;
            const std::size_t comma = word.find(',');
            lat_lon p{};
            if (word.empty() || comma == std::string::npos || comma == 0 ||
                comma + 1 == word.size() || !coordinate(word.substr(0, comma), p.lon) ||
                !coordinate(word.substr(comma + 1), p.lat) || std::fabs(p.lat) > 90 ||
                std::fabs(p.lon) > 180) {
                throw input_error(path, input_error(number, "'" + message_text(word) +
                                                                "' is not LON,LAT in degrees"));
            }
            points.push_back(p);
        }
        if (points.size() < 3) {
            throw input_error(path, input_error(number, "a ring needs 3 points at least"));
        }
        land.back().rings.push_back(std::move(points));
    }
    return land;
}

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

double wrapped(double radians) {
    while (radians > pi) {
        radians -= 2 * pi;
    }
    while (radians < -pi) {
        radians += 2 * pi;
    }
    return radians;
}

// One ring of the land as an SVG subpath. Edges are cut until each piece is
// short on the map; a piece that runs within a hair of the antipode follows
// the rim. On the way round it sums how often the ring winds round the
// station, and the integral of (1 + cos c) over the bearing: together they
// tell which side of the ring the antipode is on.
class ring_path {
public:
    ring_path(const projection &to_map, std::string &d) : to_map_(to_map), d_(d) {}

    void add(const ring &points) {
        lat_lon from = points.front();
        projected p = to_map_(from);
        start(p);
        for (std::size_t i = 1; i <= points.size(); ++i) {
            const lat_lon to = points[i % points.size()];
            const projected q = to_map_(to);
            edge(from, p, to, q, 0);
            from = to, p = q;
        }
        flush_rim();
        d_ += 'Z';
    }

    // Whether the land side (the right of the way round) holds the antipode.
    bool land_holds_antipode() const {
        const long winds = std::lround(turned_ / (2 * pi));
        return winds == -1 || (winds == 0 && swept_ > 0);
    }

private:
    static constexpr double tolerance = 0.25;  // mm on the map
    static constexpr double least_step = 0.08;

    void start(const projected &p) {
        last_ = p;
        drawn_ = p.at;
        d_ += 'M' + mm(p.at.x) + ',' + mm(p.at.y);
    }

    void edge(const lat_lon &a, const projected &pa, const lat_lon &b, const projected &pb,
              int depth) {
        const bool both_far = pa.far && pb.far;
        if (depth < 20 && !both_far &&
            std::hypot(pa.at.x - pb.at.x, pa.at.y - pb.at.y) > tolerance) {
            const lat_lon middle = {(a.lat + b.lat) / 2,
                                    a.lon + wrapped((b.lon - a.lon) * pi / 180) * 90 / pi};
            const projected pm = to_map_(middle);
            edge(a, pa, middle, pm, depth + 1);
            edge(middle, pm, b, pb, depth + 1);
            return;
        }
        step(pb);
    }

    void step(const projected &p) {
        const double turn = wrapped(p.bearing - last_.bearing);
        turned_ += turn;
        swept_ += (2 + std::cos(last_.c) + std::cos(p.c)) / 2 * turn;
        if (last_.far && p.far) {
            rim_turn_ += turn;
        } else {
            flush_rim();
            if (std::hypot(p.at.x - drawn_.x, p.at.y - drawn_.y) >= least_step || p.far) {
                d_ += 'L' + mm(p.at.x) + ',' + mm(p.at.y);
                drawn_ = p.at;
            }
        }
        last_ = p;
    }

    // The way along the rim since the ring reached it, in arcs of less than
    // half a turn (an arc's flags name one of two ways round).
    void flush_rim() {
        if (rim_turn_ == 0) {
            return;
        }
        const int pieces = static_cast<int>(std::ceil(std::fabs(rim_turn_) / (pi / 2)));
        const double start = last_.bearing - rim_turn_;
        const point c = to_map_.centre();
        const double r = to_map_.rim();
        for (int i = 1; i <= pieces; ++i) {
            const double b = start + rim_turn_ * i / pieces;
            const point end = {c.x + r * std::sin(b), c.y - r * std::cos(b)};
            d_ += 'A' + mm(r) + ',' + mm(r) + " 0 0 " + (rim_turn_ > 0 ? '1' : '0') + ' ' +
                  mm(end.x) + ',' + mm(end.y);
            drawn_ = end;
        }
        rim_turn_ = 0;
    }

    const projection &to_map_;
    std::string &d_;
    projected last_{};
    point drawn_{};
    double rim_turn_ = 0;
    double turned_ = 0, swept_ = 0;
};

// The land as one path, filled even-odd: each ring as it is on the map, and
// the whole disc once more for a polygon whose land holds the antipode (its
// outline there bounds the sea, not the land).
std::string land_path(const std::vector<polygon> &land, const projection &to_map) {
    std::string d;
    for (const polygon &shape : land) {
        bool around_antipode = false;
        for (std::size_t i = 0; i < shape.rings.size(); ++i) {
            ring_path path(to_map, d);
            path.add(shape.rings[i]);
            // The outline encloses its land, a hole its water.
            around_antipode ^= (i == 0) == path.land_holds_antipode();
        }
        if (around_antipode) {
            const point c = to_map.centre();
            const double r = to_map.rim();
            d += 'M' + mm(c.x) + ',' + mm(c.y - r) + 'A' + mm(r) + ',' + mm(r) + " 0 1 1 " +
                 mm(c.x) + ',' + mm(c.y + r) + 'A' + mm(r) + ',' + mm(r) + " 0 1 1 " + mm(c.x) +
                 ',' + mm(c.y - r) + 'Z';
        }
    }
    return d;
}

// ---------------------------------------------------------------------------
// Labels

struct map_place {
    std::string prefix;  // as the file gives it: *GM/s
    std::string name;
    std::string label;  // as the map shows it: GM Shetland
    double bearing;     // degrees, 0 to 360
    double distance;    // km
};

// The part of a name that tells entities of one prefix apart: "Rotuma" of
// "Rotuma Island", "South Sandwich" of "South Sandwich Islands", "Amsterdam"
// of "Amsterdam & St. Paul Is.".
std::string short_name(const std::string &name) {
    std::string text = name.substr(0, std::min(name.find(','), name.find(" &")));
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t space = text.find(' ', at);
        if (space == std::string::npos) {
            space = text.size();
        }
        if (space > at) {
            words.push_back(text.substr(at, space - at));
        }
        at = space + 1;
    }
    while (words.size() > 1 && (words.back() == "Island" || words.back() == "Islands" ||
                                words.back() == "Is." || words.back() == "Reef")) {
        words.pop_back();
    }
    std::string out;
    for (const std::string &word : words) {
        if (!out.empty() && out.size() + 1 + word.size() > 14) {
            break;
        }
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

// The prefix as operators know it: without the file's '*' (not a DXCC
// entity) and '/x' (one of several of a prefix); those of one prefix that
// carry a mark get a short name after it.
void name_labels(std::vector<map_place> &places) {
    const auto plain = [](const std::string &prefix) {
        const std::string bare = prefix.substr(prefix[0] == '*' ? 1 : 0);
        return bare.substr(0, bare.find('/'));
    };
    std::map<std::string, int> sharing;
    for (const map_place &p : places) {
        ++sharing[plain(p.prefix)];
    }
    std::map<std::string, int> labelled;
    for (map_place &p : places) {
        p.label = plain(p.prefix);
        if (sharing[p.label] > 1 && p.prefix.find('/') != std::string::npos) {
            p.label += " " + short_name(p.name);
        }
        ++labelled[p.label];
    }
    for (map_place &p : places) {
        if (labelled[p.label] > 1) {  // still alike: the name tells them apart
            p.label = plain(p.prefix) + " " + short_name(p.name);
        }
    }
}

struct dot {
    point at;
    double r;
    std::size_t place;
};

struct label {
    std::size_t place;
    box bounds;
    point text;  // where the text starts, on its baseline
    bool leader = false;
    point from, to;
};

// Labels placed one by one where they overlap no label, dot, leader or mark
// placed before: beside their dot where there is room, else out at the end
// of a leader line, away from the crowd.
class labeller {
public:
    labeller(box area, double font) : area_(area), font_(font) {}

    void keep_clear(const box &b) { boxes_.push_back(b); }
    void keep_clear(const circle &c) { no_go_.push_back(c); }

    // Labels the dots that `wanted` names (by place); every dot is kept clear.
    template <typename wanted_dot>
    void place(const std::vector<dot> &dots, const std::vector<map_place> &places, point centre,
               wanted_dot wanted) {
        dots_ = &dots;
        std::vector<bool> done(dots.size());
        for (std::size_t i = 0; i < dots.size(); ++i) {
            done[i] = !wanted(dots[i].place);
        }
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t i = 0; i < dots.size(); ++i) {
                if (!done[i]) {
                    done[i] = pass == 0 ? beside(dots[i], places[dots[i].place].label)
                                        : leader(dots[i], places[dots[i].place].label, centre);
                }
            }
        }
        // A dot still without one: the labels of the dots around it make way,
        // its label goes out first and theirs after it, or all stay as they
        // were.
        for (std::size_t i = 0; i < dots.size(); ++i) {
            if (!done[i]) {
                done[i] = make_way(dots[i], places, centre);
            }
        }
        for (std::size_t i = 0; i < dots.size(); ++i) {
            if (!done[i]) {
                missing.push_back(dots[i].place);
            }
        }
    }

    std::vector<label> labels;
    std::vector<std::size_t> missing;  // places without a label

private:
    static constexpr double clearance = 0.3;  // mm between a label and what is near

    box text_box(point text, double width) const {
        return {text.x, text.y - 0.8 * font_, text.x + width, text.y + 0.25 * font_};
    }

    bool free(const box &b) const {
        if (!area_.holds(b)) {
            return false;
        }
        const box padded = b.grown(clearance);
        for (const box &o : boxes_) {
            if (padded.overlaps(o)) {
                return false;
            }
        }
        for (const label &o : labels) {
            if (padded.overlaps(o.bounds) || (o.leader && segment_touches(o.from, o.to, padded))) {
                return false;
            }
        }
        for (const circle &c : no_go_) {
            if (touches(padded, c)) {
                return false;
            }
        }
        for (const dot &d : *dots_) {
            if (touches(padded, {d.at, d.r})) {
                return false;
            }
        }
        return true;
    }

    bool make_way(const dot &d, const std::vector<map_place> &places, point centre) {
        const std::vector<label> before = labels;
        std::vector<std::size_t> moved;
        labels.clear();
        for (const label &l : before) {
            const point &at = dot_of(l.place).at;
            if (std::hypot(at.x - d.at.x, at.y - d.at.y) < 8) {
                moved.push_back(l.place);
            } else {
                labels.push_back(l);
            }
        }
        bool done = leader(d, places[d.place].label, centre);
        for (std::size_t place : moved) {
            const dot &o = dot_of(place);
            done =
                done && (beside(o, places[place].label) || leader(o, places[place].label, centre));
        }
        if (!done) {
            labels = before;
        }
        return done;
    }

    const dot &dot_of(std::size_t place) const {
        for (const dot &d : *dots_) {
            if (d.place == place) {
                return d;
            }
        }
        return dots_->front();
    }

    bool beside(const dot &d, const std::string &text) {
        const double width = text_em(text) * font_, gap = d.r + 0.35;
        const double middle = d.at.y + 0.28 * font_;  // the baseline of a text centred on y
        const double g = gap * 0.75;
        const point spots[] = {
            {d.at.x + gap, middle},
            {d.at.x - gap - width, middle},
            {d.at.x + g, d.at.y - g - 0.25 * font_},
            {d.at.x - g - width, d.at.y - g - 0.25 * font_},
            {d.at.x + g, d.at.y + g + 0.8 * font_},
            {d.at.x - g - width, d.at.y + g + 0.8 * font_},
            {d.at.x - width / 2, d.at.y - gap - 0.25 * font_},
            {d.at.x - width / 2, d.at.y + gap + 0.8 * font_},
        };
        for (const point &spot : spots) {
            const box b = text_box(spot, width);
            if (free(b)) {
                labels.push_back({d.place, b, spot, false, {}, {}});
                return true;
            }
        }
        return false;
    }

    bool leader(const dot &d, const std::string &text, point centre) {
        const double width = text_em(text) * font_;
        // Away from the dots around it, or else from the centre.
        double ax = 0, ay = 0;
        for (const dot &o : *dots_) {
            const double dx = d.at.x - o.at.x, dy = d.at.y - o.at.y;
            const double r = std::hypot(dx, dy);
            if (r > 0 && r < 10) {
                ax += dx / r, ay += dy / r;
            }
        }
        if (std::hypot(ax, ay) < 1e-9) {
            ax = d.at.x - centre.x, ay = d.at.y - centre.y;
        }
        const double away = std::hypot(ax, ay) < 1e-9 ? -pi / 2 : std::atan2(ay, ax);
        for (double reach : {3.0, 4.5, 6.0, 8.0, 10.0, 12.5, 15.0, 18.0, 22.0, 27.0, 33.0, 40.0}) {
            for (int k = 0; k < 24; ++k) {
                const double turn = (k % 2 == 1 ? 1 : -1) * ((k + 1) / 2) * pi / 12;
                const double a = away + turn;
                const point end = {d.at.x + reach * std::cos(a), d.at.y + reach * std::sin(a)};
                point spot;
                if (std::cos(a) >= 0.5) {
                    spot = {end.x + 0.2, end.y + 0.28 * font_};
                } else if (std::cos(a) <= -0.5) {
                    spot = {end.x - 0.2 - width, end.y + 0.28 * font_};
                } else if (std::sin(a) < 0) {
                    spot = {end.x - width / 2, end.y - 0.35 * font_};
                } else {
                    spot = {end.x - width / 2, end.y + 1.05 * font_};
                }
                const box b = text_box(spot, width);
                const point from = {d.at.x + (d.r + 0.2) * std::cos(a),
                                    d.at.y + (d.r + 0.2) * std::sin(a)};
                if (free(b) && clear_line(from, end, d.place)) {
                    labels.push_back({d.place, b, spot, true, from, end});
                    return true;
                }
            }
        }
        return false;
    }

    // A leader that crosses no label, leader, mark or other dot.
    bool clear_line(point from, point to, std::size_t own) const {
        for (const box &o : boxes_) {
            if (segment_touches(from, to, o)) {
                return false;
            }
        }
        for (const label &o : labels) {
            if (segment_touches(from, to, o.bounds.grown(0.1)) ||
                (o.leader && segments_cross(from, to, o.from, o.to))) {
                return false;
            }
        }
        for (const dot &d : *dots_) {
            if (d.place != own && near_segment(d.at, from, to, d.r)) {
                return false;
            }
        }
        return true;
    }

    box area_;
    double font_;
    std::vector<box> boxes_;
    std::vector<circle> no_go_;
    const std::vector<dot> *dots_ = nullptr;
};

// ---------------------------------------------------------------------------
// The drawing

constexpr const char *sea = "#dcebf5";
constexpr const char *land_colour = "#e8dfbf";
constexpr const char *coast = "#9a8a5a";
constexpr const char *dot_colour = "#c02a2a";
constexpr const char *station_colour = "#0a5cc2";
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

std::string line_between(point a, point b) {
    return "<line x1=\"" + mm(a.x) + "\" y1=\"" + mm(a.y) + "\" x2=\"" + mm(b.x) + "\" y2=\"" +
           mm(b.y) + "\"/>\n";
}

point polar(point centre, double bearing_degrees, double r) {
    const double b = bearing_degrees * pi / 180;
    return {centre.x + r * std::sin(b), centre.y - r * std::cos(b)};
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

struct drawing_input {
    std::string locator;
    position where;
    double radius;  // of the sphere, km
    std::string release;
};

// A part of the world's disc again at a larger scale: the circle of radius
// r / times around `source` on the world, drawn `times` as large around
// `centre` on the page.
struct window {
    std::string id;
    point source;
    double times = 1;
    point centre;
    double r = 0;
    double km = 0;  // of the inset: how far it reaches from the station
    box area;       // where its labels may go
    std::vector<dot> dots;
    point to_page(point p) const {
        return {centre.x + times * (p.x - source.x), centre.y + times * (p.y - source.y)};
    }
    bool holds(point p) const {
        return std::hypot(p.x - source.x, p.y - source.y) < r / times - 0.8;
    }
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

std::string svg(const map_options &options, const drawing_input &from,
                std::vector<map_place> &places, const std::vector<polygon> &land) {
    const layout l = page(options.size);
    const double half_globe = pi * from.radius;  // km from the station to its antipode
    const double scale = l.rim / half_globe;     // mm a km
    const double font = 1.8;                     // of a label, mm: 5.1 points
    const double window_font = 1.9;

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
    const projection to_map(from.where, l.centre, l.rim);
    out += "<g stroke=\"" + std::string(coast) +
           "\" stroke-width=\"0.12\"><path id=\"land\" fill=\"" + land_colour +
           "\" fill-rule=\"evenodd\" stroke-linejoin=\"round\" d=\"" + land_path(land, to_map) +
           "\"/></g>\n";

    const double step = ring_step(half_globe);
    out += "<g id=\"grid\" stroke=\"#6f8aa0\" stroke-width=\"0.15\" fill=\"none\">\n";
    for (double km = step; km < half_globe - step / 4; km += step) {
        out += circle_at(l.centre, km * scale, "");
    }
    for (int degrees = 0; degrees < 360; degrees += 30) {
        out += line_between(l.centre, polar(l.centre, degrees, l.rim));
    }
    out += "</g>\n";

    labeller base(l.main_area, font);
    std::string grid_labels;
    for (double km = step; km < half_globe - step / 4; km += step) {
        const point at = {l.centre.x + 0.8, l.centre.y - km * scale - 0.6};
        const std::string text = km_text(km) + " km";
        grid_labels += text_at(at, 2.0, text);
        base.keep_clear(box{at.x, at.y - 1.6, at.x + text_em(text) * 2.0, at.y + 0.5});
    }
    for (int degrees = 0; degrees < 360; degrees += 30) {
        const point at = polar(l.centre, degrees, l.rim + 3.4);
        grid_labels += text_at({at.x, at.y + 0.9}, 2.6, std::to_string(degrees) + "&#176;",
                               " text-anchor=\"middle\"");
        base.keep_clear(box{at.x - 3.5, at.y - 1.6, at.x + 3.5, at.y + 1.6});
    }
    out +=
        "<g id=\"grid-labels\" fill=\"#234\" " + std::string(halo) + ">\n" + grid_labels + "</g>\n";

    // The key, in the corner above the world's left.
    std::string key = "<g id=\"key\" font-size=\"2\" fill=\"#111\">\n";
    {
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
        char shown[64];
        std::snprintf(shown, sizeof shown, ": %.1f degrees, %.0f km", p.bearing, p.distance);
        circles += "<circle class=\"country\" cx=\"" + mm(spot.x) + "\" cy=\"" + mm(spot.y) +
                   "\" r=\"" + mm(dot_r) + "\"><title>" + escaped(p.prefix + " " + p.name) + shown +
                   "</title></circle>\n";
        dots.push_back({spot, dot_r, i});
    }
    base.keep_clear(circle{l.centre, 1.6});  // a leader may start under it

    // Labels on the world. Where the centre is too crowded for them, the
    // nearest few thousand km again at a larger scale; where some other part
    // still is, that part too. Their places keep their dots on the world and
    // take their labels there.
    std::vector<window> windows;
    const double window_r = (l.panel.bottom - l.panel.top - 6) / 2, side = 10;
    const auto next_window = [&](const std::string &id, point source, double times) {
        window w;
        w.id = id;
        w.source = source;
        w.times = times;
        w.r = window_r;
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
    const auto label_world = [&]() {
        labeller world = base;
        for (const window &w : windows) {
            world.keep_clear(circle{w.source, w.r / w.times + 0.4});
        }
        world.place(dots, places, l.centre, [&](std::size_t place) { return !in_window(place); });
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
    // A window's rings and spokes from the station, its dots and their labels.
    const auto fill = [&](window &w) {
        const bool inset = w.id == "inset";
        const double inset_km = w.r / w.times / scale;
        labeller placed(w.area, window_font);
        const point station = w.to_page(l.centre);
        const double km_mm = scale * w.times;
        std::string grid, grid_text;
        const double ring = ring_step(inset_km * (inset ? 1.2 : 2));
        for (double km = ring; km < half_globe; km += ring) {
            const double r = km * km_mm;
            if (std::hypot(station.x - w.centre.x, station.y - w.centre.y) - r > w.r ||
                r - std::hypot(station.x - w.centre.x, station.y - w.centre.y) > w.r) {
                continue;  // the ring misses the window
            }
            grid += circle_at(station, r, "");
            // Its label where the ring crosses the way from the station to
            // the window's middle (up, for the inset).
            const double dx = w.centre.x - station.x, dy = w.centre.y - station.y;
            const double length = std::hypot(dx, dy);
            const point u = length < 1e-9 ? point{0, -1} : point{dx / length, dy / length};
            const point at = {station.x + u.x * r + 0.6, station.y + u.y * r - 0.5};
            const std::string text = km_text(km) + " km";
            const box b = {at.x, at.y - 1.4, at.x + text_em(text) * 1.7, at.y + 0.4};
            if (std::hypot(at.x - w.centre.x, at.y - w.centre.y) < w.r - 4) {
                grid_text += text_at(at, 1.7, text);
                placed.keep_clear(b);
            }
        }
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
                w.dots.push_back({w.to_page(d.at), 0.65, d.place});
            }
        }
        if (inset) {
            placed.keep_clear(circle{station, 1.4});
        }
        placed.place(w.dots, places, w.centre, [](std::size_t) { return true; });
        return window_drawing{placed, grid, grid_text};
    };

    // Up to two windows, each where it leaves the fewest places unlabelled:
    // the nearest km round the station, or the crowd of unlabelled dots at
    // one of a few scales.
    labeller world = label_world();
    for (int round = 0; round < 2 && !world.missing.empty(); ++round) {
        std::vector<window> candidates;
        const bool have_inset = !windows.empty() && windows.front().id == "inset";
        // The nearest 1500 to 3000 km of the Earth.
        for (double part : {0.075, 0.1, 0.125, 0.15}) {
            const double rough = part * half_globe;  // to two figures: 2000 of 2001.5
            const double unit = std::pow(10.0, std::floor(std::log10(rough)) - 1);
            const double km = std::round(rough / unit) * unit;
            std::size_t near = 0;
            for (std::size_t i : world.missing) {
                near += places[i].distance <= km ? 1 : 0;
            }
            if (!have_inset && near >= 3) {
                candidates.push_back(next_window("inset", l.centre, window_r / (km * scale)));
                candidates.back().km = km;
            }
        }
        for (double times : {2.5, 3.0, 3.5, 4.0}) {
            const double reach = window_r / times * 0.8;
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
            // A crowd round the station is the inset's.
            if (std::hypot(middle.x - l.centre.x, middle.y - l.centre.y) > window_r / times) {
                candidates.push_back(
                    next_window(round == 0 ? "enlarged" : "enlarged-2", middle, times));
            }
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
        const window_drawing drawing = fill(w);
        const labeller &placed = drawing.placed;
        const std::string &grid = drawing.grid, &grid_text = drawing.grid_text;
        const point bearing_of = {w.source.x - l.centre.x, w.source.y - l.centre.y};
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
        drawn_windows +=
            circle_at(w.centre, w.r, " fill=\"none\" stroke=\"#234\" stroke-width=\"0.4\"");
        drawn_windows +=
            "<g id=\"" + w.id + "-countries\" fill=\"" + std::string(dot_colour) + "\">\n";
        for (const dot &d : w.dots) {
            char shown[64];
            std::snprintf(shown, sizeof shown, ": %.1f degrees, %.0f km", places[d.place].bearing,
                          places[d.place].distance);
            drawn_windows += "<circle class=\"near\" cx=\"" + mm(d.at.x) + "\" cy=\"" + mm(d.at.y) +
                             "\" r=\"" + mm(d.r) + "\"><title>" +
                             escaped(places[d.place].prefix + " " + places[d.place].name) + shown +
                             "</title></circle>\n";
        }
        drawn_windows += "</g>\n";
        drawn_windows += labels_svg(placed, places, window_font, w.id + "-labels");
        if (inset) {
            drawn_windows += circle_at(station, 1.1,
                                       " fill=\"" + std::string(station_colour) +
                                           "\" stroke=\"white\" stroke-width=\"0.3\"");
        }
        drawn_windows += "</g>\n";
        marks += circle_at(w.source, w.r / w.times,
                           " class=\"window\" fill=\"none\" stroke=\"#234\" stroke-width=\"0.25\" "
                           "stroke-dasharray=\"0.8 0.6\"");
        window_labels.push_back(placed);
    }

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
        const double left = windows.empty() ? l.panel.left : windows.back().area.right + 3;
        const double top = l.panel.top + 2.5, room = l.panel.bottom - top - 3;
        std::vector<std::string> lines;
        double widest = 0;
        for (std::size_t i : missing) {
            char line[64];
            std::snprintf(line, sizeof line, " %.0f&#176;, %.0f km", places[i].bearing,
                          places[i].distance);
            lines.push_back(escaped(places[i].label) + line);
            widest = std::max(widest, text_em(places[i].label + " 000 00000 km"));
        }
        // As large as the room lets it be, in as many columns as it needs.
        double size = 1.9;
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
            if (y > top + 3 + room - step_down + 0.01) {
                y = top + 3;
                x += column;
            }
            list += text_at({x, y}, size, line);
            y += step_down;
        }
        out += list + "</g>\n";
    }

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
    const std::vector<polygon> land = read_land(land_file);
    return svg(options,
               {options.from.locator, options.from.where, options.radius_km, index.release()},
               places, land);
}

}  // namespace zarv::station
