// A coordinator process for tests: starts the given worker, has it examine one
// plug-in file, prints its process id and the number of types found, and then
// stays until it is killed.
#include "scanning/ScannerMasterProcess.h"

#include <cstdio>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc < 3)
        return 2;
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File worker { juce::String (juce::CharPointer_UTF8 (argv[1])) };
    ScannerMasterProcess coordinator (worker);
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    coordinator.findPluginTypesFor (format, found, juce::String (juce::CharPointer_UTF8 (argv[2])));
    std::printf ("%d %d\n", (int) getpid(), found.size());
    std::fflush (stdout);
    for (;;)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
}
