// Watches the shared settings store and the plug-in lists of some screens while the
// message loop runs: how often each sent its change message, and when the last one came.
#pragma once

#include "app/MainContentComponent.h"
#include "engine/ProcessWide.h"
#include "engine/SettingsKeys.h"
#include "support/MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace testsupport
{
class SettingsTraffic : private juce::ChangeListener
{
public:
    explicit SettingsTraffic (std::vector<MainContentComponent*> watched) : screens (std::move (watched))
    {
        appProperties->getUserSettings()->addChangeListener (this);
        for (auto* s : screens)
            s->getKnownPluginList().addChangeListener (this);
        restart();
    }

    ~SettingsTraffic() override { stopWatching(); }

    // Before the screens or the store go: they must not outlive what they tell.
    void stopWatching()
    {
        if (appProperties != nullptr)
            appProperties->getUserSettings()->removeChangeListener (this);
        for (auto* s : screens)
            s->getKnownPluginList().removeChangeListener (this);
        screens.clear();
    }

    void restart()
    {
        settingsMessages = listMessages = 0;
        started = last = juce::Time::getMillisecondCounterHiRes();
    }

    // Runs the loop until nothing was sent for quietMs, at most limitMs after restart();
    // true when it went quiet in time.
    bool settle (int limitMs, int quietMs = 500)
    {
        const auto end = started + limitMs * timeFactor();
        for (;;)
        {
            pump (10);
            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (now - last >= quietMs)
                return true;
            if (now > end + quietMs)
                return false;
        }
    }

    // From restart() to the last message seen.
    double settledAfterMs() const { return last - started; }

    // The key's text as it is now.
    static juce::String storedList() { return appProperties->getUserSettings()->getValue (SettingsKeys::pluginList); }

    int settingsMessages = 0, listMessages = 0;
    // More than this many messages: the screens bounce the key between them.
    static constexpr int runawayMessages = 5000;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        last = juce::Time::getMillisecondCounterHiRes();
        if (source == appProperties->getUserSettings())
            ++settingsMessages;
        else
            ++listMessages;
        // Screens that bounce the key between them keep the message loop inside one
        // dispatch for ever: they are cut off here, so that the test can fail.
        if (settingsMessages + listMessages > runawayMessages)
            for (auto* s : screens)
            {
                appProperties->getUserSettings()->removeChangeListener (s);
                s->getKnownPluginList().removeChangeListener (s);
            }
    }

    std::vector<MainContentComponent*> screens;
    double started = 0.0, last = 0.0;
};
} // namespace testsupport
