// The analyser screen's settings: the component, the window that shows it, and
// applying a change of rate, quality, speed or background.
#include "app/MainContentComponent.h"

#include "app/AppSettings.h"
#include "app/SettingsComponent.h"
#include "app/SettingsWindow.h"
#include "engine/AudioThread.h"
#include "engine/SettingsKeys.h"
#include "engine/UserPrompter.h"
#include "views/ParentTabComponent.h"
#include "views/ViewColours.h"

void MainContentComponent::createSettings (SettingsComponent::Edition settingsEdition)
{
    settingsComponent = std::make_unique<SettingsComponent> (&deviceManager, settingsEdition);
    settingsComponent->addChangeListener (this);
    settingsComponent->setSize (300, 300);
    settingsComponent->onSaveFailure = [this] (const juce::String& message) {
        prompter->showMessage (juce::MessageBoxIconType::WarningIcon, "Settings could not be saved", message);
    };
}

void MainContentComponent::showSettingsWindow()
{
    settingsWindow.reset();
    settingsWindow = std::make_unique<SettingsWindow>();
    settingsWindow->setContentNonOwned (settingsComponent.get(), true);
    settingsWindow->setTopLeftPosition (150, 150);
    settingsWindow->setVisible (true);
}

void MainContentComponent::setAnalysisRateAndLength (float rate, int length)
{
    analysisSampleRate = rate;
    analysisLength = length;
}

void MainContentComponent::deleteSettingsWindow()
{
    settingsWindow.reset();
}

int MainContentComponent::currentSpeed() const
{
    return settingsComponent != nullptr ? settingsComponent->getSpeed()
                                        : AppSettings::readSpeed (userSettings());
}

std::optional<int> MainContentComponent::ownSinePeriodsInForce (const juce::PropertiesFile& settings) const
{
    // Until the key itself is changed again, by the user on a screen.
    if (ownSinePeriods.has_value() && ownSinePeriods->fromKey == settings.getValue (SettingsKeys::numSinePeriods))
        return ownSinePeriods->periods;
    return std::nullopt;
}

void MainContentComponent::keepSineFrequency (float newRate, int newLength)
{
    // The key counts periods in N samples: without rescaling, a longer analysis or a
    // higher rate would move the tone.
    auto* settings = userSettings();
    if (settings == nullptr || (newRate == analysisSampleRate && newLength == analysisLength))
        return;
    const int periods = ownSinePeriodsInForce (*settings).value_or (settings->getIntValue (
        SettingsKeys::numSinePeriods, AppSettings::defaultSinePeriods (analysisLength, analysisSampleRate)));
    const int rescaled = AppSettings::rescaledSinePeriods (periods, analysisSampleRate, analysisLength, newRate,
                                                           newLength);
    // The plug-in edition follows its host's rate: it keeps the tone to itself and
    // leaves the key as the application counts it.
    if (edition.followsHost)
        ownSinePeriods = OwnSinePeriods { settings->getValue (SettingsKeys::numSinePeriods), rescaled };
    else
        settings->setValue (SettingsKeys::numSinePeriods, rescaled);
}

void MainContentComponent::applySettingsChange()
{
    auto& settings = *settingsComponent;
    const float rate = settings.getEdition() == SettingsComponent::Edition::plugin
                           ? (float) settings.getOsFactor() * hostSampleRate
                           : settings.getSampleRate();
    const int length = AppSettings::analysisLengthForQuality (settings.getQuality());
    const int speed = settings.getSpeed();

    // Only rate, length and speed need new threads; re-creating them for a new
    // background would throw away a sweep's or a ramp's progress.
    bool speedDiffers = false;
    for (auto* thread : { slot (1).thread.get(), slot (2).thread.get(), hardwareSource.getThread() })
        speedDiffers = speedDiffers || (thread != nullptr && thread->getAnalysisSpeed() != speed);
    const bool analysisChanged = rate != analysisSampleRate || length != analysisLength || speedDiffers;

    if (analysisChanged)
    {
        const SourceChange change (*this);
        keepSineFrequency (rate, length);
        analysisSampleRate = rate;
        analysisLength = length;
        updateSampleRateOfSources();
    }

    backgroundColour = ViewColours::backgroundForSetting (settings.getBackgroundColour());
    applyScaleAndBackground();
    repaint();
    // The plug-in edition's processor takes the factor the box now shows, also when
    // the analysis rate stays (a restored factor the analysis had not moved to yet).
    if (analysisChanged || edition.followsHost)
        sendChangeMessage();
}
