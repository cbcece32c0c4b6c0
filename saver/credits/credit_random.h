// The credits fire's uniform numbers, reseeded from the clock before every pass.
#pragma once

#include <cstdint>

namespace varnolt {

// Where a fire pass takes its uniform numbers from; tests inject their own sequence.
class UniformSource {
public:
    virtual ~UniformSource() = default;
    // A number in [0, 1).
    virtual float nextUniform() = 0;
};

// A 32-bit linear congruential generator whose top 24 bits give the uniform number, so every
// value is a float of [0, 1) exactly.
class CreditRandom : public UniformSource {
public:
    // The generator's step and the number it gives, for the fire pass that runs them inline:
    // the state after the step, and that state's number times 2^24.
    static constexpr uint32_t advance(uint32_t state) { return state * 1664525u + 1013904223u; }
    static constexpr uint32_t numberBits(uint32_t state) { return state >> 8; }

    // Seconds since midnight as the clock gives them, single precision.
    void reseed(float secondsSinceMidnight);
    float nextUniform() override {
        state_ = advance(state_);
        return static_cast<float>(numberBits(state_)) * (1.0f / 16777216.0f);
    }

    uint32_t state() const { return state_; }
    void setState(uint32_t state) { state_ = state; }

private:
    uint32_t state_ = 0;
};

}  // namespace varnolt
