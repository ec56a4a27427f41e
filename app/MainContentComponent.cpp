#include "app/MainContentComponent.h"

#include "app/AppSettings.h"
#include "app/DialogPrompter.h"
#include "app/PluginWindow.h"
#include "app/SettingsWindow.h"
#include "app/ToolbarIcons.h"
#include "app/UpdateSplasher.h"
#include "engine/AudioThread.h"
#include "engine/ProcessWide.h"
#include "engine/SettingsKeys.h"
#include "engine/SharedSettingsFile.h"
#include "scanning/CustomPluginListComponent.h"
#include "views/HarmonicAnalysisComponent.h"
#include "views/DynamicsComponent.h"
#include "views/HammersteinAnalysisComponent.h"
#include "views/LinearAnalysisComponent.h"
#include "views/OscilloscopeComponent.h"
#include "views/PerformanceComponent.h"
#include "views/ViewColours.h"

namespace
{
const juce::Colour tabColour (0xffcc8a4d);
const juce::Colour hideOnColour (0xffff0000);
} // namespace

juce::PropertiesFile* MainContentComponent::userSettings()
{
    return appProperties != nullptr ? appProperties->getUserSettings() : nullptr;
}

MainContentComponent::MainContentComponent (const ScreenEdition& screenEdition)
    : edition (screenEdition),
      prompter (std::make_unique<DialogPrompter>())
{
    auto* settings = openProcessWideState();
    setLookAndFeel (&lookAndFeel);
    readAnalysisSettings (settings);

    if (edition.opensAudioDevice)
    {
        // Without a usable device (or any sound card) the screen starts all the same.
        const auto savedState = settings->getXmlValue (SettingsKeys::audioSettings);
        deviceManager.initialise (2, 2, savedState.get(), true, {}, nullptr);
    }
    createSettings (edition.followsHost ? SettingsComponent::Edition::plugin : SettingsComponent::Edition::application);

    createSlotButtons();
    if (edition.followsHost)
        createPlaySwitch();
    if (edition.hasHardwareSource)
        createHardwareButtons();

    addAndMakeVisible (tabs);

    formatManager.addFormat (new juce::VSTPluginFormat());
    formatManager.addFormat (new juce::VST3PluginFormat());

    setOpaque (true);

    createTabs();
    createToolbar();
    createLabels();

    if (auto xml = settings->getXmlValue (SettingsKeys::pluginList))
    {
        knownPluginList.recreateFromXml (*xml);
        lastStoredPluginList = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }
    knownPluginList.addChangeListener (this);
    settings->addChangeListener (this);
    createPluginBrowser();

    versionLabel.setText (AppSettings::version, juce::dontSendNotification);
    topRowHeight = 50;

    createResizableCorner();
    setInitialSize (settings);
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 700);

    // Loading can open alerts; none may run inside a half-built screen.
    if (edition.remembersPlugins && AppSettings::readLoadLastPlugins (settings))
    {
        juce::Component::SafePointer<MainContentComponent> safeThis (this);
        juce::MessageManager::callAsync ([safeThis] {
            if (safeThis != nullptr)
                safeThis->reloadLastPlugins();
        });
    }

    updateSplasher = std::make_unique<UpdateSplasher> ("Sondrik", AppSettings::version);
}

namespace
{
// Screens alive in this process: several plug-in instances in one host share the
// settings store and the log, which go with the last screen.
int screensAlive = 0;
} // namespace

juce::PropertiesFile* MainContentComponent::openProcessWideState()
{
    ++screensAlive;
    if (scanLogger == nullptr)
        scanLogger = AppSettings::createLog().release();
    if (appProperties == nullptr)
    {
        const auto unopenable = AppSettings::keepUnopenableFile (AppSettings::settingsFile());
        if (unopenable != juce::File())
            log ("The settings file " + AppSettings::settingsFile().getFullPathName()
                 + " could not be opened; it is kept as " + unopenable.getFullPathName() + " and the defaults are used");
        appProperties = AppSettings::createStore().release();
        // A file the store could not read would be replaced by the next save.
        const auto kept = AppSettings::keepUnreadableFile (*appProperties->getUserSettings());
        if (kept != juce::File())
            log ("The settings file " + AppSettings::settingsFile().getFullPathName()
                 + " could not be read; it is kept as " + kept.getFullPathName() + " and the defaults are used");
        sharedSettings = new SharedSettingsFile (*appProperties->getUserSettings(), AppSettings::savingDelayMs);
    }
    auto* settings = userSettings();

    // The Dynamics tab's property set starts as a copy of every user setting.
    dynamicResponseSettings.clear();
    if (auto xml = settings->createXml ("userSettings"))
        dynamicResponseSettings.restoreFromXml (*xml);
    return settings;
}

void MainContentComponent::releaseProcessWideState()
{
    if (--screensAlive > 0)
        return;
    // Its last save goes before the store.
    delete sharedSettings;
    sharedSettings = nullptr;
    delete appProperties;
    appProperties = nullptr;
    delete scanLogger;
    scanLogger = nullptr;
}

void MainContentComponent::readAnalysisSettings (juce::PropertiesFile* settings)
{
    hostSampleRate = 44100.0f;
    analysisSampleRate = AppSettings::readSampleRate (settings);
    analysisLength = AppSettings::analysisLengthForQuality (AppSettings::readQuality (settings));
    ViewColours::assign();
    backgroundColour = ViewColours::backgroundForSetting (AppSettings::readBackgroundChoice (settings));
    lookAndFeel.setDefaultSansSerifTypefaceName (MyLookAndFeel::sansSerifTypefaceName());
}

void MainContentComponent::createSlotButtons()
{
    for (int slot = 1; slot <= 2; ++slot)
    {
        auto s = slotMembers (slot);
        s.loadButton.setButtonText (s.loadText);
        s.unloadButton.setButtonText ("X");
        s.hideButton.setButtonText ("M");
        s.hideButton.setClickingTogglesState (true);
        s.hideButton.setColour (juce::TextButton::buttonOnColourId, hideOnColour);
        for (auto* button : { &s.loadButton, &s.unloadButton, &s.hideButton })
        {
            addAndMakeVisible (*button);
            button->addListener (this);
        }
    }
}

void MainContentComponent::createHardwareButtons()
{
    useHardwareButton.setClickingTogglesState (true);
    useHardwareButton.addListener (this);
    useHardwareButton.setToggleState (false, juce::dontSendNotification);
    useHardwareButton.setButtonText ("Use hardware");
    useHardwareButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff006400).darker (0.4f));
    addAndMakeVisible (useHardwareButton);

    adjustLatencyButton.setButtonText ("Adjust HW latency");
    adjustLatencyButton.setColour (juce::TextButton::textColourOnId, accentColour.brighter (0.4f));
    adjustLatencyButton.setColour (juce::TextButton::textColourOffId, accentColour);
    adjustLatencyButton.setColour (juce::TextButton::buttonColourId, transparentColour);
    adjustLatencyButton.addListener (this);
    addChildComponent (adjustLatencyButton);

    hideHardwareButton.setButtonText ("M");
    hideHardwareButton.setClickingTogglesState (true);
    hideHardwareButton.setColour (juce::TextButton::buttonOnColourId, hideOnColour);
    addAndMakeVisible (hideHardwareButton);
    hideHardwareButton.addListener (this);

    // A change in the audio set-up window, or a device that stops, while the hardware runs.
    deviceManager.addChangeListener (this);
}

void MainContentComponent::createTabs()
{
    linearTab = std::make_unique<LinearAnalysisComponent>();
    harmonicTab = std::make_unique<HarmonicAnalysisComponent>();
    hammersteinTab = std::make_unique<HammersteinAnalysisComponent>();
    oscilloscopeTab = std::make_unique<OscilloscopeComponent>();
    dynamicsTab = std::make_unique<DynamicsComponent>();
    performanceTab = std::make_unique<PerformanceComponent>();
    tabs.addTab ("LinearAnalysis", tabColour, linearTab.get(), false);
    tabs.addTab ("HarmonicAnalysis", tabColour, harmonicTab.get(), false);
    tabs.addTab ("Hammerstein", tabColour, hammersteinTab.get(), false);
    tabs.addTab ("Oscilloscope", tabColour, oscilloscopeTab.get(), false);
    tabs.addTab ("Dynamics", tabColour, dynamicsTab.get(), false);
    tabs.addTab ("Performance", tabColour, performanceTab.get(), false);
    applyScaleAndBackground();
}

void MainContentComponent::applyScaleAndBackground()
{
    for (int i = 0; i < numTabs; ++i)
        getTab (i)->setScaleAndBackground (uiScale, backgroundColour);
}

void MainContentComponent::createToolbar()
{
    settingsImage = ToolbarIcons::settings();
    settingsButton = makeToolbarButton ("settings", "Settings", settingsImage.get());
    cameraImage = ToolbarIcons::camera();
    cameraButton = makeToolbarButton ("camera", "Make a screenshot", cameraImage.get());
    pluginWindowImage = ToolbarIcons::pluginWindow();
    pluginWindowButton = makeToolbarButton ("pluginWindow", "Show/hide plugin window", pluginWindowImage.get());
    parallelImage = ToolbarIcons::parallel();
    minusImage = ToolbarIcons::difference();
    parallelOrMinusButton = makeToolbarButton ("parallelOrMinus", "Switch between parallel or serial plugin analysis",
                                               parallelImage.get());
    parallelOrMinusButton->setImages (parallelImage.get(), nullptr, nullptr, nullptr, minusImage.get());
    parallelOrMinusButton->setColour (juce::DrawableButton::backgroundOnColourId, transparentColour);
    parallelOrMinusButton->setClickingTogglesState (true);
    pluginListImage = ToolbarIcons::pluginList();
    pluginListButton = makeToolbarButton ("pluginList", "Show plugin list browser", pluginListImage.get());
    writeTextFileImage = ToolbarIcons::writeTextFile();
    writeTextFileButton = makeToolbarButton ("writeTextFile", "Write data to text file", writeTextFileImage.get());
}

void MainContentComponent::createLabels()
{
    pluginNameLabel.setName ("PluginNameLabel");
    pluginNameLabel.setColour (juce::Label::textColourId, textColour);
    pluginNameLabel.setFont (juce::Font (18.0f));
    pluginNameLabel.setJustificationType (juce::Justification::centred);
    pluginNameLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (pluginNameLabel);

    versionLabel.setColour (juce::Label::textColourId, textColour);
    versionLabel.setFont (juce::Font (9.0f));
    versionLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (versionLabel);
}

void MainContentComponent::createResizableCorner()
{
    constrainer.setFixedAspectRatio (4.0 / 3.0);
    constrainer.setMinimumWidth (1000);
    constrainer.setMaximumWidth (2000);
    resizableCorner = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);
    addAndMakeVisible (*resizableCorner);
}

void MainContentComponent::setInitialSize (juce::PropertiesFile* settings)
{
    uiScale = AppSettings::readScale (settings);
    juce::Rectangle<int> workArea (1920, 1080);
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        workArea = display->userArea;
    setSize (initialSize (uiScale, workArea).getWidth(), initialSize (uiScale, workArea).getHeight());
}

std::unique_ptr<juce::DrawableButton> MainContentComponent::makeToolbarButton (const juce::String& name,
                                                                               const juce::String& tooltip,
                                                                               juce::Drawable* image)
{
    auto button = std::make_unique<juce::DrawableButton> (name, juce::DrawableButton::ImageFitted);
    button->setImages (image);
    button->addListener (this);
    button->setTooltip (tooltip);
    tabs.addAndMakeVisible (*button);
    return button;
}

MainContentComponent::~MainContentComponent()
{
    setLookAndFeel (nullptr);
    knownPluginList.removeChangeListener (this);
    if (auto* settings = userSettings())
        settings->removeChangeListener (this);
    settingsComponent->removeChangeListener (this);
    deviceManager.removeChangeListener (this);
    cancelHardwareLatency();

    for (int slot = 1; slot <= 2; ++slot)
    {
        auto s = slotMembers (slot);
        stopLeavingThread (s.thread, &s.instance, s.name);
    }
    stopHardwareThread();
    // The hardware processor goes before the tabs (it must go before the device
    // manager), so no frame may read the hardware source from here on.
    for (int i = 0; i < numTabs; ++i)
        getTab (i)->setHardwareThread (nullptr);
    if (hardwareProcessor != nullptr)
        hardwareProcessor->detachFromDevice();

    // Its scan ends here, while the settings store it writes to still exists.
    pluginListComponent.reset();

    if (auto* settings = userSettings())
    {
        // A change whose message has not come yet would be lost with the listener.
        storePluginList();
        if (edition.opensAudioDevice)
        {
            const auto deviceState = deviceManager.createStateXml();
            settings->setValue (SettingsKeys::audioSettings, deviceState.get());
        }
        if (edition.remembersPlugins)
        {
            for (int slot = 1; slot <= 2; ++slot)
            {
                auto s = slotMembers (slot);
                if (s.instance != nullptr)
                    settings->setValue (s.storedKey, s.description.createXml().get());
            }
        }
        SharedSettingsFile::saveIfNeeded (*settings);
    }

    pluginWindow1.reset();
    pluginWindow2.reset();

    releaseProcessWideState();
    // The remaining members go in reverse order: tabs before the threads they
    // point to, threads before the plug-in instances.
}

bool MainContentComponent::stopLeavingThread (std::unique_ptr<AudioThread>& thread,
                                              std::unique_ptr<juce::AudioPluginInstance>* processorOwner,
                                              const char* what)
{
    if (thread == nullptr)
        return true;
    if (thread->stopThread (threadStopTimeoutMs))
        return true;

    log ("Analysis thread of " + juce::String (what) + " (" + thread->getThreadName()
         + ") did not stop within " + juce::String (threadStopTimeoutMs) + " ms; it is left in place");
    thread->removeChangeListener (this);
    // JUCE now takes the thread for ended, so it must never be stopped again.
    (void) thread.release();
    if (processorOwner != nullptr)
        (void) processorOwner->release();
    return false;
}

void MainContentComponent::log (const juce::String& message)
{
    if (scanLogger != nullptr)
        scanLogger->logMessage (juce::String (juce::Time::currentTimeMillis()) + " " + message);
}

//==============================================================================
juce::Rectangle<int> MainContentComponent::initialSize (float scale, juce::Rectangle<int> workArea)
{
    int width = (int) (1000.0f * scale);
    int height = (int) (750.0f * scale);
    if (workArea.getWidth() > 0 && workArea.getHeight() > 0)
    {
        const double rw = (double) width / workArea.getWidth();
        const double rh = (double) height / workArea.getHeight();
        if (rw > 1.0 || rh > 1.0)
        {
            const double factor = 0.9 / juce::jmax (rw, rh);
            width = (int) (width * factor);
            height = (int) (height * factor);
        }
    }
    return { width, height };
}

ParentTabComponent* MainContentComponent::getTab (int index) const
{
    switch (index)
    {
        case 0: return linearTab.get();
        case 1: return harmonicTab.get();
        case 2: return hammersteinTab.get();
        case 3: return oscilloscopeTab.get();
        case 4: return dynamicsTab.get();
        case 5: return performanceTab.get();
        default: return nullptr;
    }
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    g.setColour (textColour);
    if (edition.followsHost)
        paintPlayLabels (g);
}

void MainContentComponent::resized()
{
    topRowHeight = tabs.getTabBarDepth();
    const float s = (float) getWidth() / 1000.0f;
    uiScale = s;
    applyScaleAndBackground();

    const int buttonHeight = topRowHeight - 10;
    juce::Rectangle<int> slot (5, 5, 150, buttonHeight);
    auto placeSlot = [&] (juce::Button& load, juce::Button& hide, juce::Button& unload) {
        load.setBounds (slot);
        hide.setBounds (load.getRight() + 3, slot.getY(), buttonHeight, buttonHeight);
        unload.setBounds (hide.getRight() + 3, slot.getY(), buttonHeight, buttonHeight);
        slot.setX (unload.getRight() + 10);
    };
    placeSlot (loadButton1, hideButton1, unloadButton1);
    placeSlot (loadButton2, hideButton2, unloadButton2);
    if (edition.hasHardwareSource)
    {
        useHardwareButton.setBounds (slot);
        hideHardwareButton.setBounds (useHardwareButton.getRight() + 3, slot.getY(), buttonHeight, buttonHeight);
        adjustLatencyButton.setBounds (hideHardwareButton.getRight() + 3, useHardwareButton.getY(), 90, 20);
    }
    if (edition.followsHost)
        layoutPlaySwitch();

    tabs.setBounds (0, topRowHeight, getWidth(), getHeight() - topRowHeight);
    if (pluginListComponent != nullptr)
        pluginListComponent->setBounds (tabs.getBounds());

    int x = (int) ((float) getWidth() - 28.0f * s);
    const int step = (int) (30.0f * s);
    settingsButton->setBounds (x, 0, 28, 28);
    for (auto* button : { parallelOrMinusButton.get(), cameraButton.get(), pluginWindowButton.get(),
                          pluginListButton.get(), writeTextFileButton.get() })
    {
        x -= step;
        button->setBounds (x, button == writeTextFileButton.get() ? 2 : 0, 28, 28);
    }

    pluginNameLabel.setBounds ((int) ((float) getWidth() * 0.25f), tabs.getTabBarDepth() + topRowHeight,
                               (int) ((float) getWidth() * 0.5f), (int) (50.0f * s));
    const float nameHeight = juce::jlimit (0.1f, 10000.0f, 18.0f * s);
    if (pluginNameLabel.getFont().getHeight() != nameHeight)
        pluginNameLabel.setFont (juce::Font (nameHeight));

    versionLabel.setBounds ((int) (3.0f * s), (int) ((float) getHeight() - 15.0f * s), (int) (60.0f * s),
                            (int) (9.0f * s));
    versionLabel.setFont (juce::Font (juce::jlimit (0.1f, 10000.0f, 9.0f * s)));

    resizableCorner->setBounds (getWidth() - 16, getHeight() - 16, 16, 16);

    if (auto* settings = userSettings())
    {
        settings->setValue (SettingsKeys::scale, uiScale);
        SharedSettingsFile::saveIfNeeded (*settings);
    }
}

//==============================================================================
void MainContentComponent::timerCallback()
{
    // The figures the tabs paint come from the sources' passes: with no pass run since
    // the last repaint there is nothing new to paint.
    // A source replaced by another counts as new even at the same pass count.
    std::array<std::pair<const AudioThread*, juce::int64>, 3> passes {};
    const AudioThread* threads[] = { audioThread1.get(), audioThread2.get(), hardwareThread.get() };
    for (size_t i = 0; i < passes.size(); ++i)
        passes[i] = { threads[i], threads[i] != nullptr ? (juce::int64) threads[i]->getPassesRun() : 0 };
    if (passes == passesAtLastRepaint)
        return;
    passesAtLastRepaint = passes;
    repaint();
}

void MainContentComponent::buttonClicked (juce::Button* button)
{
    auto* current = tabs.getCurrentAnalysisTab();

    if (button == &loadButton1 || button == &loadButton2)
    {
        loadPlugin (nullptr, button == &loadButton1 ? 1 : 2);
    }
    else if (button == &unloadButton1 || button == &unloadButton2)
    {
        const int slot = button == &unloadButton1 ? 1 : 2;
        unloadPlugin (slot);
        slotMembers (slot).hideButton.setToggleState (false, juce::dontSendNotification);
    }
    else if (button == &hideButton1)
    {
        if (current != nullptr)
            current->showAudioThread1 = ! hideButton1.getToggleState();
    }
    else if (button == &hideButton2)
    {
        if (current != nullptr)
            current->showAudioThread2 = ! hideButton2.getToggleState();
    }
    else if (button == &useHardwareButton)
    {
        setHardwareOn (useHardwareButton.getToggleState());
    }
    else if (button == &adjustLatencyButton)
    {
        adjustHardwareLatency();
    }
    else if (button == &hideHardwareButton)
    {
        if (current != nullptr)
            current->showHardwareThread = ! hideHardwareButton.getToggleState();
    }
    else if (button == settingsButton.get())
    {
        showSettingsWindow();
    }
    else if (button == cameraButton.get())
    {
        saveScreenshot();
    }
    else if (button == pluginWindowButton.get())
    {
        togglePluginWindows (juce::ModifierKeys::getCurrentModifiersRealtime().isCtrlDown());
    }
    else if (button == pluginListButton.get())
    {
        showPluginBrowser();
    }
    else if (button == writeTextFileButton.get())
    {
        exportCurvesToTextFile();
    }
    else if (button == playSwitch.get() && playSwitch != nullptr)
    {
        // The processor takes the new state from the switch.
        sendChangeMessage();
    }
    else if (button == parallelOrMinusButton.get())
    {
        for (int i = 0; i < numTabs; ++i)
            getTab (i)->differenceMode = parallelOrMinusButton->getToggleState();
    }
}

void MainContentComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == audioThread1.get())
    {
        const bool attackRelease = audioThread1->getAnalysisKind() == AnalysisKind::dynamicsTest
                                   && audioThread1->getAnalysisSubMode() == AnalysisSubMode::attackRelease;
        startTimer (attackRelease ? 1000 : 100);
    }
    else if (source == settingsComponent.get())
    {
        applySettingsChange();
    }
    else if (source == &deviceManager)
    {
        followHardwareDevice();
    }
    else if (source == &knownPluginList)
    {
        storePluginList();
    }
    else if (source == userSettings())
    {
        followStoredPluginList();
    }
}

//==============================================================================
void MainContentComponent::setCurrentTabDrawing (ParentTabComponent* tab, bool enabled)
{
    if (tab == nullptr)
        return;
    tab->setPaintingEnabled (enabled);
    tab->getGraph().setDrawingEnabled (enabled);
    tabDrawingOff = ! enabled;
    if (! enabled)
        return;

    // Shown only now: a modal box leaves the screen on view behind it.
    auto messages = std::move (messagesWhenDrawing);
    messagesWhenDrawing.clear();
    for (const auto& [title, text] : messages)
        prompter->showMessage (juce::MessageBoxIconType::WarningIcon, title, text);
}

void MainContentComponent::showWhenDrawing (const juce::String& title, const juce::String& text)
{
    if (tabDrawingOff)
        messagesWhenDrawing.emplace_back (title, text);
    else
        prompter->showMessage (juce::MessageBoxIconType::WarningIcon, title, text);
}

void MainContentComponent::createAudioThreadForSource (int slot, bool hardware, bool start)
{
    juce::AudioProcessor* processor = hardware ? static_cast<juce::AudioProcessor*> (hardwareProcessor.get())
                                               : slotMembers (slot).instance.get();
    if (processor == nullptr)
        return;
    auto& member = hardware ? hardwareThread : slotMembers (slot).thread;

    // The settings' test signal, and the ramp range and steps as this screen's Dynamics
    // tab holds them (typed or from the settings).
    auto startValues = AnalysisStartValues::fromSettings (userSettings(), analysisSampleRate, analysisLength);
    startValues.rampRange = dynamicsTab->getRampRange();
    startValues.attackRelease = dynamicsTab->getAttackReleaseSettings();

    // No kernel tick may work on a source while its thread is replaced.
    hammersteinTab->stopTimer();
    {
        const juce::ScopedLock swap (threadSwapLock);
        std::unique_ptr<AudioThread> old (member.release());
        member = std::make_unique<AudioThread> (processor, analysisSampleRate, analysisLength, startValues);
        attachThreadToTabs (member.get());
        // Only now does no tab hold the old thread any more.
        // The caller has stopped it already.
        old.reset();

        if (hardware)
            processor->releaseResources();
        processor->prepareToPlay (analysisSampleRate, analysisLength);
        if (start)
            member->startThread();
        hammersteinTab->startTimer (HammersteinAnalysisComponent::tickIntervalMs);
    }

    if (auto* current = tabs.getCurrentAnalysisTab())
    {
        current->sendAnalysisModeToThreads();
        current->updateControlsFromThread();
    }
}

void MainContentComponent::attachThreadToTabs (AudioThread* thread)
{
    if (thread == nullptr)
        return;

    thread->setAnalysisSpeed (currentSpeed());

    for (int i = 0; i < numTabs; ++i)
    {
        auto* tab = getTab (i);
        if (thread == audioThread1.get())
            tab->setAudioThread1 (thread);
        else if (thread == audioThread2.get())
            tab->setAudioThread2 (thread);
        else if (thread == hardwareThread.get())
            tab->setHardwareThread (thread);
    }
    thread->addChangeListener (this);
}

void MainContentComponent::updateSampleRateOfSources()
{
    for (int slot = 1; slot <= 2; ++slot)
    {
        auto s = slotMembers (slot);
        auto& thread = s.thread;
        auto* instance = s.instance.get();
        if (thread == nullptr)
            continue;
        if (! stopSlotThread (slot, false))
        {
            resetSlot (slot);
            continue;
        }
        if (instance != nullptr)
        {
            instance->setRateAndBufferSizeDetails (analysisSampleRate, analysisLength);
            instance->releaseResources();
            createAudioThreadForSource (slot, false);
        }
    }
    recreateHardwareSource();
}

void MainContentComponent::unloadPlugin (int slot)
{
    auto s = slotMembers (slot);
    auto& instance = s.instance;
    if (instance == nullptr)
        return;

    auto* current = tabs.getCurrentAnalysisTab();
    setCurrentTabDrawing (current, false);

    auto& thread = s.thread;
    // A thread that does not stop keeps its plug-in; both are left alone.
    const bool stopped = stopSlotThread (slot, true);
    s.window.reset();
    if (stopped)
    {
        thread.reset();
        instance.reset();
    }
    resetSlot (slot);
    updatePlaySwitch();

    setCurrentTabDrawing (current, true);
    sendChangeMessage();
    repaint();
}

MainContentComponent::SlotMembers MainContentComponent::slotMembers (int slot)
{
    jassert (slot == 1 || slot == 2);
    if (slot == 1)
        return { pluginInstance1, pluginDescription1, pluginWindow1, audioThread1, loadButton1, unloadButton1,
                 hideButton1, pluginSerial1, &ParentTabComponent::setAudioThread1, "slot 1", "Load #1 (file)", SettingsKeys::loadedPluginDescriptions[0] };
    return { pluginInstance2, pluginDescription2, pluginWindow2, audioThread2, loadButton2, unloadButton2,
             hideButton2, pluginSerial2, &ParentTabComponent::setAudioThread2, "slot 2", "Load #2 (file)", SettingsKeys::loadedPluginDescriptions[1] };
}

bool MainContentComponent::stopSlotThread (int slot, bool detachFirst)
{
    auto s = slotMembers (slot);
    if (detachFirst)
        detachSlotFromTabs (slot);
    if (stopLeavingThread (s.thread, &s.instance, s.name))
        return true;
    // The slot loses its plug-in, which the hung thread still holds.
    if (! detachFirst)
        detachSlotFromTabs (slot);
    s.window.reset();
    return false;
}

void MainContentComponent::detachSlotFromTabs (int slot)
{
    const auto setTabThread = slotMembers (slot).setTabThread;
    for (int i = 0; i < numTabs; ++i)
        (getTab (i)->*setTabThread) (nullptr);
}

void MainContentComponent::resetSlot (int slot)
{
    auto s = slotMembers (slot);
    s.description = juce::PluginDescription();
    s.serial = 0;
    s.loadButton.setButtonText (s.loadText);
    updatePluginNameLabel();
}

juce::String MainContentComponent::pluginNameLabelText (const juce::String& name1, const juce::String& name2,
                                                        bool hardwareOn)
{
    juce::String text;
    if (name1.isNotEmpty() && name2.isNotEmpty())
        text = name1 + "/" + name2;
    else
        text = name1.isNotEmpty() ? name1 : name2;
    if (hardwareOn)
        text << " + external hardware";
    return text;
}

void MainContentComponent::updatePluginNameLabel()
{
    const auto name1 = pluginInstance1 != nullptr ? pluginInstance1->getName() : juce::String();
    const auto name2 = pluginInstance2 != nullptr ? pluginInstance2->getName() : juce::String();
    pluginNameLabel.setText (pluginNameLabelText (name1, name2, useHardwareButton.getToggleState()),
                             juce::dontSendNotification);
}

//==============================================================================
void MainContentComponent::openPluginWindow (int slot, bool genericEditor)
{
    auto s = slotMembers (slot);
    auto* instance = s.instance.get();
    if (instance == nullptr)
        return;
    auto& window = s.window;
    window = std::make_unique<PluginWindow> (instance->getName(), slot, instance, this, genericEditor);
    window->toFront (true);
}

void MainContentComponent::togglePluginWindows (bool genericEditor)
{
    if (pluginWindow1 != nullptr || pluginWindow2 != nullptr)
    {
        pluginWindow1.reset();
        pluginWindow2.reset();
        return;
    }
    openPluginWindow (1, genericEditor);
    openPluginWindow (2, genericEditor);
}
