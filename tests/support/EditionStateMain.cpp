// Writes a saved state of the plug-in edition with the given plug-in in slot 1 and
// the oversampling factor (default 1), for a validator or a host that cannot hand a
// state to the plug-in itself:
//   sondrik_edition_state <VST3 bundle or VST2 file> <state file> [factor]
#include "support/EditionSupport.h"

#include <cstdlib>
#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 3 && argc != 4)
    {
        std::cerr << "usage: sondrik_edition_state <plug-in> <state file> [factor]\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File plugin (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::OwnedArray<juce::PluginDescription> types;
    for (auto* format : formats.getFormats())
        if (types.isEmpty() && format->fileMightContainThisPluginType (plugin.getFullPathName()))
            format->findAllTypesForFile (types, plugin.getFullPathName());
    if (types.isEmpty())
    {
        std::cerr << "no plug-in in " << plugin.getFullPathName() << "\n";
        return 1;
    }
    const auto state = testsupport::editionState ({ { *types[0], "0." } }, false, argc == 4 ? std::atoi (argv[3]) : 1);
    const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    return target.replaceWithData (state.getData(), state.getSize()) ? 0 : 1;
}
