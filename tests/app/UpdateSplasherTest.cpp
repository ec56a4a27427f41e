/*
 * Drives UpdateSplasher end to end with real files, a loopback HTTP server and the message loop.
 * The fixture gives each test its own temporary folder, with the marker path inside a subfolder
 * that does not exist yet, a 1 ms start delay and a 1 s connect timeout. start builds the splasher
 * from the product, running version and options. check also requires the check to be armed and
 * waits up to 15 s for hasFinished, pumping messages through runUntil. Tests then inspect isArmed,
 * the notice component, the desktop and the marker file on disk.
 */
#include "AppWindowSupport.h"
#include "LoopbackHttpServer.h"
#include "app/UpdateCheck.h"
#include "app/UpdateSplasher.h"

#include <gtest/gtest.h>

namespace
{
const juce::String product = "Sondrik";
const juce::String running = "2.0.4";

// The list is built as raw text and every entry names the product, so only the version strings
// differ between tests.
juce::String listAnnouncing (std::initializer_list<const char*> versions)
{
    juce::String text = "<Versions>";
    for (const auto* version : versions)
        text << "<Plugin name=\"Sondrik\" version=\"" << version << "\"/>";
    return text + "</Versions>";
}

// The notice is found by counting SplashScreen components on the desktop, which lets tests confirm
// that exactly one appears and that it goes away.
int noticesOnScreen()
{
    int count = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (dynamic_cast<juce::SplashScreen*> (desktop.getComponent (i)) != nullptr)
            ++count;
    return count;
}

// Messages are pumped in 10 ms slices until the condition holds or the limit passes. The condition
// is evaluated once more on return, so a result reached during the last slice still counts.
template <typename Condition>
bool runUntil (Condition condition, int limitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
        apptest::runMessages (10);
    return condition();
}

struct UpdateSplasherCheck : ::testing::Test
{
    void SetUp() override
    {
        apptest::ignoreXErrorsAsTheApplicationDoes();
        // createTempFile only picks an unused name; createDirectory then turns that name into the
        // test's folder.
        folder = juce::File::createTempFile ("update-check");
        ASSERT_TRUE (folder.createDirectory());
        // The marker sits one folder deeper than the temporary folder, so the tests also cover the
        // splasher creating that folder.
        options.markerFile = folder.getChildFile ("Xelb/UpdateCheck.txt");
        options.startDelayMs = 1;
        options.connectTimeoutMs = 1000;
    }
    void TearDown() override
    {
        // The splasher is destroyed first, so the folder is deleted only once nothing that uses
        // its marker file is left.
        splasher.reset();
        folder.deleteRecursively();
    }

    // The extra "Other" attribute lets tests check that updating the marker keeps entries for
    // other products. The parent folder is created here because the fixture's path starts without
    // it.
    void writeMarkerHoursAgo (double hours)
    {
        juce::XmlElement marker ("UpdateCheck");
        marker.setAttribute ("Other", "20200101T000000.000+0000");
        marker.setAttribute (product, (juce::Time::getCurrentTime() - juce::RelativeTime::hours (hours)).toISO8601 (false));
        options.markerFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (marker.writeTo (options.markerFile));
    }

    UpdateSplasher& start()
    {
        splasher = std::make_unique<UpdateSplasher> (product, running, options);
        return *splasher;
    }

    // Starts a due check and waits for its result.
    UpdateSplasher& check()
    {
        auto& s = start();
        EXPECT_TRUE (s.isArmed());
        EXPECT_TRUE (runUntil ([&] { return s.hasFinished(); }, 15000));
        return s;
    }

    // Returns empty when the marker is missing or cannot be parsed, so comparing values before and
    // after a check covers those states too.
    juce::String markerTime() const
    {
        const auto root = juce::parseXML (options.markerFile);
        return root != nullptr ? root->getStringAttribute (product) : juce::String();
    }

    juce::File folder;
    UpdateSplasher::Options options;
    std::unique_ptr<UpdateSplasher> splasher;
};
} // namespace

// listAddress keeps its default, so the splasher neither arms nor touches the marker file.
TEST_F (UpdateSplasherCheck, EmptyAddressChecksNothing)
{
    auto& s = start();
    EXPECT_FALSE (s.isArmed());
    EXPECT_FALSE (options.markerFile.exists());
}

TEST_F (UpdateSplasherCheck, MarkerDecidesWhetherTheCheckIsArmed)
{
    // The 60 s delay outlasts each case, so the address is never contacted and only the decision
    // to arm is observed.
    options.listAddress = juce::URL ("http://127.0.0.1:9/PluginVersions.txt");
    options.startDelayMs = 60000;
    struct Case
    {
        const char* what;
        std::function<void()> prepare;
        bool armed;
    };
    // A marker that cannot be parsed is treated like a missing one, and a time in the future arms
    // the check just as an old one does.
    const Case cases[] = {
        { "missing", [] {}, true },
        { "broken", [this] { options.markerFile.replaceWithText ("<UpdateCheck Sondrik="); }, true },
        { "47 hours old", [this] { writeMarkerHoursAgo (47); }, false },
        { "49 hours old", [this] { writeMarkerHoursAgo (49); }, true },
        { "in the future", [this] { writeMarkerHoursAgo (-5); }, true },
    };
    for (const auto& c : cases)
    {
        // Removing the whole marker folder lets each case start from nothing before prepare writes
        // its own state.
        options.markerFile.getParentDirectory().deleteRecursively();
        c.prepare();
        EXPECT_EQ (start().isArmed(), c.armed) << c.what;
        // A missing marker is created with its folder, so that it is there to update.
        EXPECT_TRUE (options.markerFile.existsAsFile()) << c.what;
        splasher.reset();
    }
}

TEST_F (UpdateSplasherCheck, NewerVersionShowsOneNoticeAndUpdatesTheMarker)
{
    writeMarkerHoursAgo (49);
    // The entries are out of order. 3.0.0 is the newest, but the test only requires that a single
    // notice appears.
    apptest::LoopbackHttpServer server (listAnnouncing ({ "2.0.5", "3.0.0", "2.0.3", "2.0.6" }));
    ASSERT_TRUE (server.isListening());
    options.listAddress = server.address();

    auto& s = check();
    ASSERT_NE (s.getNotice(), nullptr);
    EXPECT_EQ (s.getNotice()->getName(), "Info");
    EXPECT_TRUE (s.getNotice()->isOnDesktop());
    EXPECT_TRUE (s.getNotice()->isAlwaysOnTop());
    EXPECT_EQ (noticesOnScreen(), 1);

    // The marker must now hold a current time for the product, while the other product's entry
    // survives the rewrite.
    EXPECT_FALSE (UpdateCheck::isCheckDue (juce::parseXML (options.markerFile).get(), product,
                                           juce::Time::getCurrentTime()));
    const auto marker = juce::parseXML (options.markerFile);
    EXPECT_EQ (marker->getStringAttribute ("Other"), "20200101T000000.000+0000");
    // The file is written with an XML declaration followed by CRLF.
    EXPECT_TRUE (options.markerFile.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    // The notice must not outlive its owner (a plug-in edition may be unloaded).
    splasher.reset();
    EXPECT_EQ (noticesOnScreen(), 0);
}

TEST_F (UpdateSplasherCheck, SameVersionFromAFileShowsNothingButCounts)
{
    // A file URL works as the list address. A list whose newest entry equals the running version
    // shows nothing, yet the marker time is still written.
    const auto list = folder.getChildFile ("PluginVersions.txt");
    ASSERT_TRUE (list.replaceWithText (listAnnouncing ({ "2.0.4", "2.0.3" })));
    options.listAddress = juce::URL (list);

    auto& s = check();
    EXPECT_EQ (s.getNotice(), nullptr);
    EXPECT_EQ (noticesOnScreen(), 0);
    EXPECT_TRUE (markerTime().isNotEmpty());
}

TEST_F (UpdateSplasherCheck, ListThatCannotBeUsedLeavesTheMarkerAlone)
{
    // A newer version at the end of a list over the size limit must not count.
    juce::String tooLarge = "<Versions>";
    // The filler pushes the text past 70000 characters before the one newer entry, so a newer
    // version is present but must be ignored.
    while (tooLarge.length() < 70000)
        tooLarge << "<Plugin name=\"Other\" version=\"1.0.0\"/>";
    tooLarge << "<Plugin name=\"Sondrik\" version=\"9.0.0\"/></Versions>";

    struct Case
    {
        const char* what;
        juce::String body;
        int status;
    };
    const Case cases[] = {
        { "too large", tooLarge, 200 },
        { "malformed", "<Versions><Plugin name=\"Sondrik\" version=\"9.0.0\">", 200 },
        { "server error", listAnnouncing ({ "9.0.0" }), 500 },
    };
    for (const auto& c : cases)
    {
        // The marker is rewritten on each pass so that before reflects this case only.
        writeMarkerHoursAgo (49);
        const auto before = markerTime();
        apptest::LoopbackHttpServer server (c.body, c.status);
        options.listAddress = server.address();

        auto& s = check();
        // A single accepted connection shows the request was really made, so the unchanged marker
        // comes from rejecting the response rather than from skipping the check.
        EXPECT_EQ (server.connectionsAccepted(), 1) << c.what;
        EXPECT_EQ (s.getNotice(), nullptr) << c.what;
        EXPECT_EQ (markerTime(), before) << c.what;
        splasher.reset();
    }
}

TEST_F (UpdateSplasherCheck, SilentServerNeverHoldsUpTheInterface)
{
    writeMarkerHoursAgo (49);
    const auto before = markerTime();
    // Per the comments below, this server accepts the request but never answers it.
    apptest::LoopbackHttpServer server ({}, 200, true);
    options.listAddress = server.address();

    auto& s = start();
    ASSERT_TRUE (runUntil ([&] { return server.connectionsAccepted() == 1; }, 5000));

    // While the request hangs, messages are still handled at once.
    std::atomic<bool> handled { false };
    // A message posted while the request hangs must run within 500 ms, so the request cannot be
    // blocking the message thread.
    juce::MessageManager::callAsync ([&] { handled = true; });
    const auto posted = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (runUntil ([&] { return handled.load(); }, 2000));
    EXPECT_LT (juce::Time::getMillisecondCounter() - posted, 500u);
    // Still unfinished here proves the message was handled while the request was pending.
    EXPECT_FALSE (s.hasFinished());

    // The time-out ends the request without a notice or a marker update.
    EXPECT_TRUE (runUntil ([&] { return s.hasFinished(); }, 15000));
    EXPECT_EQ (s.getNotice(), nullptr);
    EXPECT_EQ (markerTime(), before);
}

TEST_F (UpdateSplasherCheck, OwnerGoingAwayBreaksOffAHangingRequest)
{
    writeMarkerHoursAgo (49);
    apptest::LoopbackHttpServer server ({}, 200, true);
    options.listAddress = server.address();
    // With a 5 s timeout, finishing within 2 s can only come from destroying the splasher.
    options.connectTimeoutMs = 5000;

    start();
    ASSERT_TRUE (runUntil ([&] { return server.connectionsAccepted() == 1; }, 5000));
    const auto before = juce::Time::getMillisecondCounter();
    splasher.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 2000u);
}

TEST_F (UpdateSplasherCheck, ScreenChecksTheAddressInItsSettings)
{
    // Clearing the settings folder removes any marker or address left by earlier runs.
    AppSettings::makerFolder().deleteRecursively();
    const auto marker = AppSettings::settingsFile().getSiblingFile ("UpdateCheck.txt");
    {
        // Without an address the screen checks nothing.
        MainContentComponent screen;
        ASSERT_NE (screen.getUpdateSplasher(), nullptr);
        EXPECT_FALSE (screen.getUpdateSplasher()->isArmed());
        EXPECT_FALSE (marker.exists());
    }

    const auto list = folder.getChildFile ("PluginVersions.txt");
    ASSERT_TRUE (list.replaceWithText (listAnnouncing ({ "2.0.5" })));
    {
        auto store = AppSettings::createStore();
        // The address is stored in the user settings as text, without URL parameters.
        store->getUserSettings()->setValue ("versionListAddress", juce::URL (list).toString (false));
        ASSERT_TRUE (store->saveIfNeeded());
    }
    {
        MainContentComponent screen;
        auto& check = *screen.getUpdateSplasher();
        EXPECT_TRUE (check.isArmed());
        EXPECT_TRUE (marker.existsAsFile());
        // The screen owns the splasher, so the test only waits for it. The marker is expected
        // beside the settings file.
        ASSERT_TRUE (runUntil ([&] { return check.hasFinished(); }, 10000));
        EXPECT_NE (check.getNotice(), nullptr);
        const auto root = juce::parseXML (marker);
        ASSERT_NE (root, nullptr);
        EXPECT_TRUE (root->hasAttribute (product));
    }
    // Destroying the screen must also remove its notice.
    EXPECT_EQ (noticesOnScreen(), 0);
    AppSettings::makerFolder().deleteRecursively();
}
