// A prompter that answers from a script and records every question, so tests can
// assert the exact titles and messages the user would see.
#pragma once

#include "app/UserPrompter.h"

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
        juce::String kind; // "open", "save", "message", "okCancel", "choice", "menu"
        juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
        juce::String title, message;
        juce::StringArray buttonsOrItems;
        juce::File startFolder;
    };

    // Answers, used in order; a question without an answer fails the test and is cancelled.
    std::deque<juce::File> files;
    std::deque<bool> okCancelAnswers;
    std::deque<int> menuAnswers;
    std::deque<int> choiceAnswers; // -1: the box closed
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

    void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) override
    {
        record ({ "message", icon, title, message, {}, {} });
    }

    bool askOkCancel (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                      const juce::String& button1, const juce::String& button2) override
    {
        record ({ "okCancel", icon, title, message, { button1, button2 }, {} });
        if (okCancelAnswers.empty())
        {
            ADD_FAILURE() << "unexpected question: " << title;
            return false;
        }
        const bool answer = okCancelAnswers.front();
        okCancelAnswers.pop_front();
        return answer;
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
