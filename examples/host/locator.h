// Maidenhead locators (JO62QM): a position on the globe named by a field of
// 20 by 10 degrees (two letters A to R), a square of 2 by 1 degrees (two
// digits), a subsquare of 1/12 by 1/24 degree (two letters A to X) and an
// extended square of 1/120 by 1/240 degree (two digits).
#pragma once

#include <optional>
#include <string>

namespace locator {

// The locator of 4, 6 or 8 characters, in capital letters, of the square
// that holds the position; latitude -90 to 90, any longitude (taken modulo
// 360, so 180 east is 180 west). A position on a border belongs to the
// square east or north of it; the north pole to the northernmost squares.
std::string from_position(double latitude, double longitude, int characters);

struct position {
    double latitude;
    double longitude;
};

// The centre of the square a locator of 4, 6 or 8 characters names, in
// either case; nothing when the text is not such a locator.
std::optional<position> centre(const std::string &text);

}  // namespace locator
