// The folder scan of the plug-in browser: the queue of formats, the dialogs,
// the remembered folders, the pool job and the merge into the main list.
#include "scanning/CustomPluginListComponent.h"

#include "engine/SettingsKeys.h"
#include "engine/SharedSettingsFile.h"
#include "engine/UserPrompter.h"
#include "scanning/ScannerMasterProcess.h"

namespace
{
// One remembered folder list per format name, under the settings prefix followed by that name.
juce::String scanPathKey (juce::AudioPluginFormat& format)
{
    return SettingsKeys::lastPluginScanPathPrefix + format.getName();
}
} // namespace

//==============================================================================
void CustomPluginListComponent::chooseFormatsAndScan()
{
    // Any queue left from before is dropped, so only this round's chosen formats are scanned.
    scanQueue.clear();
    scanQueueHead = nullptr;

    juce::Array<int> chosen;
    const int numFormats = pluginFormats.getNumFormats();
    // With zero or one formats, nothing is asked: the single format, if any, is chosen.
    if (numFormats < 2)
    {
        for (int i = 0; i < numFormats; ++i)
            chosen.add (i);
    }
    else
    {
        juce::StringArray switches;
        for (auto* format : pluginFormats.getFormats())
            switches.add (formatSwitchText (format->getName()));
        // However the box is closed, the ticked formats are scanned.
        const auto ticked = prompter().askSwitches (TRANS ("Choose what to scan"),
                                                    TRANS ("Sondrik will scan all available plugin types.") + "\n"
                                                        + TRANS ("You can choose which plugin types you want to scan."),
                                                    switches, juce::roundToInt (getWidth() * 0.5), TRANS ("Continue"));
        // The switches were added in getFormats order, so the tick at position i stands for format
        // i.
        for (int i = 0; i < ticked.size(); ++i)
            if (ticked[i])
                chosen.add (i);
    }

    // Formats that cannot scan are skipped here, so the queue may be shorter than the choice.
    for (int index : chosen)
        if (auto* format = pluginFormats.getFormat (index); format->canScanForPlugins())
            scanQueue.add (new QueuedFormat { this, format });

    scanNextQueuedFormat();
}

juce::String CustomPluginListComponent::formatSwitchText (const juce::String& formatName)
{
    return TRANS ("Scan ") + formatName + TRANS (" plugins");
}

bool CustomPluginListComponent::scanNextQueuedFormat()
{
    // scanQueueHead is set only while a queued format is being scanned. For a queue of two
    // formats, the first call starts format one. Dismissing its report removes it and starts
    // format two, and the next call removes that one and returns false.
    if (scanQueueHead != nullptr)
    {
        scanQueue.remove (0);
        scanQueueHead = nullptr;
    }
    if (scanQueue.isEmpty())
        return false;
    scanQueueHead = scanQueue.getFirst();
    scanFormat (*scanQueueHead->format);
    return true;
}

void CustomPluginListComponent::scanFormat (juce::AudioPluginFormat& format)
{
    // The old scan and its worker end before a new one starts.
    activeScanner.reset();
    // The Scanner's constructor does all the work, from the folder chooser to the merge. The
    // "<FORMAT>" placeholders stay inside TRANS so that translations keep them, and the Scanner
    // replaces them with the format's name.
    activeScanner = std::make_unique<Scanner> (*this, format, settingsFile, allowAsyncInstantiation, scanThreadCount,
                                               TRANS ("Select folders to scan for <FORMAT> plug-ins ..."),
                                               TRANS ("Scanning for <FORMAT> plug-ins ..."),
                                               TRANS ("Searching for all possible <FORMAT> plug-in files ..."));
}

void CustomPluginListComponent::mergeScanResults (juce::AudioPluginFormat& format, juce::KnownPluginList& scanList)
{
    const auto message = mergeInto (mainList, scanList);
    // Moving on to the next format waits until the user dismisses the report. The SafePointer
    // stops that step when the browser has been destroyed by then.
    prompter().showMessageAsync (juce::MessageBoxIconType::InfoIcon,
                                 TRANS ("Scan complete of <FORMAT> plug-ins").replace ("<FORMAT>", format.getName()),
                                 message, TRANS ("Okay"), [browser = juce::Component::SafePointer (this)] {
                                     if (browser != nullptr)
                                         browser->scanNextQueuedFormat();
                                 });
}

juce::String CustomPluginListComponent::mergeInto (juce::KnownPluginList& mainList, juce::KnownPluginList& scanList)
{
    const auto found = scanList.getTypes();
    // When nothing was found, the scan's blacklist is not merged either.
    if (found.isEmpty())
        return TRANS ("No suitable plug-ins found in the selected folders");

    int added = 0;
    // addType returns false for an entry that is already known and unchanged, so added counts only
    // accepted types. The total is mainList's size after the merge. For example, 5 found with 2
    // already known and 38 known before gives "3 new plug-ins found of 41 plug-ins."
    for (const auto& type : found)
        if (mainList.addType (type))
            ++added;
    for (const auto& file : scanList.getBlacklistedFiles())
        mainList.addToBlacklist (file);
    return juce::String (added) + TRANS (" new plug-ins found of ") + juce::String (mainList.getNumTypes())
           + TRANS (" plug-ins.");
}

void CustomPluginListComponent::saveLastScanPath (juce::PropertiesFile* settings, juce::AudioPluginFormat& format,
                                                  const juce::FileSearchPath& path)
{
    // Only sets the value; the caller decides when the settings are saved to disk. A null settings
    // object is ignored.
    if (settings != nullptr)
        settings->setValue (scanPathKey (format), path.toString());
}

juce::FileSearchPath CustomPluginListComponent::loadLastScanPath (juce::PropertiesFile* settings,
                                                                  juce::AudioPluginFormat& format)
{
    const auto defaults = format.getDefaultLocationsToSearch().toString();
    // The format's default folders are used when nothing is stored for this format or there are no
    // settings at all.
    return juce::FileSearchPath (settings != nullptr ? settings->getValue (scanPathKey (format), defaults) : defaults);
}

CustomPluginListComponent::FolderCheck CustomPluginListComponent::checkScanFolder (const juce::File& folder,
                                                                                   const juce::FileSearchPath& defaults)
{
    juce::Array<juce::File> roots;
    juce::File::findFileSystemRoots (roots);
    // A file-system root is risky whether or not it is a directory, so this check comes first.
    if (roots.contains (folder))
        return FolderCheck::risky;
    if (! folder.isDirectory())
    {
        // A folder that does not exist is compared with the format's defaults, so that only
        // folders the user added are reported as missing.
        for (int i = 0; i < defaults.getNumPaths(); ++i)
            if (defaults[i] == folder)
                return FolderCheck::absentDefault;
        return FolderCheck::missing;
    }

    using Special = juce::File::SpecialLocationType;
    for (auto location : { Special::globalApplicationsDirectory, Special::userHomeDirectory,
                           Special::userDocumentsDirectory, Special::userDesktopDirectory, Special::tempDirectory,
                           Special::userMusicDirectory, Special::userMoviesDirectory,
#if JUCE_WINDOWS
                           Special::windowsSystemDirectory,
#endif
                           Special::userPicturesDirectory })
    {
        const auto special = juce::File::getSpecialLocation (location);
        // A folder is risky when it is one of these locations or contains one. For example, the
        // home folder contains Documents, while a subfolder of Documents contains none of them and
        // is fine.
        if (special == folder || special.isAChildOf (folder))
            return FolderCheck::risky;
    }
    return FolderCheck::fine;
}

//==============================================================================
class CustomPluginListComponent::Scanner::ScanJob : public juce::ThreadPoolJob
{
public:
    // The job loops over files one at a time. Before each file it publishes the name of that file
    // under nameLock for the timer to display, and after each file it stores progress atomically.
    explicit ScanJob (Scanner& s) : juce::ThreadPoolJob ("pluginscan"), scanner (s) {}

    JobStatus runJob() override
    {
        auto& directory = *scanner.directoryScanner;
        for (;;)
        {
            {
                const juce::ScopedLock sl (scanner.nameLock);
                scanner.currentPluginName = directory.getNextPluginFileThatWillBeScanned();
            }
            juce::String name;
            // The true argument asks it not to rescan files that are already in the list.
            const bool more = directory.scanNextFile (true, name);
            scanner.jobProgress = (double) directory.getProgress();
            if (! more)
                break;
            // Stopping is checked only between files, so a stop request waits for the current file
            // to finish. scanDone is left unset on this path; the caller that asked the job to
            // stop ends the scan.
            if (shouldExit())
                return jobHasFinished;
        }
        scanner.scanDone = true;
        return jobHasFinished;
    }

private:
    Scanner& scanner;
};

CustomPluginListComponent::Scanner::Scanner (CustomPluginListComponent& b, juce::AudioPluginFormat& f,
                                             juce::PropertiesFile* settings, bool allowAsync, int threads,
                                             const juce::String& chooserTitle, const juce::String& progressTitle,
                                             const juce::String& progressText)
    : browser (b),
      format (f),
      settingsFile (settings),
      folderChooserWindow (chooserTitle.replace ("<FORMAT>", f.getName()), {}, juce::MessageBoxIconType::NoIcon),
      progressWindow (progressTitle.replace ("<FORMAT>", f.getName()), progressText.replace ("<FORMAT>", f.getName()),
                      juce::MessageBoxIconType::NoIcon),
      scanThreadCount (threads),
      allowAsyncInstantiation (allowAsync)
{
    // A format without default folders skips the chooser and scans at once. The folder list is
    // then empty, so no folders are searched.
    const auto defaults = format.getDefaultLocationsToSearch();
    if (defaults.getNumPaths() == 0)
    {
        beginScan();
        return;
    }

    folderList.setSize (500, 300);
    // Shows the folders remembered for this format, or the defaults when there are no settings.
    folderList.setPath (settingsFile != nullptr ? loadLastScanPath (settingsFile, format) : defaults);
    folderChooserWindow.addCustomComponent (&folderList);
    folderChooserWindow.addButton (TRANS ("Scan"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    folderChooserWindow.addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));

    const auto answer = onAnswer (&Scanner::confirmRiskyScanFolders);
    // Scan returns 1 and Cancel returns 0. The window is a member, so it is not deleted when
    // dismissed.
    folderChooserWindow.enterModalState (
        true, juce::ModalCallbackFunction::create ([answer] (int result) { answer (result != 0); }), false);
}

std::function<void (bool)> CustomPluginListComponent::Scanner::onAnswer (void (Scanner::*next)())
{
    // A box can outlive the scanner that showed it (a new scan replaces it).
    juce::WeakReference<Scanner> weak (this);
    // An answer that arrives after this scanner was destroyed is ignored.
    return [weak, next] (bool yes) {
        if (weak == nullptr)
            return;
        if (yes)
            (weak.get()->*next)();
        else
            weak->completeScan();
    };
}

CustomPluginListComponent::Scanner::~Scanner()
{
    // The timer stops first so that no tick runs against a scanner that is being torn down.
    stopTimer();
    // The job may still wait in the coordinator: it ends before the list that owns
    // the coordinator goes, and the directory scanner before the list it fills.
    if (jobPool != nullptr)
        jobPool->removeAllJobs (true, 60000);
    jobPool.reset();
    // directoryScanner is declared before scanList, so it would otherwise be destroyed after the
    // list it fills. This reset makes it go first.
    directoryScanner.reset();
}

void CustomPluginListComponent::Scanner::endKeepingResults()
{
    stopTimer();
    // No directory scanner means the scan never began, as when the chooser is still open, so there
    // is nothing to merge.
    if (directoryScanner == nullptr)
        return;
    if (jobPool != nullptr)
    {
        // Asked to stop first, so that the job takes no further file once the
        // coordinator lets go of the one it waits for.
        jobPool->removeAllJobs (true, 0);
        if (coordinator != nullptr)
            coordinator->abandon();
        // Waits for up to 60 seconds for the job to end after the coordinator is abandoned.
        jobPool->removeAllJobs (true, 60000);
    }
    if (coordinator != nullptr)
    {
        // beginScan copied mainList's blacklist into scanList. A file abandoned here is kept
        // blacklisted only if mainList had already blacklisted it.
        const auto blacklistedBefore = browser.mainList.getBlacklistedFiles();
        for (const auto& file : coordinator->getAbandonedFiles())
            if (! blacklistedBefore.contains (file))
                scanList.removeFromBlacklist (file);
    }
    // The report mergeInto returns is not shown.
    mergeInto (browser.mainList, scanList);
}

void CustomPluginListComponent::Scanner::confirmRiskyScanFolders()
{
    // Folders are checked in order, and only the first risky one is asked about. Confirming it
    // starts the whole scan, including any later risky folders. Cancelling ends the scan without
    // merging, because no directory scanner exists yet.
    const auto path = folderList.getPath();
    for (int i = 0; i < path.getNumPaths(); ++i)
    {
        const auto folder = path[i];
        if (! isRiskyScanFolder (folder))
            continue;

        const auto message
            = TRANS ("If you choose to scan folders that contain non-plug-in files, then scanning may take a long "
                     "time, and can cause crashes when attempting to load unsuitable files.")
              + "\n" + TRANS ("Are you sure you want to scan the folder \"XYZ\"?").replace ("XYZ", folder.getFullPathName());
        browser.prompter().askOkCancelAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Plug-in Scanning"), message,
                                             TRANS ("Scan"), {}, onAnswer (&Scanner::beginScan));
        return;
    }
    beginScan();
}

bool CustomPluginListComponent::Scanner::isRiskyScanFolder (const juce::File& folder) const
{
    switch (checkScanFolder (folder, format.getDefaultLocationsToSearch()))
    {
        case FolderCheck::risky: return true;
        case FolderCheck::absentDefault: return false;
        case FolderCheck::missing:
            // A synchronous warning. A missing folder does not stop the scan.
            browser.prompter().showMessage (juce::MessageBoxIconType::WarningIcon, TRANS ("Missing Folder"),
                                            TRANS ("Folder ") + folder.getFullPathName()
                                                + TRANS (" does not exist or is not a directory!"),
                                            TRANS ("Okay"));
            return false;
        case FolderCheck::fine: break;
    }
    return false;
}

void CustomPluginListComponent::Scanner::beginScan()
{
    folderChooserWindow.setVisible (false);
    // A new coordinator becomes scanList's custom scanner, and scanList takes ownership; the raw
    // pointer is kept for endKeepingResults.
    scanList.clear();
    if (browser.useCustomScanner)
    {
        auto made = browser.createCoordinator();
        coordinator = made.get();
        scanList.setCustomScanner (std::move (made));
    }
    // Seeding scanList with mainList's blacklist means files already blacklisted are not examined
    // again, and the merge carries them back.
    for (const auto& file : browser.mainList.getBlacklistedFiles())
        scanList.addToBlacklist (file);

    // The true argument makes the search recursive. The pedal file records the file being
    // examined, so a crash blacklists it on the next start.
    directoryScanner = std::make_unique<juce::PluginDirectoryScanner> (scanList, format, folderList.getPath(), true,
                                                                       browser.pedalFile, allowAsyncInstantiation);

    if (settingsFile != nullptr)
    {
        saveLastScanPath (settingsFile, format, folderList.getPath());
        SharedSettingsFile::saveIfNeeded (*settingsFile);
    }

    progressWindow.addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The bar reads progressValue, which only the timer updates, on the message thread.
    progressWindow.addProgressBarComponent (progressValue);
    progressWindow.enterModalState();

    // With a thread count above zero (the browser uses 1 when asynchronous instantiation is
    // allowed), a pool runs that many jobs over the shared directory scanner. With zero, the timer
    // examines the files itself.
    if (scanThreadCount > 0)
    {
        jobPool = std::make_unique<juce::ThreadPool> (scanThreadCount);
        for (int i = 0; i < scanThreadCount; ++i)
            jobPool->addJob (new ScanJob (*this), true);
    }
    // Ticks every 20 milliseconds for progress, cancellation and completion.
    startTimer (20);
}

void CustomPluginListComponent::Scanner::timerCallback()
{
    // Without a pool, each tick examines one file on the message thread.
    if (jobPool == nullptr)
    {
        juce::String name;
        const bool more = directoryScanner->scanNextFile (true, name);
        {
            const juce::ScopedLock sl (nameLock);
            currentPluginName = name;
        }
        jobProgress = (double) directoryScanner->getProgress();
        if (! more)
            scanDone = true;
    }

    // Only the progress window's own dismissal cancels: another box on top of it
    // (a message from elsewhere in the program) leaves the scan running.
    if (! progressWindow.isCurrentlyModal (false))
    {
        // Asks the job to stop. It may still be examining a file, up to the
        // coordinator's wait, and adds to the scan list's blacklist when that ends.
        if (jobPool != nullptr)
            jobPool->removeAllJobs (true, 0);
        scanDone = true;
    }

    // Copies the job's progress into the value the bar reads.
    progressValue = jobProgress;
    if (scanDone)
    {
        // The merge reads that blacklist, which has no lock: only once the job is over.
        if (jobPool == nullptr || jobPool->getNumJobs() == 0)
            completeScan();
        // When the pool still has jobs, later ticks retry until the last job has ended.
        return;
    }
    juce::String name;
    {
        const juce::ScopedLock sl (nameLock);
        name = currentPluginName;
    }
    // Shows the file being examined, as published under nameLock.
    progressWindow.setMessage (TRANS ("Testing") + ":\n\n" + name);
}

void CustomPluginListComponent::Scanner::completeScan()
{
    stopTimer();
    // A scan that ran is merged and reported, and dismissing the report moves the queue on.
    if (directoryScanner != nullptr)
    {
        browser.mergeScanResults (format, scanList);
    }
    else
    {
        juce::Component::SafePointer<CustomPluginListComponent> safeBrowser (&browser);
        // A scan cancelled before it began moves the queue on asynchronously. Starting the next
        // format here would reset activeScanner while this method is still running.
        juce::MessageManager::callAsync ([safeBrowser] {
            // The SafePointer skips the queue step when the browser has been destroyed in the
            // meantime.
            if (safeBrowser != nullptr)
                safeBrowser->scanNextQueuedFormat();
        });
    }
    // Deletes this scanner.
    browser.activeScanner.reset();
}
