#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

class SharedSettingsFile;

// Objects shared by every part of the process, made by static initialisation.

// The Dynamics tab's ramp range and a copy of the user settings; keys are case-sensitive.
extern juce::PropertySet dynamicResponseSettings;

// Taken by every curve builder, by storing a graph and while a plug-in file is probed.
extern juce::CriticalSection graphLock;

// Taken while an analysis thread is replaced.
extern juce::CriticalSection threadSwapLock;

// The settings store and the log; both null until the analyser screen makes them
// (and always null in a scanning worker). Readers fall back to the defaults.
extern juce::ApplicationProperties* appProperties;
// Saves the store's user settings, merged with what other processes wrote; null with it.
extern SharedSettingsFile* sharedSettings;
extern juce::FileLogger* scanLogger;
