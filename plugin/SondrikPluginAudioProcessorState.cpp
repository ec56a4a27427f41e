// The state the host keeps in its project: the plug-ins of both slots with their
// processing instances' states, the Play switch and the oversampling factor.
#include "plugin/SondrikPluginAudioProcessor.h"

#include "app/MainContentComponent.h"
#include "engine/XmlTextCheck.h"

namespace
{
const char* const rootTag = "PLUGINSETTINGS";
const char* const slotNames[] = { "Plugin1", "Plugin2" };

// A state file the validation seam reads is never larger than this.
constexpr juce::int64 maxInitialStateBytes = 16 * 1024 * 1024;

// The attribute as a plain decimal integer; false for anything else ("4x", "", "1.5").
bool readInteger (const juce::XmlElement& element, const char* name, int& value)
{
    const auto text = element.getStringAttribute (name).trim();
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return false;
    value = text.getIntValue();
    return true;
}

// The slot's plug-in from its description element, and its state from the element after.
void judgeSlot (const juce::XmlElement& descriptionElement, SondrikPluginAudioProcessor::SavedState::Slot& slot)
{
    slot.named = true;
    if (! slot.description.loadFromXml (descriptionElement))
        slot.description = {};
    if (auto* stateElement = descriptionElement.getNextElement())
        SondrikPluginAudioProcessor::decodeStateString (stateElement->getStringAttribute ("stateString"), slot.state);
}
} // namespace

bool SondrikPluginAudioProcessor::decodeStateString (const juce::String& text, juce::MemoryBlock& block)
{
    block.reset();
    const int dot = text.indexOfChar ('.');
    const auto count = text.substring (0, dot);
    if (dot <= 0 || count.length() > 10 || ! count.containsOnly ("0123456789"))
        return false;
    // JUCE writes exactly ceil (8 n / 6) characters after the count of n bytes.
    const auto bytes = (juce::int64) count.getLargeIntValue();
    const auto characters = (juce::int64) (text.length() - dot - 1);
    if ((bytes * 8 + 5) / 6 != characters)
        return false;
    // JUCE's own alphabet.
    if (! text.substring (dot + 1).containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"))
        return false;
    if (! block.fromBase64Encoding (text))
    {
        block.reset();
        return false;
    }
    return true;
}

void SondrikPluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A hosted instance reads its state on the message thread, and a host may hold
    // its own lock there while it asks on another: the message thread writes the
    // state, and a bounded wait falls back to what the screen is known to hold,
    // with the states last written there.
    auto state = std::make_shared<juce::MemoryBlock>();
    if (callOnMessageThread ([state] (SondrikPluginAudioProcessor& p) { p.writeStateForHost (*state); }, messageThreadWaitMs))
    {
        destData = *state;
        return;
    }
    SavedState known;
    {
        const juce::ScopedLock keeping (knownStateLock);
        known = knownState;
    }
    copyXmlToBinary (*stateDocument (known), destData);
}

void SondrikPluginAudioProcessor::writeStateForHost (juce::MemoryBlock& destData)
{
    {
        const juce::ScopedLock keeping (knownStateLock);
        if (restoreInProgress())
        {
            copyXmlToBinary (*stateDocument (knownState), destData);
            return;
        }
    }
    writeCurrentState (destData);
}

void SondrikPluginAudioProcessor::writeCurrentState (juce::MemoryBlock& destData)
{
    // Instances are swapped and deleted on this thread only, so none goes while its
    // state is read, and no lock is held while a plug-in writes it. The parameter
    // changes noted so far are in it.
    JUCE_ASSERT_MESSAGE_THREAD
    mirrorParameterChanges();
    SavedState current;
    for (int slot = 1; slot <= 2; ++slot)
    {
        const auto& s = processingSlot (slot);
        if (s.instance == nullptr)
            continue;
        auto& saved = current.slots[slot - 1];
        saved.named = true;
        saved.description = s.description;
        s.instance->getStateInformation (saved.state);
    }
    current.play1Or2 = play1Or2;
    current.osFactor = osFactor;
    // A plug-in the project names that could not be made goes back into it as it came.
    for (int slot = 1; slot <= 2; ++slot)
    {
        const auto& kept = mainContent->slot (slot).unavailable;
        auto& saved = current.slots[slot - 1];
        if (saved.named || ! kept.has_value())
            continue;
        saved.named = true;
        saved.description = kept->description;
        saved.state.replaceAll (kept->state.getData(), kept->state.getSize());
    }
    copyXmlToBinary (*stateDocument (current), destData);
    const juce::ScopedLock keeping (knownStateLock);
    if (! restoreInProgress())
        knownState = std::move (current);
}

std::unique_ptr<juce::XmlElement> SondrikPluginAudioProcessor::stateDocument (const SavedState& state)
{
    auto root = std::make_unique<juce::XmlElement> (rootTag);
    for (int slot = 1; slot <= 2; ++slot)
    {
        const auto& saved = state.slots[slot - 1];
        if (! saved.named)
            continue;
        auto description = saved.description.createXml();
        description->setAttribute ("whichPlugin", slotNames[slot - 1]);
        root->addChildElement (description.release());
        root->createNewChildElement ("STATE")->setAttribute ("stateString", saved.state.toBase64Encoding());
    }
    root->setAttribute ("play1Or2", state.play1Or2 ? "1" : "0");
    root->setAttribute ("osFactor", state.osFactor);
    return root;
}

std::unique_ptr<juce::XmlElement> SondrikPluginAudioProcessor::readStateDocument (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    // A text cut short of the length its header gives is a broken state, even
    // where the parser would make something of the rest.
    const auto declared = (juce::int64) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (declared > (juce::int64) sizeInBytes - 8)
        return {};
    if (! XmlTextCheck::isSafeToParse (juce::String::fromUTF8 (static_cast<const char*> (data) + 8, (int) declared)))
        return {};
    // Another plug-in's state in the same wrapping is none of this edition's.
    auto document = getXmlFromBinary (data, sizeInBytes);
    if (document == nullptr || ! document->hasTagName (rootTag))
        return {};
    return document;
}

SondrikPluginAudioProcessor::SavedState SondrikPluginAudioProcessor::judgeState (const juce::XmlElement& root)
{
    SavedState saved;
    int value = 0;
    saved.play1Or2 = readInteger (root, "play1Or2", value) && value == 1;
    if (readInteger (root, "osFactor", value) && (value == 1 || value == 2 || value == 4 || value == 8 || value == 16))
        saved.osFactor = value;

    if (auto* first = root.getFirstChildElement())
    {
        const bool slot2 = first->getStringAttribute ("whichPlugin") != slotNames[0];
        judgeSlot (*first, saved.slots[slot2 ? 1 : 0]);
        if (! slot2)
        {
            auto* afterState = first->getNextElement() != nullptr ? first->getNextElement()->getNextElement() : nullptr;
            if (afterState != nullptr && afterState->getStringAttribute ("whichPlugin") == slotNames[1])
                judgeSlot (*afterState, saved.slots[1]);
        }
    }
    return saved;
}

void SondrikPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Whatever the host hands over, nothing escapes into it.
    try
    {
        const auto root = readStateDocument (data, sizeInBytes);
        if (root == nullptr)
            return;
        auto saved = std::make_shared<const SavedState> (judgeState (*root));
        {
            // Until its plug-ins play, the restored document is what the host gets back.
            const juce::ScopedLock keeping (knownStateLock);
            ++restoresQueued;
            for (int slot = 0; slot < 2; ++slot)
                knownState.slots[slot] = saved->slots[slot];
            knownState.play1Or2 = saved->play1Or2;
            knownState.osFactor = saved->osFactor;
        }
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            restoreState (*saved);
            return;
        }
        // The screen loads plug-ins on the message thread only; the screen lives
        // exactly as long as this processor.
        juce::Component::SafePointer<MainContentComponent> screen (mainContent.get());
        juce::MessageManager::callAsync ([this, screen, saved] {
            if (screen != nullptr)
                restoreState (*saved);
        });
    }
    catch (...)
    {
    }
}

void SondrikPluginAudioProcessor::restoreState (const SavedState& saved)
{
    // The factor first, so the restored plug-ins are analysed at its rate from the start.
    const bool factorChanged = saved.osFactor != mainContent->getOsFactor();
    mainContent->setOsFactor (saved.osFactor);
    if (factorChanged && lastSampleRate > 0.0)
    {
        // The host's audio path and its latency take the factor before the analysis
        // restarts at it, which waits for its threads: the host is told at once.
        applyScreenChoices();
        mainContent->setHostSampleRate ((float) lastSampleRate);
    }

    // The instance becomes what was saved: a slot the state does not name is emptied.
    bool loaded[2] = { false, false };
    for (int slot = 1; slot <= 2; ++slot)
    {
        if (const auto& s = saved.slots[slot - 1]; s.named)
            loaded[slot - 1] = mainContent->restorePlugin (s.description, slot, s.state);
        else
            mainContent->unloadPlugin (slot);
    }

    {
        // A slot that did not load is not saved, unless the screen keeps what the
        // state had there for the project (a plug-in whose file is out of reach);
        // the loaded ones wait for the change message that makes their processing
        // instances.
        const juce::ScopedLock keeping (knownStateLock);
        // Awaited before this restore counts as done, so the audio path never sees neither.
        restoreAwaitingInstances = restoreAwaitingInstances || loaded[0] || loaded[1];
        --restoresQueued;
        for (int slot = 0; slot < 2; ++slot)
            if (saved.slots[slot].named && ! loaded[slot] && ! mainContent->slot (slot + 1).unavailable.has_value())
                knownState.slots[slot] = {};
    }

    mainContent->setPlay1Or2 (saved.play1Or2);
    // The slots follow through the screen's change message; the factor and the
    // Play switch are taken here, so the audio path never disagrees with them.
    applyScreenChoices();
}

void SondrikPluginAudioProcessor::restoreInitialStateFile()
{
    const auto path = juce::SystemStats::getEnvironmentVariable (initialStateVariable, {});
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return;
    const juce::File file (path);
    if (! file.existsAsFile() || file.getSize() > maxInitialStateBytes)
        return;
    juce::MemoryBlock data;
    if (file.loadFileAsData (data))
        setStateInformation (data.getData(), (int) data.getSize());
}
