// Whole runs of the application, from its start to its quit, on the real main
// window. A quit ends the message loop of the process for good, so each test runs
// in a process of its own (ctest starts one per test).
#include "app/AppWindowSupport.h"
#include "app/DialogPrompter.h"
#include "app/ScriptedPrompter.h"
#include "engine/AudioThread.h"
#include "engine/SettingLimits.h"
#include "support/FixturePlugins.h"
#include "support/XScreen.h"
#include "views/LinearAnalysisComponent.h"
#include "views/ViewColours.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>

using apptest::readSettingsFile;
using apptest::storeSettings;

namespace
{
struct Session : ::testing::Test
{
    void SetUp() override
    {
        if (juce::MessageManager::getInstance()->hasStopMessageBeenSent())
            GTEST_SKIP() << "an earlier session ended this process's message loop; run each test on its own";
        AppSettings::makerFolder().deleteRecursively();
        apptest::ignoreXErrorsAsTheApplicationDoes();
    }

    void TearDown() override
    {
        if (application != nullptr)
            endApplication();
        AppSettings::makerFolder().deleteRecursively();
    }

    static juce::PluginDescription gain() { return testsupport::vst3Description ("FixtureGain"); }

    static juce::String gainXml()
    {
        return gain().createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    // The start of the process entry: the application object and its initialise.
    void startApplication()
    {
        application = std::make_unique<KestromApplication>();
        application->initialise ({});
        ASSERT_NE (application->getMainWindow(), nullptr);
        screen = dynamic_cast<MainContentComponent*> (application->getMainWindow()->getContentComponent());
        ASSERT_NE (screen, nullptr);
        // Before the start-up work posted by the screen runs.
        prompter = new apptest::ScriptedPrompter();
        screen->setPrompter (std::unique_ptr<UserPrompter> (prompter));
    }

    // True once the quit message has ended the message loop, within ms.
    static bool quitWithin (int ms)
    {
        return ! juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    void endApplication()
    {
        application->shutdown();
        application.reset();
        screen = nullptr;
    }

    std::unique_ptr<KestromApplication> application;
    MainContentComponent* screen = nullptr;
    apptest::ScriptedPrompter* prompter = nullptr;
};

// Started on an X server that no window manager has run on: none of its atoms exist.
struct BareDisplay : Session
{
};

// Every key of the settings file the application reads.
const char* const everyKey[] = {
    "samplerate", "quality", "speed", "backgroundcolour", "loadLastLoadedPlugin", "LoadedPlugin1Desc",
    "LoadedPlugin2Desc", "lastOpenedDir", "AudioSettings", "pluginList", "scale", "useCustomScanner",
    "lastPluginScanPath_VST", "lastPluginScanPath_VST3", "lin_sig_amp", "harm_sig_amp", "numofsineperiods",
    "att_rel_t1", "att_rel_t2", "att_rel_t3", "att_rel_dB1", "att_rel_dB2", "att_rel_dB3", "dynamicResponseMin",
    "dynamicResponseMax", "dynamicResponseStep", "linear_range",
};

struct Text
{
    const char* name; // for the test's name
    const char* text;
};
const Text unusableTexts[] = { { "nan", "nan" },    { "inf", "inf" },   { "minusInf", "-inf" },
                               { "minusOne", "-1" }, { "zero", "0" },    { "huge", "1e308" },
                               { "notANumber", "abc" } };

struct EveryStoredValue : Session, ::testing::WithParamInterface<std::tuple<const char*, Text>>
{
};

double db (double amplitude)
{
    return 20.0 * std::log10 (amplitude);
}
} // namespace

TEST_P (EveryStoredValue, StartsMeasuresAndQuitsOnAWindowClose)
{
    const juce::String key (std::get<0> (GetParam()));
    const juce::String text (std::get<1> (GetParam()).text);
    // The plug-in is remembered from the last run: in the other slot's key when the
    // key tried is the first one's.
    storeSettings ({ { key == "LoadedPlugin1Desc" ? "LoadedPlugin2Desc" : "LoadedPlugin1Desc", gainXml() },
                     { key, text } });
    startApplication();
    apptest::runMessages (100);
    auto& s = *screen;
    if (s.slot (1).instance == nullptr) // "loadLastLoadedPlugin" read as no: the user loads it
    {
        const auto description = gain();
        s.loadPlugin (&description, 1);
    }
    ASSERT_NE (s.slot (1).thread, nullptr);
    auto& thread = *s.slot (1).thread;

    // It measures: the fixture halves the impulse it is given.
    const auto curve = apptest::waitForCurve (*s.getTabAs<LinearAnalysisComponent> (0), &thread);
    ASSERT_FALSE (curve.empty());
    const double expectedDb = db (0.5 * thread.getLinearAmplitude());
    int checked = 0;
    for (const auto& p : curve)
    {
        if (p.x >= 20.0f && p.x <= 20000.0f)
        {
            ASSERT_NEAR (p.y, expectedDb, 0.01) << p.x << " Hz";
            ++checked;
        }
    }
    EXPECT_GT (checked, 100);
    EXPECT_TRUE (prompter->messages().isEmpty()) << prompter->messages();

    // Everything started from the file is usable.
    EXPECT_GE (s.getAnalysisSampleRate(), 10.0f);
    EXPECT_LE (s.getAnalysisSampleRate(), 1.0e6f);
    EXPECT_TRUE (s.getAnalysisLength() == 16384 || s.getAnalysisLength() == 32768 || s.getAnalysisLength() == 65536);
    EXPECT_GE (thread.getAnalysisSpeed(), 1);
    EXPECT_LE (thread.getAnalysisSpeed(), 4);
    EXPECT_GE (s.getUiScale(), 0.5f);
    EXPECT_LE (s.getUiScale(), 10.0f);
    EXPECT_TRUE (s.getBackgroundColour() == juce::Colour (0xff32435f) || s.getBackgroundColour() == juce::Colour (0xff000000)
                 || s.getBackgroundColour() == juce::Colour (0xff555555));
    for (auto amplitude : { thread.getLinearAmplitude(), thread.getSineAmplitude() })
    {
        EXPECT_GE (db (amplitude), -50.0 - 1e-9);
        EXPECT_LE (db (amplitude), 20.0 + 1e-9);
    }
    EXPECT_NEAR (s.getTabAs<LinearAnalysisComponent> (0)->getAmplitudeSlider().getValue(), db (thread.getLinearAmplitude()), 1e-6);
    EXPECT_GE (thread.getNumSinePeriods(), 1);
    EXPECT_LT (thread.getNumSinePeriods(), thread.getAnalysisLength() / 2);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_GT (thread.getAttackRelease().seconds[(size_t) i], 0.0f);
        EXPECT_LE (thread.getAttackRelease().seconds[(size_t) i], 10.0f);
        EXPECT_GE (thread.getAttackRelease().levelsDb[(size_t) i], -200.0f);
        EXPECT_LE (thread.getAttackRelease().levelsDb[(size_t) i], 100.0f);
    }
    EXPECT_LT (thread.getRampRange().minDb, thread.getRampRange().maxDb);
    EXPECT_GE (thread.getNumRampSteps(), 1);
    EXPECT_LE (thread.getNumRampSteps(), 3001);
    EXPECT_GT (s.getTabAs<LinearAnalysisComponent> (0)->getLinearRange(), 0.0f);
    EXPECT_LE (s.getTabAs<LinearAnalysisComponent> (0)->getLinearRange(), 1000.0f);

    // A value that is no finite number gives the key's default.
    if (! std::isfinite (text.getDoubleValue()) && SettingLimits::find (key) != nullptr)
    {
        const std::map<juce::String, std::function<double()>> inUse {
            { "samplerate", [&] { return (double) s.getAnalysisSampleRate(); } },
            { "speed", [&] { return (double) thread.getAnalysisSpeed(); } },
            { "scale", [&] { return (double) s.getUiScale(); } },
            { "lin_sig_amp", [&] { return db (thread.getLinearAmplitude()); } },
            { "harm_sig_amp", [&] { return db (thread.getSineAmplitude()); } },
            { "att_rel_t1", [&] { return (double) thread.getAttackRelease().seconds[0]; } },
            { "att_rel_t2", [&] { return (double) thread.getAttackRelease().seconds[1]; } },
            { "att_rel_t3", [&] { return (double) thread.getAttackRelease().seconds[2]; } },
            { "att_rel_dB1", [&] { return (double) thread.getAttackRelease().levelsDb[0]; } },
            { "att_rel_dB2", [&] { return (double) thread.getAttackRelease().levelsDb[1]; } },
            { "att_rel_dB3", [&] { return (double) thread.getAttackRelease().levelsDb[2]; } },
            { "dynamicResponseMin", [&] { return (double) thread.getRampRange().minDb; } },
            { "dynamicResponseMax", [&] { return (double) thread.getRampRange().maxDb; } },
            { "dynamicResponseStep", [&] { return (double) thread.getRampRange().stepDb; } },
            { "linear_range", [&] { return (double) s.getTabAs<LinearAnalysisComponent> (0)->getLinearRange(); } },
        };
        const auto found = inUse.find (key);
        if (found != inUse.end())
        {
            EXPECT_NEAR (found->second(), SettingLimits::find (key)->defaultValue, 1e-4);
        }
    }

    // Closing the window quits through the usual shutdown, which stores the slot.
    application->getMainWindow()->closeButtonPressed();
    EXPECT_TRUE (quitWithin (10000));
    endApplication();
    EXPECT_TRUE (readSettingsFile()->getValue ("LoadedPlugin1Desc").contains ("FixtureGain"));
}

INSTANTIATE_TEST_SUITE_P (EveryKey, EveryStoredValue,
                          ::testing::Combine (::testing::ValuesIn (everyKey), ::testing::ValuesIn (unusableTexts)),
                          [] (const ::testing::TestParamInfo<EveryStoredValue::ParamType>& test) {
                              return std::string (std::get<0> (test.param)) + "_" + std::get<1> (test.param).name;
                          });

// Ending the session from outside (logout, a service manager) goes the way of a
// closed window: the loaded plug-ins and the audio set-up are stored.
TEST_F (Session, TerminationSignalQuitsLikeClosingTheWindow)
{
    storeSettings ({ { "LoadedPlugin1Desc", gainXml() } });
    startApplication();
    apptest::runMessages (100);
    ASSERT_NE (screen->slot (1).instance, nullptr);
    ASSERT_FALSE (apptest::waitForCurve (*screen->getTabAs<LinearAnalysisComponent> (0), screen->slot (1).thread.get()).empty());

    std::raise (SIGTERM);
    EXPECT_TRUE (quitWithin (10000));
    endApplication();

    auto stored = readSettingsFile();
    EXPECT_TRUE (stored->getValue ("LoadedPlugin1Desc").contains ("FixtureGain"));
    EXPECT_TRUE (stored->containsKey ("AudioSettings"));
    // Once the application is gone the signal is the system's again.
    struct sigaction current {};
    sigaction (SIGTERM, nullptr, &current);
    EXPECT_EQ (current.sa_handler, SIG_DFL);
}

// On a server without a window manager's atoms (a headless machine) the application's
// windows still take a close: its message box opens, goes on the server's close, as a
// window manager's close button sends it, and the application lives on.
TEST_F (BareDisplay, AMessageBoxOpensAndClosesAndTheApplicationLives)
{
    if (juce::SystemStats::getEnvironmentVariable ("SONDRIK_BARE_DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a server without window-manager atoms: SONDRIK_BARE_DISPLAY=1 tests/with-display.sh";
    ASSERT_FALSE (apptest::atomExists ("WM_PROTOCOLS")) << "the server is not bare";

    startApplication();
    apptest::runMessages (200);
    auto* window = application->getMainWindow();
    EXPECT_TRUE (apptest::takesDeleteWindow ((unsigned long) (juce::pointer_sized_uint) window->getWindowHandle()));

    // The box is modal: a timer inside its loop finds it on the server and closes it,
    // asking again while it stays, as a user clicks again: a close that comes while the
    // box is shown but not yet modal is not taken.
    struct Closer : juce::Timer
    {
        void timerCallback() override
        {
            if (++ticks > 400)
            {
                juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
                return;
            }
            if (const auto box = apptest::findWindowNamed ("Bare display"))
                if (! sent || ticks % 20 == 0)
                    sent = apptest::askWindowToClose (box) || sent;
        }
        bool sent = false;
        int ticks = 0;
    } closer;
    closer.startTimer (50);
    DialogPrompter().showMessage (juce::MessageBoxIconType::WarningIcon, "Bare display", "A box on a bare server.");
    closer.stopTimer();

    EXPECT_TRUE (closer.sent) << "the box never showed";
    EXPECT_LE (closer.ticks, 400) << "the box did not take the close";
    apptest::runMessages (100);
    EXPECT_EQ (apptest::findWindowNamed ("Bare display"), 0u);
    EXPECT_NE (application->getMainWindow(), nullptr);
}
