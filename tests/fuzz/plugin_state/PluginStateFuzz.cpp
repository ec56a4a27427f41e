// The plug-in edition's saved state as a host hands it back: the binary wrapping
// and its length header, the document, each slot's description and state text,
// the Play switch and the oversampling factor, as the processor judges them before
// the screen sees any. What it takes must save and read back as the same state.
// The input also goes to the state-text decoder alone, as the text it would be.
#include "support/FuzzCheck.h"

#include "plugin/SondrikPluginAudioProcessor.h"

#include <limits>

namespace
{
using State = SondrikPluginAudioProcessor::SavedState;

// JUCE compares two empty blocks through memcmp with null pointers.
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || a == b);
}

void checkJudged (const State& state, std::size_t inputSize)
{
    const int f = state.osFactor;
    FUZZ_CHECK (f == 1 || f == 2 || f == 4 || f == 8 || f == 16);
    for (const auto& slot : state.slots)
    {
        // Six bits a character: a state block never outgrows the text it came from.
        FUZZ_CHECK (slot.state.getSize() <= inputSize);
        FUZZ_CHECK (slot.named || slot.state.isEmpty());
    }
}

juce::String savedText (const State& state)
{
    return SondrikPluginAudioProcessor::stateDocument (state)->toString (juce::XmlElement::TextFormat().singleLine());
}

// Saved and read back, the state is the same, down to the text it saves.
void checkRoundTrip (const State& state)
{
    juce::MemoryBlock saved;
    juce::AudioProcessor::copyXmlToBinary (*SondrikPluginAudioProcessor::stateDocument (state), saved);
    const auto root = SondrikPluginAudioProcessor::readStateDocument (saved.getData(), (int) saved.getSize());
    FUZZ_CHECK (root != nullptr);
    const auto again = SondrikPluginAudioProcessor::judgeState (*root);
    FUZZ_CHECK (again.play1Or2 == state.play1Or2);
    FUZZ_CHECK (again.osFactor == state.osFactor);
    for (int i = 0; i < 2; ++i)
    {
        FUZZ_CHECK (again.slots[i].named == state.slots[i].named);
        FUZZ_CHECK (sameBytes (again.slots[i].state, state.slots[i].state));
    }
    FUZZ_CHECK (savedText (again) == savedText (state));
}

// As an attribute's value, which the parser only ever gives in valid UTF-8.
void checkStateText (const std::uint8_t* data, std::size_t size)
{
    if (! juce::CharPointer_UTF8::isValidString ((const char*) data, (int) size))
        return;
    const auto text = juce::String::fromUTF8 ((const char*) data, (int) size);
    juce::MemoryBlock block;
    if (! SondrikPluginAudioProcessor::decodeStateString (text, block))
    {
        FUZZ_CHECK (block.isEmpty());
        return;
    }
    FUZZ_CHECK ((juce::int64) block.getSize() == text.upToFirstOccurrenceOf (".", false, false).getLargeIntValue());
    juce::MemoryBlock again;
    FUZZ_CHECK (SondrikPluginAudioProcessor::decodeStateString (block.toBase64Encoding(), again));
    FUZZ_CHECK (sameBytes (again, block));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;
    checkStateText (data, size);

    const auto root = SondrikPluginAudioProcessor::readStateDocument (data, (int) size);
    if (root == nullptr)
        return 0;
    // Only data whose header's length fits inside it is read.
    FUZZ_CHECK (size > 8 && juce::ByteOrder::littleEndianInt (data + 4) <= size - 8);
    const auto state = SondrikPluginAudioProcessor::judgeState (*root);
    checkJudged (state, size);
    checkRoundTrip (state);
    return 0;
}
