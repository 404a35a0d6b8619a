/*
 * Computes the bearing from host-supplied sine, cosine and central-angle terms under
 * zarv::with_default_fp.
 */
#include "zarv_dll.h"

#include "fp_mode.h"
#include "geometry.h"

double zarv_dll::cf_angle(double sinn2, double sinn1, double cosn1, double ewinkel) noexcept {
    return zarv::with_default_fp(zarv::bearing_from_terms, sinn2, sinn1, cosn1, ewinkel);
}

zarv_dll::~zarv_dll() = default;
