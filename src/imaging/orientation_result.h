#pragma once

namespace corvalen {

// The classifier's proposal for one scan: the clockwise turn that makes it upright, and how sure it is.
struct OrientationResult {
    // Below this a proposal is never applied.
    static constexpr double minConfidence = 0.5;

    int degrees = 0;         // 0, 90, 180 or 270
    double confidence = 0.0; // 0 … 1

    friend bool operator==(const OrientationResult&, const OrientationResult&) = default;
};

} // namespace corvalen
