// The name of every settings key, written once: code names a key through these, so a
// misspelled one does not compile. The texts are what stored files hold; never change them.
#pragma once

struct SettingsKeys
{
    // The screen's start values (the settings window's "Save as default").
    static constexpr const char* sampleRate = "samplerate";
    static constexpr const char* quality = "quality";
    static constexpr const char* speed = "speed";
    static constexpr const char* backgroundColour = "backgroundcolour";
    static constexpr const char* scale = "scale";

    // The screen's remembered state.
    static constexpr const char* loadLastLoadedPlugin = "loadLastLoadedPlugin";
    static constexpr const char* loadedPluginDescriptions[2] = { "LoadedPlugin1Desc", "LoadedPlugin2Desc" };
    static constexpr const char* lastOpenedDir = "lastOpenedDir";
    static constexpr const char* audioSettings = "AudioSettings";
    static constexpr const char* pluginList = "pluginList";
    static constexpr const char* versionListAddress = "versionListAddress";

    // The plug-in browser: the scanner switch, and the folders of a scan, one key per
    // format: the prefix followed by the format's name.
    static constexpr const char* useCustomScanner = "useCustomScanner";
    static constexpr const char* lastPluginScanPathPrefix = "lastPluginScanPath_";

    // The tabs' test signals, which every new analysis thread starts from.
    static constexpr const char* linearAmplitude = "lin_sig_amp";
    static constexpr const char* sineAmplitude = "harm_sig_amp";
    static constexpr const char* numSinePeriods = "numofsineperiods";
    static constexpr const char* linearRange = "linear_range";

    // The attack and release segments, 1 to 3.
    static constexpr const char* attackReleaseTimes[3] = { "att_rel_t1", "att_rel_t2", "att_rel_t3" };
    static constexpr const char* attackReleaseLevels[3] = { "att_rel_dB1", "att_rel_dB2", "att_rel_dB3" };

    // The level ramp's range.
    static constexpr const char* rampMin = "dynamicResponseMin";
    static constexpr const char* rampMax = "dynamicResponseMax";
    static constexpr const char* rampStep = "dynamicResponseStep";
};
