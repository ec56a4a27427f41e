#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A hosted plug-in's latency as the plug-in itself holds it. Some plug-ins set it
// while they process (in their first block, or as a lookahead parameter changes) and
// never tell the host, so JUCE's figure for them stays what it was.
class PluginLatency
{
public:
    // VST2: the effect's latency field; VST3: the processor's own answer. -1 for a
    // processor that is no hosted VST2 or VST3 plug-in. The VST2 read is one field;
    // the VST3 one calls the plug-in, so no lock a plug-in callback takes may be held.
    static int readFromPlugin (juce::AudioProcessor& processor);

    // Takes the plug-in's own latency as the instance's when they differ, telling the
    // instance's listeners as an announced one does; true when it changed.
    static bool follow (juce::AudioProcessor& processor);
};
