// The plug-in edition's processor: it owns an analyser screen for its whole life
// and keeps, beside each plug-in the screen analyses, a second instance of the
// same plug-in through which the host's audio runs.
#pragma once

#include "plugin/SampleDelayLine.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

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
    // The host's bypass: the dry audio, delayed by the latency the host was told.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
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

    // The latency the host sees for an instance, in host samples: its own at the
    // oversampled rate and the oversamplers' filters', padded with whole samples at
    // the oversampled rate up to a whole multiple of oversampledLatencyStep host
    // samples. Ardour 7.3 on a processor with AVX-512 misaligns the latency
    // compensation of its busses for a latency that is not a multiple of 8 samples;
    // the oversampled path's latency is the edition's own to choose (at most 7
    // samples more), so it never is one.
    int hostLatencyFor (int instanceLatency) const;
    static constexpr int oversampledLatencyStep = 8;

    // Checked form of JUCE's base64 decoding: false, with the block left empty, for
    // text whose byte count disagrees with its length or that holds foreign
    // characters, so a broken state never asks for a huge allocation.
    static bool decodeStateString (const juce::String& text, juce::MemoryBlock& block);

    // The saved state as the processor takes it, apart from the screen: the slots
    // the document names, each with its description and decoded state block, the
    // Play switch and the oversampling factor, each value already judged.
    struct SavedState
    {
        struct Slot
        {
            Slot() = default;
            Slot (const Slot&) = default;
            Slot (Slot&&) = default;
            Slot& operator= (Slot&&) = default;
            // JUCE's block assignment hands an empty block's null data to memcpy.
            Slot& operator= (const Slot& other)
            {
                if (this != &other)
                {
                    named = other.named;
                    description = other.description;
                    state.replaceAll (other.state.getData(), other.state.getSize());
                }
                return *this;
            }

            bool named = false;
            juce::PluginDescription description;
            juce::MemoryBlock state;
        };
        Slot slots[2];
        bool play1Or2 = false;
        int osFactor = 1;
    };
    // The document inside the data a host hands over; null for data that holds
    // none, or whose length header runs past the data.
    static std::unique_ptr<juce::XmlElement> readStateDocument (const void* data, int sizeInBytes);
    static SavedState judgeState (const juce::XmlElement& root);
    // The document the processor saves for that state.
    static std::unique_ptr<juce::XmlElement> stateDocument (const SavedState& state);

    // Names a state file that every new processor restores: lets a validator that
    // cannot hand over a state run with a plug-in loaded.
    static constexpr const char* initialStateVariable = "SONDRIK_INITIAL_STATE_FILE";

    // One of the two processing slots, beside the screen's plug-in slot of the same number.
    struct ProcessingSlot
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        // The analysis instance it was made from, only to recognise its reports; it
        // may be gone and is never used. Set on the message thread, read by reports
        // from any thread.
        std::atomic<juce::AudioPluginInstance*> mirrored { nullptr };
        // The screen's serial of that instance (0: none mirrored). A failed creation
        // keeps the earlier value, so the next change message tries again.
        int mirroredSerial = 0;
        // The description the instance was made from, for the saved state.
        juce::PluginDescription description;
    };
    // Slot 1 or 2.
    ProcessingSlot& processingSlot (int slot);
    const ProcessingSlot& processingSlot (int slot) const;

    //==========================================================================
    // Reached by the tests.
    std::unique_ptr<MainContentComponent> mainContent;
    std::unique_ptr<juce::dsp::Oversampling<double>> doubleOversampler;
    std::unique_ptr<juce::dsp::Oversampling<float>> floatOversampler;
    // Work channels after the host's, for an instance wider than the host's buffer;
    // cleared before every block.
    juce::AudioBuffer<float> extraChannelsFloat;
    juce::AudioBuffer<double> extraChannelsDouble;
    // The double path's float copy for an instance without double precision.
    juce::AudioBuffer<float> floatCopy;
    double lastSampleRate = 0.0;
    int lastBlockSize = 0;
    // Written by the message thread; read there, by the audio path and by reports and
    // state requests on the host's and the analysis threads.
    std::atomic<int> osFactor { 1 };
    std::atomic<bool> play1Or2 { false };

    // Held by the message thread while it swaps, prepares or sizes anything the
    // audio path reads. The audio thread only tries it: when it is taken, the
    // host gets silence for that block.
    juce::CriticalSection processingLock;
    // Host preparations posted to the message thread and not yet done; the host
    // gets silence meanwhile.
    std::atomic<int> pendingPreparations { 0 };

private:
    // Declared after the screen, so that they go before the analysis instances they mirror.
    ProcessingSlot processingSlots[2];
    // The state for a host's request, on the message thread: the restored document
    // while a restore has not reached the processing instances yet, else the
    // instances' states as they are now.
    void writeStateForHost (juce::MemoryBlock& destData);
    // The instances' states as they are now; message thread.
    void writeCurrentState (juce::MemoryBlock& destData);

    // Runs the job on the message thread: at once when called there, otherwise posted
    // with a wait of at most timeoutMs. A host may hold a lock of its own while it
    // calls, which the message thread may need, so the wait is bounded. False when
    // the wait ran out; the job still runs later (unless the processor is gone), and
    // then afterTimeout runs after it there.
    using MessageThreadJob = std::function<void (SondrikPluginAudioProcessor&)>;
    static constexpr int messageThreadWaitMs = 2000;
    bool callOnMessageThread (MessageThreadJob job, int timeoutMs, MessageThreadJob afterTimeout = {});
    // The host's preparation, done on the message thread.
    void prepareForHost (double sampleRate, int maximumExpectedSamplesPerBlock);

    // What the screen holds as far as a state goes, for a host that asks on another
    // thread while the message thread cannot answer in time: the state last written
    // there, with every restore handed over since laid over it.
    juce::CriticalSection knownStateLock;
    SavedState knownState;
    // Restores handed over whose loading has not run yet, and whether the change
    // message of the last one that ran is still to make its processing instances;
    // meanwhile knownState is the answer on every thread.
    // Atomics, since the audio path gives silence meanwhile.
    std::atomic<int> restoresQueued { 0 };
    std::atomic<bool> restoreAwaitingInstances { false };
    bool restoreInProgress() const { return restoresQueued > 0 || restoreAwaitingInstances; }
    // Set on the message thread from the moment the path that plays changes (another
    // instance, factor or slot) until the host has been told its latency.
    std::atomic<bool> pathChanging { false };
    // While any of these holds, the host's audio is not what the path gives in the
    // time the host was told: it gets silence instead.
    bool pathBusy() const { return pendingPreparations > 0 || pathChanging || restoreInProgress(); }
    // The screen's change message is being followed; it is not dispatched again then.
    bool followingScreen = false;
    // Cleared by the destructor on the message thread, so that a state request
    // still queued there finds no processor.
    std::shared_ptr<std::atomic<SondrikPluginAudioProcessor*>> alive =
        std::make_shared<std::atomic<SondrikPluginAudioProcessor*>> (this);

    // A new processing instance for the slot's current analysis instance, with its
    // state; a failure leaves the slot as it was.
    void mirrorSlot (int slot);
    void dropSlot (int slot);
    // Takes the slot's processing instance out of the audio path, for deleting after
    // the locks are released.
    std::unique_ptr<juce::AudioPluginInstance> takeProcessingInstance (ProcessingSlot& s);
    // Takes the screen's factor and Play switch; prepares the instances again only
    // for a new factor, as a preparation resets the path under the host's audio.
    void applyScreenChoices();
    void prepareProcessingInstances (double hostRate, int hostBlockSize);
    // Work channels and oversamplers for the widest processing instance and the host
    // block size; the oversamplers are rebuilt when asked or when their width changes.
    void sizeWorkBuffers (int hostBlockSize, bool rebuildOversamplers);
    juce::AudioPluginInstance* playingInstance() const;
    // Works out the latency of the instance that plays, pads the oversampled path
    // to it and tells the host; on the message thread it also makes room for the
    // bypassed audio's delay, elsewhere it asks the message thread to follow.
    void reportPlayingLatency();
    void sizeDryDelay (int latency);
    template <typename Sample>
    void bypassThrough (juce::AudioBuffer<Sample>& buffer);

    template <typename Sample>
    void processThrough (juce::AudioPluginInstance& instance, juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi,
                         juce::AudioBuffer<Sample>& extraChannels, juce::dsp::Oversampling<Sample>* oversampler);

    void restoreState (const SavedState& saved);
    void restoreInitialStateFile();

    // A host rate given in prepareToPlay reaches the screen on the message thread,
    // and a latency an instance announces, on whatever thread, reaches the host
    // from there; so do the parameter changes of the analysis instances.
    void handleAsyncUpdate() override;
    std::atomic<double> pendingHostRate { 0.0 };
    std::atomic<bool> hostRatePending { false }, latencyReportPending { false };

    // Parameter changes of the analysis instances, reported on any thread while a
    // lock of JUCE's or of the plug-in is held: kept under parameterLock, which is
    // held for the copy only, and set on the processing instances on the message
    // thread, where instances are swapped.
    struct ParameterChange
    {
        int slot;
        juce::AudioPluginInstance* from;
        int index;
        float value;
    };
    juce::CriticalSection parameterLock;
    std::vector<ParameterChange> parameterChanges;
    std::atomic<bool> parameterChangesPending { false };
    void mirrorParameterChanges();
    void forgetParameterChanges (int slot);

    // Held while the processing instances' pointers change, and while the playing
    // one's latency is read; no plug-in is called under it and no callback takes it.
    juce::CriticalSection mirrorLock;
    // Block size and width the work buffers were last sized for.
    int preparedBlockSize = 0, preparedWidth = 0, oversamplerChannels = 0, oversamplerFactor = 0;
    // The factor and the oversamplers' filter latency in oversampled samples (0 at
    // factor 1) in one word, for reports from any thread while the oversamplers
    // may be rebuilt.
    std::atomic<int> oversampling { 1 };
    static constexpr int oversamplingFactorBits = 5;
    static int factorOf (int word) { return word & ((1 << oversamplingFactorBits) - 1); }
    static int filterLatencyOf (int word) { return word >> oversamplingFactorBits; }
    // Whole samples at the oversampled rate after the instance, so that the whole
    // path's latency is a whole number of host samples; set with each report.
    SampleDelayLine oversampledPadding;
    std::atomic<int> paddingSamples { 0 };
    // The host's input, kept for a bypassed block; sized on the message thread.
    SampleDelayLine dryDelay;
    // Held while a latency is worked out and set: reports come from the message
    // thread, the host's and the analysis threads, and JUCE's field has no lock of its
    // own. Taken before mirrorLock; the wrappers pass the change on to the host
    // asynchronously, so nothing waits while it is held.
    juce::CriticalSection latencyLock;
    // The precision the host last prepared this processor for, read on the host's
    // thread, where the host sets it.
    std::atomic<bool> hostUsesDoublePrecision { false };
    juce::MidiBuffer noMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SondrikPluginAudioProcessor)
};
