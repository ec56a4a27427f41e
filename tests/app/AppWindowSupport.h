// The main window as the running program shows it, for tests that need the
// screen on the desktop (OpenGL frames, plug-in windows, screenshots).
#pragma once

#include "app/AppSettings.h"
#include "app/KestromApplication.h"
#include "app/MainContentComponent.h"
#include "app/PluginWindow.h"
#include "engine/ProcessWide.h"
#include "views/ParentTabComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "ScriptedPrompter.h"
#include "support/IgnoreXErrors.h"

namespace apptest
{
using testsupport::ignoreXErrorsAsTheApplicationDoes;

// A test that starts and ends without the maker's settings folder, X errors ignored as
// the program ignores them. closeAll deletes what the test made before the folder goes:
// a screen writes its settings as it closes.
struct FreshSettingsTest : ::testing::Test
{
    void SetUp() override
    {
        AppSettings::makerFolder().deleteRecursively();
        ignoreXErrorsAsTheApplicationDoes();
    }
    void TearDown() override
    {
        closeAll();
        AppSettings::makerFolder().deleteRecursively();
    }
    virtual void closeAll() {}
};

// The main window as the program opens it (openWindow), its screen's questions answered
// by a ScriptedPrompter.
struct MainWindowTest : FreshSettingsTest
{
    void openWindow()
    {
        window = std::make_unique<KestromApplication::MainWindow> ("Sondrik");
        screen = dynamic_cast<MainContentComponent*> (window->getContentComponent());
        prompter = new ScriptedPrompter();
        screen->setPrompter (std::unique_ptr<UserPrompter> (prompter));
    }
    void closeAll() override { window.reset(); }

    // The plug-in in both slots, with their windows closed: they cover part of the screen.
    void loadIntoBothSlots (const juce::PluginDescription& description)
    {
        screen->loadPlugin (&description, 1);
        screen->loadPlugin (&description, 2);
        screen->slot (1).window.reset();
        screen->slot (2).window.reset();
    }

    std::unique_ptr<KestromApplication::MainWindow> window;
    MainContentComponent* screen = nullptr;
    ScriptedPrompter* prompter = nullptr;
};

// Writes settings as a previous run, or a hand, would have left them.
inline void storeSettings (const std::map<juce::String, juce::String>& values)
{
    auto store = AppSettings::createStore();
    for (const auto& [key, value] : values)
        store->getUserSettings()->setValue (key, value);
    ASSERT_TRUE (store->saveIfNeeded());
}

// The settings file as it is on the disk now.
inline std::unique_ptr<juce::PropertiesFile> readSettingsFile()
{
    return std::make_unique<juce::PropertiesFile> (AppSettings::storeOptions());
}

inline void runMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// The one alert shown so far: the settings file, named, could not be written; the
// message holds `detail` too.
inline void expectSettingsNotSaved (const ScriptedPrompter& prompter, const juce::String& detail)
{
    ASSERT_EQ (prompter.prompts.size(), 1u);
    const auto& alert = prompter.prompts[0];
    EXPECT_EQ (alert.kind, "message");
    EXPECT_EQ (alert.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (alert.title, "Settings could not be saved");
    EXPECT_TRUE (alert.message.contains (AppSettings::settingsFile().getFullPathName())) << alert.message;
    EXPECT_TRUE (alert.message.contains (detail)) << alert.message;
}

// Counts the change messages a broadcaster delivers.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Pixels of the image within tolerance of the colour, ignoring nearly transparent ones
// (a smoothed line on a transparent frame is partly transparent).
inline int countPixelsNear (const juce::Image& image, juce::Colour colour, int tolerance = 12)
{
    int count = 0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const auto c = data.getPixelColour (x, y);
            if (c.getAlpha() > 40 && std::abs (c.getRed() - colour.getRed()) <= tolerance
                && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (c.getBlue() - colour.getBlue()) <= tolerance)
                ++count;
        }
    return count;
}

struct AxisPoint
{
    float x, y;
};

// Curve c of the source in the tab's axis units, built as a frame builds it.
inline std::vector<AxisPoint> curveInAxes (ParentTabComponent& tab, AudioThread* source, int c)
{
    std::vector<AxisPoint> points;
    const juce::ScopedLock gl (graphLock);
    int channels = 0;
    const auto& curves = tab.buildCurves (channels, source);
    if (c >= channels)
        return points;
    for (size_t p = 0; p + 1 < curves[(size_t) c].size(); p += 2)
    {
        float x = curves[(size_t) c][p], y = curves[(size_t) c][p + 1];
        tab.mapToAxes (x, y);
        points.push_back ({ x, y });
    }
    return points;
}

// Waits for the source's first curve and returns it; empty when none came.
inline std::vector<AxisPoint> waitForCurve (ParentTabComponent& tab, AudioThread* source, int c = 0)
{
    for (int i = 0; i < 200; ++i)
    {
        auto points = curveInAxes (tab, source, c);
        if (! points.empty() && std::isfinite (points[points.size() / 2].y) && points[points.size() / 2].y > -200)
            return points;
        runMessages (20);
    }
    return {};
}
} // namespace apptest
