// Tells the user, at most once in 48 hours, that a newer version is available:
// shortly after start the version list is read in the background and a newer
// version of the product is shown in a small notice.
#pragma once

#include "app/VersionListDownload.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

class UpdateSplasher : public juce::Timer
{
public:
    struct Options
    {
        // Empty: no check.
        juce::URL listAddress;
        juce::File markerFile;
        int startDelayMs = 3000;
        int connectTimeoutMs = 5000;
        int maxListBytes = 64 * 1024;
    };

    // The address from the settings and the marker beside the settings file.
    static Options optionsFromSettings();

    UpdateSplasher (const juce::String& productName, const juce::String& productVersion);
    UpdateSplasher (const juce::String& productName, const juce::String& productVersion, const Options& options);
    // Breaks off a download in progress and takes a notice still showing with it.
    ~UpdateSplasher() override;

    void timerCallback() override;

    // The notice while it shows, else null.
    juce::SplashScreen* getNotice() const { return splash.getComponent(); }
    bool isArmed() const { return isTimerRunning(); }
    // True once the list was read, or failed to be read.
    bool hasFinished() const { return finished; }

    static juce::Image noticeImage (const juce::String& productName);

private:
    void listArrived (std::optional<juce::String> text);
    void showNotice();

    const juce::String productName;
    const juce::String productVersion;
    juce::Component::SafePointer<juce::SplashScreen> splash;
    const Options options;
    std::unique_ptr<VersionListDownload> download;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateSplasher)
};
