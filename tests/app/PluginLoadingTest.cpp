// Loading plug-ins into the slots through the prompter seam, and the toolbar
// actions, on the screen of the running program's main window.
#include "AppWindowSupport.h"
#include "ScriptedPrompter.h"
#include "support/XScreen.h"

#include "app/PluginWindow.h"
#include "engine/AudioThread.h"
#include "engine/ProcessWide.h"
#include "engine/TestProcessor.h"
#include "support/FixturePlugins.h"
#include "views/LinearAnalysisComponent.h"
#include "views/OpenGLGraph.h"
#include "views/ViewColours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

#include <sys/wait.h>

using apptest::countPixelsNear;
using apptest::curveInAxes;
using apptest::waitForCurve;
using apptest::readSettingsFile;
using apptest::runMessages;
using apptest::ScriptedPrompter;

namespace
{
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

struct Loading : ::testing::Test
{
    void SetUp() override
    {
        AppSettings::makerFolder().deleteRecursively();
        apptest::ignoreXErrorsAsTheApplicationDoes();
        folder = juce::File::createTempFile ("loading");
        folder.createDirectory();
    }

    void TearDown() override
    {
        window.reset();
        AppSettings::makerFolder().deleteRecursively();
        folder.deleteRecursively();
    }

    MainContentComponent& start()
    {
        window = std::make_unique<KestromApplication::MainWindow> ("Sondrik");
        screen = dynamic_cast<MainContentComponent*> (window->getContentComponent());
        prompter = new ScriptedPrompter();
        screen->setPrompter (std::unique_ptr<UserPrompter> (prompter));
        runMessages (50);
        return *screen;
    }

    static juce::PluginDescription probe (juce::AudioPluginFormat& format, const juce::File& file)
    {
        return testsupport::describePlugin (format, file);
    }

    static juce::PluginDescription vst3 (const char* name)
    {
        juce::VST3PluginFormat format;
        return probe (format, testsupport::vst3Fixture (name));
    }

    static juce::PluginDescription vst2 (const juce::File& file)
    {
        juce::VSTPluginFormat format;
        return probe (format, file);
    }

    // A description whose file is gone, or no longer a plug-in, by the time the instance is made.
    juce::PluginDescription changedAfterProbing (bool removed)
    {
        const auto copy = folder.getChildFile (removed ? "Vanishing.so" : "Altered.so");
        EXPECT_TRUE (testsupport::vst2Fixture ("FixtureGain").copyFileTo (copy));
        auto description = vst2 (copy);
        EXPECT_TRUE (removed ? copy.deleteFile()
                             : testsupport::vst2Fixture ("FixtureVst2NotALibrary").copyFileTo (copy));
        return description;
    }

    void loadFromFile (juce::Button& loadButton, const juce::File& file)
    {
        prompter->files.push_back (file);
        loadButton.triggerClick();
        runMessages (50);
    }

    // A frame of the current tab's graph that shows the colour, within a few seconds; invalid if none did.
    juce::Image waitForGraphColour (juce::Colour colour)
    {
        auto& graph = screen->getTabs().getCurrentAnalysisTab()->getGraph();
        for (int i = 0; i < 50; ++i)
        {
            auto frame = graph.getSnapshot (2000);
            if (countPixelsNear (frame, colour) > 0)
                return frame;
            runMessages (50);
        }
        return {};
    }

    std::unique_ptr<KestromApplication::MainWindow> window;
    MainContentComponent* screen = nullptr;
    ScriptedPrompter* prompter = nullptr;
    juce::File folder;
};

// Both channels of a stereo fixture lie on one line; the second is drawn on top.
// Asked only once a screen has set the colours.
juce::Colour slot1Top()
{
    return OpenGLGraph::curveColour (0, 1, 2);
}

// A child that crashed: killed by the signal, or, under a sanitizer, whose handler
// reports the crash and exits with its error code instead.
bool diedOfACrash (int status)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool sanitized = true;
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    constexpr bool sanitized = true;
 #else
    constexpr bool sanitized = false;
 #endif
#else
    constexpr bool sanitized = false;
#endif
    if (WIFSIGNALED (status))
        return WTERMSIG (status) == SIGSEGV;
    return sanitized && WIFEXITED (status) && WEXITSTATUS (status) == 1;
}

// The bounds of the image's pixels for which the predicate of (x, y) holds.
juce::Rectangle<int> boundsOfPixels (const juce::Image& image, const std::function<bool (int, int)>& holds)
{
    juce::Rectangle<int> bounds;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (holds (x, y))
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
    return bounds;
}
} // namespace

TEST_F (Loading, SlotChoice)
{
    struct Case
    {
        const char* what;
        bool full1, full2;
        int slot;
        int answer; // the button: 0 "#1", 1 "#2"; -1 the box closed; noQuestion
        int expectedSlot; // 0: nothing loaded
        bool otherKept;
    };
    constexpr int noQuestion = -2;
    const Case cases[] = {
        { "next free, both empty", false, false, -1, noQuestion, 1, true },
        { "next free, slot 1 full", true, false, -1, noQuestion, 2, true },
        { "next free, slot 2 full", false, true, -1, noQuestion, 1, true },
        { "both full, #1", true, true, -1, 0, 1, true },
        { "both full, #2", true, true, -1, 1, 2, true },
        { "both full, box closed", true, true, -1, -1, 0, true },
        { "explicit 1 replaces", true, true, 1, noQuestion, 1, true },
        { "explicit 2 replaces", true, true, 2, noQuestion, 2, true },
        { "explicit 2, slot 2 empty", true, false, 2, noQuestion, 2, true },
        { "explicit 1, slot 1 empty", false, true, 1, noQuestion, 1, true },
    };
    const auto gain = vst3 ("FixtureGain");
    const auto tanh = vst3 ("FixtureTanh");
    start();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        screen->unloadPlugin (1);
        screen->unloadPlugin (2);
        if (c.full1)
            screen->loadPlugin (&gain, 1);
        if (c.full2)
            screen->loadPlugin (&gain, 2);
        prompter->prompts.clear();
        if (c.answer != noQuestion)
            prompter->choiceAnswers.push_back (c.answer);

        screen->loadPlugin (&tanh, c.slot);

        if (c.answer != noQuestion)
        {
            ASSERT_EQ (prompter->prompts.size(), 1u);
            const auto& q = prompter->prompts[0];
            EXPECT_EQ (q.kind, "choice");
            EXPECT_EQ (q.icon, juce::MessageBoxIconType::InfoIcon);
            EXPECT_EQ (q.title, "Both slots in use");
            EXPECT_EQ (q.message, "Please select which of the two already loaded plugins you want to replace");
            EXPECT_EQ (q.buttonsOrItems, juce::StringArray ({ "#1", "#2" }));
        }
        else
        {
            EXPECT_TRUE (prompter->prompts.empty());
        }

        if (c.expectedSlot == 0)
        {
            ASSERT_NE (screen->slot (1).instance, nullptr);
            ASSERT_NE (screen->slot (2).instance, nullptr);
            EXPECT_TRUE (screen->slot (1).description.isDuplicateOf (gain));
            EXPECT_TRUE (screen->slot (2).description.isDuplicateOf (gain));
            continue;
        }
        auto& target = c.expectedSlot == 1 ? screen->slot (1).instance : screen->slot (2).instance;
        auto& other = c.expectedSlot == 1 ? screen->slot (2).instance : screen->slot (1).instance;
        ASSERT_NE (target, nullptr);
        EXPECT_TRUE (target->getPluginDescription().fileOrIdentifier.contains ("FixtureTanh"));
        EXPECT_NE ((c.expectedSlot == 1 ? screen->slot (1).thread : screen->slot (2).thread), nullptr);
        const bool otherWasFull = c.expectedSlot == 1 ? c.full2 : c.full1;
        EXPECT_EQ (other != nullptr, otherWasFull && c.otherKept);
    }

}

// With both slots full, the slot named in "Both slots in use" is given up only for a
// plug-in that takes its place: a refusal or a failure after the question keeps both.
TEST_F (Loading, NothingIsUnloadedForAPluginThatDoesNotGoIn)
{
    struct Case
    {
        const char* what;
        juce::File file;               // chosen in the chooser (none: cancelled), or
        juce::PluginDescription desc; // handed over by the list
        int answer;                   // "#1" 0, "#2" 1; none: no question may come
        juce::String messages;
    };
    constexpr int none = -2;
    const auto synth = vst2 (testsupport::vst2Fixture ("FixtureSynth"));
    const auto gone = changedAfterProbing (true);
    const Case cases[] = {
        // Refused before the question: no slot is to be chosen for it.
        { "an instrument from the list", {}, synth, none, "Instrument plugin / Can only process effect plugins" },
        { "an instrument from the chooser", testsupport::vst2Fixture ("FixtureSynth"), {}, 1,
          "Instrument plugin / Can only process effect plugins" },
        { "the chooser cancelled", juce::File(), {}, 0, "" },
        { "not a plug-in", testsupport::vst2Fixture ("FixtureVst2NotALibrary"), {}, 0,
          "Could not open the plugin / Please select a supported format" },
        { "a listed plug-in whose file is gone", {}, gone, 1,
          "Plugin could not be loaded / Error: The plugin file was not found: " + gone.fileOrIdentifier },
    };
    const auto gain = vst3 ("FixtureGain");
    const auto tanh = vst3 ("FixtureTanh");
    auto& s = start();
    s.loadPlugin (&gain, 1);
    s.loadPlugin (&tanh, 2);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* instance1 = s.slot (1).instance.get();
        auto* instance2 = s.slot (2).instance.get();
        auto* thread1 = s.slot (1).thread.get();
        auto* thread2 = s.slot (2).thread.get();
        prompter->prompts.clear();
        prompter->choiceAnswers.clear();
        if (c.answer != none)
            prompter->choiceAnswers = { c.answer };
        if (c.desc.name.isEmpty())
        {
            prompter->files.push_back (c.file);
            s.loadPlugin (nullptr, -1);
        }
        else
        {
            s.loadPlugin (&c.desc, -1);
        }
        runMessages (50);
        prompter->choiceAnswers.clear();

        const bool asked = std::any_of (prompter->prompts.begin(), prompter->prompts.end(),
                                        [] (const auto& p) { return p.title == "Both slots in use"; });
        EXPECT_EQ (asked, c.answer != none);
        EXPECT_EQ (prompter->messages(), c.messages);
        EXPECT_EQ (s.slot (1).instance.get(), instance1);
        EXPECT_EQ (s.slot (2).instance.get(), instance2);
        EXPECT_EQ (s.slot (1).thread.get(), thread1);
        EXPECT_EQ (s.slot (2).thread.get(), thread2);
        ASSERT_NE (thread1, nullptr);
        ASSERT_NE (thread2, nullptr);
        EXPECT_TRUE (thread1->isThreadRunning());
        EXPECT_TRUE (thread2->isThreadRunning());
        EXPECT_TRUE (s.slot (2).description.isDuplicateOf (tanh));
        EXPECT_EQ (s.slot (2).loadButton.getButtonText(), instance2->getName());
    }

    // The question's answer still decides where a plug-in that loads goes.
    prompter->choiceAnswers = { 0 };
    s.loadPlugin (&tanh, -1);
    EXPECT_TRUE (s.slot (1).description.isDuplicateOf (tanh));
    EXPECT_TRUE (s.slot (2).description.isDuplicateOf (tanh));
}

TEST_F (Loading, RefusalsAndFailuresShowTheirAlertAndLeaveTheScreenAsItWas)
{
    struct Case
    {
        const char* what;
        juce::File file;               // chosen in the chooser, or
        juce::PluginDescription desc; // handed over
        int slot;
        const char* title;
        juce::String message;
    };
    const Case cases[] = {
        { "not a plug-in", testsupport::vst2Fixture ("FixtureVst2NotALibrary"), {}, 2,
          "Could not open the plugin", "Please select a supported format" },
        { "no entry point", testsupport::vst2Fixture ("FixtureVst2NoEntry"), {}, 2,
          "Could not open the plugin", "Please select a supported format" },
        { "an instrument", testsupport::vst2Fixture ("FixtureSynth"), {}, 2,
          "Instrument plugin", "Can only process effect plugins" },
        { "file gone, into the free slot", {}, changedAfterProbing (true), 2,
          "Plugin could not be loaded", "Error: The plugin file was not found: " + folder.getChildFile ("Vanishing.so").getFullPathName() },
        { "file altered, replacing slot 1", {}, changedAfterProbing (false), 1,
          "Plugin could not be loaded", "Error: Unable to load VST-2 plug-in file" },
    };

    auto& s = start();
    const auto gain = vst3 ("FixtureGain");
    s.loadPlugin (&gain, 1);
    ASSERT_NE (s.slot (1).instance, nullptr);
    auto* tab = s.getTabs().getCurrentAnalysisTab();
    ASSERT_TRUE (waitForGraphColour (slot1Top()).isValid());

    // No alert may be shown while the graphs' lock is held: a modal loop would let the
    // render thread take the message-manager lock and then wait for the graphs' lock.
    int promptsWithGraphLockHeld = 0;
    prompter->onPrompt = [&] (const ScriptedPrompter::Prompt&) {
        bool free = false;
        std::thread other ([&] {
            // The render thread holds it only for a frame's curves at a time; a loaded
            // machine can stretch that, so keep trying for a few seconds.
            const auto deadline = juce::Time::getMillisecondCounter() + 5000;
            while (! free && juce::Time::getMillisecondCounter() < deadline)
            {
                free = graphLock.tryEnter();
                if (free)
                    graphLock.exit();
                else
                    juce::Thread::sleep (1);
            }
        });
        other.join();
        promptsWithGraphLockHeld += free ? 0 : 1;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        runMessages (50);
        ChangeCounter changes;
        s.addChangeListener (&changes);
        auto* instance1 = s.slot (1).instance.get();
        auto* window1 = s.slot (1).window.get();
        prompter->prompts.clear();

        if (c.file != juce::File())
        {
            prompter->files.push_back (c.file);
            s.loadPlugin (nullptr, c.slot);
        }
        else
        {
            s.loadPlugin (&c.desc, c.slot);
        }
        runMessages (50);

        EXPECT_EQ (prompter->messages(), juce::String (c.title) + " / " + c.message);
        for (const auto& p : prompter->prompts)
            EXPECT_TRUE (p.kind != "message" || p.icon == juce::MessageBoxIconType::WarningIcon) << p.title;
        EXPECT_EQ (changes.count, 0);
        s.removeChangeListener (&changes);

        // Nothing changed: slot 1 is still loaded, measured and on screen; slot 2 stays empty.
        EXPECT_EQ (s.slot (1).instance.get(), instance1);
        EXPECT_EQ (s.slot (1).window.get(), window1);
        EXPECT_EQ (s.slot (1).loadButton.getButtonText(), instance1->getName());
        ASSERT_NE (s.slot (1).thread, nullptr);
        EXPECT_TRUE (s.slot (1).thread->isThreadRunning());
        EXPECT_EQ (tab->getAudioThread1(), s.slot (1).thread.get());
        EXPECT_EQ (s.slot (2).instance, nullptr);
        EXPECT_EQ (s.slot (2).thread, nullptr);
        EXPECT_EQ (s.slot (2).loadButton.getButtonText(), "Load #2 (file)");

        // The tab paints and its graph draws again.
        const auto painted = tab->createComponentSnapshot (tab->getLocalBounds());
        const auto corner = tab->getPlotBounds().getTopLeft() + juce::Point<int> (4, 4);
        EXPECT_EQ (painted.getPixelAt (corner.x, corner.y).getARGB(), s.getBackgroundColour().getARGB());
        EXPECT_TRUE (waitForGraphColour (slot1Top()).isValid());
    }
    EXPECT_EQ (promptsWithGraphLockHeld, 0);
}

// A file a scan blacklisted would run in this process: the chooser asks first. Answered
// "Load", the fixture that crashes on load does so, in a child process of the test.
TEST_F (Loading, ABlacklistedFileFromTheChooserIsLoadedOnlyWhenTheUserSaysSo)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto crashing = testsupport::vst2Fixture ("FixtureVst2Segv");
    const auto gain = vst3 ("FixtureGain");
    auto& s = start();
    s.loadPlugin (&gain, 1);
    // As a scan that lost its worker on the file leaves it.
    s.getKnownPluginList().addToBlacklist (crashing.getFullPathName());
    auto* instance1 = s.slot (1).instance.get();

    prompter->prompts.clear();
    prompter->okCancelAnswers = { false };
    loadFromFile (s.slot (2).loadButton, crashing);
    ASSERT_EQ (prompter->prompts.size(), 2u);
    const auto& question = prompter->prompts[1];
    EXPECT_EQ (question.kind, "okCancel");
    EXPECT_EQ (question.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (question.title, "Plugin failed when it was scanned");
    EXPECT_EQ (question.message, "This file crashed or hung when it was scanned:\n" + crashing.getFullPathName()
                                     + "\n\nLoading it here may end the program. Load it anyway?");
    EXPECT_EQ (question.buttonsOrItems, juce::StringArray ({ "Load", "Cancel" }));
    EXPECT_EQ (prompter->messages(), "");
    EXPECT_EQ (s.slot (1).instance.get(), instance1);
    EXPECT_EQ (s.slot (2).instance, nullptr);
    EXPECT_EQ (s.slot (2).thread, nullptr);

    EXPECT_EXIT (
        {
            prompter->okCancelAnswers = { true };
            prompter->files.push_back (crashing);
            s.loadPlugin (nullptr, 2);
            std::_Exit (0);
        },
        diedOfACrash, "");
}

// The blacklist names a VST3 bundle; the chooser hands over the library inside it.
TEST_F (Loading, ALibraryInsideABlacklistedBundleIsAskedAboutAndCancelLoadsNothing)
{
    const auto bundle = testsupport::vst3Fixture ("FixtureGain");
    const auto libraries = bundle.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
    ASSERT_EQ (libraries.size(), 1);
    const auto library = libraries[0];
    auto& s = start();
    s.getKnownPluginList().addToBlacklist (bundle.getFullPathName());

    prompter->prompts.clear();
    prompter->okCancelAnswers = { false };
    loadFromFile (s.slot (1).loadButton, library);
    ASSERT_EQ (prompter->prompts.size(), 2u);
    EXPECT_EQ (prompter->prompts[1].kind, "okCancel");
    EXPECT_EQ (prompter->prompts[1].title, "Plugin failed when it was scanned");
    EXPECT_EQ (prompter->prompts[1].message, "This file crashed or hung when it was scanned:\n"
                                                 + library.getFullPathName()
                                                 + "\n\nLoading it here may end the program. Load it anyway?");
    EXPECT_EQ (prompter->messages(), "");
    EXPECT_EQ (s.slot (1).instance, nullptr);
    EXPECT_EQ (s.slot (2).instance, nullptr);
}

// A plug-in that gives nothing after longer than a scan would wait says so, and the
// slot it was meant for keeps its plug-in: chosen in the chooser (the slot named in
// the question), or handed over as a description, as the list and the restore of the
// last session do.
TEST_F (Loading, APluginThatDoesNotAnswerInTimeIsToldAsSuchAndBothSlotsStay)
{
    const auto hanging = testsupport::vst2Fixture ("FixtureVst2Hang");
    // Described by hand: probing it would hang as long.
    juce::PluginDescription description;
    description.name = "FixtureVst2Hang";
    description.pluginFormatName = "VST";
    description.fileOrIdentifier = hanging.getFullPathName();
    description.numInputChannels = description.numOutputChannels = 2;
    const auto gain = vst3 ("FixtureGain");
    const auto tanh = vst3 ("FixtureTanh");
    auto& s = start();
    s.loadPlugin (&gain, 1);
    s.loadPlugin (&tanh, 2);
    auto* instance2 = s.slot (2).instance.get();
    auto* thread2 = s.slot (2).thread.get();

    for (const bool fromDescription : { false, true })
    {
        SCOPED_TRACE (fromDescription ? "from a description" : "from the chooser");
        prompter->prompts.clear();
        if (fromDescription)
        {
            s.loadPlugin (&description, 2);
        }
        else
        {
            prompter->choiceAnswers = { 1 };
            prompter->files.push_back (hanging);
            s.loadPlugin (nullptr, -1);
        }

        const auto messages = prompter->messages();
        const juce::String title = fromDescription ? "Plugin could not be loaded / Error: " : "Could not open the plugin / ";
        EXPECT_TRUE (messages.startsWith (title + "The plugin did not answer in time: opening " + hanging.getFullPathName()
                                          + " took "))
            << messages;
        EXPECT_TRUE (messages.endsWith (" s, longer than a scan waits for a plugin (10 s), and gave nothing to load."))
            << messages;
        EXPECT_EQ (s.slot (2).instance.get(), instance2);
        EXPECT_EQ (s.slot (2).thread.get(), thread2);
        EXPECT_TRUE (thread2->isThreadRunning());
        EXPECT_TRUE (s.slot (2).description.isDuplicateOf (tanh));
        EXPECT_TRUE (s.slot (1).description.isDuplicateOf (gain));
    }
}

TEST_F (Loading, ChosenFolderIsRememberedOnDiskAndALoadUpdatesTheSettings)
{
    {
        auto store = AppSettings::createStore();
        store->getUserSettings()->setValue ("loadLastLoadedPlugin", false);
        store->getUserSettings()->setValue ("LoadedPlugin1Desc", "<PLUGIN name=\"old\"/>");
        ASSERT_TRUE (store->saveIfNeeded());
    }
    auto& s = start();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // Refused, but the folder is stored and on disk at once.
    loadFromFile (s.slot (1).loadButton, testsupport::vst2Fixture ("FixtureVst2NotALibrary"));
    ASSERT_EQ (prompter->prompts.size(), 2u);
    EXPECT_EQ (prompter->prompts[0].kind, "open");
    EXPECT_EQ (prompter->prompts[0].title, "Open an audio plugin...");
    EXPECT_EQ (prompter->prompts[0].startFolder, home);
    const auto vst2Folder = testsupport::vst2Fixture ("FixtureGain").getParentDirectory();
    EXPECT_EQ (readSettingsFile()->getValue ("lastOpenedDir"), vst2Folder.getFullPathName());

    // The next chooser starts there; a VST3 bundle folder loads.
    prompter->prompts.clear();
    loadFromFile (s.slot (1).loadButton, testsupport::vst3Fixture ("FixtureGain"));
    ASSERT_EQ (prompter->prompts.size(), 1u);
    EXPECT_EQ (prompter->prompts[0].startFolder, vst2Folder);
    ASSERT_NE (s.slot (1).instance, nullptr);
    EXPECT_FALSE (appProperties->getUserSettings()->containsKey ("LoadedPlugin1Desc"));
    EXPECT_EQ (readSettingsFile()->getValue ("lastOpenedDir"),
               testsupport::vst3Fixture ("FixtureGain").getParentDirectory().getFullPathName());
    runMessages (50);
    EXPECT_TRUE (appProperties->getUserSettings()->getValue ("pluginList").contains ("FixtureGain.vst3"));

    // A cancelled chooser changes nothing.
    prompter->prompts.clear();
    loadFromFile (s.slot (2).loadButton, juce::File());
    EXPECT_EQ (s.slot (2).instance, nullptr);
    EXPECT_EQ (prompter->prompts.size(), 1u);
}

namespace
{
// A format whose ".twotypes" files each hold two effects, the gain and tanh fixtures.
class TwoTypeFormat : public juce::AudioPluginFormat
{
public:
    juce::String getName() const override { return "TwoTypes"; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& file) override
    {
        for (const char* name : { "FixtureGain", "FixtureTanh" })
        {
            auto* type = results.add (new juce::PluginDescription (fixture (name)));
            type->fileOrIdentifier = file;
        }
    }
    bool fileMightContainThisPluginType (const juce::String& file) override { return file.endsWith (".twotypes"); }
    juce::String getNameOfPluginFromIdentifier (const juce::String& id) override { return id; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

private:
    static juce::PluginDescription fixture (const juce::String& name)
    {
        juce::VST3PluginFormat vst3;
        juce::OwnedArray<juce::PluginDescription> types;
        vst3.findAllTypesForFile (types, testsupport::vst3Fixture (name).getFullPathName());
        auto type = *types[0];
        type.pluginFormatName = "TwoTypes";
        type.name = type.descriptiveName = name;
        return type;
    }

    void createPluginInstance (const juce::PluginDescription& description, double rate, int block,
                               PluginCreationCallback callback) override
    {
        juce::VST3PluginFormat vst3;
        juce::String error;
        callback (testsupport::loadPlugin (vst3, testsupport::vst3Fixture (description.descriptiveName), rate, block)
                      .instance,
                  error);
    }
};
} // namespace

TEST_F (Loading, AFileWithSeveralTypesOffersThemInAMenu)
{
    auto& s = start();
    s.getFormatManager().addFormat (new TwoTypeFormat());
    const auto file = folder.getChildFile ("pair.twotypes");
    ASSERT_TRUE (file.create());

    // Dismissed: nothing but the remembered folder changes.
    prompter->menuAnswers.push_back (-1);
    loadFromFile (s.slot (1).loadButton, file);
    ASSERT_EQ (prompter->prompts.size(), 2u);
    EXPECT_EQ (prompter->prompts[1].kind, "menu");
    EXPECT_EQ (prompter->prompts[1].buttonsOrItems, juce::StringArray ({ "FixtureGain", "FixtureTanh" }));
    EXPECT_EQ (s.slot (1).instance, nullptr);
    EXPECT_EQ (readSettingsFile()->getValue ("lastOpenedDir"), folder.getFullPathName());

    // The second item's type is loaded.
    prompter->menuAnswers.push_back (1);
    loadFromFile (s.slot (1).loadButton, file);
    ASSERT_NE (s.slot (1).instance, nullptr);
    EXPECT_TRUE (s.slot (1).instance->getPluginDescription().fileOrIdentifier.contains ("FixtureTanh"));
    EXPECT_EQ (s.slot (1).description.name, "FixtureTanh");
    EXPECT_EQ (s.slot (1).description.pluginFormatName, "TwoTypes");
    EXPECT_TRUE (prompter->messages().isEmpty()) << prompter->messages();
}

TEST_F (Loading, EndToEndTwoSlotsMeasuredComparedHiddenAndUnloaded)
{
    auto& s = start();
    const auto vst2Gain = testsupport::vst2Fixture ("FixtureGain");
    loadFromFile (s.slot (1).loadButton, testsupport::vst3Fixture ("FixtureGain"));
    loadFromFile (s.slot (2).loadButton, vst2Gain);
    ASSERT_NE (s.slot (1).instance, nullptr);
    ASSERT_NE (s.slot (2).instance, nullptr);
    EXPECT_EQ (s.slot (2).description.pluginFormatName, "VST");
    EXPECT_EQ (s.slot (1).description.pluginFormatName, "VST3");
    const auto name1 = s.slot (1).instance->getName(), name2 = s.slot (2).instance->getName();
    EXPECT_EQ (s.slot (1).loadButton.getButtonText(), name1);
    EXPECT_EQ (s.slot (2).loadButton.getButtonText(), name2);
    EXPECT_EQ (s.getPluginNameLabel().getText(), name1 + "/" + name2);
    EXPECT_TRUE (prompter->messages().isEmpty()) << prompter->messages();

    // Both gain-of-0.5 fixtures measure -6.02 dB in the Linear tab.
    auto& linear = *s.getTabAs<LinearAnalysisComponent> (0);
    for (auto* source : { s.slot (1).thread.get(), s.slot (2).thread.get() })
    {
        const auto curve = waitForCurve (linear, source);
        ASSERT_FALSE (curve.empty());
        for (const auto& p : curve)
            ASSERT_NEAR (p.y, -6.0206, 0.01) << p.x << " Hz";
    }

    // Both sources on screen, slot 2 drawn last; "M" hides slot 2 in the current tab only.
    const auto slot2Top = OpenGLGraph::curveColour (1, 1, 2);
    ASSERT_TRUE (waitForGraphColour (slot2Top).isValid());
    s.slot (2).hideButton.triggerClick();
    runMessages (50);
    EXPECT_FALSE (linear.showAudioThread2.load());
    EXPECT_TRUE (s.getTab (5)->showAudioThread2.load());
    const auto hidden = waitForGraphColour (OpenGLGraph::curveColour (0, 1, 2));
    ASSERT_TRUE (hidden.isValid());
    EXPECT_EQ (countPixelsNear (hidden, slot2Top), 0);
    s.slot (2).hideButton.triggerClick();
    runMessages (50);
    EXPECT_TRUE (linear.showAudioThread2.load());

    // The difference switch reaches all six tabs; identical plug-ins differ by 0 dB.
    s.getToolbar().button (ScreenToolbar::parallelOrMinus).triggerClick();
    runMessages (50);
    for (int i = 0; i < MainContentComponent::numTabs; ++i)
        EXPECT_TRUE (s.getTab (i)->differenceMode.load()) << i;
    {
        const auto a = curveInAxes (linear, s.slot (1).thread.get(), 0);
        const auto b = curveInAxes (linear, s.slot (2).thread.get(), 0);
        ASSERT_EQ (a.size(), b.size());
        for (size_t p = 0; p < a.size(); ++p)
            ASSERT_NEAR (a[p].y - b[p].y, 0.0, 1e-3);
        const auto frame = waitForGraphColour (slot1Top());
        ASSERT_TRUE (frame.isValid());
        EXPECT_EQ (countPixelsNear (frame, slot2Top), 0);
        // A zero difference lies on the graph's horizontal centre line.
        int offCentre = 0;
        for (int y = 0; y < frame.getHeight(); ++y)
            if (std::abs (y - frame.getHeight() / 2) > 3)
                offCentre += countPixelsNear (frame.getClippedImage ({ 0, y, frame.getWidth(), 1 }), slot1Top());
        EXPECT_EQ (offCentre, 0);
    }
    s.getToolbar().button (ScreenToolbar::parallelOrMinus).triggerClick();
    runMessages (50);
    EXPECT_FALSE (s.getTab (3)->differenceMode.load());

    // "X" unloads slot 1: instance, thread, window and the tabs' pointers go.
    s.slot (1).hideButton.triggerClick();
    runMessages (50);
    s.slot (1).unloadButton.triggerClick();
    runMessages (50);
    EXPECT_EQ (s.slot (1).instance, nullptr);
    EXPECT_EQ (s.slot (1).thread, nullptr);
    EXPECT_EQ (s.slot (1).window, nullptr);
    EXPECT_FALSE (s.slot (1).hideButton.getToggleState());
    for (int i = 0; i < MainContentComponent::numTabs; ++i)
        EXPECT_EQ (s.getTab (i)->getAudioThread1(), nullptr);
    EXPECT_EQ (s.getPluginNameLabel().getText(), name2);
    EXPECT_EQ (s.slot (1).loadButton.getButtonText(), "Load #1 (file)");
    EXPECT_TRUE (s.slot (2).thread->isThreadRunning());
}

TEST_F (Loading, PluginWindows)
{
    auto& s = start();
    const auto gain = vst3 ("FixtureGain");
    const auto tanh = vst3 ("FixtureTanh");
    s.loadPlugin (&gain, 1);
    s.loadPlugin (&tanh, 2);

    // Each load opens its slot's window, titled and placed by slot; no own editor: the generic one.
    auto checkWindow = [&] (PluginWindow* w, int slot, juce::AudioProcessor* processor) {
        ASSERT_NE (w, nullptr);
        EXPECT_EQ (w->getName(), processor->getName() + " (#" + juce::String (slot) + ")");
        EXPECT_EQ (w->getPosition(), juce::Point<int> (100 * slot, 100 * slot));
        EXPECT_TRUE (w->isVisible());
        EXPECT_TRUE (w->isOnDesktop());
        EXPECT_EQ (w->processor, processor);
        EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (w->getContentComponent()), nullptr);
        EXPECT_EQ (w->getContentComponent(), w->editor);
        EXPECT_EQ (w->findColour (juce::DocumentWindow::backgroundColourId).getARGB(), 0xffd3d3d3u);
    };
    checkWindow (s.slot (1).window.get(), 1, s.slot (1).instance.get());
    checkWindow (s.slot (2).window.get(), 2, s.slot (2).instance.get());
    EXPECT_EQ (PluginWindow::titleFor ("EQ", 2), "EQ (#2)");

    // One click closes both, the next opens both again.
    s.getToolbar().button (ScreenToolbar::pluginWindow).triggerClick();
    runMessages (50);
    EXPECT_EQ (s.slot (1).window, nullptr);
    EXPECT_EQ (s.slot (2).window, nullptr);
    s.getToolbar().button (ScreenToolbar::pluginWindow).triggerClick();
    runMessages (50);
    checkWindow (s.slot (1).window.get(), 1, s.slot (1).instance.get());
    checkWindow (s.slot (2).window.get(), 2, s.slot (2).instance.get());

    // Its own close button: the slot's pointer is cleared and the plug-in keeps running.
    s.slot (2).window->closeButtonPressed();
    EXPECT_EQ (s.slot (2).window, nullptr);
    EXPECT_NE (s.slot (2).instance, nullptr);
    ASSERT_NE (s.slot (2).thread, nullptr);
    EXPECT_TRUE (s.slot (2).thread->isThreadRunning());
    EXPECT_EQ (s.slot (2).instance->getActiveEditor(), nullptr);
    // With one window open, a click closes it and opens none.
    s.getToolbar().button (ScreenToolbar::pluginWindow).triggerClick();
    runMessages (50);
    EXPECT_EQ (s.slot (1).window, nullptr);
    EXPECT_EQ (s.slot (2).window, nullptr);

    // With Ctrl held the generic editor is used for both slots; an empty slot gets none.
    s.unloadPlugin (2);
    s.togglePluginWindows (true);
    checkWindow (s.slot (1).window.get(), 1, s.slot (1).instance.get());
    EXPECT_EQ (s.slot (2).window, nullptr);
    s.togglePluginWindows (false);
    s.unloadPlugin (1);
    s.togglePluginWindows (false); // nothing loaded: nothing happens
    EXPECT_EQ (s.slot (1).window, nullptr);
}

namespace
{
// A processor with an editor of its own, to tell it from the generic one.
class EditorProcessor : public TestProcessor
{
public:
    EditorProcessor() : TestProcessor (fixture::Kind::gain, 2, 2, false) {}

    juce::AudioProcessorEditor* createEditor() override
    {
        auto* e = new juce::GenericAudioProcessorEditor (*this);
        e->setName ("own");
        e->setSize (321, 123);
        return e;
    }
    bool hasEditor() const override { return true; }
};
} // namespace

TEST_F (Loading, PluginWindowShowsTheOwnEditorUnlessTheGenericOneIsAskedFor)
{
    auto& s = start();
    EditorProcessor processor;
    {
        PluginWindow own ("WithEditor", 1, &processor, &s, false);
        ASSERT_NE (own.editor, nullptr);
        EXPECT_EQ (own.editor->getName(), "own");
        EXPECT_EQ (processor.getActiveEditor(), own.editor);
        EXPECT_EQ (own.getContentComponent()->getWidth(), 321);
    }
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    PluginWindow generic ("WithEditor", 2, &processor, &s, true);
    EXPECT_NE (generic.editor->getName(), "own");
    EXPECT_EQ (generic.getPosition(), juce::Point<int> (200, 200));
}

TEST_F (Loading, ScreenshotIsAPngOfTheScreenWithTheGraph)
{
    auto& s = start();
    const auto gain = vst3 ("FixtureGain");
    s.loadPlugin (&gain, 1);
    ASSERT_TRUE (waitForGraphColour (slot1Top()).isValid());

    // "shot" becomes "shot.png"; the picture ends above the version line and shows the curves.
    prompter->files.push_back (folder.getChildFile ("shot"));
    s.getToolbar().button (ScreenToolbar::camera).triggerClick();
    runMessages (50);
    ASSERT_EQ (prompter->prompts.size(), 1u);
    EXPECT_EQ (prompter->prompts[0].kind, "save");
    EXPECT_EQ (prompter->prompts[0].title, "Save as PNG file...");
    const auto png = folder.getChildFile ("shot.png");
    ASSERT_TRUE (png.existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("shot").exists());
    juce::PNGImageFormat format;
    {
        juce::FileInputStream in (png);
        ASSERT_TRUE (format.canUnderstand (in));
    }
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), s.getWidth());
    EXPECT_EQ (image.getHeight(), s.getVersionLabel().getY());
    // The curve, blended over the backdrop, where the plain snapshot of the screen has none.
    const auto plain = s.createComponentSnapshot (s.getLocalBounds().withHeight (s.getVersionLabel().getY()), true, 1.0f);
    const auto curveNearby = [] (const juce::Image& picture, int x, int y)
    { return countPixelsNear (picture.getClippedImage ({ x, y, 1, 1 }), slot1Top(), 60) == 1; };
    int curvePixels = 0;
    const auto curveInPicture = boundsOfPixels (image, [&] (int x, int y)
    {
        const bool curve = image.getPixelAt (x, y) != plain.getPixelAt (x, y) && curveNearby (image, x, y);
        curvePixels += curve ? 1 : 0;
        return curve;
    });
    EXPECT_GT (curvePixels, 100);

    // The curve lies in the picture where the graph has it on the screen: the graph's
    // own frame at the graph's place in the screen. The mouse read-out, which the frame
    // draws over the curves while the display's pointer is over the plot, is no curve.
    auto* tab = s.getTabs().getCurrentAnalysisTab();
    auto& graph = tab->getGraph();
    const auto frame = waitForGraphColour (slot1Top());
    ASSERT_TRUE (frame.isValid());
    const auto* readout = tab->getMouseReadout();
    const auto readoutArea = readout != nullptr && readout->isVisible() ? graph.getLocalArea (tab, readout->getBounds())
                                                                        : juce::Rectangle<int>();
    const auto onScreen = boundsOfPixels (frame, [&] (int x, int y)
                                          { return ! readoutArea.contains (x, y) && curveNearby (frame, x, y); })
                        + s.getLocalPoint (&graph, juce::Point<int>());
    EXPECT_NEAR (curveInPicture.getX(), onScreen.getX(), 2) << curveInPicture.toString() << " against " << onScreen.toString();
    EXPECT_NEAR (curveInPicture.getY(), onScreen.getY(), 2) << curveInPicture.toString() << " against " << onScreen.toString();
    EXPECT_NEAR (curveInPicture.getRight(), onScreen.getRight(), 2);
    EXPECT_NEAR (curveInPicture.getBottom(), onScreen.getBottom(), 2);

    // An existing file is replaced only when the user says so, asked under its final name.
    prompter->prompts.clear();
    ASSERT_TRUE (png.replaceWithText ("keep me"));
    for (bool overwrite : { false, true })
    {
        SCOPED_TRACE (overwrite);
        prompter->prompts.clear();
        prompter->files.push_back (folder.getChildFile ("shot"));
        prompter->okCancelAnswers.push_back (overwrite);
        s.getToolbar().button (ScreenToolbar::camera).triggerClick();
        runMessages (50);
        ASSERT_EQ (prompter->prompts.size(), 2u);
        EXPECT_EQ (prompter->prompts[1].kind, "okCancel");
        EXPECT_EQ (prompter->prompts[1].title, "File already exists");
        EXPECT_TRUE (prompter->prompts[1].message.contains (png.getFullPathName())) << prompter->prompts[1].message;
        EXPECT_EQ (png.loadFileAsString() == "keep me", ! overwrite);
    }
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (png).isValid());

    // Another extension is kept, and the file still holds a PNG image.
    prompter->files.push_back (folder.getChildFile ("shot.jpg"));
    s.getToolbar().button (ScreenToolbar::camera).triggerClick();
    runMessages (50);
    {
        juce::FileInputStream in (folder.getChildFile ("shot.jpg"));
        EXPECT_TRUE (format.canUnderstand (in));
    }

    // A file that cannot be written says so.
    prompter->prompts.clear();
    prompter->files.push_back (folder.getChildFile ("missing").getChildFile ("shot"));
    s.getToolbar().button (ScreenToolbar::camera).triggerClick();
    runMessages (50);
    EXPECT_TRUE (prompter->messages().startsWith ("Could not save the screenshot / ")) << prompter->messages();
    EXPECT_FALSE (folder.getChildFile ("missing").exists());

    // Cancelled: nothing is written.
    prompter->files.push_back (juce::File());
    s.getToolbar().button (ScreenToolbar::camera).triggerClick();
    runMessages (50);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 2);
}

TEST_F (Loading, TextExportWritesTheCurrentCurvesOfBothSlots)
{
    auto& s = start();
    const auto gain = vst3 ("FixtureGain");
    s.loadPlugin (&gain, 1);
    s.loadPlugin (&gain, 2);
    ASSERT_FALSE (waitForCurve (*s.getTabAs<LinearAnalysisComponent> (0), s.slot (1).thread.get()).empty());
    ASSERT_FALSE (waitForCurve (*s.getTabAs<LinearAnalysisComponent> (0), s.slot (2).thread.get()).empty());

    prompter->files.push_back (folder.getChildFile ("curves"));
    s.getToolbar().button (ScreenToolbar::writeTextFile).triggerClick();
    runMessages (50);
    ASSERT_EQ (prompter->prompts.size(), 1u);
    EXPECT_EQ (prompter->prompts[0].title, "Select output file");
    const auto file = folder.getChildFile ("curves.txt");
    ASSERT_TRUE (file.existsAsFile());

    // Exactly what the tab writes for its curves now (impulse measurements do not change between passes).
    juce::MemoryOutputStream expected;
    s.getTabAs<LinearAnalysisComponent> (0)->writeGraphs (expected);
    EXPECT_EQ (file.loadFileAsString(), expected.toString());
    const auto text = file.loadFileAsString();
    for (const char* header : { "Graph #0 from AudioThread1\r\n", "Graph #1 from AudioThread1\r\n",
                                "Graph #0 from AudioThread2\r\n", "Graph #1 from AudioThread2\r\n" })
        EXPECT_TRUE (text.contains (header)) << header;
    juce::StringArray lines;
    lines.addTokens (text, "\r\n", "");
    lines.removeEmptyStrings();
    ASSERT_GT (lines.size(), 100);
    EXPECT_NEAR (lines[100].fromFirstOccurrenceOf (" ", false, false).getDoubleValue(), -6.02, 0.01) << lines[100];

    // An existing file is asked about under its final name.
    prompter->files.push_back (folder.getChildFile ("curves.dat"));
    prompter->okCancelAnswers.push_back (false);
    s.getToolbar().button (ScreenToolbar::writeTextFile).triggerClick();
    runMessages (50);
    EXPECT_EQ (prompter->prompts.back().title, "File already exists");
    EXPECT_EQ (file.loadFileAsString(), text);

    // A file that cannot be written says so, in a box that does not wait.
    const auto blocker = folder.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    prompter->prompts.clear();
    prompter->files.push_back (blocker.getChildFile ("data"));
    s.getToolbar().button (ScreenToolbar::writeTextFile).triggerClick();
    runMessages (50);
    ASSERT_EQ (prompter->prompts.size(), 2u);
    const auto& alert = prompter->prompts[1];
    EXPECT_EQ (alert.kind, "message");
    EXPECT_TRUE (alert.asynchronous);
    EXPECT_EQ (alert.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (alert.title, "Could not write the text file");
    EXPECT_TRUE (alert.message.startsWith (blocker.getChildFile ("data.txt").getFullPathName() + "\n\n"))
        << alert.message;
}

TEST_F (Loading, ThirdPartyVst2IsMeasuredFlatAtItsDefaults)
{
    const juce::File eq ("/usr/lib/vst/3BandEQ-vst.so");
    if (! eq.existsAsFile())
        GTEST_SKIP() << "dpf-plugins-vst is not installed";
    auto& s = start();
    loadFromFile (s.slot (1).loadButton, eq);
    ASSERT_NE (s.slot (1).instance, nullptr) << prompter->messages();
    EXPECT_EQ (s.slot (1).description.pluginFormatName, "VST");
    EXPECT_EQ (s.slot (1).loadButton.getButtonText(), s.slot (1).instance->getName());

    const auto curve = waitForCurve (*s.getTabAs<LinearAnalysisComponent> (0), s.slot (1).thread.get());
    ASSERT_FALSE (curve.empty());
    int checked = 0;
    for (const auto& p : curve)
    {
        if (p.x >= 20.0f && p.x <= 20000.0f)
        {
            ASSERT_NEAR (p.y, 0.0, 0.1) << p.x << " Hz";
            ++checked;
        }
    }
    EXPECT_GT (checked, 1000);
}

// Every change of a slot takes the graph off its tab or puts it back; the window
// lives on through the expose that follows each one (uncovering, a plug-in window
// closing), for plug-ins with and without their own editor, with the other slot
// empty and full, several times in a row. Run per kind of tab.
void replaceAndReloadWithExposes (Loading& t, int tabIndex)
{
    auto& s = *t.screen;
    std::vector<juce::File> plugins { testsupport::vst3Fixture ("FixtureGain"), testsupport::vst2Fixture ("FixtureTanh") };
    const juce::File ownEditor ("/usr/lib/vst/3BandEQ-vst.so");
    if (ownEditor.existsAsFile())
        plugins.push_back (ownEditor);
    const auto gain = Loading::vst3 ("FixtureGain");

    auto expose = [&] {
        apptest::exposeWindow (t.window->getWindowHandle());
        runMessages (60);
    };

    s.getTabs().setCurrentTabIndex (tabIndex);
    for (int slot : { 1, 2 })
    {
        for (bool otherFull : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "slot " << slot << (otherFull ? ", other slot full" : ", other slot empty"));
            s.unloadPlugin (1);
            s.unloadPlugin (2);
            expose();
            if (otherFull)
                s.loadPlugin (&gain, slot == 1 ? 2 : 1);
            auto& load = slot == 1 ? s.slot (1).loadButton : s.slot (2).loadButton;
            auto& unload = slot == 1 ? s.slot (1).unloadButton : s.slot (2).unloadButton;
            auto& instance = slot == 1 ? s.slot (1).instance : s.slot (2).instance;

            for (int round = 0; round < 2; ++round)
            {
                for (const auto& file : plugins)
                {
                    // The slow one with its own editor once per case.
                    if (round > 0 && file == ownEditor)
                        continue;
                    t.loadFromFile (load, file); // replaces what the slot holds
                    ASSERT_NE (instance, nullptr) << t.prompter->messages();
                    expose();
                }
                unload.triggerClick();
                expose();
                t.loadFromFile (load, plugins[0]);
                ASSERT_NE (instance, nullptr) << t.prompter->messages();
                expose();
            }
            EXPECT_TRUE (t.prompter->messages().isEmpty()) << t.prompter->messages();
        }
    }
    // Still measuring and drawing after all that.
    s.getTabs().setCurrentTabIndex (0);
    ASSERT_TRUE (t.waitForGraphColour (OpenGLGraph::curveColour (1, 1, 2)).isValid());
}

TEST_F (Loading, ReplacingAndReloadingSurvivesTheNextExposeOnTheLinearTab)
{
    start();
    replaceAndReloadWithExposes (*this, 0);
}

TEST_F (Loading, ReplacingAndReloadingSurvivesTheNextExposeOnATabWithoutCurves)
{
    start();
    replaceAndReloadWithExposes (*this, 1);
}

TEST_F (Loading, ReplacingAndReloadingSurvivesTheNextExposeOnThePerformanceTab)
{
    start();
    replaceAndReloadWithExposes (*this, 5);
}
