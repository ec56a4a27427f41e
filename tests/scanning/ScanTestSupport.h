// What the scanning tests share: a look and feel that records every alert box
// JUCE builds (and can answer it), the message loop run until something holds,
// and the built application that serves as the scanning worker.
#pragma once

#include "engine/ProcessWide.h"
#include "support/IgnoreXErrors.h"
#include "support/MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace scantest
{
inline juce::File applicationExecutable() { return juce::File (SONDRIK_APP_EXECUTABLE); }

inline bool runUntil (const std::function<bool()>& condition, int timeoutMs)
{
    return testsupport::pumpUntil (condition, timeoutMs);
}

inline void pump (int ms = 30)
{
    testsupport::pump (ms);
}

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
            .fromFirstOccurrenceOf ("\n", false, false);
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
        testsupport::ignoreXErrorsAsTheApplicationDoes();
        juce::LookAndFeel::setDefaultLookAndFeel (this);
    }
    ~AlertRecorder() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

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
} // namespace scantest
