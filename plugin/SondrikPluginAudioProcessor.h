// The plug-in edition's processor: it owns an analyser screen for its whole life
// and keeps, beside each plug-in the screen analyses, a second instance of the
// same plug-in through which the host's audio runs.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

class MainContentComponent;

class SondrikPluginAudioProcessor : public juce::AudioProcessor,
                                    public juce::ChangeListener,
                                    public juce::AudioProcessorListener,
                                    private juce::AsyncUpdater
{
public:
    SondrikPluginAudioProcessor();
    ~SondrikPluginAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor* processor, const juce::AudioProcessorListener::ChangeDetails& details) override;

    MainContentComponent* getMainContent() const { return mainContent.get(); }

    // Prepares a processing instance for the given rate and block size, with the
    // processor's bus layout where the instance takes it.
    void prepareProcessingInstance (juce::AudioPluginInstance& instance, double rate, int samplesPerBlock);

    // Rate and block size for processing instances made before the host has
    // prepared the processor: an instance is never prepared at 0 Hz or 0 samples.
    static constexpr double placeholderSampleRate = 44100.0;
    static constexpr int placeholderBlockSize = 512;

    //==========================================================================
    // Reached by the tests.
    std::unique_ptr<MainContentComponent> mainContent;
    std::unique_ptr<juce::AudioPluginInstance> processingInstance1, processingInstance2;
    std::unique_ptr<juce::dsp::Oversampling<double>> doubleOversampler;
    std::unique_ptr<juce::dsp::Oversampling<float>> floatOversampler;
    // The analysis instances the processing instances were made from, only to
    // recognise their reports; they may be gone and are never used.
    juce::AudioPluginInstance* mirroredInstance1 = nullptr;
    juce::AudioPluginInstance* mirroredInstance2 = nullptr;
    // The screen's serial of those instances (0: none mirrored). A failed creation
    // keeps the earlier value, so the next change message tries again.
    int mirroredSerial1 = 0, mirroredSerial2 = 0;
    juce::AudioBuffer<float> extraChannelsFloat;
    juce::AudioBuffer<double> extraChannelsDouble;
    double lastSampleRate = 0.0;
    int lastBlockSize = 0;
    int osFactor = 1;
    bool play1Or2 = false;

private:
    struct ProcessingSlot
    {
        std::unique_ptr<juce::AudioPluginInstance>& instance;
        juce::AudioPluginInstance*& mirrored;
        int& mirroredSerial;
    };
    ProcessingSlot processingSlot (int slot);

    // A new processing instance for the slot's current analysis instance, with its
    // state; a failure leaves the slot as it was.
    void mirrorSlot (int slot);
    void dropSlot (int slot);
    // Takes the screen's factor and Play switch; prepares the instances again
    // when asked to or when the factor changed.
    void applyScreenChoices (bool prepareAgain);
    void prepareProcessingInstances (double hostRate, int hostBlockSize);
    juce::AudioPluginInstance* playingInstance() const;
    juce::AudioPluginInstance* playingMirror() const;
    void reportPlayingLatency();

    // A host rate given in prepareToPlay reaches the screen on the message thread.
    void handleAsyncUpdate() override;
    std::atomic<double> pendingHostRate { 0.0 };

    // Held while a processing instance is swapped and while a parameter change is
    // mirrored into one; never while waiting for anything.
    juce::CriticalSection mirrorLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SondrikPluginAudioProcessor)
};
