// The public header as a C++ compiler of any age sees it, strictly: the C
// check, compiled as C++ (C++98 and C++11 in the tests).
#include "c_header_check.c"
