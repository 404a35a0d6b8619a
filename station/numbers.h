// Numbers as the station writes and reads them: always with a point. printf
// and strtod follow the C library's LC_NUMERIC, and a host program that calls
// setlocale(LC_ALL, "") where the decimal mark is a comma would otherwise get
// "52,52" in its CSV, ADIF and maps, and read "52.5" as 52.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarv::station::core::numbers {

// value with `places` decimals, rounded to the nearest, as "%.*f" writes it
// in the C locale.
std::string fixed(double value, int places);

// value in as few digits as read back the same (52.52, 1e+300).
std::string shortest(double value);

// value with two decimals, -0.00 written 0.00.
std::string two_decimals(double value);

// The whole of text as a number: a sign perhaps, digits with a point perhaps,
// an exponent perhaps. Nothing for anything else (spaces, a comma, "inf",
// "nan", hexadecimal) or for a number beyond a double.
std::optional<double> parse(std::string_view text);

}  // namespace zarv::station::core::numbers
