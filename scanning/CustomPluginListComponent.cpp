/*
 * Shows a KnownPluginList in a sortable table and lets the user search, load, remove, locate and
 * scan plug-ins. The nested TableModel draws rows and handles clicks for one list, either mainList
 * or the searchResults copy, and setTableModel swaps in a new model when the search starts or
 * ends. Buttons and the options menu act on mainList. Any change to mainList comes back through
 * changeListenerCallback, which re-sorts and refreshes the table. The constructor applies the dead
 * man's pedal blacklist and decides whether mainList examines dropped files through a background
 * coordinator. The destructor's order of teardown is what keeps the scanner and the table from
 * reaching freed objects.
 */
#include "scanning/CustomPluginListComponent.h"

#include "engine/SettingsKeys.h"
#include "engine/SharedSettingsFile.h"
#include "scanning/DesktopOpener.h"
#include "scanning/ScannerMasterProcess.h"

namespace
{
const juce::Colour backgroundColour (0xff555555);
const juce::Colour rowColour (0xff808080);
const juce::Colour cellTextColour (0xfffaebd7);
const juce::Colour searchBoxColour (0xffd3d3d3);
// Shown in the search box while no search runs. It is always set with dontSendNotification, so
// putting it back never counts as the user emptying the box in labelTextChanged.
const juce::String searchPlaceholder ("Search...");

// Only an absolute fileOrIdentifier becomes a File. Any other identifier gives a default File, so
// the folder actions treat that plug-in as having no file to show.
juce::File fileOf (const juce::PluginDescription& description)
{
    return juce::File::isAbsolutePath (description.fileOrIdentifier) ? juce::File (description.fileOrIdentifier)
                                                                       : juce::File();
}
} // namespace

//==============================================================================
class CustomPluginListComponent::TableModel : public juce::TableListBoxModel
{
public:
    // Holds references to the browser and to the list it draws, so that list must outlive the
    // model. The browser never repoints a model; it builds a new one for each list it shows.
    TableModel (CustomPluginListComponent& b, juce::KnownPluginList& shown) : browser (b), list (shown) {}

    // Read live from the list each time, so a change shows once refreshList calls updateContent.
    int getNumRows() override { return list.getNumTypes(); }

    void paintRowBackground (juce::Graphics& g, int, int, int, bool rowIsSelected) override
    {
        g.fillAll (rowIsSelected ? browser.findColour (juce::TextEditor::highlightColourId) : rowColour);
    }

    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool) override
    {
        // getTypes returns a copy taken at paint time. The range check skips a row index that lies
        // past the list's current size.
        const auto types = list.getTypes();
        if (! juce::isPositiveAndBelow (row, types.size()))
            return;
        const auto text = cellText (types.getReference (row), columnId);
        if (text.isEmpty())
            return;
        g.setColour (cellTextColour);
        // The font is 70% of the row height, for example 14 for the 20-pixel rows set in the
        // constructor. The text sits 4 pixels in, on one line, and may be squeezed to 90% width
        // before it is cut.
        g.setFont (juce::Font ((float) height * 0.7f, juce::Font::bold));
        g.drawFittedText (text, 4, 0, width - 6, height, juce::Justification::centredLeft, 1, 0.9f);
    }

    void cellClicked (int row, int, const juce::MouseEvent& e) override
    {
        juce::PluginDescription description;
        if (! browser.descriptionAtRow (row, description))
            return;
        // The double-click and right-click checks are independent, so one click event can both
        // load a plug-in and open the info box. Loading is skipped when the owner gave no
        // loadPlugin callback.
        if (e.getNumberOfClicks() == 2 && browser.ownerScreen.loadPlugin)
            browser.ownerScreen.loadPlugin (description);
        if (e.mods.isRightButtonDown())
            browser.prompter().showMessageAsync (juce::MessageBoxIconType::InfoIcon, TRANS ("Plug-in info"),
                                                 infoText (description), {}, {});
    }

    // Sorts whichever list this model shows. While a search is active that is searchResults, so
    // mainList keeps its own order. The description column is not sortable and falls to the
    // default case.
    void sortOrderChanged (int columnId, bool forwards) override
    {
        switch (columnId)
        {
            case nameColumn: list.sort (juce::KnownPluginList::sortAlphabetically, forwards); break;
            case formatColumn: list.sort (juce::KnownPluginList::sortByFormat, forwards); break;
            case categoryColumn: list.sort (juce::KnownPluginList::sortByCategory, forwards); break;
            case manufacturerColumn: list.sort (juce::KnownPluginList::sortByManufacturer, forwards); break;
            default: break;
        }
    }

    void deleteKeyPressed (int) override { browser.removeSelectedPluginsFromList(); }

    // Empty categories show as "-". The description column joins descriptiveName (only when it
    // differs from name) and version with " - ", after dropping empty parts. For example, name and
    // descriptiveName "Comp" with version "1.2" gives "1.2"; descriptiveName "Compressor" with an
    // empty version gives "Compressor".
    static juce::String cellText (const juce::PluginDescription& d, int columnId)
    {
        switch (columnId)
        {
            case nameColumn: return d.name;
            case formatColumn: return d.pluginFormatName;
            case categoryColumn: return d.category.isNotEmpty() ? d.category : "-";
            case manufacturerColumn: return d.manufacturerName;
            case descriptionColumn:
            {
                juce::StringArray items;
                if (d.descriptiveName != d.name)
                    items.add (d.descriptiveName);
                items.add (d.version);
                items.removeEmptyStrings();
                return items.joinIntoString (" - ");
            }
            default: return {};
        }
    }

    // Unlike cellText, empty fields are kept here as empty lines. A blank line always separates
    // the details from fileOrIdentifier.
    static juce::String infoText (const juce::PluginDescription& d)
    {
        juce::StringArray lines;
        lines.add (d.name);
        if (d.descriptiveName != d.name)
            lines.add (d.descriptiveName);
        lines.add (d.version);
        lines.add (d.manufacturerName);
        lines.add (d.pluginFormatName);
        lines.add (d.category);
        lines.add ({});
        lines.add (d.fileOrIdentifier);
        return lines.joinIntoString ("\n");
    }

    CustomPluginListComponent& browser;
    juce::KnownPluginList& list;
};

//==============================================================================
CustomPluginListComponent::CustomPluginListComponent (Owner owner, juce::AudioPluginFormatManager& formats,
                                                      juce::KnownPluginList& list, const juce::File& deadMansPedal,
                                                      juce::PropertiesFile& settings, bool allowAsync)
    : ownerScreen (std::move (owner)),
      pluginFormats (formats),
      mainList (list),
      pedalFile (deadMansPedal),
      optionsMenuButton (TRANS ("Options...")),
      scanFoldersButton (TRANS ("Scan")),
      loadPluginButton (TRANS ("Load plugin")),
      closeBrowserButton (TRANS ("Close...")),
      settingsFile (&settings),
      allowAsyncInstantiation (allowAsync),
      scanThreadCount (allowAsync ? 1 : 0),
      workerExecutable (juce::File::getSpecialLocation (juce::File::currentExecutableFile))
{
    // The table starts out showing mainList itself. A search later replaces this model with one
    // over searchResults.
    shownModel = std::make_unique<TableModel> (*this, mainList);

    using Header = juce::TableHeaderComponent;
    auto& header = pluginTable.getHeader();
    // The arguments are the default, minimum and maximum widths. Marking Name as sortedForwards
    // makes reSortTable below sort mainList alphabetically through sortOrderChanged.
    header.addColumn (TRANS ("Name"), nameColumn, 200, 100, 700, Header::defaultFlags | Header::sortedForwards);
    header.addColumn (TRANS ("Format"), formatColumn, 80, 80, 80, Header::notResizable);
    header.addColumn (TRANS ("Category"), categoryColumn, 100, 100, 200);
    header.addColumn (TRANS ("Manufacturer"), manufacturerColumn, 200, 100, 300);
    header.addColumn (TRANS ("Description"), descriptionColumn, 300, 100, 500, Header::notSortable);
    pluginTable.setHeaderHeight (22);
    pluginTable.setRowHeight (20);
    pluginTable.setModel (shownModel.get());
    pluginTable.setMultipleSelectionEnabled (true);
    addAndMakeVisible (pluginTable);

    // All four buttons fire on mouse down, and buttonClicked tells them apart by address.
    for (auto* button : { &optionsMenuButton, &scanFoldersButton, &loadPluginButton, &closeBrowserButton })
    {
        addAndMakeVisible (*button);
        button->addListener (this);
        button->setTriggeredOnMouseDown (true);
    }
    scanFoldersButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff008000));
    loadPluginButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffffa500));
    closeBrowserButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffff0000));

    searchBox = std::make_unique<LiveUpdateLabel> (juce::String(), juce::String(), *this);
    // The label edits on a single click, not only on a double click.
    searchBox->setEditable (true, false);
    // Set silently so that showing the placeholder does not start a search or run
    // labelTextChanged.
    searchBox->setText (TRANS (searchPlaceholder), juce::dontSendNotification);
    for (auto id : { juce::Label::outlineColourId, juce::Label::textColourId, juce::Label::textWhenEditingColourId })
        searchBox->setColour (id, searchBoxColour);
    searchBox->addListener (this);
    addAndMakeVisible (*searchBox);

    setSize (400, 600);

    // Every add, remove or clear on mainList, including scan merges and dropped files, comes back
    // through changeListenerCallback.
    mainList.addChangeListener (this);
    refreshList();
    header.reSortTable();

    // Blacklists the plug-in that a crashed earlier scan recorded in the pedal file. The file is
    // then deleted, so the same entry is not blacklisted again on the next start.
    juce::PluginDirectoryScanner::applyBlacklistingsFromDeadMansPedal (mainList, pedalFile);
    pedalFile.deleteFile();

    // Background scanning is on when the key has never been written, and otherwise when the stored
    // value is not zero.
    useCustomScanner = ! settingsFile->containsKey (SettingsKeys::useCustomScanner)
                       || settingsFile->getValue (SettingsKeys::useCustomScanner).getIntValue() != 0;
    // Dropped files go through the main list: with background scanning on, a
    // plug-in that crashes or hangs must take only a worker down.
    installMainListCoordinator();
}

void CustomPluginListComponent::setWorkerExecutable (const juce::File& executable)
{
    // An explicit executable replaces the installed application as the worker. The coordinator is
    // rebuilt so that mainList uses the new worker at once.
    workerExecutable = executable;
    scansWithInstalledApplication = false;
    installMainListCoordinator();
}

void CustomPluginListComponent::useInstalledApplicationAsWorker()
{
    scansWithInstalledApplication = true;
    installMainListCoordinator();
}

// Runs on construction, on each worker change and on each toggle of the setting, so mainList
// always holds a coordinator that matches the current choice. A null scanner makes mainList
// examine files in this process.
void CustomPluginListComponent::installMainListCoordinator()
{
    if (useCustomScanner)
        mainList.setCustomScanner (createCoordinator());
    else
        mainList.setCustomScanner (nullptr);
}

CustomPluginListComponent::~CustomPluginListComponent()
{
    // Removed first, so that the merge in endKeepingResults and any later changes to mainList
    // cannot call back into this half-destroyed component.
    mainList.removeChangeListener (this);
    // Emptying the queue leaves no further format for a dismissed report box to start.
    scanQueue.clear();
    scanQueueHead = nullptr;
    // The program closes: a scan's finds so far are kept, as the screen stores the
    // list after this.
    if (activeScanner != nullptr)
        activeScanner->endKeepingResults();
    // The scanner holds a reference to this browser, so it is destroyed while the table, model and
    // lists still exist.
    activeScanner.reset();
    // The table lets go of the model before the model is freed, so it never holds a dangling
    // pointer.
    pluginTable.setModel (nullptr);
    shownModel.reset();
    searchBox.reset();
}

//==============================================================================
void CustomPluginListComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void CustomPluginListComponent::resized()
{
    // Options sits in a 24-pixel strip at the bottom, as wide as its text. Scan, Load and Close
    // follow it 20 pixels apart, with Load and Close taking Scan's size. The search box is a
    // quarter of the component's width, for example 100 pixels at the default width of 400. The
    // table fills the rest above a 3-pixel gap.
    auto area = getLocalBounds().reduced (2);
    optionsMenuButton.setBounds (area.removeFromBottom (24));
    optionsMenuButton.changeWidthToFitText (24);

    auto placeRightOf = [] (juce::Component& left, juce::Component& right, juce::Component& sizeFrom) {
        right.setBounds (left.getRight() + 20, left.getY(), sizeFrom.getWidth(), sizeFrom.getHeight());
    };
    placeRightOf (optionsMenuButton, scanFoldersButton, optionsMenuButton);
    placeRightOf (scanFoldersButton, loadPluginButton, scanFoldersButton);
    placeRightOf (loadPluginButton, closeBrowserButton, scanFoldersButton);
    searchBox->setBounds (closeBrowserButton.getRight() + 20, closeBrowserButton.getY(), (int) (getWidth() * 0.25),
                          closeBrowserButton.getHeight());

    area.removeFromBottom (3);
    pluginTable.setBounds (area);
}

//==============================================================================
juce::KnownPluginList& CustomPluginListComponent::getShownList() const
{
    // Gives mainList or searchResults, whichever the current model draws.
    return shownModel->list;
}

// Reads the shown list, so a row index is correct for the table the user sees. It returns false
// for an empty list or a row of -1, which getSelectedRow gives when nothing is selected.
bool CustomPluginListComponent::descriptionAtRow (int row, juce::PluginDescription& description) const
{
    const auto types = getShownList().getTypes();
    if (! juce::isPositiveAndBelow (row, types.size()))
        return false;
    description = types.getReference (row);
    return true;
}

void CustomPluginListComponent::refreshList()
{
    pluginTable.updateContent();
    pluginTable.repaint();
}

void CustomPluginListComponent::setTableModel (std::unique_ptr<TableModel> model)
{
    // The table is detached before the old model is destroyed by the move, and re-sorted
    // afterwards so that the new list follows the header's current sort column.
    pluginTable.setModel (nullptr);
    shownModel = std::move (model);
    pluginTable.setModel (shownModel.get());
    pluginTable.getHeader().reSortTable();
    refreshList();
}

// Only mainList broadcasts to this listener. While a search is shown, the re-sort and refresh
// apply to searchResults, which is not rebuilt here.
void CustomPluginListComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    pluginTable.getHeader().reSortTable();
    refreshList();
}

void CustomPluginListComponent::buttonClicked (juce::Button* button)
{
    if (button == &optionsMenuButton)
    {
        // The menu is asynchronous, so the browser may be gone by the time a choice is made. The
        // SafePointer drops the choice in that case.
        juce::Component::SafePointer<CustomPluginListComponent> safeThis (this);
        createOptionsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsMenuButton),
                                           [safeThis] (int result) {
                                               if (safeThis != nullptr)
                                                   safeThis->applyOptionsMenuChoice (result);
                                           });
    }
    else if (button == &scanFoldersButton)
    {
        chooseFormatsAndScan();
    }
    else if (button == &loadPluginButton)
    {
        loadSelectedPlugin();
    }
    else if (button == &closeBrowserButton)
    {
        // Does nothing when the owner gave no hidePluginBrowser callback.
        if (ownerScreen.hidePluginBrowser)
            ownerScreen.hidePluginBrowser();
    }
}

void CustomPluginListComponent::loadSelectedPlugin()
{
    juce::PluginDescription description;
    // Only the first selected row is loaded, even when several are selected.
    if (pluginTable.getNumSelectedRows() > 0 && descriptionAtRow (pluginTable.getSelectedRow (0), description))
    {
        if (ownerScreen.loadPlugin)
            ownerScreen.loadPlugin (description);
        return;
    }
    prompter().showMessageAsync (juce::MessageBoxIconType::InfoIcon, TRANS ("No plugin chosen"),
                                 TRANS ("Please choose a plugin to analyze"), {}, {});
}

//==============================================================================
juce::PopupMenu CustomPluginListComponent::createOptionsMenu() const
{
    // The ids are fixed: 1 to 4 and 6 for actions, and 10 plus the format's index for each format
    // scan. A format that cannot scan gets no item, so those ids may skip numbers. Items 2 and 3
    // are disabled without a usable selection.
    juce::PopupMenu menu;
    menu.addItem (1, TRANS ("Clear list"));
    menu.addItem (2, TRANS ("Remove selected plug-in from list"), pluginTable.getNumSelectedRows() > 0);
    menu.addItem (3, TRANS ("Show folder containing selected plug-in"), canShowFolderOfSelectedPlugin());
    menu.addItem (4, TRANS ("Remove any plug-ins whose files no longer exist"));
    menu.addItem (6, useCustomScanner ? TRANS ("Switch off background scanning")
                                      : TRANS ("Switch on background scanning"));
    menu.addSeparator();
    for (int i = 0; i < pluginFormats.getNumFormats(); ++i)
    {
        auto* format = pluginFormats.getFormat (i);
        if (format->canScanForPlugins())
            menu.addItem (10 + i, TRANS ("Scan for new or updated ") + format->getName() + TRANS (" plug-ins"));
    }
    return menu;
}

void CustomPluginListComponent::applyOptionsMenuChoice (int result)
{
    switch (result)
    {
        // 0 means the menu was dismissed without a choice.
        case 0: break;
        case 1:
            // A synchronous confirmation. Clearing mainList then refreshes the table through the
            // change callback.
            if (prompter().askOkCancel (juce::MessageBoxIconType::WarningIcon, TRANS ("Warning!"),
                                        TRANS ("Do you really want to erase your whole plugin list?"), {}, {}))
                mainList.clear();
            break;
        case 2: removeSelectedPluginsFromList(); break;
        case 3: showFolderOfSelectedPlugin(); break;
        case 4: removeMissingPluginFiles(); break;
        case 6: setUseCustomScanner (! useCustomScanner); break;
        default:
            // Maps the id back to a format index, for example id 12 to format 2. Ids outside the
            // formats' range are ignored. A scan started here runs that one format directly,
            // without going through the queue.
            if (juce::isPositiveAndBelow (result - 10, pluginFormats.getNumFormats()))
                scanFormat (*pluginFormats.getFormat (result - 10));
            break;
    }
}

void CustomPluginListComponent::setUseCustomScanner (bool shouldUse)
{
    useCustomScanner = shouldUse;
    // Stored as a bool. The constructor reads it back with getIntValue, treating any value other
    // than zero as on.
    settingsFile->setValue (SettingsKeys::useCustomScanner, useCustomScanner);
    SharedSettingsFile::saveIfNeeded (*settingsFile);
    installMainListCoordinator();
}

std::unique_ptr<ScannerMasterProcess> CustomPluginListComponent::createCoordinator() const
{
    // Chooses between the installed application and workerExecutable as the background worker.
    // Both mainList and each background folder scan use this.
    if (scansWithInstalledApplication)
        return ScannerMasterProcess::withInstalledApplication (prompter());
    return std::make_unique<ScannerMasterProcess> (workerExecutable);
}

//==============================================================================
void CustomPluginListComponent::removeSelectedPluginsFromList()
{
    auto& shown = getShownList();
    // Runs from the last row to the first because each removal shifts the rows after it. For
    // example, with rows 1 and 3 selected, row 3 goes first, so row 1 still names the same
    // plug-in.
    for (int row = pluginTable.getNumRows(); --row >= 0;)
    {
        juce::PluginDescription description;
        if (pluginTable.isRowSelected (row) && descriptionAtRow (row, description))
        {
            mainList.removeType (description);
            // searchResults is a separate copy that mainList's changes do not reach, so a removal
            // seen in a search is applied to it as well.
            if (&shown == &searchResults)
                searchResults.removeType (description);
        }
    }
}

void CustomPluginListComponent::removeMissingPluginFiles()
{
    // Iterates over a copy, from the end, so removing entries from mainList cannot disturb the
    // loop.
    const auto types = mainList.getTypes();
    for (int i = types.size(); --i >= 0;)
    {
        const auto& type = types.getReference (i);
        juce::AudioPluginFormat* format = nullptr;
        // The format is found by name, and the last match wins. A type whose format is not
        // registered here is removed as well.
        for (auto* f : pluginFormats.getFormats())
            if (f->getName() == type.pluginFormatName)
                format = f;
        if (format == nullptr || ! format->doesPluginStillExist (type))
            mainList.removeType (type);
    }
}

bool CustomPluginListComponent::canShowFolderOfSelectedPlugin() const
{
    juce::PluginDescription description;
    // Requires a selected row, a description for it and an existing file. The last part rejects
    // identifiers that are not absolute paths.
    return pluginTable.getNumSelectedRows() > 0 && descriptionAtRow (pluginTable.getSelectedRow (0), description)
           && fileOf (description).exists();
}

void CustomPluginListComponent::showFolderOfSelectedPlugin()
{
    // Rechecked here because the selection can change between the menu opening and the choice.
    if (! canShowFolderOfSelectedPlugin())
        return;
    juce::PluginDescription description;
    descriptionAtRow (pluginTable.getSelectedRow (0), description);
    // The folder opened is the file's parent, not the plug-in itself.
    const auto folder = fileOf (description).getParentDirectory();
    if (folder.isDirectory())
        DesktopOpener::open (folder);
}

//==============================================================================
bool CustomPluginListComponent::isInterestedInFileDrag (const juce::StringArray&)
{
    return true;
}

void CustomPluginListComponent::filesDropped (const juce::StringArray& files, int, int)
{
    juce::OwnedArray<juce::PluginDescription> found;
    // Uses mainList's custom scanner, so background scanning also covers dropped files. The found
    // array is discarded; new types reach the table through the change callback.
    mainList.scanAndAddDragAndDroppedFiles (pluginFormats, files, found);
}

//==============================================================================
void CustomPluginListComponent::textEditorTextChanged (juce::TextEditor& editor)
{
    // Rebuilds the results from a full XML copy of mainList on every edit, so each keystroke
    // filters the whole list afresh.
    searchResults.clear();
    if (auto xml = mainList.createXml())
        searchResults.recreateFromXml (*xml);

    // An entry is kept when its name or manufacturer contains the text, ignoring case; empty text
    // keeps every entry. For example, "fab" keeps a plug-in named "Pro-Q" made by "FabFilter". The
    // loop walks a copy from getTypes, so removing entries while it runs is allowed.
    const auto text = editor.getText();
    for (const auto& type : searchResults.getTypes())
        if (text.isNotEmpty() && ! type.name.containsIgnoreCase (text)
            && ! type.manufacturerName.containsIgnoreCase (text))
            searchResults.removeType (type);

    // Each edit builds a new model over searchResults and swaps it in.
    setTableModel (std::make_unique<TableModel> (*this, searchResults));
}

void CustomPluginListComponent::textEditorFocusLost (juce::TextEditor& editor)
{
    // Puts the placeholder back when the box is left empty.
    if (editor.getText().isEmpty())
        searchBox->setText (TRANS (searchPlaceholder), juce::dontSendNotification);
}

void CustomPluginListComponent::labelTextChanged (juce::Label* label)
{
    // Acts only when the search box itself has been emptied; any other label, or remaining text,
    // leaves the search as it is.
    if (label != searchBox.get() || ! searchBox->getText().isEmpty())
        return;
    // The search is over: the table follows the list itself again.
    setTableModel (std::make_unique<TableModel> (*this, mainList));
    searchBox->setText (TRANS (searchPlaceholder), juce::dontSendNotification);
}
