// The stand-alone application: decides the process role and owns the main window.
#pragma once

#include "app/AppSettings.h"
#include "app/QuitSignalHandler.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KestromApplication : public juce::JUCEApplication
{
public:
    KestromApplication() = default;
    ~KestromApplication() override;

    const juce::String getApplicationName() override { return "Sondrik"; }
    const juce::String getApplicationVersion() override { return AppSettings::version; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }

    class MainWindow : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name);
        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    std::unique_ptr<MainWindow> mainWindow;
    // SIGTERM asks to quit as the close button does, and ends the process when the
    // quit is not over within a few seconds; only while the window is up.
    std::unique_ptr<QuitSignalHandler> quitSignal;
};
