// The SVG the map writes: its colours, text as XML takes it, numbers as the
// map prints them, the few elements it draws everything with, and where a
// bearing and a distance from a point fall on the page.
#pragma once

#include <cmath>
#include <string>

#include "core.hpp"
#include "plane.h"

namespace zarv::station::core::drawing {

// ---------------------------------------------------------------------------
// Text

// Text for XML: markup characters as entities, bytes outside ASCII as the
// Latin-1 characters the country file holds.
inline std::string escaped(const std::string &text) {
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
inline std::string km_text(double km) { return fixed(km, km < 10 ? 2 : 0); }

// A bearing as the map prints it: whole degrees, 0 to 359.
inline std::string degrees_text(double degrees) {
    long whole = std::lround(degrees) % 360;
    return std::to_string(whole < 0 ? whole + 360 : whole);
}

// ---------------------------------------------------------------------------
// Colours and elements

constexpr const char *sea = "#dcebf5";
constexpr const char *land_colour = "#e8dfbf";
constexpr const char *coast = "#9a8a5a";
constexpr const char *dot_colour = "#c02a2a";
// An entity's dot by what the station's log says of it: not worked keeps
// the dot's red, what is needed stands out from the rest.
constexpr const char *confirmed_colour = "#1a9641";
constexpr const char *worked_colour = "#e69500";
constexpr const char *station_colour = "#0a5cc2";
constexpr const char *ink = "#234";
constexpr const char *halo =
    "stroke=\"#fff\" stroke-width=\"0.45\" stroke-linejoin=\"round\" paint-order=\"stroke\"";

inline std::string circle_at(point c, double r, const std::string &rest) {
    return "<circle cx=\"" + mm(c.x) + "\" cy=\"" + mm(c.y) + "\" r=\"" + mm(r) + "\"" + rest +
           "/>\n";
}

inline std::string text_at(point at, double font, const std::string &text,
                           const std::string &rest = "") {
    return "<text x=\"" + mm(at.x) + "\" y=\"" + mm(at.y) + "\" font-size=\"" + fixed(font, 2) +
           "\"" + rest + ">" + text + "</text>\n";
}

inline std::string line_between(point a, point b, const std::string &rest = "") {
    return "<line x1=\"" + mm(a.x) + "\" y1=\"" + mm(a.y) + "\" x2=\"" + mm(b.x) + "\" y2=\"" +
           mm(b.y) + "\"" + rest + "/>\n";
}

// The point at a bearing (degrees clockwise from straight up) and a
// distance from centre.
inline point polar(point centre, double bearing_degrees, double r) {
    const double b = bearing_degrees * pi / 180;
    return {centre.x + r * std::sin(b), centre.y - r * std::cos(b)};
}

// The box of a text of the given size centred on a point, its baseline a
// little below it (as centred_text() writes it).
inline box centred_box(point at, const std::string &text, double font) {
    const double w = text_em(text) * font, baseline = at.y + 0.36 * font;
    return {at.x - w / 2, baseline - 0.8 * font, at.x + w / 2, baseline + 0.25 * font};
}

// A text centred on a point, as centred_box() has it.
inline std::string centred_text(point at, double font, const std::string &shown,
                                const std::string &rest = "") {
    return text_at({at.x, at.y + 0.36 * font}, font, shown, " text-anchor=\"middle\"" + rest);
}

}  // namespace zarv::station::core::drawing
