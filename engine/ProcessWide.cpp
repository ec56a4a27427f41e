/*
 * Defines the shared objects; the pointers start null, and false makes the property set's keys
 * case-sensitive.
 */
#include "engine/ProcessWide.h"

juce::PropertySet dynamicResponseSettings { false };
juce::CriticalSection graphLock;
juce::CriticalSection threadSwapLock;
juce::ApplicationProperties* appProperties = nullptr;
SharedSettingsFile* sharedSettings = nullptr;
juce::FileLogger* scanLogger = nullptr;
