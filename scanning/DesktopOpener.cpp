#include "scanning/DesktopOpener.h"

#include "scanning/ProcessReaper.h"

juce::StringArray DesktopOpener::commandFor (const juce::File& fileOrFolder)
{
    const auto path = fileOrFolder.getFullPathName();
    if (! path.startsWithChar ('/'))
        return {};
    return { program, path };
}

bool DesktopOpener::open (const juce::File& fileOrFolder)
{
    const auto command = commandFor (fileOrFolder);
    if (command.isEmpty())
        return false;
    auto opener = std::make_unique<juce::ChildProcess>();
    // Its output goes nowhere, so that no pipe fills up that nobody reads.
    if (! opener->start (command, 0))
        return false;
    ProcessReaper::reapWhenEnded (std::move (opener));
    return true;
}
