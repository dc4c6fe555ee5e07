// grafmath.h -- numeric helpers for graphics programs: rounding reals to 16-bit integers, squares,
// trigonometry in degrees, powers, decimal logarithms, signs and integer square roots.
//
// `int` of the period is 16 bits here (int16_t) and products wrap in 16 bits. Real arguments and
// results are single precision; inside a function the arithmetic runs in extended precision
// (x87 80-bit long double) and is narrowed only where a function says so. None of the functions
// keeps state; any may be called at any time.
#pragma once

#include <stdint.h>

// x + 0.5 truncated toward zero, wrapped to 16 bits: 2.5 gives 3, -1.0 gives 0, -2.5 gives -2.
int16_t Round(float x);
// x truncated toward zero, wrapped to 16 bits: Trunc(40000.0) is -25536.
int16_t Trunc(float x);

// x * x.
float SqrFP(float x);
// Angle in degrees converted to radians by the stored factor 0.0174532925199433.
float Radians(float Angle);
// Angle in radians converted to degrees by the stored factor 57.2957795130823.
float Degrees(float Angle);
// Cosine and sine of Angle degrees. The radian value goes to the double-precision cos/sin without
// passing through single precision, so CosD(90) is about -3.8e-16 rather than 0. Angles whose
// radian value reaches 2^53 in magnitude (infinities too) give NaN, silently.
float CosD(float Angle);
float SinD(float Angle);
// Base multiplied Exponent times, each product rounded to single precision; 1.0 when Exponent <= 0.
float Power(float Base, int16_t Exponent);
// Decimal logarithm, ln x / 2.30258509299405. x < 0 prints "log: DOMAIN error" on standard error,
// sets errno to 33 and gives NaN; x = 0 prints "log: SING error", sets errno to 33 and gives minus
// the largest double divided by ln 10; x = +inf prints "log: OVERFLOW error", sets errno to 34 and
// gives plus that value. As floats those two are infinities.
float Log(float x);
// Ten to the power x, exp(x * 2.30258509299405). From x = 308.2545166015625 up it prints
// "exp: OVERFLOW error", sets errno to 34 and gives the largest double (+inf as a float); from
// x = -307.6524963378906 down it gives 0.0 and leaves errno alone.
float Exp10(float x);
// -1.0, 0.0 or 1.0; both zeros give +0.0.
float Sign(float x);
// x * x, wrapped to 16 bits: Sqr(182) is -32412.
int16_t Sqr(int16_t x);
// -1, 0 or 1.
int16_t IntSign(int16_t x);
// The integer nearest to the square root of x, found by integer addition and subtraction only;
// -1 for x < 0.
int16_t IntSqrt(int16_t x);
// Base to the power Exponent, wrapped to 16 bits: IntPower(3, 10) is -6487. A negative Exponent is
// outside the defined range; it gives 1, as an Exponent of 0 does.
int16_t IntPower(int16_t Base, int16_t Exponent);
