#pragma once

namespace vortane::fx
{
// One stereo sample frame, as the per-sample effect units take and return it.
struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};
} // namespace vortane::fx
