// The station's C header as a C++ compiler of any age sees it: the C check,
// compiled as C++ (C++98 and C++11 in the tests).
#include "station_header_check.c"
