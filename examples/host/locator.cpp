#include "locator.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace locator {

namespace {

// Each pair of characters divides the one before: in longitude and in
// latitude, how many parts and the first character.
struct pair_rule {
    int parts;
    char first;
};
constexpr pair_rule pairs[] = {{18, 'A'}, {10, '0'}, {24, 'A'}, {10, '0'}};

}  // namespace

std::string from_position(double latitude, double longitude, int characters) {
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
        const int column = std::min(std::max(static_cast<int>(x / width), 0), parts - 1);
        const int row = std::min(std::max(static_cast<int>(y / height), 0), parts - 1);
        text += static_cast<char>(pairs[i].first + column);
        text += static_cast<char>(pairs[i].first + row);
        x -= column * width;
        y -= row * height;
    }
    return text;
}

std::optional<position> centre(const std::string &text) {
    if (text.size() != 4 && text.size() != 6 && text.size() != 8) {
        return std::nullopt;
    }
    double longitude = -180.0, latitude = -90.0, width = 360.0, height = 180.0;
    for (std::size_t i = 0; i < text.size() / 2; ++i) {
        const int parts = pairs[i].parts;
        const int column = std::toupper(static_cast<unsigned char>(text[2 * i])) - pairs[i].first;
        const int row = std::toupper(static_cast<unsigned char>(text[2 * i + 1])) - pairs[i].first;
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

}  // namespace locator
