// Loading a plug-in into a slot of the analyser screen.
#include "app/MainContentComponent.h"

#include "app/PluginWindow.h"
#include "engine/AudioThread.h"
#include "engine/ProcessWide.h"
#include "engine/SettingsKeys.h"
#include "engine/SharedSettingsFile.h"
#include "engine/UserPrompter.h"
#include "scanning/CustomPluginListComponent.h"
#include "scanning/ScannerMasterProcess.h"
#include "views/ParentTabComponent.h"

void MainContentComponent::reloadLastPlugins()
{
    auto* settings = userSettings();
    if (settings == nullptr)
        return;

    std::vector<std::unique_ptr<juce::XmlElement>> stored;
    juce::StringArray texts;
    for (const auto& s : slots)
    {
        stored.push_back (settings->getXmlValue (s.storedKey));
        texts.add (settings->getValue (s.storedKey));
        settings->removeValue (s.storedKey);
    }
    // On disk before any plug-in is created: one that crashes the process must not be
    // reloaded at every later start. Without that, none is loaded; they stay
    // remembered for a start that can save.
    if (! SharedSettingsFile::saveIfNeeded (*settings))
    {
        for (int i = 0; i < 2; ++i)
            if (texts[i].isNotEmpty())
                settings->setValue (slots[(size_t) i].storedKey, texts[i]);
        prompter->showMessage (juce::MessageBoxIconType::WarningIcon, "Settings could not be saved",
                               "The plugins of the last session were not loaded, because the settings file "
                               "could not be written:\n"
                                   + settings->getFile().getFullPathName()
                                   + "\n\nA plugin that ends the program would otherwise be loaded again "
                                     "at every start.");
        return;
    }

    // Each into the slot it was in: a plug-in that cannot be loaded leaves its slot empty
    // rather than moving the other one over.
    for (size_t i = 0; i < stored.size(); ++i)
    {
        juce::PluginDescription description;
        if (stored[i] != nullptr && description.loadFromXml (*stored[i]))
            loadPlugin (&description, slots[i].number);
    }
}

void MainContentComponent::loadPlugin (const juce::PluginDescription* description, int slot)
{
    // A copy before anything else: the caller's description may be a slot's own,
    // which the unloading below resets.
    juce::PluginDescription chosen;
    if (description != nullptr)
        chosen = *description;

    auto refuseInstrument = [this] {
        prompter->showMessage (juce::MessageBoxIconType::WarningIcon, "Instrument plugin",
                               "Can only process effect plugins");
    };
    // Refused before anything else: no slot is given up for a plug-in that cannot go in.
    if (description != nullptr && chosen.isInstrument)
        return refuseInstrument();

    // The slot the user names is replaced only once the new plug-in exists: whatever
    // fails before (a cancelled chooser, a refusal, an instance that cannot be made)
    // leaves both plug-ins where they were.
    int target = slot;
    if (slot == -1 && this->slot (1).instance != nullptr && this->slot (2).instance != nullptr)
    {
        const int answer = prompter->askChoice (
            juce::MessageBoxIconType::InfoIcon, "Both slots in use",
            "Please select which of the two already loaded plugins you want to replace", { "#1", "#2" });
        // Escape or closing the box is no answer: both plug-ins stay.
        if (answer < 0)
            return;
        target = answer == 0 ? 1 : 2;
    }

    if (pluginListComponent != nullptr && pluginListComponent->getParentComponent() == this)
        hidePluginBrowser();

    if (description == nullptr && ! choosePluginType (chosen))
        return;

    if (chosen.isInstrument)
        return refuseInstrument();

    bool loaded = false;
    {
        const SourceChange change (*this);
        target = target == 1 || (target != 2 && this->slot (1).instance == nullptr) ? 1 : 2;

        // The new instance is made before the slot's old thread goes, so that a
        // failure leaves the old plug-in measured.
        juce::String error;
        auto instance = createPluginInstance (chosen, error);
        loaded = instance != nullptr;
        if (loaded)
            putPluginInSlot (std::move (instance), chosen, target);
        else
            prompter->showMessage (juce::MessageBoxIconType::WarningIcon, "Plugin could not be loaded",
                                   "Error: " + error);
    }
    if (loaded)
        repaint();
}

std::unique_ptr<juce::AudioPluginInstance> MainContentComponent::createPluginInstance (
    const juce::PluginDescription& description, juce::String& error)
{
    // JUCE's formats only say that none of them takes a file that is not there.
    const auto& path = description.fileOrIdentifier;
    if (juce::File::isAbsolutePath (path) && ! juce::File (path).exists())
    {
        error = "The plugin file was not found: " + path;
        return {};
    }
    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto instance = formatManager.createPluginInstance (description, (double) analysisSampleRate, analysisLength, error);
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - started;
    if (instance == nullptr && tookMs > ScannerMasterProcess::replyTimeoutMs)
        error = didNotAnswerInTime (path, tookMs);
    return instance;
}

juce::String MainContentComponent::didNotAnswerInTime (const juce::String& path, double tookMs)
{
    // Whatever the format says after such a wait is about the plug-in's silence, not
    // about the file.
    return "The plugin did not answer in time: opening " + path + " took "
           + juce::String (juce::roundToInt (tookMs / 1000.0)) + " s, longer than a scan waits for a plugin ("
           + juce::String (ScannerMasterProcess::replyTimeoutMs / 1000) + " s), and gave nothing to load.";
}

bool MainContentComponent::isBlacklisted (const juce::File& file) const
{
    // The blacklist names a VST2 file or a VST3 bundle; the chooser may give a file in one.
    for (const auto& entry : knownPluginList.getBlacklistedFiles())
        if (juce::File::isAbsolutePath (entry)
            && (file == juce::File (entry) || file.isAChildOf (juce::File (entry))))
            return true;
    return false;
}

bool MainContentComponent::choosePluginType (juce::PluginDescription& chosen)
{
    auto* settings = userSettings();
    const auto lastFolder = settings != nullptr ? settings->getValue (SettingsKeys::lastOpenedDir) : juce::String();
    const auto startFolder = juce::File::isAbsolutePath (lastFolder)
                                 ? juce::File (lastFolder)
                                 : juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    const auto file = prompter->choosePluginFile ("Open an audio plugin...", startFolder);
    if (file == juce::File())
        return false;

    if (settings != nullptr)
    {
        settings->setValue (SettingsKeys::lastOpenedDir, file.getParentDirectory().getFullPathName());
        SharedSettingsFile::saveIfNeeded (*settings);
    }

    // A file that crashed or hung a scan runs here in the analyser's own process: only
    // the user may decide to risk that.
    if (isBlacklisted (file)
        && ! prompter->askOkCancel (juce::MessageBoxIconType::WarningIcon, "Plugin failed when it was scanned",
                                    "This file crashed or hung when it was scanned:\n" + file.getFullPathName()
                                        + "\n\nLoading it here may end the program. Load it anyway?",
                                    "Load", "Cancel"))
        return false;

    const auto started = juce::Time::getMillisecondCounterHiRes();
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
        const auto tookMs = juce::Time::getMillisecondCounterHiRes() - started;
        prompter->showMessage (juce::MessageBoxIconType::WarningIcon, "Could not open the plugin",
                               tookMs > ScannerMasterProcess::replyTimeoutMs
                                   ? didNotAnswerInTime (file.getFullPathName(), tookMs)
                                   : juce::String ("Please select a supported format"));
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
                                            const juce::PluginDescription& description, int number, bool openWindow)
{
    jassert (instance != nullptr && (number == 1 || number == 2));
    auto& s = slot (number);
    auto& member = s.instance;

    if (s.thread != nullptr && stopSlotThread (number, true))
        s.thread.reset();

    s.window.reset();
    stopTimer();
    member = std::move (instance);
    if (instanceListener != nullptr)
        member->addListener (instanceListener);
    if (member->supportsDoublePrecisionProcessing())
        member->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    startTimer (100);

    s.description = description;
    s.serial = ++lastPluginSerial;
    s.unavailable.reset();
    knownPluginList.addType (description);
    // Forgotten until the next clean shutdown, so that a plug-in that ends the
    // program is not loaded again at the next start. The plug-in edition shares the
    // application's settings file and leaves its remembered plug-ins alone.
    if (auto* settings = userSettings(); settings != nullptr && edition.remembersPlugins)
        settings->removeValue (s.storedKey);

    createAudioThreadForSource (number, false);
    if (openWindow)
        openPluginWindow (number, false);
    s.loadButton.setButtonText (member->getName());
    updatePlaySwitch();

    sendChangeMessage();
    updatePluginNameLabel();
}

void MainContentComponent::hidePluginBrowser()
{
    browserPause.reset();
    if (auto* current = tabs.getCurrentAnalysisTab())
        current->getGraph().setVisible (true);
    if (pluginListComponent != nullptr)
        removeChildComponent (pluginListComponent.get());
}
