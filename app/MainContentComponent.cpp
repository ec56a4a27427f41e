/*
 * Runs the analyser screen. The constructor opens state shared by every screen in the process
 * (log, settings store, shared settings file), reads the analysis settings, builds the slot
 * buttons, tabs, toolbar and labels, restores the known plug-in list, and posts the reload of the
 * last plug-ins to the message loop. Each source (slot 1, slot 2, the hardware) gets an
 * AudioThread: createAudioThreadForSource swaps it under threadSwapLock and hands it to all six
 * tabs through setTabsThread, while stopLeavingThread keeps threads that will not stop.
 * SourceChange wraps replacements and removals, and the timer repaints only when a source's thread
 * or pass count moved.
 */
#include "app/MainContentComponent.h"

#include "app/AppSettings.h"
#include "app/DialogPrompter.h"
#include "app/PluginWindow.h"
#include "app/SettingsWindow.h"
#include "app/UpdateSplasher.h"
#include "engine/AudioThread.h"
#include "engine/ProcessWide.h"
#include "engine/SettingLimits.h"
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

// Static and shared by every screen in the process: null before the first screen opens the store
// and after the last one releases it.
juce::PropertiesFile* MainContentComponent::userSettings()
{
    return appProperties != nullptr ? appProperties->getUserSettings() : nullptr;
}

MainContentComponent::MainContentComponent (const ScreenEdition& screenEdition)
    : edition (screenEdition),
      prompter (std::make_unique<DialogPrompter>())
{
    // Comes first because the settings it returns feed everything below, and it counts this screen
    // as alive, which releaseProcessWideState in the destructor undoes.
    auto* settings = openProcessWideState();
    setLookAndFeel (&lookAndFeel);
    readAnalysisSettings (settings);

    if (edition.opensAudioDevice)
    {
        // Without a usable device (or any sound card) the screen starts all the same.
        const auto savedState = settings->getXmlValue (SettingsKeys::audioSettings);
        // Two inputs and two outputs, the saved state when there is one, and the default device
        // when that state cannot be brought back (the true argument).
        deviceManager.initialise (2, 2, savedState.get(), true, {}, nullptr);
    }
    // The settings component's edition follows the screen's: the plug-in edition whenever the
    // screen follows a host.
    createSettings (edition.followsHost ? SettingsComponent::Edition::plugin : SettingsComponent::Edition::application);

    createSlotButtons();
    if (edition.followsHost)
        createPlaySwitch();
    if (edition.hasHardwareSource)
        hardwareSource.addToScreen();

    addAndMakeVisible (tabs);

    // VST and VST3 are the formats this screen's format manager is given here.
    formatManager.addFormat (new juce::VSTPluginFormat());
    formatManager.addFormat (new juce::VST3PluginFormat());

    setOpaque (true);

    createTabs();
    createToolbar();
    createLabels();

    // lastStoredPluginList keeps the text as it was read, so that storePluginList can later tell
    // this screen's own changes from what others wrote.
    if (auto xml = settings->getXmlValue (SettingsKeys::pluginList))
    {
        SharedSettingsFile::restorePluginList (knownPluginList, *xml);
        lastStoredPluginList = SharedSettingsFile::pluginListText (xml.get());
    }
    knownPluginList.addChangeListener (this);
    settings->addChangeListener (this);
    createPluginBrowser();

    versionLabel.setText (AppSettings::version, juce::dontSendNotification);
    // A starting value only; resized replaces it with the tab bar depth.
    topRowHeight = 50;

    createResizableCorner();
    setInitialSize (settings);
    // 700 ms pass before a tooltip appears.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 700);

    // Loading can open alerts; none may run inside a half-built screen.
    if (edition.remembersPlugins && AppSettings::readLoadLastPlugins (settings))
    {
        // The screen may be gone before the posted call runs; the SafePointer is then null and the
        // call does nothing.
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
    // Counted before anything is opened, so each constructor is matched by one decrement in
    // releaseProcessWideState.
    ++screensAlive;
    if (scanLogger == nullptr)
        scanLogger = AppSettings::createLog().release();
    if (appProperties == nullptr)
    {
        // A non-empty file means the old settings file was moved aside; only then is a line
        // logged.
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
    // Cleared first, so a later screen starts from the store's current contents and not from keys
    // an earlier screen left.
    if (auto xml = settings->createXml ("userSettings"))
        dynamicResponseSettings.restoreFromXml (*xml);
    return settings;
}

void MainContentComponent::releaseProcessWideState()
{
    // Only the last screen tears down. With two plug-in instances the first destructor takes the
    // count from 2 to 1 and returns; the second takes it to 0 and deletes.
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
    // The host rate always restarts at 44100 here; the analysis rate and length come from the
    // settings.
    hostSampleRate = 44100.0f;
    analysisSampleRate = AppSettings::readSampleRate (settings);
    analysisLength = AppSettings::analysisLengthForQuality (AppSettings::readQuality (settings));
    // Colours are assigned before the background is looked up among them.
    ViewColours::assign();
    backgroundColour = ViewColours::backgroundForSetting (AppSettings::readBackgroundChoice (settings));
    lookAndFeel.setDefaultSansSerifTypefaceName (MyLookAndFeel::sansSerifTypefaceName());
}

void MainContentComponent::createSlotButtons()
{
    // "M" of slot 1, slot 2 and the hardware, in the tabs' source order: the tabs keep
    // what it shows for all of them.
    juce::TextButton* const hideButtons[] = { &slot (1).hideButton, &slot (2).hideButton,
                                              &hardwareSource.hideHardwareButton() };
    // Three sources with hardware, else two. Index 0 is slot 1, 1 is slot 2 and 2 the hardware,
    // the order setSourceShown expects. A button toggled on hides its source, hence the negation.
    for (int source = 0; source < (edition.hasHardwareSource ? 3 : 2); ++source)
    {
        auto& hide = *hideButtons[source];
        hide.setButtonText ("M");
        hide.setClickingTogglesState (true);
        hide.setColour (juce::TextButton::buttonOnColourId, hideOnColour);
        hide.onClick = [this, &hide, source] { tabs.setSourceShown (source, ! hide.getToggleState()); };
    }

    for (auto& s : slots)
    {
        s.loadButton.setButtonText (s.emptyLoadText());
        // A null description makes loadPlugin let the user pick the plug-in from a file.
        s.loadButton.onClick = [this, number = s.number] { loadPlugin (nullptr, number); };
        s.unloadButton.setButtonText ("X");
        // "M" goes off with the plug-in, and the slot is shown again with it: the next
        // plug-in loaded there must not be hidden behind a button that says it is not.
        s.unloadButton.onClick = [this, &s] {
            // Unloading goes first; the hide state is then cleared without a click message, and
            // the source shown directly.
            unloadPlugin (s.number);
            s.hideButton.setToggleState (false, juce::dontSendNotification);
            tabs.setSourceShown (s.number - 1, true);
        };
        for (auto* button : { &s.loadButton, &s.unloadButton, &s.hideButton })
            addAndMakeVisible (*button);
    }
}

void MainContentComponent::createTabs()
{
    linearTab = std::make_unique<LinearAnalysisComponent>();
    harmonicTab = std::make_unique<HarmonicAnalysisComponent>();
    hammersteinTab = std::make_unique<HammersteinAnalysisComponent>();
    oscilloscopeTab = std::make_unique<OscilloscopeComponent>();
    dynamicsTab = std::make_unique<DynamicsComponent>();
    performanceTab = std::make_unique<PerformanceComponent>();
    // This order fixes the indices getTab and replaceHammersteinTab rely on: the Hammerstein tab
    // is index 2.
    tabs.addTab ("LinearAnalysis", tabColour, linearTab.get(), false);
    tabs.addTab ("HarmonicAnalysis", tabColour, harmonicTab.get(), false);
    tabs.addTab ("Hammerstein", tabColour, hammersteinTab.get(), false);
    tabs.addTab ("Oscilloscope", tabColour, oscilloscopeTab.get(), false);
    tabs.addTab ("Dynamics", tabColour, dynamicsTab.get(), false);
    tabs.addTab ("Performance", tabColour, performanceTab.get(), false);
    // Each tab's notices become asynchronous info boxes through the prompter.
    for (int i = 0; i < numTabs; ++i)
        getTab (i)->onNotice = [this] (const juce::String& title, const juce::String& message) {
            prompter->showMessageAsync (juce::MessageBoxIconType::InfoIcon, title, message, {}, {});
        };
    // uiScale still holds its starting value here; resized applies the width-based one.
    applyScaleAndBackground();
}

void MainContentComponent::replaceHammersteinTab (std::unique_ptr<HammersteinAnalysisComponent> tab)
{
    // The old tab's colour is kept, and its notice handler copied from the linear tab, whose
    // handler every tab shares. The old tab is deleted only when hammersteinTab is reassigned,
    // after it has left the tab component.
    const auto colour = tabs.getTabBackgroundColour (2);
    tabs.removeTab (2);
    tabs.addTab ("Hammerstein", colour, tab.get(), false, 2);
    tab->onNotice = linearTab->onNotice;
    hammersteinTab = std::move (tab);
}

void MainContentComponent::applyScaleAndBackground()
{
    for (int i = 0; i < numTabs; ++i)
        getTab (i)->setScaleAndBackground (uiScale, backgroundColour);
}

void MainContentComponent::createToolbar()
{
    ScreenToolbar::Actions actions;
    actions.showSettings = [this] { showSettingsWindow(); };
    actions.saveScreenshot = [this] { saveScreenshot(); };
    actions.togglePluginWindows = [this] (bool genericEditor) { togglePluginWindows (genericEditor); };
    actions.showPluginBrowser = [this] { showPluginBrowser(); };
    actions.exportCurves = [this] { exportCurvesToTextFile(); };
    // Difference mode is set on all six tabs at once.
    actions.setDifferenceMode = [this] (bool difference) {
        for (int i = 0; i < numTabs; ++i)
            getTab (i)->differenceMode = difference;
    };
    // Built after the tabs, which it is given.
    toolbar = std::make_unique<ScreenToolbar> (tabs, std::move (actions));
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
    // A 4:3 ratio with widths 1000 to 2000, so a corner drag gives heights from 750 to 1500.
    constrainer.setFixedAspectRatio (4.0 / 3.0);
    constrainer.setMinimumWidth (1000);
    constrainer.setMaximumWidth (2000);
    resizableCorner = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);
    // The corner exists in every edition, since resized sets its bounds, but it is visible only
    // when the screen sizes itself.
    if (edition.sizesItself)
        addAndMakeVisible (*resizableCorner);
}

void MainContentComponent::setInitialSize (juce::PropertiesFile* settings)
{
    // A screen sized by its host starts at scale 1; resized later sets uiScale from the width in
    // every edition.
    uiScale = edition.sizesItself ? AppSettings::readScale (settings) : 1.0f;
    // The work area is taken as 1920 x 1080 when there is no primary display.
    juce::Rectangle<int> workArea (1920, 1080);
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        workArea = display->userArea;
    setSize (initialSize (uiScale, workArea).getWidth(), initialSize (uiScale, workArea).getHeight());
}

MainContentComponent::~MainContentComponent()
{
    // The member look-and-feel is destroyed before the tabs and labels, so the screen lets go of
    // it first.
    setLookAndFeel (nullptr);
    // Listeners go first, so no change callback runs into a half-torn-down screen.
    knownPluginList.removeChangeListener (this);
    if (auto* settings = userSettings())
        settings->removeChangeListener (this);
    settingsComponent->removeChangeListener (this);
    // Releasing the pause gives the current tab its drawing back before teardown.
    browserPause.reset();

    // A thread that does not stop is kept running together with its plug-in instead of being
    // deleted.
    for (auto& s : slots)
        stopLeavingThread (s.thread, &s.instance, s.name.toRawUTF8());
    hardwareSource.shutDown();

    // Its scan ends here, while the settings store it writes to still exists.
    pluginListComponent.reset();

    // The store still exists here, since releaseProcessWideState comes last.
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
            // Only slots holding a plug-in write their description; an empty slot leaves its key
            // as it is.
            for (auto& s : slots)
                if (s.instance != nullptr)
                    settings->setValue (s.storedKey, s.description.createXml().get());
        }
        SharedSettingsFile::saveIfNeeded (*settings);
    }

    // Plug-in windows close before the shared state goes; the instances themselves go with the
    // slots member.
    for (auto& s : slots)
        s.window.reset();

    releaseProcessWideState();
    // The remaining members go in reverse order: tabs before the threads they
    // point to, threads before the plug-in instances.
}

bool MainContentComponent::stopLeavingThread (std::unique_ptr<AudioThread>& thread,
                                              std::unique_ptr<juce::AudioPluginInstance>* processorOwner,
                                              const char* what)
{
    // A missing thread counts as stopped.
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
    // Each line starts with the current time in milliseconds; nothing is written without a log.
    if (scanLogger != nullptr)
        scanLogger->logMessage (juce::String (juce::Time::currentTimeMillis()) + " " + message);
}

//==============================================================================
juce::Rectangle<int> MainContentComponent::initialSize (float scale, juce::Rectangle<int> workArea)
{
    int width = (int) (1000.0f * scale);
    int height = (int) (750.0f * scale);
    // An empty work area skips the fit, and the scaled size is returned unchanged.
    if (workArea.getWidth() > 0 && workArea.getHeight() > 0)
    {
        const double rw = (double) width / workArea.getWidth();
        const double rh = (double) height / workArea.getHeight();
        // Only ever shrinks. With scale 2 on a 1920 x 1080 area: 2000 x 1500 gives rw 1.04 and rh
        // 1.39, so factor is 0.9 / 1.39 = 0.648 and the result is 1296 x 972.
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
    // Same order as the addTab calls in createTabs.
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
    // The scale is the width over 1000: a 1000 px wide screen draws at 1.0, a 1500 px one at 1.5.
    const float s = (float) getWidth() / 1000.0f;
    uiScale = s;
    applyScaleAndBackground();

    const int buttonHeight = topRowHeight - 10;
    // With a tab bar depth of 50, buttons are 40 high: load spans 5 to 155, hide 158 to 198,
    // unload 201 to 241, and the next slot starts at 251.
    juce::Rectangle<int> place (5, 5, 150, buttonHeight);
    for (auto& each : slots)
    {
        each.loadButton.setBounds (place);
        each.hideButton.setBounds (each.loadButton.getRight() + 3, place.getY(), buttonHeight, buttonHeight);
        each.unloadButton.setBounds (each.hideButton.getRight() + 3, place.getY(), buttonHeight, buttonHeight);
        place.setX (each.unloadButton.getRight() + 10);
    }
    if (edition.hasHardwareSource)
        hardwareSource.layOut (place, buttonHeight);
    if (edition.followsHost)
        layoutPlaySwitch();

    // The tabs fill everything below the top row; the browser, when shown, covers exactly the
    // tabs.
    tabs.setBounds (0, topRowHeight, getWidth(), getHeight() - topRowHeight);
    if (pluginListComponent != nullptr)
        pluginListComponent->setBounds (tabs.getBounds());

    toolbar->layOut (getWidth(), s);

    // The name label is half the width, centred, and placed below the tab bar.
    pluginNameLabel.setBounds ((int) ((float) getWidth() * 0.25f), tabs.getTabBarDepth() + topRowHeight,
                               (int) ((float) getWidth() * 0.5f), (int) (50.0f * s));
    // The font height is kept at 0.1 or more and is set only when it differs.
    const float nameHeight = juce::jlimit (0.1f, 10000.0f, 18.0f * s);
    if (pluginNameLabel.getFont().getHeight() != nameHeight)
        pluginNameLabel.setFont (juce::Font (nameHeight));

    versionLabel.setBounds ((int) (3.0f * s), (int) ((float) getHeight() - 15.0f * s), (int) (60.0f * s),
                            (int) (9.0f * s));
    versionLabel.setFont (juce::Font (juce::jlimit (0.1f, 10000.0f, 9.0f * s)));

    resizableCorner->setBounds (getWidth() - 16, getHeight() - 16, 16, 16);

    // Each resize of a self-sizing screen stores the scale and saves it when needed.
    if (auto* settings = userSettings(); settings != nullptr && edition.sizesItself)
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
    // Slot 1, slot 2, then the hardware, matching the index order of passes.
    const AudioThread* threads[] = { slot (1).thread.get(), slot (2).thread.get(), hardwareSource.getThread() };
    for (size_t i = 0; i < passes.size(); ++i)
        passes[i] = { threads[i], threads[i] != nullptr ? (juce::int64) threads[i]->getPassesRun() : 0 };
    if (passes == passesAtLastRepaint)
        return;
    passesAtLastRepaint = passes;
    repaint();
}

void MainContentComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only slot 1's thread sets the timer: once a second during the attack/release dynamics test,
    // else every 100 ms.
    if (auto* thread1 = slot (1).thread.get(); source == thread1)
    {
        const bool attackRelease = thread1->getAnalysisKind() == AnalysisKind::dynamicsTest
                                   && thread1->getAnalysisSubMode() == AnalysisSubMode::attackRelease;
        startTimer (attackRelease ? 1000 : 100);
    }
    else if (source == settingsComponent.get())
    {
        applySettingsChange();
    }
    else if (source == &knownPluginList)
    {
        // This screen's list changed: write it. Below, the store changed: take in what others
        // wrote.
        storePluginList();
    }
    else if (source == userSettings())
    {
        followStoredPluginList();
    }
}

//==============================================================================
MainContentComponent::SourceChange::SourceChange (MainContentComponent& owner)
    : screen (owner),
      pause (std::in_place, owner.tabs.getCurrentAnalysisTab())
{
    // Changes can nest; only the outermost one's end shows the held warnings.
    ++screen.sourceChanges;
}

MainContentComponent::SourceChange::~SourceChange()
{
    // The pause ends first, so the tab is drawing again before any modal box appears.
    pause.reset();
    if (--screen.sourceChanges > 0)
        return;
    // Shown only now: a modal box leaves the screen on view behind it.
    auto messages = std::move (screen.messagesWhenDrawing);
    screen.messagesWhenDrawing.clear();
    for (const auto& [title, text] : messages)
        screen.prompter->showMessage (juce::MessageBoxIconType::WarningIcon, title, text);
}

void MainContentComponent::showWhenDrawing (const juce::String& title, const juce::String& text)
{
    if (sourceChanges > 0)
        messagesWhenDrawing.emplace_back (title, text);
    else
        prompter->showMessage (juce::MessageBoxIconType::WarningIcon, title, text);
}

void MainContentComponent::setPrompter (std::unique_ptr<UserPrompter> newPrompter)
{
    prompter = std::move (newPrompter);
}

void MainContentComponent::createAudioThreadForSource (int slot, bool hardware, bool start)
{
    // Any slot number other than 1 is taken as slot 2.
    juce::AudioProcessor* processor = hardware ? static_cast<juce::AudioProcessor*> (hardwareSource.getProcessor())
                                               : this->slot (slot == 1 ? 1 : 2).instance.get();
    // Without a processor nothing changes, and the old thread stays where it is.
    if (processor == nullptr)
        return;
    auto& member = hardware ? hardwareSource.threadOwner() : this->slot (slot == 1 ? 1 : 2).thread;

    // The settings' test signal, and the ramp range and steps as this screen's Dynamics
    // tab holds them (typed or from the settings).
    auto startValues = AnalysisStartValues::fromSettings (userSettings(), analysisSampleRate, analysisLength);
    // The plug-in edition's own sine period count, when in force, overrides the settings' count
    // after being fitted to the rate and length.
    if (auto* settings = userSettings())
        if (const auto own = ownSinePeriodsInForce (*settings))
            startValues.numSinePeriods = SettingLimits::sanitiseSinePeriods (*own, (double) analysisSampleRate,
                                                                             analysisLength);
    // The ramp and attack/release values come from the Dynamics tab, not from the settings.
    startValues.rampRange = dynamicsTab->getRampRange();
    startValues.attackRelease = dynamicsTab->getAttackReleaseSettings();

    // No kernel tick may work on a source while its thread is replaced.
    hammersteinTab->stopTimer();
    {
        // Held while the pointer is swapped, the processor prepared and the new thread started.
        const juce::ScopedLock swap (threadSwapLock);
        // Taken out of the member before the new thread is made, so the old thread is deleted only
        // after every tab points to the new one.
        std::unique_ptr<AudioThread> old (member.release());
        member = std::make_unique<AudioThread> (processor, analysisSampleRate, analysisLength, startValues);
        attachThreadToTabs (member.get());
        // Only now does no tab hold the old thread any more.
        // The caller has stopped it already.
        old.reset();

        // Only the hardware processor gets releaseResources here before being prepared again.
        if (hardware)
            processor->releaseResources();
        processor->prepareToPlay (analysisSampleRate, analysisLength);
        if (start)
            member->startThread();
        hammersteinTab->startTimer (HammersteinAnalysisComponent::tickIntervalMs);
    }

    // The current tab sends its mode to the new threads and reads its controls back from them.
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

    // The thread is matched by address to the hardware or a slot; the change listener is added
    // either way.
    if (thread == hardwareSource.getThread())
        setTabsThread (0, true, thread);
    for (const auto& s : slots)
        if (thread == s.thread.get())
            setTabsThread (s.number, false, thread);
    thread->addChangeListener (this);
}

void MainContentComponent::updateSampleRateOfSources()
{
    for (auto& s : slots)
    {
        auto* instance = s.instance.get();
        // A slot without a thread is skipped even when it holds an instance.
        if (s.thread == nullptr)
            continue;
        // A thread that did not stop has taken the instance with it, so the slot is emptied.
        if (! stopSlotThread (s.number, false))
        {
            resetSlot (s.number);
            continue;
        }
        if (instance != nullptr)
        {
            // The new rate and length reach the instance before its new thread prepares it.
            instance->setRateAndBufferSizeDetails (analysisSampleRate, analysisLength);
            instance->releaseResources();
            createAudioThreadForSource (s.number, false);
        }
    }
    hardwareSource.recreate();
}

void MainContentComponent::unloadPlugin (int number)
{
    auto& s = slot (number);
    // With no instance, the only thing to remove is the placeholder kept for the project.
    if (s.instance == nullptr)
    {
        // A plug-in kept for the project alone leaves it.
        if (s.unavailable.has_value())
        {
            s.unavailable.reset();
            sendChangeMessage();
        }
        return;
    }

    {
        // The stop, reset and Play switch update run inside the change, so its warnings show
        // before the change message and the repaint.
        const SourceChange change (*this);
        // A thread that does not stop keeps its plug-in; both are left alone.
        const bool stopped = stopSlotThread (number, true);
        s.window.reset();
        if (stopped)
        {
            // The thread goes before the instance it processes.
            s.thread.reset();
            s.instance.reset();
        }
        resetSlot (number);
        updatePlaySwitch();
    }
    sendChangeMessage();
    repaint();
}

PluginSlot& MainContentComponent::slot (int number)
{
    // Any other number asserts in debug builds and gives slot 2 otherwise.
    jassert (number == 1 || number == 2);
    return slots[number == 1 ? 0 : 1];
}

const PluginSlot& MainContentComponent::slot (int number) const
{
    jassert (number == 1 || number == 2);
    return slots[number == 1 ? 0 : 1];
}

bool MainContentComponent::stopSlotThread (int number, bool detachFirst)
{
    auto& s = slot (number);
    if (detachFirst)
        setTabsThread (number, false, nullptr);
    if (stopLeavingThread (s.thread, &s.instance, s.name.toRawUTF8()))
        return true;
    // The slot loses its plug-in, which the hung thread still holds.
    if (! detachFirst)
        setTabsThread (number, false, nullptr);
    s.window.reset();
    return false;
}

void MainContentComponent::setTabsThread (int number, bool hardware, AudioThread* thread)
{
    // One member pointer is chosen, and all six tabs receive the same thread.
    const auto setter = hardware ? &ParentTabComponent::setHardwareThread
                                 : number == 1 ? &ParentTabComponent::setAudioThread1
                                               : &ParentTabComponent::setAudioThread2;
    for (int i = 0; i < numTabs; ++i)
        (getTab (i)->*setter) (thread);
}

void MainContentComponent::resetSlot (int number)
{
    auto& s = slot (number);
    // A serial of 0 marks the slot as empty.
    s.description = juce::PluginDescription();
    s.serial = 0;
    s.loadButton.setButtonText (s.emptyLoadText());
    updatePluginNameLabel();
}

juce::String MainContentComponent::pluginNameLabelText (const juce::String& name1, const juce::String& name2,
                                                        bool hardwareOn)
{
    juce::String text;
    // "A" and "B" give "A/B"; one empty name gives the other name. With both empty and the
    // hardware on, the text is " + external hardware" with its leading space.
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
    const auto nameIn = [this] (int number) {
        const auto& instance = slot (number).instance;
        return instance != nullptr ? instance->getName() : juce::String();
    };
    pluginNameLabel.setText (pluginNameLabelText (nameIn (1), nameIn (2), hardwareSource.isOn()),
                             juce::dontSendNotification);
}

//==============================================================================
void MainContentComponent::openPluginWindow (int number, bool genericEditor)
{
    auto& s = slot (number);
    auto* instance = s.instance.get();
    if (instance == nullptr)
        return;
    // Replaces any window already open for this slot.
    s.window = std::make_unique<PluginWindow> (instance->getName(), number, instance, this, genericEditor);
    s.window->toFront (true);
}

void MainContentComponent::togglePluginWindows (bool genericEditor)
{
    // Any open window closes both; otherwise both are opened, and an empty slot opens nothing.
    if (slot (1).window != nullptr || slot (2).window != nullptr)
    {
        for (auto& s : slots)
            s.window.reset();
        return;
    }
    openPluginWindow (1, genericEditor);
    openPluginWindow (2, genericEditor);
}
