// The state the host keeps in its project: the plug-ins of both slots with their
// processing instances' states, the Play switch and the oversampling factor.
#include "plugin/SondrikPluginAudioProcessor.h"

#include "app/MainContentComponent.h"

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
    // state, and a bounded wait falls back to the state it wrote last.
    auto state = std::make_shared<juce::MemoryBlock>();
    if (callOnMessageThread ([state] (SondrikPluginAudioProcessor& p) { p.writeCurrentState (*state); }, messageThreadWaitMs))
    {
        destData = *state;
        return;
    }
    const juce::ScopedLock keeping (lastStateLock);
    if (! lastState.isEmpty())
    {
        destData = lastState;
        return;
    }
    juce::XmlElement root (rootTag);
    root.setAttribute ("play1Or2", play1Or2 ? "1" : "0");
    root.setAttribute ("osFactor", osFactor);
    copyXmlToBinary (root, destData);
}

void SondrikPluginAudioProcessor::writeCurrentState (juce::MemoryBlock& destData)
{
    juce::XmlElement root (rootTag);
    {
        // Instances are swapped and deleted only under this lock, so none goes while
        // its state is read.
        const juce::ScopedLock mirroring (mirrorLock);
        for (int slot = 1; slot <= 2; ++slot)
        {
            auto s = processingSlot (slot);
            if (s.instance == nullptr)
                continue;
            auto description = s.description.createXml();
            description->setAttribute ("whichPlugin", slotNames[slot - 1]);
            root.addChildElement (description.release());
            juce::MemoryBlock state;
            s.instance->getStateInformation (state);
            root.createNewChildElement ("STATE")->setAttribute ("stateString", state.toBase64Encoding());
        }
        root.setAttribute ("play1Or2", play1Or2 ? "1" : "0");
        root.setAttribute ("osFactor", osFactor);
    }
    copyXmlToBinary (root, destData);
    const juce::ScopedLock keeping (lastStateLock);
    lastState = destData;
}

void SondrikPluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Whatever the host hands over, nothing escapes into it.
    try
    {
        if (data == nullptr || sizeInBytes <= 8)
            return;
        // A text cut short of the length its header gives is a broken state, even
        // where the parser would make something of the rest.
        const auto declared = (juce::int64) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (declared > (juce::int64) sizeInBytes - 8)
            return;
        auto root = getXmlFromBinary (data, sizeInBytes);
        if (root == nullptr)
            return;
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            restoreState (*root);
            return;
        }
        // The screen loads plug-ins on the message thread only; the screen lives
        // exactly as long as this processor.
        juce::Component::SafePointer<MainContentComponent> screen (mainContent.get());
        std::shared_ptr<juce::XmlElement> pending (root.release());
        juce::MessageManager::callAsync ([this, screen, pending] {
            if (screen != nullptr)
                restoreState (*pending);
        });
    }
    catch (...)
    {
    }
}

void SondrikPluginAudioProcessor::restoreState (const juce::XmlElement& root)
{
    int value = 0;
    const bool play = readInteger (root, "play1Or2", value) && value == 1;
    int factor = 1;
    if (readInteger (root, "osFactor", value) && (value == 1 || value == 2 || value == 4 || value == 8 || value == 16))
        factor = value;

    // The factor first, so the restored plug-ins are analysed at its rate from the start.
    const bool factorChanged = factor != mainContent->getOsFactor();
    mainContent->setOsFactor (factor);
    if (factorChanged && lastSampleRate > 0.0)
        mainContent->setHostSampleRate ((float) lastSampleRate);

    if (auto* first = root.getFirstChildElement())
    {
        const bool slot2 = first->getStringAttribute ("whichPlugin") != slotNames[0];
        restoreSlot (*first, slot2 ? 2 : 1);
        if (! slot2)
        {
            auto* afterState = first->getNextElement() != nullptr ? first->getNextElement()->getNextElement() : nullptr;
            if (afterState != nullptr && afterState->getStringAttribute ("whichPlugin") == slotNames[1])
                restoreSlot (*afterState, 2);
        }
    }

    mainContent->setPlay1Or2 (play);
    // The slots follow through the screen's change message; the factor and the
    // Play switch are taken here, so the audio path never disagrees with them.
    applyScreenChoices (false);
}

void SondrikPluginAudioProcessor::restoreSlot (const juce::XmlElement& descriptionElement, int slot)
{
    juce::PluginDescription description;
    if (! description.loadFromXml (descriptionElement))
        description = {};
    juce::MemoryBlock state;
    if (auto* stateElement = descriptionElement.getNextElement())
        decodeStateString (stateElement->getStringAttribute ("stateString"), state);
    mainContent->restorePlugin (description, slot, state);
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
