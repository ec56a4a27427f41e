// The settings file as the program opens it, and every value read from it: the
// start values, each number key through its limits, the ramp range as the engine
// judges the copy it keeps, the stored plug-ins, the plug-in list, the scan folders
// and the version list address.
#include "support/FuzzCheck.h"

#include "app/AppSettings.h"
#include "app/VersionListDownload.h"
#include "engine/SettingLimits.h"
#include "views/ViewColours.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

namespace
{
const char* const numberKeys[] = { "samplerate",         "quality",           "speed",          "backgroundcolour",
                                   "scale",              "lin_sig_amp",       "harm_sig_amp",   "att_rel_t1",
                                   "att_rel_t2",         "att_rel_t3",        "att_rel_dB1",    "att_rel_dB2",
                                   "att_rel_dB3",        "dynamicResponseMin", "dynamicResponseMax",
                                   "dynamicResponseStep", "linear_range" };

bool within (double v, const SettingLimits::Limits& limits)
{
    return std::isfinite (v) && v >= limits.low && v <= limits.high && (! limits.positive || v > 0.0);
}

void checkNumbers (juce::PropertySet& settings)
{
    for (const char* key : numberKeys)
    {
        const auto* limits = SettingLimits::find (key);
        FUZZ_CHECK (limits != nullptr);
        FUZZ_CHECK (within (SettingLimits::read (&settings, key), *limits));
        FUZZ_CHECK (within ((double) SettingLimits::readInt (&settings, key), *limits));
    }

    const float rate = AppSettings::readSampleRate (&settings);
    FUZZ_CHECK (std::find (AppSettings::sampleRates.begin(), AppSettings::sampleRates.end(), (int) rate)
                != AppSettings::sampleRates.end());
    const int quality = AppSettings::readQuality (&settings);
    FUZZ_CHECK (quality >= 1 && quality <= 3);
    FUZZ_CHECK (AppSettings::analysisLengthForQuality (quality) >= (1 << 14));
    const int speed = AppSettings::readSpeed (&settings);
    FUZZ_CHECK (speed >= 1 && speed <= 4);
    (void) ViewColours::backgroundForSetting (AppSettings::readBackgroundChoice (&settings));
    const float scale = AppSettings::readScale (&settings);
    FUZZ_CHECK (scale >= 0.5f && scale <= 10.0f);
    (void) AppSettings::readLoadLastPlugins (&settings);
}

// The engine reads the ramp range raw from its copy of the settings and judges the three together.
void checkRampRange (const juce::PropertySet& copy)
{
    auto raw = [&copy] (const char* key) {
        return (float) copy.getDoubleValue (key, SettingLimits::defaultOf (key));
    };
    float minDb = raw ("dynamicResponseMin"), maxDb = raw ("dynamicResponseMax"), stepDb = raw ("dynamicResponseStep");
    if (! SettingLimits::sanitiseRampRange (minDb, maxDb, stepDb))
        return;
    FUZZ_CHECK (maxDb > minDb && stepDb > 0.0f);
    const int steps = SettingLimits::rampStepCount (minDb, maxDb, stepDb);
    // 300 dB in the smallest step of 0.1 dB.
    FUZZ_CHECK (steps >= 1 && steps <= 3002);
}

void readStoredPlugins (juce::PropertySet& settings)
{
    for (const char* key : { "LoadedPlugin1Desc", "LoadedPlugin2Desc" })
    {
        juce::PluginDescription description;
        if (const auto xml = settings.getXmlValue (key))
            if (description.loadFromXml (*xml))
                (void) description.createXml();
    }

    juce::KnownPluginList list;
    if (const auto xml = settings.getXmlValue ("pluginList"))
    {
        list.recreateFromXml (*xml);
        (void) list.createXml();
    }

    for (const char* format : { "VST", "VST3" })
        (void) juce::FileSearchPath (settings.getValue (juce::String ("lastPluginScanPath_") + format)).toString();
    (void) settings.getValue ("useCustomScanner").getIntValue();
    (void) juce::File::isAbsolutePath (settings.getValue ("lastOpenedDir"));

    const auto address = settings.getValue ("versionListAddress").trim();
    if (address.isNotEmpty())
        (void) VersionListDownload::canRead (juce::URL (address));
}

// One file for the whole run, gone at its end.
struct TempSettingsFile
{
    const juce::File file = juce::File::createTempFile ("settings");
    ~TempSettingsFile() { file.deleteFile(); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const TempSettingsFile temp;
    const auto& file = temp.file;
    if (! file.replaceWithData (data, size))
        return 0;

    // As the screen opens the file: one JUCE cannot open goes aside first.
    const auto setAside = AppSettings::keepUnopenableFile (file);
    if (setAside != juce::File())
    {
        setAside.deleteFile();
        return 0;
    }

    auto options = AppSettings::storeOptions();
    options.doNotSave = true;
    juce::PropertiesFile settings (file, options);
    checkNumbers (settings);

    // The copy the Dynamics tab and the engine keep.
    juce::PropertySet copy;
    if (const auto xml = settings.createXml ("userSettings"))
        copy.restoreFromXml (*xml);
    checkRampRange (copy);
    readStoredPlugins (settings);

    // A file the store could not read is moved aside.
    const auto kept = AppSettings::keepUnreadableFile (settings);
    FUZZ_CHECK (kept == juce::File() || ! settings.isValidFile());
    kept.deleteFile();
    return 0;
}
