#include "app/MainContentComponent.h"

#include "app/AppSettings.h"
#include "app/DialogPrompter.h"
#include "app/PlaceholderTab.h"
#include "app/PluginWindow.h"
#include "app/ToolbarIcons.h"
#include "engine/AudioThread.h"
#include "engine/ProcessWide.h"
#include "engine/SettingLimits.h"
#include "views/LinearAnalysisComponent.h"
#include "views/PerformanceComponent.h"
#include "views/ViewColours.h"

namespace
{
juce::PropertiesFile* userSettings()
{
    return appProperties != nullptr ? appProperties->getUserSettings() : nullptr;
}

const juce::Colour tabColour (0xffcc8a4d);
const juce::Colour hideOnColour (0xffff0000);
} // namespace

MainContentComponent::MainContentComponent()
    : prompter (std::make_unique<DialogPrompter>())
{
    if (scanLogger == nullptr)
        scanLogger = AppSettings::createLog().release();
    if (appProperties == nullptr)
    {
        appProperties = AppSettings::createStore().release();
        // A file the store could not read would be replaced by the next save.
        const auto kept = AppSettings::keepUnreadableFile (*appProperties->getUserSettings());
        if (kept != juce::File())
            log ("The settings file " + AppSettings::settingsFile().getFullPathName()
                 + " could not be read; it is kept as " + kept.getFullPathName() + " and the defaults are used");
    }
    auto* settings = userSettings();

    // The Dynamics tab's property set starts as a copy of every user setting.
    dynamicResponseSettings.clear();
    if (auto xml = settings->createXml ("userSettings"))
        dynamicResponseSettings.restoreFromXml (*xml);

    setLookAndFeel (&lookAndFeel);

    hostSampleRate = 44100.0f;
    analysisSampleRate = AppSettings::readSampleRate (settings);
    analysisLength = AppSettings::analysisLengthForQuality (AppSettings::readQuality (settings));
    ViewColours::assign (AppSettings::readBackgroundChoice (settings));
    lookAndFeel.setDefaultSansSerifTypefaceName (MyLookAndFeel::sansSerifTypefaceName());

    {
        // Without a usable device (or any sound card) the screen starts all the same.
        const auto savedState = settings->getXmlValue ("AudioSettings");
        deviceManager.initialise (2, 2, savedState.get(), true, {}, nullptr);
    }

    auto setUpSlotButtons = [this] (juce::TextButton& load, juce::TextButton& unload, juce::TextButton& hide,
                                    const juce::String& loadText) {
        load.setButtonText (loadText);
        unload.setButtonText ("X");
        hide.setButtonText ("M");
        hide.setClickingTogglesState (true);
        hide.setColour (juce::TextButton::buttonOnColourId, hideOnColour);
        for (auto* button : { &load, &unload, &hide })
        {
            addAndMakeVisible (*button);
            button->addListener (this);
        }
    };
    setUpSlotButtons (loadButton1, unloadButton1, hideButton1, "Load #1 (file)");
    setUpSlotButtons (loadButton2, unloadButton2, hideButton2, "Load #2 (file)");

    useHardwareButton.setClickingTogglesState (true);
    useHardwareButton.addListener (this);
    useHardwareButton.setToggleState (false, juce::dontSendNotification);
    useHardwareButton.setButtonText ("Use hardware");
    useHardwareButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff006400).darker (0.4f));
    addAndMakeVisible (useHardwareButton);
    // The hardware source's processor is not part of the program yet.
    useHardwareButton.setEnabled (false);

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

    addAndMakeVisible (tabs);

    formatManager.addFormat (new juce::VSTPluginFormat());
    formatManager.addFormat (new juce::VST3PluginFormat());

    setOpaque (true);

    linearTab = std::make_unique<LinearAnalysisComponent>();
    harmonicTab = std::make_unique<PlaceholderTab> (AnalysisKind::sineTone, AnalysisSubMode::singleTone);
    hammersteinTab = std::make_unique<PlaceholderTab> (AnalysisKind::hammersteinSweep, AnalysisSubMode::impulse);
    oscilloscopeTab = std::make_unique<PlaceholderTab> (AnalysisKind::sineTone, AnalysisSubMode::singleTone);
    dynamicsTab = std::make_unique<PlaceholderTab> (AnalysisKind::dynamicsTest, AnalysisSubMode::levelRamp);
    performanceTab = std::make_unique<PerformanceComponent>();
    tabs.addTab ("LinearAnalysis", tabColour, linearTab.get(), false);
    tabs.addTab ("HarmonicAnalysis", tabColour, harmonicTab.get(), false);
    tabs.addTab ("Hammerstein", tabColour, hammersteinTab.get(), false);
    tabs.addTab ("Oscilloscope", tabColour, oscilloscopeTab.get(), false);
    tabs.addTab ("Dynamics", tabColour, dynamicsTab.get(), false);
    tabs.addTab ("Performance", tabColour, performanceTab.get(), false);

    settingsImage = ToolbarIcons::settings();
    settingsButton = makeToolbarButton ("settings", "Settings", settingsImage.get());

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
    // The settings window and the plug-in browser are not part of the program yet.
    for (auto* button : { settingsButton.get(), pluginListButton.get() })
        button->setEnabled (false);

    if (auto xml = settings->getXmlValue ("pluginList"))
        knownPluginList.recreateFromXml (*xml);
    knownPluginList.addChangeListener (this);

    versionLabel.setText (AppSettings::version, juce::dontSendNotification);
    topRowHeight = 50;

    constrainer.setFixedAspectRatio (4.0 / 3.0);
    constrainer.setMinimumWidth (1000);
    constrainer.setMaximumWidth (2000);
    resizableCorner = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);
    addAndMakeVisible (*resizableCorner);

    uiScale = AppSettings::readScale (settings);
    juce::Rectangle<int> workArea (1920, 1080);
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        workArea = display->userArea;
    setSize (initialSize (uiScale, workArea).getWidth(), initialSize (uiScale, workArea).getHeight());

    // Loading can open alerts; none may run inside a half-built screen.
    if (AppSettings::readLoadLastPlugins (settings))
    {
        juce::Component::SafePointer<MainContentComponent> safeThis (this);
        juce::MessageManager::callAsync ([safeThis] {
            if (safeThis != nullptr)
                safeThis->reloadLastPlugins();
        });
    }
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

    stopLeavingThread (audioThread1, &pluginInstance1, "slot 1");
    stopLeavingThread (audioThread2, &pluginInstance2, "slot 2");
    stopLeavingThread (hardwareThread, nullptr, "hardware");

    if (auto* settings = userSettings())
    {
        const auto deviceState = deviceManager.createStateXml();
        settings->setValue ("AudioSettings", deviceState.get());
        if (pluginInstance1 != nullptr)
            settings->setValue ("LoadedPlugin1Desc", pluginDescription1.createXml().get());
        if (pluginInstance2 != nullptr)
            settings->setValue ("LoadedPlugin2Desc", pluginDescription2.createXml().get());
        appProperties->saveIfNeeded();
    }
    delete appProperties;
    appProperties = nullptr;

    pluginListComponent.reset();
    pluginWindow1.reset();
    pluginWindow2.reset();

    delete scanLogger;
    scanLogger = nullptr;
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
}

void MainContentComponent::resized()
{
    topRowHeight = tabs.getTabBarDepth();
    const float s = (float) getWidth() / 1000.0f;
    uiScale = s;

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
    useHardwareButton.setBounds (slot);
    hideHardwareButton.setBounds (useHardwareButton.getRight() + 3, slot.getY(), buttonHeight, buttonHeight);
    adjustLatencyButton.setBounds (hideHardwareButton.getRight() + 3, useHardwareButton.getY(), 90, 20);

    tabs.setBounds (0, topRowHeight, getWidth(), getHeight() - topRowHeight);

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
        settings->setValue ("scale", uiScale);
        appProperties->saveIfNeeded();
    }
}

//==============================================================================
void MainContentComponent::timerCallback()
{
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
        (slot == 1 ? hideButton1 : hideButton2).setToggleState (false, juce::dontSendNotification);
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
    else if (button == &hideHardwareButton)
    {
        if (current != nullptr)
            current->showHardwareThread = ! hideHardwareButton.getToggleState();
    }
    else if (button == cameraButton.get())
    {
        saveScreenshot();
    }
    else if (button == pluginWindowButton.get())
    {
        togglePluginWindows (juce::ModifierKeys::getCurrentModifiersRealtime().isCtrlDown());
    }
    else if (button == writeTextFileButton.get())
    {
        exportCurvesToTextFile();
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
        const bool attackRelease = audioThread1->analysisKind == AnalysisKind::dynamicsTest
                                   && audioThread1->analysisSubMode == AnalysisSubMode::attackRelease;
        startTimer (attackRelease ? 1000 : 100);
    }
    else if (source == &knownPluginList)
    {
        if (auto* settings = userSettings())
            if (auto xml = knownPluginList.createXml())
                settings->setValue ("pluginList", xml.get());
    }
}

//==============================================================================
void MainContentComponent::setCurrentTabDrawing (ParentTabComponent* tab, bool enabled)
{
    if (tab == nullptr)
        return;
    tab->setPaintingEnabled (enabled);
    tab->getGraph().setDrawingEnabled (enabled);
}

void MainContentComponent::createAudioThreadForSource (int slot, bool hardware)
{
    juce::AudioProcessor* processor = hardware ? nullptr
                                      : slot == 1 ? static_cast<juce::AudioProcessor*> (pluginInstance1.get())
                                                  : static_cast<juce::AudioProcessor*> (pluginInstance2.get());
    // The hardware source's processor is not part of the program yet.
    if (processor == nullptr)
        return;
    auto& member = slot == 1 ? audioThread1 : audioThread2;

    {
        const juce::ScopedLock swap (threadSwapLock);
        std::unique_ptr<AudioThread> old (member.release());
        member = std::make_unique<AudioThread> (processor, analysisSampleRate, analysisLength);
        attachThreadToTabs (member.get());
        // Only now does no tab hold the old thread any more.
        // The caller has stopped it already.
        old.reset();

        processor->prepareToPlay (analysisSampleRate, analysisLength);
        member->startThread();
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

    // The attack and release steps and the speed as the Dynamics tab and the
    // settings hold them.
    auto* settings = userSettings();
    auto read = [settings] (const char* key) { return (float) SettingLimits::read (settings, key); };
    thread->setAttackRelease (read ("att_rel_t1"), read ("att_rel_t2"), read ("att_rel_t3"),
                              read ("att_rel_dB1"), read ("att_rel_dB2"), read ("att_rel_dB3"));
    thread->analysisSpeed = AppSettings::readSpeed (settings);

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
        auto& thread = slot == 1 ? audioThread1 : audioThread2;
        auto* instance = slot == 1 ? pluginInstance1.get() : pluginInstance2.get();
        if (thread == nullptr)
            continue;
        if (! stopLeavingThread (thread, slot == 1 ? &pluginInstance1 : &pluginInstance2, slotName (slot)))
        {
            // The slot loses its plug-in, which the hung thread still holds.
            detachSlotFromTabs (slot);
            (slot == 1 ? pluginWindow1 : pluginWindow2).reset();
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
}

void MainContentComponent::unloadPlugin (int slot)
{
    auto& instance = slot == 1 ? pluginInstance1 : pluginInstance2;
    if (instance == nullptr)
        return;

    auto* current = tabs.getCurrentAnalysisTab();
    setCurrentTabDrawing (current, false);

    auto& thread = slot == 1 ? audioThread1 : audioThread2;
    detachSlotFromTabs (slot);
    // A thread that does not stop keeps its plug-in; both are left alone.
    const bool stopped = stopLeavingThread (thread, &instance, slotName (slot));
    (slot == 1 ? pluginWindow1 : pluginWindow2).reset();
    if (stopped)
    {
        thread.reset();
        instance.reset();
    }
    resetSlot (slot);

    setCurrentTabDrawing (current, true);
    sendChangeMessage();
    repaint();
}

const char* MainContentComponent::slotName (int slot)
{
    return slot == 1 ? "slot 1" : "slot 2";
}

void MainContentComponent::detachSlotFromTabs (int slot)
{
    for (int i = 0; i < numTabs; ++i)
    {
        if (slot == 1)
            getTab (i)->setAudioThread1 (nullptr);
        else
            getTab (i)->setAudioThread2 (nullptr);
    }
}

void MainContentComponent::resetSlot (int slot)
{
    (slot == 1 ? pluginDescription1 : pluginDescription2) = juce::PluginDescription();
    (slot == 1 ? loadButton1 : loadButton2).setButtonText (slot == 1 ? "Load #1 (file)" : "Load #2 (file)");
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
void MainContentComponent::reloadLastPlugins()
{
    auto* settings = userSettings();
    if (settings == nullptr)
        return;

    const char* const keys[] = { "LoadedPlugin1Desc", "LoadedPlugin2Desc" };
    std::vector<std::unique_ptr<juce::XmlElement>> stored;
    juce::StringArray texts;
    for (const char* key : keys)
    {
        stored.push_back (settings->getXmlValue (key));
        texts.add (settings->getValue (key));
        settings->removeValue (key);
    }
    // On disk before any plug-in is created: one that crashes the process must not be
    // reloaded at every later start. Without that, none is loaded; they stay
    // remembered for a start that can save.
    if (! settings->saveIfNeeded())
    {
        for (int i = 0; i < 2; ++i)
            if (texts[i].isNotEmpty())
                settings->setValue (keys[i], texts[i]);
        prompter->showMessage (juce::MessageBoxIconType::WarningIcon, "Settings could not be saved",
                               "The plugins of the last session were not loaded, because the settings file "
                               "could not be written:\n"
                                   + settings->getFile().getFullPathName()
                                   + "\n\nA plugin that ends the program would otherwise be loaded again "
                                     "at every start.");
        return;
    }

    for (const auto& xml : stored)
    {
        juce::PluginDescription description;
        if (xml != nullptr && description.loadFromXml (*xml))
            loadPlugin (&description, -1);
    }
}

void MainContentComponent::loadPlugin (const juce::PluginDescription* description, int slot)
{
    if (slot == -1 && pluginInstance1 != nullptr && pluginInstance2 != nullptr)
    {
        const bool first = prompter->askOkCancel (
            juce::MessageBoxIconType::InfoIcon, "Both slots in use",
            "Please select which of the two already loaded plugins you want to replace", "#1", "#2");
        unloadPlugin (first ? 1 : 2);
    }

    if (pluginListComponent != nullptr && pluginListComponent->getParentComponent() == this)
        hidePluginBrowser();

    // A copy: the caller's description may be a slot's own, which unloading resets.
    juce::PluginDescription chosen;
    if (description != nullptr)
        chosen = *description;
    else if (! choosePluginType (chosen))
        return;

    if (chosen.isInstrument)
    {
        prompter->showMessage (juce::MessageBoxIconType::WarningIcon, "Instrument plugin",
                               "Can only process effect plugins");
        return;
    }

    auto* current = tabs.getCurrentAnalysisTab();
    setCurrentTabDrawing (current, false);

    const int target = slot == 1 || (slot != 2 && pluginInstance1 == nullptr) ? 1 : 2;

    // The new instance is made before the slot's old thread goes, so that a
    // failure leaves the old plug-in measured.
    juce::String error;
    auto instance = formatManager.createPluginInstance (chosen, (double) analysisSampleRate, analysisLength, error);
    const bool loaded = instance != nullptr;
    if (loaded)
        putPluginInSlot (std::move (instance), chosen, target);
    else
        prompter->showMessage (juce::MessageBoxIconType::WarningIcon, "Plugin could not be loaded", "Error: " + error);

    setCurrentTabDrawing (current, true);
    if (loaded)
        repaint();
}

bool MainContentComponent::choosePluginType (juce::PluginDescription& chosen)
{
    auto* settings = userSettings();
    const auto lastFolder = settings != nullptr ? settings->getValue ("lastOpenedDir") : juce::String();
    const auto startFolder = juce::File::isAbsolutePath (lastFolder)
                                 ? juce::File (lastFolder)
                                 : juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    const auto file = prompter->choosePluginFile ("Open an audio plugin...", startFolder);
    if (file == juce::File())
        return false;

    if (settings != nullptr)
    {
        settings->setValue ("lastOpenedDir", file.getParentDirectory().getFullPathName());
        appProperties->saveIfNeeded();
    }

    juce::OwnedArray<juce::PluginDescription> types;
    {
        // Held for the probing only: a modal loop services the message-manager lock,
        // which the graph's render thread may hold while it waits for this one.
        const juce::ScopedLock probing (graphLock);
        for (auto* format : formatManager.getFormats())
        {
            if (format->fileMightContainThisPluginType (file.getFullPathName()))
                format->findAllTypesForFile (types, file.getFullPathName());
            if (! types.isEmpty())
                break;
        }
    }

    if (types.isEmpty())
    {
        prompter->showMessage (juce::MessageBoxIconType::WarningIcon, "Could not open the plugin",
                               "Please select a supported format");
        return false;
    }

    int index = 0;
    if (types.size() > 1)
    {
        juce::StringArray names;
        for (auto* type : types)
            names.add (type->name);
        index = prompter->chooseFromMenu (names);
        if (! juce::isPositiveAndBelow (index, types.size()))
            return false;
    }
    chosen = *types[index];
    return true;
}

void MainContentComponent::putPluginInSlot (std::unique_ptr<juce::AudioPluginInstance> instance,
                                            const juce::PluginDescription& description, int slot)
{
    jassert (instance != nullptr && (slot == 1 || slot == 2));
    auto& thread = slot == 1 ? audioThread1 : audioThread2;
    auto& member = slot == 1 ? pluginInstance1 : pluginInstance2;

    if (thread != nullptr)
    {
        detachSlotFromTabs (slot);
        if (stopLeavingThread (thread, &member, slotName (slot)))
            thread.reset();
    }

    (slot == 1 ? pluginWindow1 : pluginWindow2).reset();
    stopTimer();
    member = std::move (instance);
    if (member->supportsDoublePrecisionProcessing())
        member->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    startTimer (100);

    (slot == 1 ? pluginDescription1 : pluginDescription2) = description;
    knownPluginList.addType (description);
    if (auto* settings = userSettings())
        settings->removeValue (slot == 1 ? "LoadedPlugin1Desc" : "LoadedPlugin2Desc");

    createAudioThreadForSource (slot, false);
    openPluginWindow (slot, false);
    (slot == 1 ? loadButton1 : loadButton2).setButtonText (member->getName());

    sendChangeMessage();
    updatePluginNameLabel();
}

void MainContentComponent::hidePluginBrowser()
{
    if (auto* current = tabs.getCurrentAnalysisTab())
    {
        current->getGraph().setDrawingEnabled (true);
        current->getGraph().setVisible (true);
    }
    if (pluginListComponent != nullptr)
        removeChildComponent (pluginListComponent.get());
}

//==============================================================================
void MainContentComponent::openPluginWindow (int slot, bool genericEditor)
{
    auto* instance = slot == 1 ? pluginInstance1.get() : pluginInstance2.get();
    if (instance == nullptr)
        return;
    auto& window = slot == 1 ? pluginWindow1 : pluginWindow2;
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

juce::File MainContentComponent::withPngExtension (const juce::File& chosen)
{
    return chosen.getFileExtension().isEmpty() ? chosen.withFileExtension ("png") : chosen;
}

juce::File MainContentComponent::confirmFileToWrite (const juce::File& file)
{
    if (! file.exists())
        return file;
    const bool overwrite = prompter->askOkCancel (
        juce::MessageBoxIconType::WarningIcon, "File already exists",
        "There's already a file called: " + file.getFullPathName() + "\n\nAre you sure you want to overwrite it?",
        "Overwrite", "Cancel");
    return overwrite ? file : juce::File();
}

juce::Image MainContentComponent::makeScreenshot()
{
    auto* cur = tabs.getCurrentAnalysisTab();
    if (cur == nullptr)
        return {};

    auto image = createComponentSnapshot (juce::Rectangle<int> (0, 0, getWidth(), versionLabel.getY()), true, 1.0f);

    // The snapshot leaves out OpenGL content: the graph's own frame goes in its place.
    auto& graph = cur->getGraph();
    const auto frame = graph.getSnapshot (5000);
    if (frame.isValid())
    {
        juce::Graphics g (image);
        g.drawImage (frame, juce::Rectangle<int> (cur->getX() + graph.getX(), topRowHeight + cur->getY() + graph.getY(),
                                                  graph.getWidth(), graph.getHeight())
                                .toFloat());
    }
    return image;
}

void MainContentComponent::saveScreenshot()
{
    if (tabs.getCurrentAnalysisTab() == nullptr)
        return;
    const auto image = makeScreenshot();

    const auto chosen = prompter->chooseFileToSave ("Save as PNG file...", {});
    if (chosen == juce::File())
        return;
    // The extension comes first, so that the question is about the file that is written.
    const auto file = confirmFileToWrite (withPngExtension (chosen));
    if (file == juce::File())
        return;

    // Written beside the target and moved over it only when complete, so a failed
    // write leaves an existing file as it was.
    juce::TemporaryFile temporary (file);
    auto result = juce::Result::ok();
    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (out.failedToOpen())
            result = out.getStatus();
        else if (! juce::PNGImageFormat().writeImageToStream (image, out))
            result = juce::Result::fail ("The image could not be encoded");
        else
        {
            out.flush();
            result = out.getStatus();
        }
    }
    if (result.wasOk() && ! temporary.overwriteTargetFileWithTemporary())
        result = juce::Result::fail ("The file could not be replaced");

    if (result.failed())
        prompter->showMessage (juce::MessageBoxIconType::WarningIcon, "Could not save the screenshot",
                               file.getFullPathName() + "\n\n" + result.getErrorMessage());
}

void MainContentComponent::exportCurvesToTextFile()
{
    auto* current = tabs.getCurrentAnalysisTab();
    if (current == nullptr)
        return;
    const auto chosen = prompter->chooseFileToSave ("Select output file", {});
    if (chosen == juce::File())
        return;
    // The export writes ".txt"; the question is about that file.
    const auto file = confirmFileToWrite (chosen.withFileExtension ("txt"));
    if (file != juce::File())
        current->exportGraphsToFile (file);
}
