// Numbers with a point, whatever the locale: std::to_chars and
// std::from_chars never look at it.
#include "numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace zarv::station::core::numbers {

// Formats and reads doubles with std::to_chars and std::from_chars, so the decimal mark is always
// a point; fixed falls back to the shortest form when its buffer is too small, two_decimals builds
// on fixed, and parse screens the characters itself before from_chars must consume the whole text.
std::string fixed(double value, int places) {
    std::array<char, 400> text;  // the largest double in full, and its places (not zeroed)
    const auto done = std::to_chars(text.data(), text.data() + text.size(), value,
                                    std::chars_format::fixed, places);
    // With very many places the fixed text overflows 400 bytes, so the shortest round-trip form is
    // written instead.
    if (done.ec != std::errc()) {
        const auto general = std::to_chars(text.data(), text.data() + text.size(), value);
        return std::string(text.data(), general.ptr);
    }
    return std::string(text.data(), done.ptr);
}

std::string shortest(double value) {
    char text[32];
    const auto made = std::to_chars(text, text + sizeof text, value);
    return std::string(text, made.ptr);
}

std::string two_decimals(double value) {
    const std::string shown = fixed(value, 2);
    // A small negative such as -0.001 rounds to "-0.00", which is shown unsigned.
    return shown == "-0.00" ? "0.00" : shown;
}

std::optional<double> parse(std::string_view text) {
    if (text.empty() || text.find_first_not_of("+-.0123456789eE") != std::string_view::npos) {
        return std::nullopt;
    }
    // from_chars accepts no leading '+', so one is dropped here; "+-5" and "++5" are then refused.
    if (text[0] == '+') {
        text.remove_prefix(1);
        if (text.empty() || text[0] == '-' || text[0] == '+') {
            return std::nullopt;
        }
    }
    double value = 0;
    const auto done = std::from_chars(text.data(), text.data() + text.size(), value);
    // A partial read fails too: for "1.5e" from_chars stops before the 'e'.
    if (done.ec != std::errc() || done.ptr != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace zarv::station::core::numbers
