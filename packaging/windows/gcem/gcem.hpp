// The few compile-time maths functions FluidSynth's table generators call, as constexpr
// wrappers of GCC's built-ins (the MinGW compiler is GCC, which folds them at compile time).
// Lets FluidSynth build without its gcem submodule, which a release archive lacks.
#pragma once

#ifndef GCEM_E
#define GCEM_E 2.7182818284590452353602874713526624977572L
#endif
#ifndef GCEM_PI
#define GCEM_PI 3.1415926535897932384626433832795028841972L
#endif
#ifndef GCEM_HALF_PI
#define GCEM_HALF_PI 1.5707963267948966192313216916397514420986L
#endif
#ifndef GCEM_LOG_10
#define GCEM_LOG_10 2.3025850929940456840179914546843642076011L
#endif

namespace gcem {

constexpr double sin(double x) { return __builtin_sin(x); }
constexpr double cos(double x) { return __builtin_cos(x); }
constexpr double log(double x) { return __builtin_log(x); }
constexpr double fabs(double x) { return __builtin_fabs(x); }
constexpr double pow(double base, double exponent) { return __builtin_pow(base, exponent); }

}
