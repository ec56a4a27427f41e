// The running program's plug-in chooser, answered by a timer inside its modal loop.
#include "AppWindowSupport.h"

#include "app/DialogPrompter.h"
#include "support/FixturePlugins.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* match = dynamic_cast<Type*> (child))
            return match;
        if (auto* match = findChild<Type> (*child))
            return match;
    }
    return nullptr;
}

// Picks a file in the first file browser that appears on the desktop, then presses its
// action button, or cancels the dialog after a few seconds.
struct ChooserAnswer : juce::Timer
{
    explicit ChooserAnswer (juce::File toPick) : file (std::move (toPick)) { startTimer (50); }

    void timerCallback() override
    {
        if (++ticks > 100)
        {
            stopTimer();
            if (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);
            return;
        }
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        {
            auto* top = juce::Desktop::getInstance().getComponent (i);
            auto* browser = top != nullptr ? findChild<juce::FileBrowserComponent> (*top) : nullptr;
            if (browser == nullptr)
                continue;
            stopTimer();
            browser->setRoot (file.getParentDirectory());
            browser->setFileName (file.getFileName());
            if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (top))
                dialog->exitModalState (browser->currentFileIsValid() ? 1 : 0);
            return;
        }
    }

    juce::File file;
    int ticks = 0;
};
} // namespace

TEST (DialogPrompter, PluginChooserTakesAVst3BundleFolderAndAVst2File)
{
    apptest::ignoreXErrorsAsTheApplicationDoes();
    DialogPrompter prompter;
    for (const auto& file : { testsupport::vst3Fixture ("FixtureGain"), testsupport::vst2Fixture ("FixtureGain") })
    {
        SCOPED_TRACE (file.getFullPathName());
        ChooserAnswer answer (file);
        EXPECT_EQ (prompter.choosePluginFile ("Open an audio plugin...", file.getParentDirectory()), file);
    }
}
