#pragma once

// The level ramp of the Dynamics test: levels min, min + step, ... up to max, in dB.
struct RampRange
{
    float minDb = -100.0f, maxDb = 0.0f, stepDb = 1.0f;
};
