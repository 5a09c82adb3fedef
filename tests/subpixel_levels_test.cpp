// The sub-pixel field's levels several at a time against SubpixelLevel8 and Level16 one at a time.

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "random.h"
#include "sdfgen/subpixel.h"
#include "subpixel/subpixel_levels.h"

namespace sdfgen {
namespace {

// Distances of every kind a row holds: within the spread, just past it, exactly ±spread, on the
// levels' rounding edges, zeros of both signs, huge, infinite and not a number.
float DrawDistance(Random& rng, float spread) {
    switch (rng.Below(8)) {
        case 0: return rng.OneIn(2) ? spread : -spread;
        case 1: return static_cast<float>(rng.Uniform(-3.0, 3.0)) * spread;
        case 2: return rng.OneIn(2) ? 0.0f : -0.0f;
        case 3: {
            // Where 127.5 d / spread + 128 lies on a whole number, and a float either side.
            const float d = static_cast<float>((rng.Between(-128, 127) + 0.5) * spread / 127.5);
            return rng.OneIn(3) ? d : std::nextafter(d, rng.OneIn(2) ? 1e30f : -1e30f);
        }
        case 4: return rng.OneIn(2) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        case 5: return rng.OneIn(2) ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(rng.Uniform(-1e30, 1e30));
        default: return static_cast<float>(rng.Uniform(-1.0, 1.0)) * spread;
    }
}

TEST(SubpixelLevels, AreTheFormulasLevelsPixelByPixel) {
    struct Case {
        float spread, cutoff;
    };
    const Case cases[] = {{4.0f, 0.5f}, {16.0f, 0.5f}, {0.75f, 0.25f}, {1000.0f, 0.9f}, {3.3f, 0.0f}, {64.0f, 1.0f}};
    Random rng(91);
    for (const Case& c : cases) {
        const LevelFormula eight = LevelFormula::Of(8, c.spread, c.cutoff), sixteen = LevelFormula::Of(16, c.spread, c.cutoff);
        for (int round = 0; round < 200; ++round) {
            // Counts below, at and past the eight lanes, so that the tails run too.
            const int32_t count = rng.Between(0, 40);
            std::vector<float> d(static_cast<std::size_t>(count));
            for (float& v : d) v = DrawDistance(rng, c.spread);
            std::vector<uint8_t> bytes(d.size() + 1, 0xA5);
            std::vector<uint16_t> words(d.size() + 1, 0xA5A5);
            LevelsOf(d.data(), count, eight, bytes.data());
            LevelsOf(d.data(), count, sixteen, words.data());
            for (int32_t i = 0; i < count; ++i) {
                SCOPED_TRACE(::testing::Message() << "spread " << c.spread << ", cutoff " << c.cutoff << ", d " << d[i]);
                ASSERT_EQ(bytes[i], SubpixelLevel8(d[i], c.spread, c.cutoff));
                ASSERT_EQ(words[i], Level16(d[i], c.spread, c.cutoff));
            }
            // Nothing written past the count.
            ASSERT_EQ(bytes[d.size()], 0xA5);
            ASSERT_EQ(words[d.size()], 0xA5A5);
        }
    }
}

}  // namespace
}  // namespace sdfgen
