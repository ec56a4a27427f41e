// The plug-in browser's "Options..." button clicked with the display's own pointer, as a
// user clicks it: the menu opens on every click, and a click on the button while its
// menu is open closes it, as every JUCE menu attached to a button does; so clicks that
// leave the menu open in between open it on every other click only.
#include "app/AppWindowSupport.h"
#include "scanning/CustomPluginListComponent.h"
#include "support/XScreen.h"

#include <gtest/gtest.h>

using apptest::runMessages;

namespace
{
juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

bool menuIsOpen()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}
} // namespace

struct OptionsMenu : apptest::MainWindowTest
{
};

TEST_F (OptionsMenu, OpensOnEveryClickOfTheDisplaysPointer)
{
    openWindow();
    runMessages (100);
    screen->getToolbar().button (ScreenToolbar::pluginList).triggerClick();
    runMessages (200);
    auto* browser = screen->getPluginBrowser();
    ASSERT_NE (browser, nullptr);
    auto* options = findButton (*browser, "Options...");
    ASSERT_NE (options, nullptr);
    ASSERT_TRUE (options->isShowing());

    int opened = 0;
    constexpr int clicks = 10;
    for (int i = 0; i < clicks; ++i)
    {
        ASSERT_FALSE (menuIsOpen());
        if (! apptest::clickAt (options->getScreenBounds().getCentre()))
            GTEST_SKIP() << "the display has no XTEST extension";
        // The menu, once open, stays open until it is dismissed.
        for (int wait = 0; wait < 40 && ! menuIsOpen(); ++wait)
            runMessages (25);
        runMessages (300);
        opened += menuIsOpen() ? 1 : 0;
        juce::PopupMenu::dismissAllActiveMenus();
        for (int wait = 0; wait < 40 && menuIsOpen(); ++wait)
            runMessages (25);
        // Away from the button before the next click, as a user's pointer moves on.
        runMessages (100);
    }
    EXPECT_EQ (opened, clicks);

    apptest::clickAt (options->getScreenBounds().getCentre());
    for (int wait = 0; wait < 40 && ! menuIsOpen(); ++wait)
        runMessages (25);
    ASSERT_TRUE (menuIsOpen());
    apptest::clickAt (options->getScreenBounds().getCentre());
    for (int wait = 0; wait < 40 && menuIsOpen(); ++wait)
        runMessages (25);
    EXPECT_FALSE (menuIsOpen());
}
