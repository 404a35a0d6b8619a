/*
 * Works out, for two points given in degrees, the central angle by the spherical law of cosines,
 * the bearing at the first point from that angle, and the sine of the longitude difference. Each
 * public method hands its helper and arguments to zarv::with_default_fp and returns what that
 * gives, so the arithmetic runs through that one wrapper.
 */
#include "uo_angXO.h"

#include <cmath>

#include "fp_mode.h"
#include "geometry.h"

namespace {

// The spherical law of cosines. The sum is not clamped to -1..1: the
// arc-cosine rule decides what a sum just beyond the ends gives.
double central_angle(double n1, double n2, double o1, double o2) noexcept {
    const double sinn1 = std::sin(zarv::radians(n1));
    const double sinn2 = std::sin(zarv::radians(n2));
    const double cosn1 = std::cos(zarv::radians(n1));
    const double cosn2 = std::cos(zarv::radians(n2));
    const double coso2o1 = std::cos(zarv::radians(o2 - o1));
    return zarv::arc_cosine(((cosn1 * cosn2) * coso2o1) + (sinn1 * sinn2));
}

// The sine of n2 goes first, then P1's sine and cosine, which is the argument order
// bearing_from_terms takes; swapping them gives a different bearing.
double bearing(double n1, double n2, double ewinkel) noexcept {
    const double sinn1 = std::sin(zarv::radians(n1));
    const double sinn2 = std::sin(zarv::radians(n2));
    const double cosn1 = std::cos(zarv::radians(n1));
    return zarv::bearing_from_terms(sinn2, sinn1, cosn1, ewinkel);
}

double east_west(double o1, double o2) noexcept { return std::sin(zarv::radians(o2 - o1)); }

}  // namespace

double uo_angle::cf_ewinkel(double n1, double n2, double o1, double o2) noexcept {
    return zarv::with_default_fp(central_angle, n1, n2, o1, o2);
}

double uo_angle::cf_angle(double n1, double n2, double ewinkel) noexcept {
    return zarv::with_default_fp(bearing, n1, n2, ewinkel);
}

double uo_angle::cf_r(double o1, double o2) noexcept {
    return zarv::with_default_fp(east_west, o1, o2);
}

uo_angle::~uo_angle() = default;
