// grafmath.cpp -- numeric helpers. Sums and products are formed in long double, the x87's
// extended precision on x86-64, and narrowed only where a result is handed on.
#include "grafmath.h"

#include <errno.h>
#include <float.h>
#include <math.h>
#include <stdio.h>

#include "grafmath_const.h"

// Truncation toward zero of a whole 64-bit value, reduced modulo 65 536 into int16_t.
static int16_t Wrap16(long double s) {
  int64_t n = static_cast<int64_t>(s);  // the conversion truncates, whatever the rounding mode
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(n)));
}

// The low 16 bits of an integer product, read as a signed value.
static int16_t Low16(int32_t n) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(n)));
}

// The period's errno values: EDOM for "DOMAIN" and "SING", ERANGE for "OVERFLOW".
static const int DomainErrno = 33;
static const int RangeErrno = 34;

// The report the period's maths library gave at the edge of a function's domain: one line on
// standard error and errno set. Linux's libm reports otherwise, so these edges are caught before
// libm is called and reported here.
static void ReportMathError(const char* Function, const char* Kind, int Code) {
  fprintf(stderr, "%s: %s error\n", Function, Kind);
  errno = Code;
}

int16_t Round(float x) { return Wrap16(static_cast<long double>(x) + 0.5L); }

int16_t Trunc(float x) { return Wrap16(static_cast<long double>(x)); }

float SqrFP(float x) { return static_cast<float>(static_cast<long double>(x) * x); }

// The radian value in extended precision; CosD and SinD narrow it to double themselves.
static long double RadiansExtended(float Angle) {
  return static_cast<long double>(Angle) * DegToRad;
}

float Radians(float Angle) { return static_cast<float>(RadiansExtended(Angle)); }

float Degrees(float Angle) {
  return static_cast<float>(static_cast<long double>(Angle) * RadToDeg);
}

// The radian value rounded straight from extended to double, never by way of single precision.
// From 2^53 up a double has no fractional part left to reduce, and the period's cos and sin gave
// up there with NaN and no report; libm would answer, so the edge is caught here.
static bool RadiansForTrig(float Angle, double* Radian) {
  *Radian = static_cast<double>(RadiansExtended(Angle));
  return fabs(*Radian) < 9007199254740992.0;  // 2^53; also false for infinities and NaN
}

float CosD(float Angle) {
  double Radian;
  if (!RadiansForTrig(Angle, &Radian)) return NAN;
  int SavedErrno = errno;  // libm's own reporting must not show through
  double Result = cos(Radian);
  errno = SavedErrno;
  return static_cast<float>(Result);
}

float SinD(float Angle) {
  double Radian;
  if (!RadiansForTrig(Angle, &Radian)) return NAN;
  int SavedErrno = errno;
  double Result = sin(Radian);
  errno = SavedErrno;
  return static_cast<float>(Result);
}

// Each pass is one correctly rounded single-precision product (the product of two floats is exact
// in extended precision), so the result is in general not the correctly rounded power. The counter
// is wider than Exponent so that Exponent = 32767 ends.
float Power(float Base, int16_t Exponent) {
  float BPower = 1.0f;
  for (int32_t t = 1; t <= Exponent; ++t) {
    BPower = static_cast<float>(static_cast<long double>(Base) * BPower);
  }
  return BPower;
}

// ln x of x widened to double, divided by the stored ln 10 in extended precision.
float Log(float x) {
  if (x == 0.0f) {
    ReportMathError("log", "SING", DomainErrno);
    return static_cast<float>(-static_cast<long double>(DBL_MAX) / Ln10);
  }
  if (x < 0.0f) {
    ReportMathError("log", "DOMAIN", DomainErrno);
    return NAN;
  }
  if (isinf(x)) {
    ReportMathError("log", "OVERFLOW", RangeErrno);
    return static_cast<float>(static_cast<long double>(DBL_MAX) / Ln10);
  }
  int SavedErrno = errno;
  double NaturalLog = log(static_cast<double>(x));
  errno = SavedErrno;
  return static_cast<float>(static_cast<long double>(NaturalLog) / Ln10);
}

// exp of x times the stored ln 10, the product rounded to double. The period's exp reported an
// overflow from 709.7822265625 up and returned 0.0 silently from -708.39599609375 down; libm's
// limits lie elsewhere, so both are applied here.
float Exp10(float x) {
  double Exponent = static_cast<double>(static_cast<long double>(x) * Ln10);
  if (Exponent >= 709.7822265625) {
    ReportMathError("exp", "OVERFLOW", RangeErrno);
    return static_cast<float>(DBL_MAX);
  }
  if (Exponent <= -708.39599609375) return 0.0f;
  int SavedErrno = errno;
  double Result = exp(Exponent);
  errno = SavedErrno;
  return static_cast<float>(Result);
}

float Sign(float x) {
  if (x < 0.0f) return -1.0f;
  if (x > 0.0f) return 1.0f;
  return 0.0f;
}

int16_t Sqr(int16_t x) { return Low16(int32_t{x} * x); }

int16_t IntSign(int16_t x) {
  if (x < 0) return -1;
  if (x > 0) return 1;
  return 0;
}

// After k passes x has lost 1 + 3 + ... + (2k - 1) = k^2, so the search stops at the first k whose
// square exceeds the argument, with OddInt = 2k + 1; then FirstSqrt = k = floor(sqrt) + 1. The
// correction keeps k when the argument lies above (k - 1/2)^2, i.e. beyond k^2 - k, and is worked
// out in 32 bits: for k = 182 it is 32943. A negative argument makes no pass and gives -1.
int16_t IntSqrt(int16_t x) {
  int16_t OldArg = x;
  int16_t OddInt = 1;
  while (x >= 0) {
    x = static_cast<int16_t>(x - OddInt);
    OddInt = static_cast<int16_t>(OddInt + 2);
  }
  int16_t FirstSqrt = static_cast<int16_t>(OddInt >> 1);
  int32_t Correction = int32_t{FirstSqrt} * FirstSqrt - FirstSqrt + 1;
  if (Correction > OldArg) return static_cast<int16_t>(FirstSqrt - 1);
  return FirstSqrt;
}

// A loop in place of one nested call per unit of Exponent; the wrap of each product leaves the
// power unchanged modulo 65 536. A negative Exponent makes no pass and gives 1.
int16_t IntPower(int16_t Base, int16_t Exponent) {
  int16_t Result = 1;
  for (int32_t t = 1; t <= Exponent; ++t) Result = Low16(int32_t{Result} * Base);
  return Result;
}
