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
    // Seconds since midnight as the clock gives them, single precision.
    void reseed(float secondsSinceMidnight);
    float nextUniform() override;

private:
    uint32_t state_ = 0;
};

}  // namespace varnolt
