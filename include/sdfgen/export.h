#pragma once

// SDFGEN_API marks the library's public functions and classes: the only symbols a shared build
// of the library exports.
#if defined(_WIN32) && defined(SDFGEN_SHARED)
#if defined(SDFGEN_BUILDING)
#define SDFGEN_API __declspec(dllexport)
#else
#define SDFGEN_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define SDFGEN_API __attribute__((visibility("default")))
#else
#define SDFGEN_API
#endif
