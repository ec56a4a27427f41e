/*
 * Checks the main window and the application object. The window opens visible with a native title
 * bar and no menu bar, holds a 1000 × 750 analyser screen and is centred on the primary display.
 * Destroying it writes the audio state and the scale to the stored properties.
 */
#include "AppWindowSupport.h"

#include <gtest/gtest.h>

TEST (MainWindow, ShowsTheAnalyserScreenAndStoresItsStateWhenDeleted)
{
    // Starts from no stored settings so that the defaults apply, and clears them again at the end.
    AppSettings::makerFolder().deleteRecursively();
    apptest::ignoreXErrorsAsTheApplicationDoes();
    {
        KestromApplication::MainWindow window ("Sondrik");
        EXPECT_EQ (window.getName(), "Sondrik");
        EXPECT_TRUE (window.isVisible());
        EXPECT_TRUE (window.isOnDesktop());
        EXPECT_TRUE (window.isUsingNativeTitleBar());
        EXPECT_EQ (window.getMenuBarComponent(), nullptr);
        auto* screen = dynamic_cast<MainContentComponent*> (window.getContentComponent());
        ASSERT_NE (screen, nullptr);
        EXPECT_EQ (screen->getWidth(), 1000);
        EXPECT_EQ (screen->getHeight(), 750);
        // Centred on the display.
        const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        EXPECT_NEAR (window.getScreenBounds().getCentreX(), area.getCentreX(), 2);
    }
    // The window was destroyed at the end of the inner block, and that destruction is what wrote
    // the file read here.
    juce::PropertiesFile stored (AppSettings::storeOptions());
    EXPECT_TRUE (stored.containsKey ("AudioSettings"));
    EXPECT_EQ (stored.getValue ("scale"), "1.0");
    AppSettings::makerFolder().deleteRecursively();
}

TEST (KestromApplication, Identity)
{
    KestromApplication application;
    EXPECT_EQ (application.getApplicationName(), "Sondrik");
    EXPECT_EQ (application.getApplicationVersion(), "2.0.4");
    EXPECT_TRUE (application.moreThanOneInstanceAllowed());
    // Constructing the application alone opens no window.
    EXPECT_EQ (application.getMainWindow(), nullptr);
}
