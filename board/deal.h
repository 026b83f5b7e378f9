#pragma once

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

/** A slot of the board's number arrays: empty until the first deal, then a whole number in single precision. */
using Dealt = std::optional<float>;

namespace Deal {

/** A dealt value as an index or a count: it always holds a whole number. */
inline int whole(const Dealt &value) { return qRound(value.value()); }

}  // namespace Deal

/** The time of day in seconds since midnight, with their fraction. */
using TimeOfDay = std::function<float()>;

/** The system's time of day in seconds since midnight. */
float systemTimeOfDay();

/** A pseudo-random generator of fractions in [0, 1) that can be reseeded with a number. */
class Randomizer {
public:
    virtual ~Randomizer() = default;

    /** Reseeds the generator with `seed`. */
    virtual void reseed(float seed) = 0;
    /** The next fraction in [0, 1). */
    virtual float next() = 0;
};

/** The deal's generator: SplitMix64, whose state a reseed mixes with the seed instead of replacing. */
class MixingRandomizer : public Randomizer {
public:
    explicit MixingRandomizer(std::uint64_t state = 0x5A55'C0DE'CA20'7E11) : state(state) {}

    void reseed(float seed) override;
    float next() override;

private:
    std::uint64_t state;
};

/** Draws sets of pairwise different whole numbers; each attempt reseeds from the time of day. */
class Draw {
public:
    /** A draw on the system clock and a MixingRandomizer. */
    Draw();
    Draw(TimeOfDay clock, std::unique_ptr<Randomizer> random);

    /** Fills values[1 …] with whole numbers first … first + range − 1, copying each into copy[i] (when given)
        right after it is drawn; an attempt with two equal values is thrown away whole. Returns the attempts made.
        Throws std::invalid_argument when `values` is empty, `copy` is shorter, or `range` is smaller than the count. */
    int distinct(std::span<Dealt> values, int range, int first, std::span<Dealt> copy = {});

private:
    TimeOfDay clock;
    std::unique_ptr<Randomizer> random;
};
