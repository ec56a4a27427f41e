// A coordinator process for tests: starts the given worker, has it examine one
// VST3 file, writes the number of types found to a file, and then stays until
// it is killed.
#include "scanning/ScannerMasterProcess.h"

int main (int argc, char** argv)
{
    if (argc < 4)
        return 2;
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File worker { juce::String (juce::CharPointer_UTF8 (argv[1])) };
    const juce::File report { juce::String (juce::CharPointer_UTF8 (argv[3])) };
    ScannerMasterProcess coordinator (worker);
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    coordinator.findPluginTypesFor (format, found, juce::String (juce::CharPointer_UTF8 (argv[2])));
    report.replaceWithText (juce::String (found.size()));
    for (;;)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
}
