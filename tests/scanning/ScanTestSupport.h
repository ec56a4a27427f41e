// What the scanning tests share: a look and feel that records every alert box
// JUCE builds (and can answer it), the message loop run until something holds,
// and the built application that serves as the scanning worker.
#pragma once

#include "app/DialogPrompter.h"
#include "engine/ProcessWide.h"
#include "scanning/CustomPluginListComponent.h"
#include "scanning/DesktopOpener.h"
#include "scanning/InstalledApplication.h"
#include "support/IgnoreXErrors.h"
#include "support/MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>

namespace scantest
{
inline juce::File applicationExecutable() { return juce::File (SONDRIK_APP_EXECUTABLE); }

#ifdef SONDRIK_SCAN_COORDINATOR
inline juce::File scanCoordinator() { return juce::File (SONDRIK_SCAN_COORDINATOR); }
#endif

// Names the executable the plug-in edition scans with, for the life of the object.
struct ScopedInstalledApplication
{
    explicit ScopedInstalledApplication (const juce::String& path)
    {
        ::setenv (InstalledApplication::environmentVariable, path.toRawUTF8(), 1);
    }
    ~ScopedInstalledApplication() { ::unsetenv (InstalledApplication::environmentVariable); }
};

inline void killAndReap (pid_t pid)
{
    ::kill (pid, SIGKILL);
    int status = 0;
    ::waitpid (pid, &status, 0);
}

// Running and not a zombie.
inline bool isAlive (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    return stat.isNotEmpty() && ! stat.fromLastOccurrenceOf (")", false, false).trimStart().startsWithChar ('Z');
}

// The living scanning workers whose parent is the given process.
inline std::set<pid_t> workersOf (pid_t parent)
{
    std::set<pid_t> workers;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = entry.getFile().getFileName().getIntValue();
        if (pid <= 0 || ! isAlive (pid))
            continue;
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto ppid = stat.fromLastOccurrenceOf (")", false, false).trim().fromFirstOccurrenceOf (" ", false, false)
                              .getIntValue();
        juce::MemoryBlock cmdline;
        entry.getFile().getChildFile ("cmdline").loadFileAsData (cmdline);
        // The arguments are separated by zero bytes.
        for (size_t i = 0; i < cmdline.getSize(); ++i)
            if (cmdline[i] == 0)
                cmdline[i] = ' ';
        if (ppid == parent && cmdline.toString().contains ("--PluginScannerUID:"))
            workers.insert (pid);
    }
    return workers;
}

// The children of the process that have ended and were never waited for.
inline std::set<pid_t> zombieChildrenOf (pid_t parent)
{
    std::set<pid_t> zombies;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = entry.getFile().getFileName().getIntValue();
        const auto fields = entry.getFile().getChildFile ("stat").loadFileAsString()
                                .fromLastOccurrenceOf (")", false, false).trim();
        if (pid > 0 && fields.startsWithChar ('Z')
            && fields.fromFirstOccurrenceOf (" ", false, false).getIntValue() == parent)
            zombies.insert (pid);
    }
    return zombies;
}

// Whether a top-level window on the display belongs to the process.
inline bool hasWindow (pid_t pid)
{
    juce::ChildProcess probe;
    const juce::String script = "for w in $(xwininfo -root -children | grep -o '^ *0x[0-9a-f]*'); do "
                                "xprop -id $w _NET_WM_PID; done";
    if (! probe.start (juce::StringArray { "/bin/sh", "-c", script }))
        return false;
    return juce::StringArray::fromLines (probe.readAllProcessOutput())
               .indexOf ("_NET_WM_PID(CARDINAL) = " + juce::String (pid))
           >= 0;
}

inline bool runUntil (const std::function<bool()>& condition, int timeoutMs)
{
    return testsupport::pumpUntil (condition, timeoutMs);
}

inline void pump (int ms = 30)
{
    testsupport::pump (ms);
}

// A stand-in for the desktop's opener (install), first on the path for the life of the
// object: a shell script with the given body, in a folder of its own (root) that the
// script may write to.
struct StandInOpener
{
    void install (const juce::String& body)
    {
        const auto bin = root.getChildFile ("bin");
        const auto opener = bin.getChildFile (DesktopOpener::program);
        ASSERT_TRUE (bin.createDirectory() && opener.replaceWithText ("#!/bin/sh\n" + body, false, false, "\n")
                     && opener.setExecutePermission (true));
        ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }
    ~StandInOpener()
    {
        ::setenv ("PATH", oldPath.toRawUTF8(), 1);
        root.deleteRecursively();
    }

    const juce::String oldPath { std::getenv ("PATH") };
    const juce::File root { juce::File::createTempFile ("opener") };
};

inline juce::Component* topModal()
{
    return juce::ModalComponentManager::getInstance()->getModalComponent (0);
}

// A scan log in a temporary file for the life of the object.
struct ScopedScanLog
{
    ScopedScanLog()
        : file (juce::File::createTempFile ("scan.log")),
          logger (std::make_unique<juce::FileLogger> (file, "scan test"))
    {
        scanLogger = logger.get();
    }

    ~ScopedScanLog()
    {
        scanLogger = nullptr;
        logger.reset();
        file.deleteFile();
    }

    // The raw text after the logger's header, line breaks included.
    juce::String scanText() const
    {
        return file.loadFileAsString().fromFirstOccurrenceOf ("Log started:", false, false)
            .fromFirstOccurrenceOf ("\n", false, false)
            .trimStart();
    }

    juce::StringArray scanLines() const
    {
        juce::StringArray lines;
        lines.addLines (scanText());
        lines.removeEmptyStrings();
        return lines;
    }

    juce::File file;
    std::unique_ptr<juce::FileLogger> logger;
};

class AlertRecorder : public juce::LookAndFeel_V4
{
public:
    struct Alert
    {
        juce::String title, message;
        juce::StringArray buttons;
        juce::Component::SafePointer<juce::AlertWindow> window;
    };

    AlertRecorder()
    {
        // JUCE loads Xlib when it first reaches the display; the handler goes in after.
        juce::Desktop::getInstance().getDisplays();
        testsupport::ignoreXErrorsAsTheApplicationDoes();
        juce::LookAndFeel::setDefaultLookAndFeel (this);
    }
    ~AlertRecorder() override
    {
        // Dismissed boxes are deleted by the message loop; none may outlive their look and feel.
        for (auto& alert : alerts)
            if (alert.window != nullptr && ! alert.window->isCurrentlyModal (false))
                testsupport::pumpUntil ([&] { return alert.window == nullptr; }, 2000);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // When set, each box is answered with this modal result as soon as the loop runs.
    std::function<int (const Alert&)> answer;
    std::vector<Alert> alerts;

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType icon,
                                          int numButtons, juce::Component* associated) override
    {
        auto* window = juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, icon,
                                                                numButtons, associated);
        juce::StringArray buttons { button1, button2, button3 };
        buttons.removeEmptyStrings();
        alerts.push_back ({ title, message, buttons, window });
        if (answer)
        {
            const int result = answer (alerts.back());
            juce::Component::SafePointer<juce::AlertWindow> safe (window);
            juce::MessageManager::callAsync ([safe, result] {
                if (safe != nullptr)
                    safe->exitModalState (result);
            });
        }
        return window;
    }

    // The last box with this title, or null.
    const Alert* find (const juce::String& title) const
    {
        for (auto it = alerts.rbegin(); it != alerts.rend(); ++it)
            if (it->title == title)
                return &*it;
        return nullptr;
    }
};

// A browser's owner that shows the browser's boxes as the program does, through the
// prompter, which must outlive the browser.
inline CustomPluginListComponent::Owner ownerShowingBoxes (UserPrompter& prompter)
{
    CustomPluginListComponent::Owner owner;
    owner.prompter = [&prompter]() -> UserPrompter& { return prompter; };
    return owner;
}

// One format's scan through the browser, from its folder chooser (answered with
// the folders given, or as it stands when none) to the dismissed report; the
// report's text, or what went wrong.
inline juce::String scanThroughBrowser (CustomPluginListComponent& browser, AlertRecorder& recorder,
                                        juce::AudioPluginFormat& format,
                                        const std::function<void (CustomPluginListComponent::Scanner&)>& whileChoosing,
                                        const std::function<void (CustomPluginListComponent::Scanner&)>& whileScanning)
{
    const auto alertsBefore = recorder.alerts.size();
    browser.scanFormat (format);
    auto* scanner = browser.getActiveScanner();
    if (scanner == nullptr)
        return "no scanner";
    if (whileChoosing)
        whileChoosing (*scanner);
    scanner->getFolderChooser().exitModalState (1);
    // A scan whose files all fail at once can be over before the loop runs again.
    const auto over = [&] { return browser.getActiveScanner() != scanner; };
    if (! runUntil ([&] { return over() || scanner->getProgressWindow().isCurrentlyModal (false); }, 5000))
        return "no progress window";
    if (whileScanning && ! over())
        whileScanning (*scanner);

    const auto title = "Scan complete of " + format.getName() + " plug-ins";
    const AlertRecorder::Alert* report = nullptr;
    runUntil ([&] {
        for (auto i = alertsBefore; i < recorder.alerts.size(); ++i)
            if (recorder.alerts[i].title == title)
                report = &recorder.alerts[i];
        return report != nullptr;
    }, 60000);
    if (report == nullptr)
        return "no report";
    if (browser.getActiveScanner() != nullptr)
        return "scanner left after the report";
    const auto message = report->message;
    if (report->window != nullptr)
        report->window->exitModalState (0);
    if (! runUntil ([] { return topModal() == nullptr; }, 5000))
        return "a box left open after the report";
    return message;
}
} // namespace scantest
