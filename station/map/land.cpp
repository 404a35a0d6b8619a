// The land file and the land's path on the map.
#include "land.h"

#include <cmath>
#include <string>
#include <vector>

#include "text.h"

namespace zarv::station::core::drawing {

namespace {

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

}  // namespace

std::vector<polygon> read_land(const std::string &path) {
    const std::vector<std::string> lines = file_lines(read_file(path));
    std::vector<polygon> land;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string &line = lines[n];
        const long number = static_cast<long>(n + 1);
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

}  // namespace zarv::station::core::drawing
