#include "board/deal.h"

#include <QTime>
#include <bit>
#include <cmath>
#include <stdexcept>

float systemTimeOfDay() { return QTime::currentTime().msecsSinceStartOfDay() / 1000.0f; }

namespace {

std::uint64_t mix(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

void MixingRandomizer::reseed(float seed)
{
    // The clock may not move between two attempts of one deal; mixing the seed into the
    // running state, rather than restarting from it, keeps a rejected draw from coming back.
    state = mix(state ^ std::bit_cast<std::uint32_t>(seed));
}

float MixingRandomizer::next()
{
    state += 0x9E3779B97F4A7C15ull;
    // 24 random bits: every fraction is exact in single precision and below 1.
    return static_cast<float>(mix(state) >> 40) / static_cast<float>(1 << 24);
}

Draw::Draw() : Draw(systemTimeOfDay, std::make_unique<MixingRandomizer>()) {}

Draw::Draw(TimeOfDay clock, std::unique_ptr<Randomizer> random)
    : clock(std::move(clock)), random(std::move(random))
{
}

int Draw::distinct(std::span<Dealt> values, int range, int first, std::span<Dealt> copy)
{
    // Slot 0 is unused; fewer possible values than slots would never give a set of different ones.
    if (values.empty() || std::size_t(range) < values.size() - 1 || (!copy.empty() && copy.size() < values.size()))
        throw std::invalid_argument("Draw::distinct: no set of different values fits these slots");
    const std::size_t count = values.size() - 1;
    for (int attempts = 1;; ++attempts) {
        random->reseed(clock());
        for (std::size_t i = 1; i <= count; ++i) {
            // In double: 9 × (1 − 2⁻²⁴) would round up to 9 in single precision.
            values[i] = static_cast<float>(std::floor(range * double(random->next())) + first);
            if (!copy.empty())
                copy[i] = values[i];
        }
        bool different = true;
        for (std::size_t j = 1; j <= count; ++j) {
            for (std::size_t i = 1; i <= count; ++i) {
                if (i != j && values[i] == values[j])
                    different = false;
            }
        }
        if (different)
            return attempts;
    }
}
