// The entries of the Dynamics tab, as the tab reads what was typed into its labels:
// the level ramp's min, max and step, and the three segments' times and levels. Each
// entry is taken as the tab takes it, handed to the engine's judgement as the tab's
// setters do, and mapped into the curves the tab draws from it.
//
// Input: lines of text, in order min, max, step, time 1 to 3, level 1 to 3, latency.
#include "support/FuzzCheck.h"

#include "engine/SettingLimits.h"
#include "views/DynamicsCurveMaths.h"

#include <cmath>
#include <vector>

namespace
{
using Maths = DynamicsCurveMaths;

bool finite (juce::Point<float> p)
{
    return std::isfinite (p.x) && std::isfinite (p.y);
}

// A label shows the taken value rounded to at most three decimals.
bool showsAbout (const juce::String& label, float value)
{
    return std::abs (label.getDoubleValue() - (double) value) <= 5.0e-4 * (1.0 + std::abs ((double) value));
}

void takeRamp (const juce::StringArray& lines)
{
    Maths::RampRange range { (float) lines[0].getDoubleValue(), (float) lines[1].getDoubleValue(),
                             (float) lines[2].getDoubleValue() };
    if (Maths::takeRampRange (range) == Maths::RampEntry::invalid)
        return;
    FUZZ_CHECK (range.maxDb > range.minDb && range.stepDb > 0.0f);
    FUZZ_CHECK (showsAbout (Maths::rampLabelText (range.minDb), range.minDb));
    FUZZ_CHECK (showsAbout (Maths::rampLabelText (range.maxDb), range.maxDb));
    FUZZ_CHECK (showsAbout (Maths::rampLabelText (range.stepDb), range.stepDb));

    // The engine judges the taken range again: it must use exactly what the labels show.
    float minDb = range.minDb, maxDb = range.maxDb, stepDb = range.stepDb;
    FUZZ_CHECK (SettingLimits::sanitiseRampRange (minDb, maxDb, stepDb));
    FUZZ_CHECK (minDb == range.minDb && maxDb == range.maxDb && stepDb == range.stepDb);
    const int steps = SettingLimits::rampStepCount (minDb, maxDb, stepDb);
    FUZZ_CHECK (steps >= 1 && steps <= 3002);

    // The Ramp view, over the unzoomed axes min ... max both ways.
    std::vector<float> levels ((size_t) steps);
    for (int i = 0; i < steps; ++i)
        levels[(size_t) i] = minDb + (float) i * stepDb;
    std::vector<float> curve ((size_t) steps * 2);
    Maths::fillRampCurve (curve.data(), levels.data(), steps, range, minDb, maxDb, minDb, maxDb);
    for (const float v : curve)
        FUZZ_CHECK (std::isfinite (v) && v >= -1.001f && v <= 1.1f);
    FUZZ_CHECK (std::isfinite (Maths::rampToAxis (0.0f, range)));
    (void) Maths::rampAxisLabel (minDb);
    FUZZ_CHECK (finite (Maths::axisToPixel (minDb, maxDb, minDb, maxDb, minDb, maxDb, { 0, 0, 640, 480 })));
}

void takeSegments (const juce::StringArray& lines)
{
    float times[3], levels[3];
    for (int i = 0; i < 3; ++i)
    {
        times[i] = Maths::takeSegmentTime (i, lines[3 + i].getDoubleValue());
        levels[i] = Maths::takeSegmentLevel (i, lines[6 + i].getDoubleValue());
        // What the engine's setter keeps of them.
        FUZZ_CHECK (SettingLimits::sanitise (Maths::segmentTimeKey (i), times[i]) == times[i]);
        FUZZ_CHECK (SettingLimits::sanitise (Maths::segmentLevelKey (i), levels[i]) == levels[i]);
        FUZZ_CHECK (times[i] > 0.0f && std::isfinite (levels[i]));
        FUZZ_CHECK (showsAbout (Maths::timeLabelText (times[i]), times[i]));
        (void) Maths::levelLabelText (levels[i]);
    }

    const float leadIn = 2.0f;
    const float total = times[0] + times[1] + times[2];
    const float amplitude = Maths::attRelAxisAmplitude (levels[1]);
    FUZZ_CHECK (std::isfinite (amplitude) && amplitude >= 0.0f);
    (void) Maths::attRelTimeLabel (total);
    (void) Maths::attRelValueLabel (amplitude);

    const int latency = lines[9].getIntValue();
    for (const float rate : { 11025.0f, 48000.0f, 384000.0f })
    {
        // The recording's length as the engine makes it, about one whole period.
        const auto samples = (int) std::ceil ((double) (leadIn + total) * rate);
        const int count = Maths::attRelNumPoints (samples, total, leadIn);
        const int start = Maths::attRelStart (rate, leadIn, latency, samples);
        FUZZ_CHECK (count >= 0 && count <= samples);
        FUZZ_CHECK (start >= 0 && start < samples);

        // Drawing reads the circular recording; only short ones, to keep the run quick.
        if (samples > 1 << 16)
            continue;
        const std::vector<double> recording ((size_t) samples, 0.5);
        std::vector<float> curve ((size_t) count * 2);
        Maths::fillAttRelCurve (curve.data(), recording.data(), samples, start, count, -amplitude, amplitude);
        for (const float v : curve)
            FUZZ_CHECK (std::isfinite (v) || amplitude == 0.0f);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Typed text is always valid UTF-8: bytes that are not are taken as the
    // single-byte characters JUCE makes of them. JUCE's reader looks at the byte after
    // a text that is only a byte order mark: handed over, as every text the program
    // holds, with its closing null byte.
    const auto length = juce::jmin (size, (std::size_t) 4096);
    juce::MemoryBlock text (data, length);
    text.append ("", 1);
    auto lines = juce::StringArray::fromLines (juce::String::createStringFromData (text.getData(), (int) length));
    while (lines.size() < 10)
        lines.add ({});
    takeRamp (lines);
    takeSegments (lines);
    return 0;
}
