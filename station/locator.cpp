// Maidenhead locators (JO62QM): a position on the globe named by a field of
// 20 by 10 degrees (two letters A to R), a square of 2 by 1 degrees (two
// digits), a subsquare of 1/12 by 1/24 degree (two letters A to X) and an
// extended square of 1/120 by 1/240 degree (two digits); and the numbers
// and positions people type.
#include <cmath>
#include <cstdlib>

#include "core.hpp"
#include "numbers.h"

namespace zarv::station::core {

namespace {

// Each pair of characters divides the one before: in longitude and in
// latitude, how many parts and the first character.
struct pair_rule {
    int parts;
    char first;
};
constexpr pair_rule pairs[] = {{18, 'A'}, {10, '0'}, {24, 'A'}, {10, '0'}};

// Which of `parts` parts of size `size` holds the offset: the first or the
// last for an offset outside them (a position an index holds need not lie on
// the globe), clamped before it becomes an int, whose range it may leave.
int part_of(double offset, double size, int parts) {
    const double part = offset / size;
    return !(part > 0) ? 0 : part >= parts - 1 ? parts - 1 : static_cast<int>(part);
}

}  // namespace

std::string locator(const position &where, int characters) {
    const double latitude = where.latitude, longitude = where.longitude;
    // Degrees east of the date line and north of the south pole, each square
    // taken off as it is named. A position on a border belongs to the square
    // east or north of it; a nanodegree more keeps a border that the
    // decimal-to-binary rounding put just below it (51.00 north is square 1
    // of its field, not 0.99999...).
    double x = std::fmod(longitude + 180.0, 360.0);
    if (x < 0) {
        x += 360.0;
    }
    x += 1e-9;
    double y = latitude + 90.0 + 1e-9;
    double width = 360.0, height = 180.0;
    std::string text;
    for (int i = 0; i < characters / 2; ++i) {
        const int parts = pairs[i].parts;
        width /= parts;
        height /= parts;
        const int column = part_of(x, width, parts);
        const int row = part_of(y, height, parts);
        text += static_cast<char>(pairs[i].first + column);
        text += static_cast<char>(pairs[i].first + row);
        x -= column * width;
        y -= row * height;
    }
    return text;
}

std::optional<position> locator_centre(std::string_view text) {
    if (text.size() != 4 && text.size() != 6 && text.size() != 8) {
        return std::nullopt;
    }
    double longitude = -180.0, latitude = -90.0, width = 360.0, height = 180.0;
    for (std::size_t i = 0; i < text.size() / 2; ++i) {
        const int parts = pairs[i].parts;
        // ASCII only: no letter of another script or width stands for one.
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
        const int column = upper(text[2 * i]) - pairs[i].first;
        const int row = upper(text[2 * i + 1]) - pairs[i].first;
        if (column < 0 || column >= parts || row < 0 || row >= parts) {
            return std::nullopt;
        }
        width /= parts;
        height /= parts;
        longitude += column * width;
        latitude += row * height;
    }
    return position{latitude + height / 2, longitude + width / 2};
}

std::optional<double> decimal_number(std::string_view text) {
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t from = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        return at - from;
    };
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    std::size_t mantissa = digits();
    if (at < text.size() && text[at] == '.') {
        ++at;
        mantissa += digits();
    }
    if (mantissa == 0) {
        return std::nullopt;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        if (digits() == 0) {
            return std::nullopt;
        }
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    return numbers::parse(text);
}

std::optional<position> position_text(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    const auto latitude = decimal_number(text.substr(0, comma));
    const auto longitude = decimal_number(text.substr(comma + 1));
    if (!latitude || !longitude || *latitude < -90 || *latitude > 90) {
        return std::nullopt;
    }
    return position{*latitude, *longitude};
}

std::optional<place> place_text(std::string_view text) {
    if (text.find(',') != std::string_view::npos) {
        if (const auto where = position_text(text)) {
            return place{locator(*where, 6), *where};
        }
        return std::nullopt;
    }
    if (const auto centre = locator_centre(text)) {
        std::string shown(text);
        for (char &c : shown) {
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        return place{shown, *centre};
    }
    return std::nullopt;
}

}  // namespace zarv::station::core
