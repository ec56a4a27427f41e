// The analyser screen's settings icon and its reaction to a settings change.
#include "AppWindowSupport.h"

#include "app/SettingsWindow.h"
#include "engine/AudioThread.h"
#include "engine/ProcessWide.h"
#include "support/AsAnotherUser.h"
#include "support/ProcessorDefaults.h"
#include "views/HarmonicAnalysisComponent.h"
#include "views/LinearAnalysisComponent.h"
#include "views/LinearCurveMaths.h"
#include "views/ViewColours.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <vector>

using apptest::ChangeCounter;
using apptest::runMessages;

namespace
{
// A pass-through plug-in that notes, in one list shared by all of them, when it is
// prepared: the screen prepares a source's processor as it makes the source's thread.
class RecordingInstance : public testsupport::ProcessorDefaults<juce::AudioPluginInstance>
{
public:
    // The log is held by reference, so it must outlive the instance; in the fixture, prepared is
    // declared before screen and is therefore destroyed after it.
    RecordingInstance (juce::String nameToUse, std::vector<juce::String>& preparedLog)
        : ProcessorDefaults (BusesProperties()
                                 .withInput ("in", juce::AudioChannelSet::stereo())
                                 .withOutput ("out", juce::AudioChannelSet::stereo())),
          name (std::move (nameToUse)), log (preparedLog)
    {
    }
    // The description carries the same name the log records, so the screen and the log name each
    // slot's plug-in alike.
    void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = name; }
    const juce::String getName() const override { return name; }
    // Each prepare appends one entry, so a source made twice shows up twice and the order of
    // entries is the order the screen prepared them in.
    void prepareToPlay (double, int) override { log.push_back (name); }
    // Both overloads leave the buffer untouched, so audio passes through as it came in.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override {}
    // Double precision is claimed so that either processBlock overload may be used; both do
    // nothing.
    bool supportsDoublePrecisionProcessing() const override { return true; }

private:
    const juce::String name;
    std::vector<juce::String>& log;
};

// The screen, its shared prepare log and a counter of its change messages, set up fresh for each
// test.
struct ScreenSettings : apptest::FreshSettingsTest
{
    // Only the screen needs closing; the log and the counter are plain members.
    void closeAll() override { screen.reset(); }

    // The screen with a plug-in in each slot, its start-up messages handled.
    MainContentComponent& startWithBothSlots()
    {
        // A new screen each call, so no test inherits another's slots or threads.
        screen = std::make_unique<MainContentComponent>();
        // Slots 1 and 2 get "Recording1" and "Recording2"; the identifier names no real file, and
        // the instance itself is handed over.
        for (int slot = 1; slot <= 2; ++slot)
        {
            juce::PluginDescription description;
            description.name = description.descriptiveName = "Recording" + juce::String (slot);
            description.fileOrIdentifier = "/nowhere/" + description.name;
            screen->putPluginInSlot (std::make_unique<RecordingInstance> (description.name, prepared), description,
                                     slot);
        }
        // The start-up messages, including the settings component's start-up selections, are
        // handled before the log is cleared, so a test sees only the prepares its own action
        // causes.
        runMessages (100);
        prepared.clear();
        // The listener is added after start-up, so start-up change messages are not counted.
        screen->addChangeListener (&screenMessages);
        return *screen;
    }

    std::vector<juce::String> prepared;
    ChangeCounter screenMessages;
    std::unique_ptr<MainContentComponent> screen;
};

// Counts the SettingsWindow components among the desktop's top-level components; used to show a
// second click adds no window and closing removes it.
int settingsWindowsOnDesktop()
{
    int count = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        count += dynamic_cast<SettingsWindow*> (juce::Desktop::getInstance().getComponent (i)) != nullptr;
    return count;
}
} // namespace

TEST_F (ScreenSettings, IconOpensOneWindowAt150)
{
    auto& s = startWithBothSlots();
    // The component exists and is sized before any click; the window only shows it.
    EXPECT_TRUE (s.getToolbar().button (ScreenToolbar::settings).isEnabled());
    ASSERT_NE (s.getSettingsComponent(), nullptr);
    EXPECT_EQ (s.getSettingsComponent()->getBounds().getWidth(), 300);
    EXPECT_EQ (s.getSettingsComponent()->getBounds().getHeight(), 300);
    EXPECT_EQ (s.getSettingsComponent()->getEdition(), SettingsComponent::Edition::application);

    // Two clicks: the second must bring up the same window at the same place, not a second one.
    for (int click = 0; click < 2; ++click)
    {
        SCOPED_TRACE (click);
        s.getToolbar().button (ScreenToolbar::settings).triggerClick();
        // The window comes up through the message loop, so it is checked only after messages have
        // run.
        runMessages (50);
        ASSERT_NE (s.getSettingsWindow(), nullptr);
        EXPECT_EQ (s.getSettingsWindow()->getPosition(), juce::Point<int> (150, 150));
        EXPECT_TRUE (s.getSettingsWindow()->isVisible());
        // The window shows the screen's own component rather than a copy, so settings chosen in it
        // reach the screen.
        EXPECT_EQ (s.getSettingsWindow()->getContentComponent(), s.getSettingsComponent());
        // The window fits the component.
        EXPECT_EQ (s.getSettingsWindow()->getContentComponent()->getWidth(), 300);
        EXPECT_EQ (settingsWindowsOnDesktop(), 1);
    }
    // Closing hides the window; the component stays the screen's.
    s.getSettingsWindow()->closeButtonPressed();
    // Closing takes the window off the desktop.
    EXPECT_EQ (settingsWindowsOnDesktop(), 0);
    // After the window is deleted the component has no parent, so deleting the window did not
    // delete the component.
    s.deleteSettingsWindow();
    EXPECT_EQ (s.getSettingsComponent()->getParentComponent(), nullptr);
    // Opening and closing the window prepared no processor.
    EXPECT_EQ (prepared.size(), 0u);
}

TEST_F (ScreenSettings, AChangeRecreatesEverySourceInOrderAtTheNewRateAndLength)
{
    auto& s = startWithBothSlots();
    // A box, the id to choose in it, and the rate, length and speed every source must then run at.
    struct Case
    {
        juce::ComboBox SettingsComponent::*box;
        int id;
        float rate;
        int length, speed;
    };
    // The rows run in turn on one screen, each starting from the state the one before left. Row 2
    // picks quality 2 while the rate stays at row 1's 96000, and the length goes from 16384 to
    // 32768; row 5 picks quality 1 at 192000 and the length is 16384 again.
    const Case cases[] = {
        { &SettingsComponent::sampleRateBox, 6, 96000, 16384, 4 },
        { &SettingsComponent::qualityBox, 2, 96000, 32768, 4 },
        { &SettingsComponent::speedBox, 2, 96000, 32768, 2 },
        { &SettingsComponent::sampleRateBox, 7, 192000, 32768, 2 },
        { &SettingsComponent::qualityBox, 1, 192000, 16384, 2 },
    };
    for (const auto& c : cases)
    {
        // Item ids start at 1 and follow the item order, so id - 1 is the item's index.
        SCOPED_TRACE ((s.getSettingsComponent()->*c.box).getItemText (c.id - 1));
        // The old thread pointers are kept to show each slot gets a new thread.
        auto* old1 = s.slot (1).thread.get();
        auto* old2 = s.slot (2).thread.get();
        // Both counters are reset per row, so each row's checks count only that row's change.
        prepared.clear();
        screenMessages.count = 0;

        (s.getSettingsComponent()->*c.box).setSelectedId (c.id);
        runMessages (100);

        // Each source is prepared exactly once, slot 1 before slot 2.
        EXPECT_EQ (prepared, (std::vector<juce::String> { "Recording1", "Recording2" }));
        EXPECT_EQ (s.getAnalysisSampleRate(), c.rate);
        EXPECT_EQ (s.getAnalysisLength(), c.length);
        EXPECT_NE (s.slot (1).thread.get(), old1);
        EXPECT_NE (s.slot (2).thread.get(), old2);
        for (auto* thread : { s.slot (1).thread.get(), s.slot (2).thread.get() })
        {
            ASSERT_NE (thread, nullptr);
            EXPECT_TRUE (thread->isThreadRunning());
            EXPECT_EQ (thread->getSampleRate(), c.rate);
            EXPECT_EQ (thread->getAnalysisLength(), c.length);
            EXPECT_EQ (thread->getAnalysisSpeed(), c.speed);
        }
        // Every tab must point at the new threads; a tab left with an old one would read from a
        // thread that was replaced.
        for (int i = 0; i < MainContentComponent::numTabs; ++i)
        {
            EXPECT_EQ (s.getTab (i)->getAudioThread1(), s.slot (1).thread.get());
            EXPECT_EQ (s.getTab (i)->getAudioThread2(), s.slot (2).thread.get());
        }
        // The Linear tab's frequency axis: from the new length's lowest bin to the new
        // rate's half.
        float left = -1.0f, right = 1.0f, y = 0.0f;
        // Mapping x = -1 and x = 1 gives the frequencies at the two edges of the plot. At rate
        // 96000 the right edge must be within 0.5 Hz of 48000.
        s.getTabAs<LinearAnalysisComponent> (0)->mapToAxes (left, y);
        s.getTabAs<LinearAnalysisComponent> (0)->mapToAxes (right, y);
        EXPECT_NEAR (left, LinearCurveMaths::lowestFrequency (c.rate, c.length), 1e-3);
        EXPECT_NEAR (right, c.rate / 2.0f, 0.5f);
        // The plug-in edition's processor learns of it.
        EXPECT_EQ (screenMessages.count, 1);
    }
}

// The test tone keeps the frequency the user chose when the rate or the length changes;
// its periods follow the new N, kept to 1 ... N/2 - 1.
TEST_F (ScreenSettings, TheTestToneKeepsItsFrequencyAcrossRateAndLengthChanges)
{
    auto& s = startWithBothSlots();
    // A box, the id to choose, a tone to set on the slider first, and the tone expected
    // afterwards.
    struct Case
    {
        juce::ComboBox SettingsComponent::*box;
        int id;
        double toneBefore; // Hz, set on the Harmonic tab's slider first (0: leave it)
        double toneAfter;  // Hz expected
    };
    // The rows run in turn on one screen. Row 1 sets 1000 Hz at 44100 with N = 16384: one step is
    // 44100 / 16384 ≈ 2.6917 Hz, and 371 periods give 998.6 Hz. The last row returns to 11025 with
    // N = 16384. The 8000 Hz chosen in the row before is above 5512.5 Hz there, so periods stop at
    // N/2 - 1 = 8191, and 8191 × 11025 / 16384 ≈ 5511.8 Hz.
    const Case cases[] = {
        { &SettingsComponent::qualityBox, 3, 1000.0, 998.6 },   // 16384 -> 65536 at 44100
        { &SettingsComponent::sampleRateBox, 4, 0.0, 998.6 },   // 48000
        { &SettingsComponent::qualityBox, 1, 0.0, 998.6 },      // 16384
        { &SettingsComponent::sampleRateBox, 1, 0.0, 998.6 },   // 11025
        { &SettingsComponent::sampleRateBox, 8, 0.0, 998.6 },   // 384000
        { &SettingsComponent::sampleRateBox, 3, 8000.0, 8000.0 }, // back to 44100
        { &SettingsComponent::sampleRateBox, 1, 0.0, 5511.8 },  // 11025: the highest, N/2 - 1 periods
    };
    // The Harmonic tab is tab 1; its slider sets the test tone.
    auto& slider = s.getTabAs<HarmonicAnalysisComponent> (1)->getFrequencySlider();
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((s.getSettingsComponent()->*c.box).getItemText (c.id - 1));
        // A synchronous notification lets the thread take the new tone before the tone before the
        // change is measured.
        if (c.toneBefore > 0.0)
            slider.setValue (c.toneBefore, juce::sendNotificationSync);
        // The tone before the change is its periods times the old step, fs / N.
        const double stepBefore = (double) s.getAnalysisSampleRate() / s.getAnalysisLength();
        const double before = s.slot (1).thread->getNumSinePeriods() * stepBefore;

        (s.getSettingsComponent()->*c.box).setSelectedId (c.id);
        runMessages (100);

        const float rate = s.getAnalysisSampleRate();
        const int n = s.getAnalysisLength();
        // One period step is fs / N: the tone lies within half a step of the one before
        // (where that one is still playable), and within the two grids' half steps of
        // the one chosen, less than 1 Hz of drift over the whole table.
        const double halfStep = 0.5 * rate / n + 1e-3;
        const double tolerance = halfStep + 0.5 * stepBefore + 1.0;
        for (auto* thread : { s.slot (1).thread.get(), s.slot (2).thread.get() })
        {
            ASSERT_NE (thread, nullptr);
            const int periods = thread->getNumSinePeriods();
            EXPECT_GE (periods, 1);
            // At most N/2 - 1 periods keeps the tone below half the rate.
            EXPECT_LE (periods, n / 2 - 1);
            const double after = periods * (double) rate / n;
            EXPECT_NEAR (after, c.toneAfter, tolerance);
            // The old tone is compared only where it is still playable, that is at most N/2 - 1
            // new steps. In the last row the old 8000 Hz is above that, so only the clamped value
            // is checked.
            if (before < rate * 0.5 - rate / n)
            {
                EXPECT_NEAR (after, before, halfStep);
            }
        }
        // The periods are kept in the user settings as an integer under "numofsineperiods", equal
        // to slot 1's.
        EXPECT_EQ (appProperties->getUserSettings()->getIntValue ("numofsineperiods"), s.slot (1).thread->getNumSinePeriods());
        // The slider is refreshed from the thread, so it must then show the new tone, not the one
        // typed in.
        s.getTabAs<HarmonicAnalysisComponent> (1)->updateControlsFromThread();
        EXPECT_NEAR (slider.getValue(), c.toneAfter, tolerance);
    }
}

TEST_F (ScreenSettings, ABackgroundChangeRepaintsAndRecreatesNothing)
{
    auto& s = startWithBothSlots();
    // The threads are taken once, before any click, and must survive all three clicks.
    auto* thread1 = s.slot (1).thread.get();
    auto* thread2 = s.slot (2).thread.get();
    struct Case
    {
        juce::TextButton SettingsComponent::*button;
        juce::uint32 colour;
    };
    // Each click changes the choice from the one before it, starting with grey.
    for (const auto& c : { Case { &SettingsComponent::greyButton, 0xff555555 },
                           Case { &SettingsComponent::blackButton, 0xff000000 },
                           Case { &SettingsComponent::blueButton, 0xff32435f } })
    {
        SCOPED_TRACE ((s.getSettingsComponent()->*c.button).getButtonText());
        (s.getSettingsComponent()->*c.button).triggerClick();
        runMessages (100);
        EXPECT_EQ (s.getBackgroundColour().getARGB(), c.colour);
        // A background change replaces no thread, prepares nothing and sends the screen no change
        // message.
        EXPECT_EQ (s.slot (1).thread.get(), thread1);
        EXPECT_EQ (s.slot (2).thread.get(), thread2);
        EXPECT_TRUE (thread1->isThreadRunning());
        EXPECT_EQ (prepared.size(), 0u);
        EXPECT_EQ (screenMessages.count, 0);
        // The screen shows it.
        const auto image = s.createComponentSnapshot ({ 900, 5, 10, 10 });
        EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), c.colour);
    }
}

// The thread is taken before the message loop runs, so a source rebuilt on the start-up selections
// would show as a new pointer or a prepare.
TEST_F (ScreenSettings, StartUpSelectionsRecreateNothing)
{
    // The settings component's start-up selections arrive once the message loop runs;
    // they carry the values the screen already uses.
    screen = std::make_unique<MainContentComponent>();
    juce::PluginDescription description;
    description.name = "Recording1";
    screen->putPluginInSlot (std::make_unique<RecordingInstance> ("Recording1", prepared), description, 1);
    auto* thread = screen->slot (1).thread.get();
    // The prepare done by putPluginInSlot is cleared, so only later prepares count.
    prepared.clear();
    runMessages (100);
    EXPECT_EQ (screen->slot (1).thread.get(), thread);
    EXPECT_EQ (prepared.size(), 0u);
}

// The store would keep the choice in memory only, and the next start would not have it.
TEST_F (ScreenSettings, SaveAsDefaultThatCannotWriteTheFileSaysWhichAndWhy)
{
    // Root ignores file permissions, so the folder could not be made unwritable; the test runs
    // again as another user and this run returns.
    if (testsupport::runsAsRoot())
        return testsupport::runCurrentTestAsAnotherUser();

    screen = std::make_unique<MainContentComponent>();
    // A raw pointer is kept after the screen takes ownership; it stays valid while the screen
    // lives.
    auto* prompter = new apptest::ScriptedPrompter();
    screen->setPrompter (std::unique_ptr<UserPrompter> (prompter));
    runMessages (100);
    auto& settings = *screen->getSettingsComponent();
    // The folder made read-only below, so it must exist as a directory.
    const auto folder = AppSettings::makerFolder();
    ASSERT_TRUE (folder.isDirectory());

    // Writable: saved without a word.
    settings.qualityBox.setSelectedId (2, juce::sendNotificationSync);
    settings.saveAsDefaultButton.triggerClick();
    runMessages (50);
    // On failure the output lists every message shown.
    EXPECT_TRUE (prompter->prompts.empty()) << prompter->messages();
    EXPECT_EQ (apptest::readSettingsFile()->getIntValue ("quality"), 2);

    // Mode 0500 leaves the owner read and search but no write permission on the folder, so this
    // save fails with a permission error.
    ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0500), 0);
    settings.qualityBox.setSelectedId (3, juce::sendNotificationSync);
    settings.saveAsDefaultButton.triggerClick();
    runMessages (50);
    // Write permission is restored before any check, so a failing check cannot leave the folder
    // unwritable for later tests.
    chmod (folder.getFullPathName().toRawUTF8(), 0700);

    // The file on disk still holds the value saved before.
    EXPECT_EQ (apptest::readSettingsFile()->getIntValue ("quality"), 2);
    apptest::expectSettingsNotSaved (*prompter, "Permission denied");

    // Once the folder can be written again, the next click saves.
    settings.saveAsDefaultButton.triggerClick();
    runMessages (50);
    EXPECT_EQ (prompter->prompts.size(), 1u);
    EXPECT_EQ (apptest::readSettingsFile()->getIntValue ("quality"), 3);
}

// Some editors save a UTF-8 file with a byte order mark in front.
TEST_F (ScreenSettings, AFileWithAByteOrderMarkReadsAsTheSameFile)
{
    // A non-ASCII UTF-8 path, so the check also covers text beyond ASCII read back after the mark.
    const juce::String folder (juce::CharPointer_UTF8 ("/tmp/\xc3\xa9t\xc3\xa9"));
    apptest::storeSettings ({ { "samplerate", "48000" }, { "quality", "3" }, { "speed", "2" },
                              { "backgroundcolour", "2" }, { "lastOpenedDir", folder } });
    juce::MemoryBlock plain;
    ASSERT_TRUE (AppSettings::settingsFile().loadFileAsData (plain));
    // The three bytes of the mark followed by the plain file's bytes.
    juce::MemoryBlock marked ("\xef\xbb\xbf", 3);
    marked.append (plain.getData(), plain.getSize());

    // The values one start-up read, compared as a whole between the two files.
    struct Read
    {
        float rate;
        int quality, speed, background;
        juce::String folder;
        bool operator== (const Read& o) const
        {
            return rate == o.rate && quality == o.quality && speed == o.speed && background == o.background
                   && folder == o.folder;
        }
    };
    std::vector<Read> reads;
    // Plain first, then marked; each pass writes its bytes over the settings file and starts a
    // fresh screen on them.
    for (const auto* bytes : { &plain, &marked })
    {
        SCOPED_TRACE (bytes == &marked ? "marked" : "plain");
        const auto file = AppSettings::settingsFile();
        ASSERT_TRUE (file.replaceWithData (bytes->getData(), bytes->getSize()));
        screen = std::make_unique<MainContentComponent>();
        runMessages (100);
        const auto& s = *screen->getSettingsComponent();
        reads.push_back ({ screen->getAnalysisSampleRate(), s.getQuality(), s.getSpeed(), s.getBackgroundColour(),
                           appProperties->getUserSettings()->getValue ("lastOpenedDir") });
        EXPECT_TRUE (file.existsAsFile());
        // The marked file was not set aside: it still exists and no *.corrupt* file appears beside
        // it.
        EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.corrupt*").size(), 0);
        // The screen is dropped so the next pass starts from the file alone.
        screen.reset();
    }
    ASSERT_EQ (reads.size(), 2u);
    // The plain file gives back exactly what was stored, and the marked file must read the same.
    EXPECT_EQ (reads[0].rate, 48000.0f);
    EXPECT_EQ (reads[0].quality, 3);
    EXPECT_EQ (reads[0].speed, 2);
    EXPECT_EQ (reads[0].background, 2);
    EXPECT_EQ (reads[0].folder, folder);
    EXPECT_TRUE (reads[1] == reads[0]);
}
