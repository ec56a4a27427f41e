// The plug-in browser: the known plug-ins in a table with a live search, an
// options menu, loading into the next free slot, dropped files, and folder scans
// one format after the other (CustomPluginListComponentScan.cpp).
#pragma once

#include "scanning/LiveUpdateLabel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

class ScannerMasterProcess;
class UserPrompter;

class CustomPluginListComponent : public juce::Component,
                                  public juce::FileDragAndDropTarget,
                                  public juce::ChangeListener,
                                  public juce::Button::Listener,
                                  public juce::TextEditor::Listener,
                                  public juce::Label::Listener
{
public:
    // What the browser asks of the analyser screen that shows it.
    struct Owner
    {
        // Into the next free slot.
        std::function<void (const juce::PluginDescription&)> loadPlugin;
        std::function<void()> hidePluginBrowser;
        // Where the browser's boxes go, asked for each time: the screen may be given another.
        std::function<UserPrompter&()> prompter;
    };

    // The table's columns, by their ids (JUCE's ids start at 1).
    enum Column
    {
        nameColumn = 1,
        formatColumn,
        categoryColumn,
        manufacturerColumn,
        descriptionColumn
    };

    CustomPluginListComponent (Owner owner, juce::AudioPluginFormatManager& formats, juce::KnownPluginList& list,
                               const juce::File& deadMansPedalFile, juce::PropertiesFile& settings,
                               bool allowPluginsWhichRequireAsynchronousInstantiation);
    ~CustomPluginListComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;
    void labelTextChanged (juce::Label* label) override;

    //==========================================================================
    // Options menu.
    juce::PopupMenu createOptionsMenu() const;
    void applyOptionsMenuChoice (int result);

    void removeSelectedPluginsFromList();
    void removeMissingPluginFiles();
    bool canShowFolderOfSelectedPlugin() const;
    void showFolderOfSelectedPlugin();
    void refreshList();
    // Loads the first selected row, or says that none is chosen.
    void loadSelectedPlugin();

    //==========================================================================
    // Folder scans.
    void chooseFormatsAndScan();
    bool scanNextQueuedFormat();
    void scanFormat (juce::AudioPluginFormat& format);
    void mergeScanResults (juce::AudioPluginFormat& format, juce::KnownPluginList& scanList);
    // Adds the scan's types (and, when it found any, its blacklist) to mainList and
    // returns the report.
    static juce::String mergeInto (juce::KnownPluginList& mainList, juce::KnownPluginList& scanList);

    static void saveLastScanPath (juce::PropertiesFile* settings, juce::AudioPluginFormat& format,
                                  const juce::FileSearchPath& path);
    static juce::FileSearchPath loadLastScanPath (juce::PropertiesFile* settings, juce::AudioPluginFormat& format);

    enum class FolderCheck
    {
        fine,
        risky,
        missing,
        absentDefault
    };
    // A root, or a folder that is or holds one of the user's or the system's
    // special folders, is risky to scan. A folder that does not exist is missing, unless
    // it is one of the format's default folders: those many machines lack are skipped
    // without a word.
    static FolderCheck checkScanFolder (const juce::File& folder, const juce::FileSearchPath& defaults = {});

    // The "Choose what to scan" box's switch for a format: "Scan <format> plugins".
    static juce::String formatSwitchText (const juce::String& formatName);

    // The program that examines plug-ins in background scans; this executable by default.
    void setWorkerExecutable (const juce::File& executable);
    const juce::File& getWorkerExecutable() const noexcept { return workerExecutable; }
    // Inside a host: background scans start the installed application instead.
    void useInstalledApplicationAsWorker();
    // The coordinator of a background scan, for the worker chosen above.
    std::unique_ptr<ScannerMasterProcess> createCoordinator() const;

    bool isUsingCustomScanner() const noexcept { return useCustomScanner; }
    juce::KnownPluginList& getShownList() const;
    juce::TableListBox& getTable() noexcept { return pluginTable; }
    juce::Label& getSearchBox() noexcept { return *searchBox; }

    class Scanner;
    Scanner* getActiveScanner() const noexcept { return activeScanner.get(); }

private:
    class TableModel;
    struct QueuedFormat
    {
        CustomPluginListComponent* browser;
        juce::AudioPluginFormat* format;
    };
    UserPrompter& prompter() const { return ownerScreen.prompter(); }
    void setTableModel (std::unique_ptr<TableModel> model);
    // The description at a row of the shown list; false when there is none.
    bool descriptionAtRow (int row, juce::PluginDescription& description) const;
    void setUseCustomScanner (bool shouldUse);
    // With background scanning on, the main list examines dropped files through a
    // coordinator for the chosen worker; with it off, in this process.
    void installMainListCoordinator();

    Owner ownerScreen;
    juce::AudioPluginFormatManager& pluginFormats;
    juce::KnownPluginList& mainList;
    juce::KnownPluginList searchResults;
    juce::File pedalFile;
    juce::TableListBox pluginTable;
    juce::TextButton optionsMenuButton, scanFoldersButton, loadPluginButton, closeBrowserButton;
    juce::PropertiesFile* settingsFile;
    std::unique_ptr<LiveUpdateLabel> searchBox;
    bool allowAsyncInstantiation;
    int scanThreadCount;
    std::unique_ptr<TableModel> shownModel;
    std::unique_ptr<Scanner> activeScanner;
    juce::OwnedArray<QueuedFormat> scanQueue;
    QueuedFormat* scanQueueHead = nullptr;
    bool useCustomScanner = true;
    juce::File workerExecutable;
    bool scansWithInstalledApplication = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomPluginListComponent)
};

//==============================================================================
// One format's scan: folder chooser, risky-folder warning, progress window with
// one pool job that examines the files into a temporary list, then the merge.
class CustomPluginListComponent::Scanner : private juce::Timer
{
public:
    Scanner (CustomPluginListComponent& browser, juce::AudioPluginFormat& format, juce::PropertiesFile* settings,
             bool allowAsyncInstantiation, int threads, const juce::String& chooserTitle,
             const juce::String& progressTitle, const juce::String& progressText);
    ~Scanner() override;

    // The browser goes (the program closes) while this scan runs: the job is stopped
    // at once, without waiting for the file being examined, and what the scan found
    // so far joins the main list as a finished scan's results would, without a report.
    // The files left unexamined are no failures: they are not blacklisted.
    void endKeepingResults();

    juce::AlertWindow& getFolderChooser() noexcept { return folderChooserWindow; }
    juce::AlertWindow& getProgressWindow() noexcept { return progressWindow; }
    juce::FileSearchPathListComponent& getFolderList() noexcept { return folderList; }

private:
    class ScanJob;

    void timerCallback() override;
    void confirmRiskyScanFolders();
    bool isRiskyScanFolder (const juce::File& folder) const;
    void beginScan();
    void completeScan();
    // A box's answer: yes goes on with next, no (cancel) completes the scan.
    std::function<void (bool)> onAnswer (void (Scanner::*next)());

    CustomPluginListComponent& browser;
    juce::AudioPluginFormat& format;
    juce::PropertiesFile* settingsFile;
    std::unique_ptr<juce::PluginDirectoryScanner> directoryScanner;
    juce::AlertWindow folderChooserWindow, progressWindow;
    juce::FileSearchPathListComponent folderList;
    juce::KnownPluginList scanList;
    // scanList's custom scanner while a background scan runs; owned by scanList.
    ScannerMasterProcess* coordinator = nullptr;
    // Written by the job, read by the timer.
    juce::CriticalSection nameLock;
    juce::String currentPluginName;
    std::atomic<double> jobProgress { 0.0 };
    std::atomic<bool> scanDone { false };
    // Read by the progress bar, on the message thread only.
    double progressValue = 0.0;
    int scanThreadCount;
    bool allowAsyncInstantiation;
    std::unique_ptr<juce::ThreadPool> jobPool;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Scanner)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Scanner)
};
