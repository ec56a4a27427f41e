// A prompter that answers from a script and records every question, so tests can
// assert the exact titles and messages the user would see.
#pragma once

#include "engine/UserPrompter.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

namespace apptest
{
class ScriptedPrompter : public UserPrompter
{
public:
    struct Prompt
    {
        juce::String kind; // "open", "save", "message", "okCancel", "choice", "switches", "menu"
        juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
        juce::String title, message;
        juce::StringArray buttonsOrItems; // for "switches", the switches
        juce::File startFolder;
        // Returned at once rather than when answered; the answer follows from the message loop.
        bool asynchronous = false;
    };

    // Answers, used in order; a question without an answer fails the test and is cancelled.
    std::deque<juce::File> files;
    std::deque<bool> okCancelAnswers;
    std::deque<int> menuAnswers;
    std::deque<int> choiceAnswers; // -1: the box closed
    std::deque<juce::Array<bool>> switchAnswers;
    // Runs while a message is up, as a person would look at the screen then.
    std::function<void (const Prompt&)> onPrompt;

    std::vector<Prompt> prompts;

    juce::File choosePluginFile (const juce::String& title, const juce::File& startFolder) override
    {
        record ({ "open", juce::MessageBoxIconType::NoIcon, title, {}, {}, startFolder });
        return nextFile();
    }

    juce::File chooseFileToSave (const juce::String& title, const juce::File& start) override
    {
        record ({ "save", juce::MessageBoxIconType::NoIcon, title, {}, {}, start });
        return nextFile();
    }

    void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                      const juce::String& button = {}) override
    {
        record ({ "message", icon, title, message, buttonsOf (button), {} });
    }

    // Dismissed at once: onClosed runs from the message loop.
    void showMessageAsync (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                           const juce::String& button, std::function<void()> onClosed) override
    {
        record ({ "message", icon, title, message, buttonsOf (button), {}, true });
        if (onClosed)
            juce::MessageManager::callAsync (std::move (onClosed));
    }

    bool askOkCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                      const juce::String& button1, const juce::String& button2) override
    {
        record ({ "okCancel", icon, title, message, { button1, button2 }, {} });
        return nextOkCancel (title);
    }

    void askOkCancelAsync (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                           const juce::String& button1, const juce::String& button2,
                           std::function<void (bool)> onAnswer) override
    {
        record ({ "okCancel", icon, title, message, { button1, button2 }, {}, true });
        const bool answer = nextOkCancel (title);
        if (onAnswer)
            juce::MessageManager::callAsync ([onAnswer, answer] { onAnswer (answer); });
    }

    int askChoice (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                   const juce::StringArray& buttons) override
    {
        record ({ "choice", icon, title, message, buttons, {} });
        if (choiceAnswers.empty())
        {
            ADD_FAILURE() << "unexpected question: " << title;
            return -1;
        }
        const int answer = choiceAnswers.front();
        choiceAnswers.pop_front();
        return answer;
    }

    juce::Array<bool> askSwitches (const juce::String& title, const juce::String& message,
                                   const juce::StringArray& switches, int, const juce::String&) override
    {
        record ({ "switches", juce::MessageBoxIconType::NoIcon, title, message, switches, {} });
        if (switchAnswers.empty())
        {
            // Closed as it came up: every switch still on.
            ADD_FAILURE() << "unexpected question: " << title;
            juce::Array<bool> on;
            for (int i = 0; i < switches.size(); ++i)
                on.add (true);
            return on;
        }
        const auto answer = switchAnswers.front();
        switchAnswers.pop_front();
        return answer;
    }

    int chooseFromMenu (const juce::StringArray& items) override
    {
        record ({ "menu", juce::MessageBoxIconType::NoIcon, {}, {}, items, {} });
        if (menuAnswers.empty())
        {
            ADD_FAILURE() << "unexpected menu";
            return -1;
        }
        const int answer = menuAnswers.front();
        menuAnswers.pop_front();
        return answer;
    }

    // Every message shown so far as "title / message", one a line.
    juce::String messages() const
    {
        juce::StringArray texts;
        for (const auto& p : prompts)
            if (p.kind == "message")
                texts.add (p.title + " / " + p.message);
        return texts.joinIntoString ("\n");
    }

private:
    static juce::StringArray buttonsOf (const juce::String& button)
    {
        return button.isEmpty() ? juce::StringArray() : juce::StringArray (button);
    }

    bool nextOkCancel (const juce::String& title)
    {
        if (okCancelAnswers.empty())
        {
            ADD_FAILURE() << "unexpected question: " << title;
            return false;
        }
        const bool answer = okCancelAnswers.front();
        okCancelAnswers.pop_front();
        return answer;
    }

    void record (const Prompt& prompt)
    {
        prompts.push_back (prompt);
        if (onPrompt)
            onPrompt (prompt);
    }

    juce::File nextFile()
    {
        if (files.empty())
        {
            ADD_FAILURE() << "unexpected file chooser";
            return {};
        }
        auto file = files.front();
        files.pop_front();
        return file;
    }
};
} // namespace apptest
