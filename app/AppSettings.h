// Where the settings file and the log live, how they are opened, and the
// start values the analyser screen reads from the settings.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <memory>

class AppSettings
{
public:
    // "Sondrik64" or "Sondrik32", from the pointer size: the two architectures
    // keep separate settings files.
    static juce::String applicationName();

    // The maker's folder under the user's application data: ~/.config/Xelb on Linux.
    static juce::File makerFolder();
    static juce::File settingsFile();
    static juce::File logFile();

    static juce::PropertiesFile::Options storeOptions();
    // A change is saved this long after it.
    static constexpr int savingDelayMs = 3000;
    static std::unique_ptr<juce::ApplicationProperties> createStore();

    // Moves a settings file that the store could not read to a name beside it with
    // ".corrupt" added (never over one kept before), so that the next save does not
    // destroy what a user may still recover. Returns the file it went to; none when
    // the store read its file, or the file is missing or empty.
    static juce::File keepUnreadableFile (const juce::PropertiesFile& settings);
    // The same, before the store opens it, for a file that JUCE's reader cannot open
    // without crashing or hanging: anything but plain XML (engine/XmlTextCheck: a
    // document type, deep nesting, bytes that are not UTF-8; JUCE's binary forms
    // too), or a stored XML value with an element after text inside it (the program
    // writes none of them). Returns the file it went to, or none.
    static juce::File keepUnopenableFile (const juce::File& file);

    // Why the settings file cannot be written (the system's own words where it has
    // them), for a save that failed.
    static juce::String whyNotWritable (const juce::File& file);

    // Opens the log shared by every edition, first cutting an old file down
    // to its last logSizeLimit bytes.
    static std::unique_ptr<juce::FileLogger> createLog();

    static constexpr juce::int64 logSizeLimit = 131072;
    static constexpr const char* version = JUCE_APPLICATION_VERSION_STRING;

    // The default of every settings key whose default does not depend on the
    // analysis (numbers: SettingLimits). A key that is not listed has no default
    // (it is absent).
    static juce::var defaultValue (const juce::String& key);

    // "numofsineperiods": the whole-period tone at or just below 1000 Hz.
    static int defaultSinePeriods (int analysisLength, double sampleRate);
    // The periods that give, in N samples at the new rate, the tone that the old periods
    // gave at the old rate and length, to the nearest period; kept to 1 ... N/2 - 1.
    static int rescaledSinePeriods (int periods, double oldRate, int oldLength, double newRate, int newLength);

    // The analysis rates the settings window offers, in its order. Only these are
    // taken from the settings: the views' axes are not made for other rates.
    static constexpr std::array<int, 8> sampleRates { 11025, 22050, 44100, 48000, 88200, 96000, 192000, 384000 };

    // Start values, read from the user settings (null: no store, defaults).
    // Each is kept to the range the rest of the system can use (SettingLimits).
    static float readSampleRate (juce::PropertySet* settings);
    static int readQuality (juce::PropertySet* settings);
    static int readSpeed (juce::PropertySet* settings);
    static int readBackgroundChoice (juce::PropertySet* settings);
    static float readScale (juce::PropertySet* settings);
    static bool readLoadLastPlugins (juce::PropertySet* settings);

    // 2 to the power (quality + 13).
    static int analysisLengthForQuality (int quality);
};
