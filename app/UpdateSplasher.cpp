#include "app/UpdateSplasher.h"

#include "app/AppSettings.h"
#include "app/UpdateCheck.h"
#include "engine/ProcessWide.h"
#include "engine/SettingsKeys.h"

UpdateSplasher::Options UpdateSplasher::optionsFromSettings()
{
    Options options;
    // The marker lives beside the settings file, so both editions share it.
    options.markerFile = AppSettings::settingsFile().getSiblingFile ("UpdateCheck.txt");
    if (appProperties != nullptr)
    {
        const auto address = appProperties->getUserSettings()->getValue (SettingsKeys::versionListAddress).trim();
        if (address.isNotEmpty())
            options.listAddress = juce::URL (address);
    }
    return options;
}

UpdateSplasher::UpdateSplasher (const juce::String& name, const juce::String& version)
    : UpdateSplasher (name, version, optionsFromSettings())
{
}

UpdateSplasher::UpdateSplasher (const juce::String& name, const juce::String& version, const Options& options_)
    : productName (name), productVersion (version), options (options_)
{
    if (options.listAddress.isEmpty() || ! VersionListDownload::canRead (options.listAddress))
        return;

    const auto& marker = options.markerFile;
    if (! marker.existsAsFile())
    {
        marker.create();
        startTimer (options.startDelayMs);
        return;
    }
    const auto root = UpdateCheck::readMarker (marker);
    if (UpdateCheck::isCheckDue (root.get(), productName, juce::Time::getCurrentTime()))
        startTimer (options.startDelayMs);
}

UpdateSplasher::~UpdateSplasher()
{
    stopTimer();
    // A thread JUCE gave up on may still be running: its object stays.
    if (download != nullptr && ! download->stop())
        download.release();
    delete splash.getComponent();
}

void UpdateSplasher::timerCallback()
{
    stopTimer();
    if (download != nullptr)
        return;
    download = std::make_unique<VersionListDownload> (
        options.listAddress, options.connectTimeoutMs, options.maxListBytes,
        [this] (std::optional<juce::String> text) { listArrived (std::move (text)); });
    download->start();
}

void UpdateSplasher::listArrived (std::optional<juce::String> text)
{
    finished = true;
    if (! text.has_value())
        return;
    const auto reading = UpdateCheck::readVersionList (*text, productName, productVersion);
    // Not a list: the marker keeps its time, so the next start tries again.
    if (! reading.readable)
        return;
    if (reading.announcedVersion.isNotEmpty())
        showNotice();

    const auto old = UpdateCheck::readMarker (options.markerFile);
    const auto updated = UpdateCheck::markerAfterCheck (old.get(), productName, juce::Time::getCurrentTime());
    updated->writeTo (options.markerFile);
}

juce::Image UpdateSplasher::noticeImage (const juce::String& name)
{
    juce::Image image (juce::Image::RGB, 300, 300, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    g.setFont (18.0f);
    g.drawFittedText (UpdateCheck::noticeText (name), image.getBounds(), juce::Justification::centred, 3);
    return image;
}

void UpdateSplasher::showNotice()
{
    if (splash != nullptr)
        return;
    // Always on top, centred on the main display and brought to the front without
    // taking the focus; it deletes itself after 8 s or at the first click.
    auto* notice = new juce::SplashScreen ("Info", noticeImage (productName), false);
    notice->deleteAfterDelay (juce::RelativeTime::seconds (8), true);
    splash = notice;
}
