// The plane of the printed map, in millimetres with y downwards: points,
// boxes and circles and where they meet, and numbers as the drawing writes
// them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "numbers.h"

namespace zarv::station::core::drawing {

inline std::string fixed(double value, int decimals) { return numbers::fixed(value, decimals); }

// Millimetres on the page, as the drawing gives them.
inline std::string mm(double value) { return fixed(value, 2); }

// How wide a label is, in em: a generous estimate of a sans-serif face (a
// printer's or a browser's may be wider than the one the map was made with).
inline double text_em(const std::string &text) {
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

inline bool touches(const box &b, const circle &c) {
    const double x = std::clamp(c.centre.x, b.left, b.right);
    const double y = std::clamp(c.centre.y, b.top, b.bottom);
    return (x - c.centre.x) * (x - c.centre.x) + (y - c.centre.y) * (y - c.centre.y) < c.r * c.r;
}

inline double cross(point o, point a, point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

inline bool segments_cross(point a, point b, point c, point d) {
    if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
        std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y)) {
        return false;
    }
    const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

inline bool segment_touches(point a, point b, const box &x) {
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
inline bool near_segment(point p, point a, point b, double r) {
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

}  // namespace zarv::station::core::drawing
