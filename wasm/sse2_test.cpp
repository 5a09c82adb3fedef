// The translations of wasm/sse2/ against the x86 instructions' own rules, lane by lane, on values
// where they could part: NaNs, signed zeros, infinities, equal pairs and the ends of int32.

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

int failures = 0;

// The two floats' or doubles' bits equal, else a line saying where.
template <typename T>
void Same(const char* what, T got, T want, T a, T b) {
    if (std::memcmp(&got, &want, sizeof(T)) != 0) {
        std::printf("%s(%g, %g): %g, not %g\n", what, static_cast<double>(a), static_cast<double>(b), static_cast<double>(got),
                    static_cast<double>(want));
        ++failures;
    }
}

// cvttpd2dq's rule for one lane: truncated where it fits, else 0x80000000.
int32_t Truncated(double a) {
    if (!(a > -2147483649.0 && a < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(a);
}

}  // namespace

int main() {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {0.0, -0.0, 1.0, -1.0, 0.5, -2.5, 255.49, inf, -inf, nan, 2147483647.9, 2147483648.0,
                             -2147483648.9, -2147483649.0, 1e300, -1e300, 5e-324};
    for (const double a : values) {
        for (const double b : values) {
            // minps(a, b) is a < b ? a : b and maxps(a, b) a > b ? a : b, in every lane.
            const float fa = static_cast<float>(a), fb = static_cast<float>(b);
            float f[4];
            _mm_storeu_ps(f, _mm_min_ps(_mm_set1_ps(fa), _mm_set1_ps(fb)));
            Same("minps", f[3], fa < fb ? fa : fb, fa, fb);
            _mm_storeu_ps(f, _mm_max_ps(_mm_set1_ps(fa), _mm_set1_ps(fb)));
            Same("maxps", f[0], fa > fb ? fa : fb, fa, fb);
            double d[2];
            _mm_storeu_pd(d, _mm_min_pd(_mm_set_pd(b, a), _mm_set_pd(a, b)));
            Same("minpd", d[0], a < b ? a : b, a, b);
            Same("minpd", d[1], b < a ? b : a, b, a);
            _mm_storeu_pd(d, _mm_max_pd(_mm_set_pd(b, a), _mm_set_pd(a, b)));
            Same("maxpd", d[0], a > b ? a : b, a, b);
            Same("maxpd", d[1], b > a ? b : a, b, a);
            int32_t t[4];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t), _mm_cvttpd_epi32(_mm_set_pd(b, a)));
            if (t[0] != Truncated(a) || t[1] != Truncated(b) || t[2] != 0 || t[3] != 0) {
                std::printf("cvttpd2dq(%g, %g): %d %d %d %d\n", a, b, t[0], t[1], t[2], t[3]);
                ++failures;
            }
        }
    }
    std::printf("%s\n", failures ? "the translations differ from the instructions" : "the instructions' results");
    return failures ? 1 : 0;
}
