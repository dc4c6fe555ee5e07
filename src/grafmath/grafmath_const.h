// grafmath_const.h -- the stored constants of the numeric helpers, shared with their tests.
//
// Each is the double nearest to the 15-digit decimal written here, not the double nearest to the
// exact quantity: programs ported from the period depend on these very bits, so results follow
// from the stored values (degrees to radians lies one unit in the last place above pi/180, which
// is why CosD(90) comes out slightly negative).
#pragma once

static const double DegToRad = 0.0174532925199433;  // degrees to radians, Radians, CosD, SinD
static const double RadToDeg = 57.2957795130823;    // radians to degrees, Degrees
static const double Ln10 = 2.30258509299405;        // natural logarithm of 10, Log, Exp10
