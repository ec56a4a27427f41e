/*
 * Takes AudioThread's locks in the constructor and releases them in reverse order in the
 * destructor. Each accessor pairs a pointer into the thread's own buffers with a length, so a view
 * stays valid only while this object lives. Channel arguments for the two-channel captures are
 * folded to 0 or 1.
 */
#include "engine/SourceReadLock.h"

#include "engine/AudioThread.h"

namespace
{
// Every channel other than 0 maps to 1, so channel 5 reads the same capture as channel 1.
int channelIndex (int channel) noexcept
{
    return channel == 0 ? 0 : 1;
}
} // namespace

SourceReadLock::SourceReadLock (AudioThread& s, Reads reads) : source (s), withInput (reads == inputAndOutput)
{
    // The generator lock is taken before the result lock, in the engine's order. Taking them the
    // other way round could leave two threads each waiting for the lock the other holds.
    if (withInput)
        source.generatorLock.enter();
    source.resultLock.enter();
}

SourceReadLock::~SourceReadLock()
{
    source.resultLock.exit();
    if (withInput)
        source.generatorLock.exit();
}

ConstSpan<double> SourceReadLock::output (int channel) const
{
    return { source.outputCapture[channelIndex (channel)].get(), source.analysisLength };
}

ConstSpan<double> SourceReadLock::input (int channel) const
{
    jassert (withInput);
    const auto& copy = source.inputCopy;
    // The channel is clamped to the copy's last channel, so with a one-channel copy, channel 1
    // reads channel 0.
    return { copy.getReadPointer (juce::jmin (channel, copy.getNumChannels() - 1)), source.analysisLength };
}

ConstSpan<double> SourceReadLock::notchedOutput (int channel) const
{
    return { source.notchedCapture[channelIndex (channel)].get(), source.analysisLength };
}

ConstSpan<double> SourceReadLock::spectrum (int channel) const
{
    return { source.getSpectrum (channel), source.analysisLength };
}

ConstSpan<double> SourceReadLock::residualSpectrum (int channel) const
{
    return { source.getResidualSpectrum (channel), source.analysisLength };
}

ConstSpan<float> SourceReadLock::sweepFrequencies() const
{
    return { source.sweepFrequencies.begin(), source.sweepFrequencies.size() };
}

ConstSpan<float> SourceReadLock::sweepThdDb() const
{
    return { source.sweepThdDb.begin(), source.sweepThdDb.size() };
}

ConstSpan<float> SourceReadLock::sweepGainDb (int channel) const
{
    const auto& gains = source.sweepGainDb[channelIndex (channel)];
    return { gains.begin(), gains.size() };
}

ConstSpan<std::vector<double>> SourceReadLock::sweepSpectra() const
{
    return { source.sweepSpectra.data(), (int) source.sweepSpectra.size() };
}

ConstSpan<float> SourceReadLock::rampOutputDb (int channel) const
{
    const auto& levels = source.rampOutputDb[channelIndex (channel)];
    return { levels.data(), (int) levels.size() };
}

int SourceReadLock::recordingChannels() const
{
    return source.attRelRecording.getNumChannels();
}

int SourceReadLock::recordingLength() const
{
    return source.attRelRecording.getNumSamples();
}

ConstSpan<double> SourceReadLock::recording (int channel) const
{
    // Unlike the captures, channels here are not folded, and the recording may have none, so the
    // caller must pass an existing channel.
    jassert (juce::isPositiveAndBelow (channel, recordingChannels()));
    return { source.attRelRecording.getReadPointer (channel), recordingLength() };
}
