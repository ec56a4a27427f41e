// Running JUCE's message loop on the test thread.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace testsupport
{
inline void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// How many times slower than a normal build this build runs (a sanitizer's), by
// which the waits for an event below are stretched (TestMain.cpp).
int timeFactor();

// Runs the loop until the condition holds or the time (times timeFactor) is up;
// returns the condition.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) (timeoutMs * timeFactor());
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}
} // namespace testsupport
