#include "app/KestromApplication.h"

#include "app/MainContentComponent.h"
#include "app/WindowManagerAtoms.h"
#include "scanning/ScannerSlaveProcess.h"

KestromApplication::~KestromApplication()
{
    quitSignal = nullptr;
    mainWindow = nullptr;
}

void KestromApplication::initialise (const juce::String& commandLine)
{
    // Started by a scan coordinator: this process examines plug-ins, shows nothing
    // and quits when its connection ends.
    if (ScannerSlaveProcess::runAsScannerWorkerIfRequested (commandLine))
    {
        ScannerSlaveProcess::installCrashHandler();
        return;
    }
    // Started as a worker whose coordinator cannot be reached: nobody waits for its
    // answers or for a window, and nobody would end it.
    if (ScannerSlaveProcess::isWorkerCommandLine (commandLine))
    {
        quit();
        return;
    }
    // Before JUCE first reads them, as it does for the first window.
    WindowManagerAtoms::create();
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
    quitSignal = std::make_unique<QuitSignalHandler> ([this] { systemRequestedQuit(); });
}

void KestromApplication::shutdown()
{
    // A second SIGTERM during a slow shutdown ends the process as the system expects;
    // after a first one, a shutdown that does not end in time is ended all the same.
    if (quitSignal != nullptr)
        quitSignal->releaseSignal();
    // The screen stores its state in the settings on its way out.
    mainWindow = nullptr;
    quitSignal = nullptr;
}

KestromApplication::MainWindow::MainWindow (const juce::String& name)
    : juce::DocumentWindow (name,
                            juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (
                                juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainContentComponent(), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void KestromApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
