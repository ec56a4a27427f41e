/*
 * Builds the opener's argument list for an absolute path, starts it as a child process and hands
 * it to the reaper so that it leaves no zombie.
 */
#include "scanning/DesktopOpener.h"

#include "scanning/ChildLauncher.h"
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
    const auto opener = ChildLauncher::start (command);
    // 0 means the child was not started.
    if (opener == 0)
        return false;
    ProcessReaper::reapWhenEnded (opener);
    return true;
}
