#include "plugin/SondrikPluginAudioProcessor.h"

#include "app/MainContentComponent.h"
#include "engine/UserPrompter.h"
#include "plugin/SondrikPluginAudioProcessorEditor.h"

#include <algorithm>
#include <cmath>

SondrikPluginAudioProcessor::SondrikPluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // A VST3 host may make the plug-in on a thread of its own while the plug-in's
    // message thread already runs: the screen is built and torn down under its lock.
    const juce::MessageManagerLock messageLock;
    mainContent = std::make_unique<MainContentComponent> (ScreenEdition::plugin());
    mainContent->addChangeListener (this);
    // Listening from before each analysis instance reaches its thread.
    mainContent->setInstanceListener (this);
    restoreInitialStateFile();
}

SondrikPluginAudioProcessor::~SondrikPluginAudioProcessor()
{
    cancelPendingUpdate();
    // The screen goes first: it stops the analysis threads and deletes the
    // analysis instances, which report to this processor.
    const juce::MessageManagerLock messageLock;
    alive->store (nullptr);
    mainContent->removeChangeListener (this);
    mainContent.reset();
}

//==============================================================================
const juce::String SondrikPluginAudioProcessor::getName() const { return "Sondrik"; }
void SondrikPluginAudioProcessor::releaseResources() {}
bool SondrikPluginAudioProcessor::supportsDoublePrecisionProcessing() const { return true; }
double SondrikPluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool SondrikPluginAudioProcessor::acceptsMidi() const { return false; }
bool SondrikPluginAudioProcessor::producesMidi() const { return false; }
bool SondrikPluginAudioProcessor::isMidiEffect() const { return false; }
bool SondrikPluginAudioProcessor::hasEditor() const { return true; }
int SondrikPluginAudioProcessor::getNumPrograms() { return 1; }
int SondrikPluginAudioProcessor::getCurrentProgram() { return 0; }
void SondrikPluginAudioProcessor::setCurrentProgram (int) {}
const juce::String SondrikPluginAudioProcessor::getProgramName (int) { return {}; }
void SondrikPluginAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* SondrikPluginAudioProcessor::createEditor()
{
    return new SondrikPluginAudioProcessorEditor (*this);
}

//==============================================================================
bool SondrikPluginAudioProcessor::callOnMessageThread (MessageThreadJob job, int timeoutMs, MessageThreadJob afterTimeout)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        job (*this);
        return true;
    }

    // Whichever of the job and the waiter comes second sees the other's stage.
    enum Stage { waiting, ranInTime, givenUp };
    struct Call
    {
        juce::WaitableEvent done;
        std::atomic<int> stage { waiting };
    };
    auto call = std::make_shared<Call>();
    auto token = alive;
    juce::MessageManager::callAsync ([call, token, job = std::move (job), afterTimeout = std::move (afterTimeout)] {
        if (auto* processor = token->load())
        {
            job (*processor);
            int expected = waiting;
            if (! call->stage.compare_exchange_strong (expected, ranInTime) && afterTimeout)
                afterTimeout (*processor);
        }
        call->done.signal();
    });
    if (call->done.wait (timeoutMs))
        return call->stage.load() == ranInTime;
    int expected = waiting;
    return ! call->stage.compare_exchange_strong (expected, givenUp);
}

//==============================================================================
SondrikPluginAudioProcessor::ProcessingSlot& SondrikPluginAudioProcessor::processingSlot (int slot)
{
    jassert (slot == 1 || slot == 2);
    return processingSlots[slot == 1 ? 0 : 1];
}

const SondrikPluginAudioProcessor::ProcessingSlot& SondrikPluginAudioProcessor::processingSlot (int slot) const
{
    jassert (slot == 1 || slot == 2);
    return processingSlots[slot == 1 ? 0 : 1];
}

void SondrikPluginAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (mainContent == nullptr || source != mainContent.get())
        return;

    const juce::ScopedValueSetter<bool> following (followingScreen, true);
    // Several broadcasts arrive as one message, so each slot is compared on its
    // own. The serial, not the address, tells a new analysis instance from the
    // one mirrored before: a new one may be made where the old one was.
    for (int slot = 1; slot <= 2; ++slot)
    {
        auto& s = processingSlot (slot);
        const int serial = mainContent->getPluginSerial (slot);
        if (serial == 0)
        {
            if (s.instance != nullptr || s.mirroredSerial != 0)
                dropSlot (slot);
        }
        else if (serial != s.mirroredSerial)
        {
            mirrorSlot (slot);
        }
    }

    applyScreenChoices();

    // The instances now follow the screen, restored slots included: from here on
    // their own states answer a host.
    {
        const juce::ScopedLock keeping (knownStateLock);
        restoreAwaitingInstances = false;
    }
    juce::MemoryBlock written;
    writeCurrentState (written);
}

std::unique_ptr<juce::AudioPluginInstance> SondrikPluginAudioProcessor::takeProcessingInstance (ProcessingSlot& s)
{
    const juce::ScopedLock processing (processingLock);
    s.description = {};
    return std::move (s.instance);
}

void SondrikPluginAudioProcessor::dropSlot (int slot)
{
    auto& s = processingSlot (slot);
    std::unique_ptr<juce::AudioPluginInstance> leaving;
    pathChanging.store (true);
    {
        const juce::ScopedLock mirroring (mirrorLock);
        leaving = takeProcessingInstance (s);
        s.mirrored = nullptr;
        s.mirroredSerial = 0;
    }
    forgetParameterChanges (slot);
    // Deleted with no lock of ours held, as a plug-in may report while it goes.
    leaving.reset();
}

void SondrikPluginAudioProcessor::mirrorSlot (int slot)
{
    auto& s = processingSlot (slot);
    auto* analysis = mainContent->slot (slot).instance.get();
    const auto description = mainContent->slot (slot).description;
    const int serial = mainContent->getPluginSerial (slot);
    const double hostRate = lastSampleRate > 0.0 ? lastSampleRate : placeholderSampleRate;
    const int hostBlockSize = lastBlockSize > 0 ? lastBlockSize : placeholderBlockSize;

    // Made, prepared and given its state before the swap, which the audio thread
    // never waits for: it passes the host's audio unchanged meanwhile.
    juce::String error;
    auto created = mainContent->getFormatManager().createPluginInstance (description, hostRate, hostBlockSize, error);
    if (created == nullptr)
    {
        // The plug-in the screen replaced neither plays nor is saved any more; the
        // mirrored serial stays, so the next change message tries again.
        std::unique_ptr<juce::AudioPluginInstance> leaving;
        {
            const juce::ScopedLock mirroring (mirrorLock);
            leaving = takeProcessingInstance (s);
        }
        leaving.reset();
        if (s.mirroredSerial != 0)
        {
            juce::Component::SafePointer<MainContentComponent> screen (mainContent.get());
            juce::MessageManager::callAsync ([screen, error] {
                if (screen != nullptr)
                    screen->getPrompter().showMessage (juce::MessageBoxIconType::WarningIcon,
                                                   "Audio processing plugin could not be loaded", "Error: " + error);
            });
        }
        return;
    }

    // Its latency reports reach the host as the analysis instance's do.
    created->addListener (this);
    prepareProcessingInstance (*created, osFactor * hostRate, osFactor * hostBlockSize);
    // The analysis instance's parameter changes count from before its state is
    // copied, so none made meanwhile is lost; the old one's are not taken.
    forgetParameterChanges (slot);
    s.mirrored = analysis;
    juce::MemoryBlock state;
    analysis->getStateInformation (state);
    created->setStateInformation (state.getData(), (int) state.getSize());

    std::unique_ptr<juce::AudioPluginInstance> leaving;
    pathChanging.store (true);
    {
        const juce::ScopedLock mirroring (mirrorLock);
        const juce::ScopedLock processing (processingLock);
        leaving = std::move (s.instance);
        s.instance = std::move (created);
        s.mirroredSerial = serial;
        s.description = description;
        sizeWorkBuffers (hostBlockSize, false);
    }
    leaving.reset();
}

void SondrikPluginAudioProcessor::applyScreenChoices()
{
    const int factor = mainContent->getOsFactor();
    const bool play = mainContent->getPlay1Or2();
    const bool factorChanges = factor != osFactor;
    auto* instance1 = processingSlots[0].instance.get();
    auto* instance2 = processingSlots[1].instance.get();
    const bool switches = play != play1Or2 && instance1 != nullptr && instance2 != nullptr;

    // The instance that starts playing has not run since it last played, and would
    // first give what it kept from then: it starts again from silence. Reset, not
    // prepared, and while it does not play, so the host's audio goes on meanwhile.
    if (switches && ! factorChanges)
        (play ? instance2 : instance1)->reset();

    if (factorChanges || switches)
        pathChanging.store (true);
    {
        const juce::ScopedLock processing (processingLock);
        if (factorChanges)
        {
            osFactor.store (factor);
            const bool prepared = lastBlockSize > 0;
            const int hostBlockSize = prepared ? lastBlockSize : placeholderBlockSize;
            prepareProcessingInstances (prepared ? lastSampleRate : placeholderSampleRate, hostBlockSize);
            sizeWorkBuffers (hostBlockSize, true);
        }
        play1Or2.store (play);
    }
    reportPlayingLatency();
    pathChanging.store (false);
}

juce::AudioPluginInstance* SondrikPluginAudioProcessor::playingInstance() const
{
    auto* instance1 = processingSlots[0].instance.get();
    auto* instance2 = processingSlots[1].instance.get();
    if (instance1 != nullptr && instance2 != nullptr)
        return play1Or2 ? instance2 : instance1;
    return instance1 != nullptr ? instance1 : instance2;
}

void SondrikPluginAudioProcessor::reportPlayingLatency()
{
    int latency = 0;
    {
        // Worked out and set in one piece, so that a report from another thread, worked
        // out before the factor changed, cannot land after this one.
        const juce::ScopedLock reporting (latencyLock);
        // With no processing instance the host's audio passes unchanged: no latency.
        bool playing = false;
        int instanceLatency = 0;
        {
            // The host's preparing thread may ask while the message thread swaps.
            const juce::ScopedLock mirroring (mirrorLock);
            if (auto* instance = playingInstance())
            {
                playing = true;
                instanceLatency = juce::jmax (0, instance->getLatencySamples());
            }
        }
        if (playing)
        {
            latency = hostLatencyFor (instanceLatency);
            const int word = oversampling.load();
            paddingSamples.store (latency * factorOf (word) - instanceLatency - filterLatencyOf (word));
        }
        setLatencySamples (latency);
    }

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        sizeDryDelay (latency);
    }
    else
    {
        latencyReportPending.store (true);
        triggerAsyncUpdate();
    }
}

void SondrikPluginAudioProcessor::sizeDryDelay (int latency)
{
    const int channels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());
    if (dryDelay.getNumChannels() == channels && dryDelay.getMaximumDelay() >= latency)
        return;
    const juce::ScopedLock processing (processingLock);
    dryDelay.setSize (channels, juce::nextPowerOfTwo (latency + 1));
}

//==============================================================================
void SondrikPluginAudioProcessor::audioProcessorParameterChanged (juce::AudioProcessor* processor, int parameterIndex,
                                                                  float newValue)
{
    // On any thread, often inside a lock of JUCE's or of the plug-in (a parameter's
    // listener lock, a VST2 plug-in's dispatch): the change is only noted, and the
    // message thread sets it.
    for (int slot = 1; slot <= 2; ++slot)
    {
        auto* from = processingSlot (slot).mirrored.load();
        if (processor == nullptr || processor != from)
            continue;
        {
            const juce::ScopedLock keeping (parameterLock);
            // The latest value of each parameter is all that is set.
            auto known = std::find_if (parameterChanges.begin(), parameterChanges.end(), [&] (const ParameterChange& c) {
                return c.slot == slot && c.from == from && c.index == parameterIndex;
            });
            if (known != parameterChanges.end())
                known->value = newValue;
            else
                parameterChanges.push_back ({ slot, from, parameterIndex, newValue });
        }
        triggerAsyncUpdate();
    }
}

void SondrikPluginAudioProcessor::mirrorParameterChanges()
{
    std::vector<ParameterChange> changes;
    {
        const juce::ScopedLock keeping (parameterLock);
        changes = parameterChanges;
        parameterChanges.clear();
    }
    for (const auto& change : changes)
    {
        auto& s = processingSlot (change.slot);
        if (s.instance == nullptr || s.mirrored.load() != change.from)
            continue;
        const auto& parameters = s.instance->getParameters();
        if (juce::isPositiveAndBelow (change.index, parameters.size()))
        {
            parameters[change.index]->setValue (change.value);
            parameters[change.index]->sendValueChangedMessageToListeners (change.value);
        }
    }
}

void SondrikPluginAudioProcessor::forgetParameterChanges (int slot)
{
    const juce::ScopedLock keeping (parameterLock);
    parameterChanges.erase (std::remove_if (parameterChanges.begin(), parameterChanges.end(),
                                            [slot] (const ParameterChange& c) { return c.slot == slot; }),
                            parameterChanges.end());
}

void SondrikPluginAudioProcessor::audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails& details)
{
    // From an analysis or a processing instance, on any thread: a processing instance
    // may report from inside a block on the host's audio thread, which must not wait
    // for the message thread's locks. The host is told the latency of the processing
    // instance that plays, as the host's audio goes through it at the host's rate.
    if (! details.latencyChanged)
        return;
    latencyReportPending.store (true);
    triggerAsyncUpdate();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SondrikPluginAudioProcessor();
}
