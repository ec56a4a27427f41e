#include "engine/ProcessWide.h"

juce::PropertySet dynamicResponseSettings { false };
juce::CriticalSection graphLock;
juce::CriticalSection threadSwapLock;
juce::ApplicationProperties* appProperties = nullptr;
juce::FileLogger* scanLogger = nullptr;
