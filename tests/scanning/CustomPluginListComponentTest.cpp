// The plug-in browser on its own: search, removal, options menu, the stored
// switch, loading, risky folders, remembered folders and the merge of a scan.
#include "ScanTestSupport.h"

#include "scanning/CustomPluginListComponent.h"
#include "scanning/ScannerMasterProcess.h"

#include <gtest/gtest.h>

using scantest::AlertRecorder;

namespace
{
// Builds a test description whose uniqueId is the hash of the file path followed by the name, so
// each file and name pair gets its own id; the category is always "Fx" and the format defaults to
// VST3.
juce::PluginDescription makeType (const juce::String& name, const juce::String& maker, const juce::String& file,
                                  const juce::String& format = "VST3")
{
    juce::PluginDescription d;
    d.name = d.descriptiveName = name;
    d.manufacturerName = maker;
    d.fileOrIdentifier = file;
    d.pluginFormatName = format;
    d.uniqueId = (int) juce::String (file + name).hashCode();
    d.category = "Fx";
    return d;
}

// Each test gets a fresh temporary settings file, a format manager holding VST then VST3, and an
// empty main list. make() builds the browser over them. The load and hide callbacks are recorded
// in loaded and hidden, so the tests can check them without a host.
struct Browser : ::testing::Test
{
    void SetUp() override
    {
        // createTempFile only picks an unused name, so the PropertiesFile starts empty. The
        // "missing key" cases in the tests rely on this.
        settingsPath = juce::File::createTempFile ("browser.settings");
        settings = std::make_unique<juce::PropertiesFile> (settingsPath, juce::PropertiesFile::Options());
        // The order of the formats fixes the scan items of the options menu: 10 scans VST, 11
        // scans VST3, and 12 matches no format.
        formats.addFormat (new juce::VSTPluginFormat());
        formats.addFormat (new juce::VST3PluginFormat());
    }

    void TearDown() override
    {
        // The browser holds the settings by reference, so it is destroyed first. Both go before
        // the file is deleted, so nothing writes the file again afterwards.
        browser.reset();
        settings.reset();
        settingsPath.deleteFile();
    }

    // Calling make again replaces the previous browser; the stored-switch test relies on this to
    // read the settings afresh. The pump lets the browser's asynchronous setup finish before the
    // test touches it.
    CustomPluginListComponent& make()
    {
        auto owner = scantest::ownerShowingBoxes (prompter);
        owner.loadPlugin = [this] (const juce::PluginDescription& d) { loaded.push_back (d); };
        owner.hidePluginBrowser = [this] { ++hidden; };
        browser = std::make_unique<CustomPluginListComponent> (owner, formats, mainList, juce::File(), *settings, true);
        scantest::pump();
        return *browser;
    }

    // Sorted by name without regard to case, the four entries are Compressor, Equaliser,
    // multicomp, Reverb. Reverb's maker "CompuSound" contains "comp", so searches can also match
    // by manufacturer.
    void fill()
    {
        for (const auto& d : { makeType ("Compressor", "Acme", "/p/a"), makeType ("Reverb", "CompuSound", "/p/b"),
                               makeType ("Equaliser", "Other", "/p/c"), makeType ("multicomp", "Zed", "/p/d") })
            mainList.addType (d);
    }

    // Types into the search label's own editor. setText with false sends no change message, so the
    // browser's listener is called directly.
    void search (const juce::String& text)
    {
        auto& box = browser->getSearchBox();
        box.showEditor();
        auto* editor = box.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (text, false);
        browser->textEditorTextChanged (*editor);
        // The header sorts the new list asynchronously.
        scantest::pump();
    }

    // Names in the shown list's order. After the pump in search that order is the header's sort by
    // name.
    juce::StringArray shownNames() const
    {
        juce::StringArray names;
        for (const auto& d : browser->getShownList().getTypes())
            names.add (d.name);
        return names;
    }

    juce::File settingsPath;
    std::unique_ptr<juce::PropertiesFile> settings;
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList mainList;
    DialogPrompter prompter;
    std::unique_ptr<CustomPluginListComponent> browser;
    std::vector<juce::PluginDescription> loaded;
    int hidden = 0;
};
} // namespace

// "comp" matches Compressor and multicomp by name and Reverb by its maker; "acme" matches only by
// maker. Every case also checks that the table has one row per shown entry and that the main list
// keeps all four.
TEST_F (Browser, SearchMatchesNameOrManufacturerInAnyCase)
{
    fill();
    make();
    const struct
    {
        const char* text;
        const char* expected; // shown names, sorted by name
    } cases[] = {
        { "comp", "Compressor,multicomp,Reverb" },
        { "COMP", "Compressor,multicomp,Reverb" },
        { "acme", "Compressor" },
        { "qual", "Equaliser" },
        { "", "Compressor,Equaliser,multicomp,Reverb" },
        { "nothing like it", "" },
    };
    for (const auto& c : cases)
    {
        search (c.text);
        EXPECT_EQ (shownNames().joinIntoString (","), c.expected) << "search \"" << c.text << "\"";
        EXPECT_EQ (browser->getTable().getNumRows(), shownNames().size());
    }
    EXPECT_EQ (mainList.getNumTypes(), 4);
}

// While "comp" is searched, row 1 is multicomp. If removal used the main list's row it would take
// Equaliser instead. After the removal, row 1 of the search is Reverb, which is what loading must
// pick.
TEST_F (Browser, RemovingWithASearchActiveRemovesTheEntryShownInTheRow)
{
    fill();
    make();
    search ("comp");
    // Row 1 of the search is "multicomp"; row 1 of the main list (sorted) is "Equaliser".
    browser->getTable().selectRow (1);
    browser->removeSelectedPluginsFromList();
    EXPECT_EQ (shownNames().joinIntoString (","), "Compressor,Reverb");
    juce::StringArray left;
    for (const auto& d : mainList.getTypes())
        left.add (d.name);
    left.sort (true);
    EXPECT_EQ (left.joinIntoString (","), "Compressor,Equaliser,Reverb");

    // Loading acts on the shown row too.
    browser->getTable().selectRow (1);
    browser->loadSelectedPlugin();
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_EQ (loaded[0].name, "Reverb");
}

// During a search the shown list is a separate list object. Clearing the box with a synchronous
// notification puts the main list itself back and restores the "Search..." hint.
TEST_F (Browser, EndingTheSearchShowsTheListItselfAgain)
{
    fill();
    make();
    search ("acme");
    EXPECT_EQ (&browser->getShownList() != &mainList, true);
    browser->getSearchBox().setText ({}, juce::sendNotificationSync);
    EXPECT_EQ (&browser->getShownList(), &mainList);
    EXPECT_EQ (browser->getSearchBox().getText(), "Search...");
}

// With an empty list and no selection, loading only raises the alert. The alert is closed by hand,
// and the test waits up to 2 s for no modal to remain, so the close check does not run under a
// modal box.
TEST_F (Browser, LoadWithoutSelectionSaysNoneIsChosenAndCloseHidesTheBrowser)
{
    AlertRecorder recorder;
    make();
    browser->loadSelectedPlugin();
    const auto* alert = recorder.find ("No plugin chosen");
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->message, "Please choose a plugin to analyze");
    EXPECT_TRUE (loaded.empty());
    if (alert->window != nullptr)
        alert->window->exitModalState (0);
    scantest::runUntil ([] { return scantest::topModal() == nullptr; }, 2000);
    EXPECT_EQ (browser->getTable().getNumRows(), 0);

    // The Close button is found by its text among the browser's children and clicked through
    // buttonClicked.
    juce::Component* close = nullptr;
    for (auto* child : browser->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "Close...")
            close = b;
    ASSERT_NE (close, nullptr);
    browser->buttonClicked (dynamic_cast<juce::Button*> (close));
    EXPECT_EQ (hidden, 1);
}

// Two VST entries, one whose file exists and one that points nowhere. These let the test see which
// items depend on the selection and on the file.
TEST_F (Browser, OptionsMenuItemsAndTheirState)
{
    const auto file = juce::File::createTempFile (".so");
    ASSERT_TRUE (file.replaceWithText ("x"));
    mainList.addType (makeType ("Present", "Acme", file.getFullPathName(), "VST"));
    mainList.addType (makeType ("Absent", "Acme", "/no/such/file.so", "VST"));
    make();

    struct Item
    {
        int id;
        juce::String text;
        bool enabled;
    };
    // Gathers id, text and enabled state of every non-separator item of a freshly built menu. It
    // is rebuilt after each selection change because the states are fixed when the menu is made.
    auto items = [this] {
        std::vector<Item> result;
        const auto menu = browser->createOptionsMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                result.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isEnabled });
        return result;
    };

    auto menu = items();
    ASSERT_EQ (menu.size(), 7u);
    const std::vector<Item> expected {
        { 1, "Clear list", true },
        { 2, "Remove selected plug-in from list", false },
        { 3, "Show folder containing selected plug-in", false },
        { 4, "Remove any plug-ins whose files no longer exist", true },
        { 6, "Switch off background scanning", true },
        { 10, "Scan for new or updated VST plug-ins", true },
        { 11, "Scan for new or updated VST3 plug-ins", true },
    };
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (menu[i].id, expected[i].id);
        EXPECT_EQ (menu[i].text, expected[i].text);
        EXPECT_EQ (menu[i].enabled, expected[i].enabled) << menu[i].text;
    }

    // Sorted by name: "Absent" is row 0, "Present" row 1.
    browser->getTable().selectRow (0);
    menu = items();
    EXPECT_TRUE (menu[1].enabled);
    EXPECT_FALSE (menu[2].enabled) << "the file of the selected row does not exist";
    browser->getTable().selectRow (1);
    EXPECT_TRUE (items()[2].enabled);

    // Choice 4 drops the entry whose file is missing, leaving only "Present". The temporary file
    // is deleted only afterwards.
    browser->applyOptionsMenuChoice (4);
    ASSERT_EQ (mainList.getNumTypes(), 1);
    EXPECT_EQ (mainList.getTypes()[0].name, "Present");
    file.deleteFile();
}

// The opener found first on the path writes each start's arguments, each ended by a zero byte, to
// a mktemp file. It then renames that file to .done, so the test never reads a half-written
// record.
TEST_F (Browser, ShowFolderHandsThePathToTheOpenerAsOneArgumentWithoutAShell)
{
    // A stand-in opener first on the path records the arguments of each start.
    const auto oldDirectory = juce::File::getCurrentWorkingDirectory();
    scantest::StandInOpener opener;
    const auto calls = opener.root.getChildFile ("calls"), plugins = opener.root.getChildFile ("p");
    ASSERT_TRUE (calls.createDirectory() && plugins.createDirectory());
    opener.install ("f=$(mktemp \"" + calls.getFullPathName() + "/call.XXXXXX\")\n"
                    "printf '%s\\0' \"$@\" > \"$f\" && mv \"$f\" \"$f.done\"\n");
    // A shell would run its commands here.
    plugins.setAsCurrentWorkingDirectory();
    // Puts the working directory back even when an ASSERT returns from the test early.
    const juce::ScopeGuard restore { [&] { oldDirectory.setAsCurrentWorkingDirectory(); } };

    make();
    // Each name holds shell syntax: command substitution, backticks, quotes, edge spaces, a
    // leading dash, or a newline. Run through a shell, these would create injected-* files in the
    // working directory.
    for (const juce::String name : { "it's $(touch injected-a)", "`touch injected-b`", "say \"hi\" and 'bye'",
                                     "  two  spaces ", "-rf --help", "line\nbreak; touch injected-c" })
    {
        const auto folder = plugins.getChildFile (name);
        ASSERT_TRUE (folder.createDirectory()) << name;
        const auto file = folder.getChildFile ("plug.so");
        ASSERT_TRUE (file.replaceWithText ("x"));
        // Only the new entry stays in the list, so row 0 is it. The pump lets the table take in
        // the change before the row is selected.
        mainList.clear();
        mainList.addType (makeType ("Plug", "Acme", file.getFullPathName(), "VST"));
        scantest::pump();
        browser->getTable().selectRow (0);
        ASSERT_TRUE (browser->canShowFolderOfSelectedPlugin()) << name;
        browser->applyOptionsMenuChoice (3);

        auto records = [&] { return calls.findChildFiles (juce::File::findFiles, false, "*.done"); };
        // Waits up to 5 s for the first record. It then pumps a further 200 ms so that a second
        // start would also show up, and requires exactly one.
        EXPECT_TRUE (scantest::runUntil ([&] { return ! records().isEmpty(); }, 5000)) << name;
        scantest::pump (200);
        const auto started = records();
        ASSERT_EQ (started.size(), 1) << name;
        juce::MemoryBlock recorded;
        ASSERT_TRUE (started[0].loadFileAsData (recorded));
        // Each argument ends in a zero byte.
        std::vector<std::string> arguments (1);
        for (size_t i = 0; i < recorded.getSize(); ++i)
            if (recorded[i] == 0)
                arguments.emplace_back();
            else
                arguments.back() += recorded[i];
        arguments.pop_back();
        EXPECT_EQ (arguments, std::vector<std::string> { folder.getFullPathName().toStdString() }) << name;
        // Deleting the record lets the next name's count start from zero.
        started[0].deleteFile();
    }
    EXPECT_TRUE (plugins.findChildFiles (juce::File::findFiles, false, "injected*").isEmpty())
        << "a command in a folder's name was run";
}

// The first answer, 0, leaves all four entries. The second, 1, clears the types, but the
// blacklisted file remains.
TEST_F (Browser, ClearListAsksFirstAndKeepsTheBlacklist)
{
    AlertRecorder recorder;
    fill();
    mainList.addToBlacklist ("/p/crashes.so");
    make();

    recorder.answer = [] (const AlertRecorder::Alert&) { return 0; };
    browser->applyOptionsMenuChoice (1);
    const auto* alert = recorder.find ("Warning!");
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->message, "Do you really want to erase your whole plugin list?");
    EXPECT_EQ (alert->buttons.joinIntoString (","), "OK,Cancel");
    EXPECT_EQ (mainList.getNumTypes(), 4);

    recorder.answer = [] (const AlertRecorder::Alert&) { return 1; };
    browser->applyOptionsMenuChoice (1);
    EXPECT_EQ (mainList.getNumTypes(), 0);
    EXPECT_EQ (mainList.getBlacklistedFiles(), juce::StringArray ("/p/crashes.so"));

    // A format index beyond the formats does nothing.
    browser->applyOptionsMenuChoice (12);
    EXPECT_EQ (browser->getActiveScanner(), nullptr);
}

// A missing key reads as on. Each choice 6 flips the switch, stores "1" or "0", and changes the
// menu text to match.
TEST_F (Browser, BackgroundScanningSwitchIsStoredAsOneOrZero)
{
    // Missing key: on.
    make();
    EXPECT_TRUE (browser->isUsingCustomScanner());

    browser->applyOptionsMenuChoice (6);
    EXPECT_FALSE (browser->isUsingCustomScanner());
    EXPECT_EQ (settings->getValue ("useCustomScanner"), "0");
    const auto menu = browser->createOptionsMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    juce::String text;
    while (it.next())
        if (it.getItem().itemID == 6)
            text = it.getItem().text;
    EXPECT_EQ (text, "Switch on background scanning");

    browser->applyOptionsMenuChoice (6);
    EXPECT_TRUE (browser->isUsingCustomScanner());
    EXPECT_EQ (settings->getValue ("useCustomScanner"), "1");
    // Saved at once.
    EXPECT_EQ (juce::PropertiesFile (settingsPath, juce::PropertiesFile::Options()).getValue ("useCustomScanner"), "1");

    // A new browser reads the stored switch.
    browser->applyOptionsMenuChoice (6);
    // The switch was last turned off, so a browser built anew from the same settings starts with
    // it off.
    browser.reset();
    make();
    EXPECT_FALSE (browser->isUsingCustomScanner());
}

// The root, the home folder, its parent, /tmp, the pictures folder and the global applications
// folder are all risky. A folder inside home or below applications is fine, and an absent one is
// missing. The pictures folder is created first so that it is judged risky rather than missing.
TEST_F (Browser, RiskyScanFoldersOnLinux)
{
    using Check = CustomPluginListComponent::FolderCheck;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto inside = home.getChildFile ("plugins");
    ASSERT_TRUE (inside.createDirectory());
    const auto pictures = juce::File::getSpecialLocation (juce::File::userPicturesDirectory);
    ASSERT_TRUE (pictures.createDirectory());
    const auto apps = juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory);

    const struct
    {
        juce::File folder;
        Check expected;
    } cases[] = {
        { juce::File ("/"), Check::risky },
        { home, Check::risky },
        { home.getParentDirectory(), Check::risky }, // holds the home folder
        { juce::File ("/tmp"), Check::risky },
        { pictures, Check::risky },
        { apps, Check::risky },
        { inside, Check::fine },
        { apps.getChildFile ("lib"), Check::fine }, // inside the applications folder, not that folder itself
        { home.getChildFile ("no-such-folder"), Check::missing },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CustomPluginListComponent::checkScanFolder (c.folder), c.expected) << c.folder.getFullPathName();

    // A format's default folder that this machine lacks is skipped without a box; one
    // the user added is said to be missing.
    juce::VST3PluginFormat vst3;
    juce::FileSearchPath defaults;
    defaults.add (home.getChildFile (".no-vst3-here"));
    defaults.add (inside);
    EXPECT_EQ (CustomPluginListComponent::checkScanFolder (home.getChildFile (".no-vst3-here"), defaults),
               Check::absentDefault);
    EXPECT_EQ (CustomPluginListComponent::checkScanFolder (home.getChildFile ("no-such-folder"), defaults),
               Check::missing);
    EXPECT_EQ (CustomPluginListComponent::checkScanFolder (inside, defaults), Check::fine);
    for (int i = 0; i < vst3.getDefaultLocationsToSearch().getNumPaths(); ++i)
    {
        const auto folder = vst3.getDefaultLocationsToSearch()[i];
        if (! folder.isDirectory())
        {
            EXPECT_EQ (CustomPluginListComponent::checkScanFolder (folder, vst3.getDefaultLocationsToSearch()),
                       Check::absentDefault)
                << folder.getFullPathName();
        }
    }
}

// With no key stored, the format's defaults are offered. Saving joins the folders with ';' under a
// key named after the format.
TEST_F (Browser, RememberedScanFolders)
{
    juce::VST3PluginFormat vst3;
    // Missing key: the format's defaults.
    EXPECT_EQ (CustomPluginListComponent::loadLastScanPath (settings.get(), vst3).toString(),
               vst3.getDefaultLocationsToSearch().toString());

    juce::FileSearchPath path;
    path.add (juce::File ("/a/one"));
    path.add (juce::File ("/b/two"));
    CustomPluginListComponent::saveLastScanPath (settings.get(), vst3, path);
    EXPECT_EQ (settings->getValue ("lastPluginScanPath_VST3"), "/a/one;/b/two");
    EXPECT_EQ (CustomPluginListComponent::loadLastScanPath (settings.get(), vst3).toString(), "/a/one;/b/two");

    // Saved empty, offered empty.
    CustomPluginListComponent::saveLastScanPath (settings.get(), vst3, {});
    EXPECT_TRUE (settings->containsKey ("lastPluginScanPath_VST3"));
    EXPECT_EQ (CustomPluginListComponent::loadLastScanPath (settings.get(), vst3).getNumPaths(), 0);
}

// A scan that found no types returns a message and leaves the main list untouched, its own
// blacklist included. A scan with types returns a count of new entries: 2 of 2 the first time, 0
// of 2 when repeated. In both runs the main blacklist ends with both files, once each, sorted here
// in descending order.
TEST (ScanMerge, TypesFoundNoTypesAndARepeatScan)
{
    const auto a = makeType ("A", "M", "/p/a.vst3"), b = makeType ("B", "M", "/p/b.vst3");

    juce::KnownPluginList mainList;
    mainList.addToBlacklist ("/p/old-crash.so");
    {
        // Nothing found: the failures of the scan do not reach the main list.
        juce::KnownPluginList scan;
        scan.addToBlacklist ("/p/crash.vst3");
        EXPECT_EQ (CustomPluginListComponent::mergeInto (mainList, scan),
                   "No suitable plug-ins found in the selected folders");
        EXPECT_EQ (mainList.getBlacklistedFiles(), juce::StringArray ("/p/old-crash.so"));
        EXPECT_EQ (mainList.getNumTypes(), 0);
    }
    for (const char* expected : { "2 new plug-ins found of 2 plug-ins.", "0 new plug-ins found of 2 plug-ins." })
    {
        juce::KnownPluginList scan;
        // Each scan starts from the main list's blacklist plus one new failure.
        for (const auto& f : mainList.getBlacklistedFiles())
            scan.addToBlacklist (f);
        scan.addToBlacklist ("/p/crash.vst3");
        scan.addType (a);
        scan.addType (b);
        EXPECT_EQ (CustomPluginListComponent::mergeInto (mainList, scan), expected);
        EXPECT_EQ (mainList.getNumTypes(), 2);
        auto blacklist = mainList.getBlacklistedFiles();
        blacklist.sort (false);
        EXPECT_EQ (blacklist.joinIntoString (","), "/p/crash.vst3,/p/old-crash.so");
    }
}

// Covers a path that does not exist and a plain text file. In both cases the search returns false
// within 1000 ms, finds nothing, and writes no scan log line.
TEST (ScannerMasterProcess, AWorkerThatCannotRunFailsAtOnceWithoutALogLine)
{
    scantest::ScopedScanLog log;
    const auto notExecutable = juce::File::createTempFile ("plain");
    ASSERT_TRUE (notExecutable.replaceWithText ("not a program"));
    for (const auto& worker : { juce::File ("/no/such/program"), notExecutable })
    {
        ScannerMasterProcess coordinator (worker);
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_FALSE (coordinator.findPluginTypesFor (format, found, "/p/a.vst3"));
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1000u);
        EXPECT_TRUE (found.isEmpty());
    }
    notExecutable.deleteFile();
    EXPECT_TRUE (log.scanLines().isEmpty()) << log.scanText();
}
