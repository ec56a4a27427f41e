#include "app/AppSettings.h"

#include <cmath>
#include <map>

juce::String AppSettings::applicationName()
{
    return sizeof (void*) == 8 ? "Sondrik64" : "Sondrik32";
}

juce::File AppSettings::makerFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Xelb");
}

juce::File AppSettings::settingsFile()
{
    return makerFolder().getChildFile (applicationName() + ".settings");
}

juce::File AppSettings::logFile()
{
    return makerFolder().getChildFile ("SondrikLog.txt");
}

juce::PropertiesFile::Options AppSettings::storeOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName();
    // JUCE puts a relative folder under the home folder on Linux; the absolute
    // path keeps the file beside the log in the application data folder.
    options.folderName = makerFolder().getFullPathName();
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

std::unique_ptr<juce::ApplicationProperties> AppSettings::createStore()
{
    auto store = std::make_unique<juce::ApplicationProperties>();
    store->setStorageParameters (storeOptions());
    return store;
}

std::unique_ptr<juce::FileLogger> AppSettings::createLog()
{
    return std::make_unique<juce::FileLogger> (logFile(), juce::String ("Welcome to v") + version, logSizeLimit);
}

juce::var AppSettings::defaultValue (const juce::String& key)
{
    static const std::map<juce::String, juce::var> defaults {
        { "samplerate", 44100.0 },
        { "quality", 1 },
        { "speed", 4 },
        { "backgroundcolour", 1 },
        { "loadLastLoadedPlugin", true },
        { "lastOpenedDir", juce::String() },
        { "scale", 1.0 },
        { "useCustomScanner", true },
        { "lin_sig_amp", 0.0 },
        { "harm_sig_amp", 0.0 },
        { "att_rel_t1", 1.0 },
        { "att_rel_t2", 2.0 },
        { "att_rel_t3", 1.0 },
        { "att_rel_dB1", -20.0 },
        { "att_rel_dB2", 0.0 },
        { "att_rel_dB3", -20.0 },
        { "dynamicResponseMin", -100.0 },
        { "dynamicResponseMax", 0.0 },
        { "dynamicResponseStep", 1.0 },
        { "linear_range", 10.0 },
        // No address: no update check.
        { "versionListAddress", juce::String() },
    };
    auto found = defaults.find (key);
    return found != defaults.end() ? found->second : juce::var();
}

int AppSettings::defaultSinePeriods (int analysisLength, double sampleRate)
{
    return (int) ((double) (analysisLength * 1000) / sampleRate);
}

namespace
{
double readDouble (juce::PropertySet* settings, const char* key)
{
    const double fallback = AppSettings::defaultValue (key);
    return settings != nullptr ? settings->getDoubleValue (key, fallback) : fallback;
}

int readInt (juce::PropertySet* settings, const char* key)
{
    const int fallback = AppSettings::defaultValue (key);
    return settings != nullptr ? settings->getIntValue (key, fallback) : fallback;
}

int readIntInRange (juce::PropertySet* settings, const char* key, int low, int high)
{
    const int value = readInt (settings, key);
    return value >= low && value <= high ? value : (int) AppSettings::defaultValue (key);
}
} // namespace

float AppSettings::readSampleRate (juce::PropertySet* settings)
{
    const double rate = readDouble (settings, "samplerate");
    for (const int offered : sampleRates)
        if (rate == (double) offered)
            return (float) offered;
    return 44100.0f;
}

int AppSettings::readQuality (juce::PropertySet* settings)
{
    // The engine has analysis lengths for qualities 1 to 3 only.
    return readIntInRange (settings, "quality", 1, 3);
}

int AppSettings::readSpeed (juce::PropertySet* settings)
{
    return readIntInRange (settings, "speed", 1, 4);
}

int AppSettings::readBackgroundChoice (juce::PropertySet* settings)
{
    return readInt (settings, "backgroundcolour");
}

float AppSettings::readScale (juce::PropertySet* settings)
{
    // A zero, negative or non-finite scale would give an empty window whose
    // layout then stores that scale again; an enormous one overflows the size.
    const double scale = readDouble (settings, "scale");
    if (! std::isfinite (scale) || scale <= 0.0)
        return 1.0f;
    return juce::jlimit (minimumScale, maximumScale, (float) scale);
}

bool AppSettings::readLoadLastPlugins (juce::PropertySet* settings)
{
    return settings != nullptr ? settings->getBoolValue ("loadLastLoadedPlugin", true) : true;
}

int AppSettings::analysisLengthForQuality (int quality)
{
    return 1 << (quality + 13);
}
