// The running program's plug-in chooser, answered by a timer inside its modal loop.
#include "AppWindowSupport.h"

#include "app/DialogPrompter.h"
#include "scanning/CustomPluginListComponent.h"
#include "support/FixturePlugins.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* match = dynamic_cast<Type*> (child))
            return match;
        if (auto* match = findChild<Type> (*child))
            return match;
    }
    return nullptr;
}

// Picks a file in the first file browser that appears on the desktop, then presses its
// action button, or cancels the dialog after a few seconds.
struct ChooserAnswer : juce::Timer
{
    explicit ChooserAnswer (juce::File toPick) : file (std::move (toPick)) { startTimer (50); }

    void timerCallback() override
    {
        if (++ticks > 100)
        {
            stopTimer();
            if (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);
            return;
        }
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        {
            auto* top = juce::Desktop::getInstance().getComponent (i);
            auto* browser = top != nullptr ? findChild<juce::FileBrowserComponent> (*top) : nullptr;
            if (browser == nullptr)
                continue;
            stopTimer();
            browser->setRoot (file.getParentDirectory());
            browser->setFileName (file.getFileName());
            if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (top))
                dialog->exitModalState (browser->currentFileIsValid() ? 1 : 0);
            return;
        }
    }

    juce::File file;
    int ticks = 0;
};
} // namespace

TEST (DialogPrompter, PluginChooserTakesAVst3BundleFolderAndAVst2File)
{
    apptest::ignoreXErrorsAsTheApplicationDoes();
    DialogPrompter prompter;
    for (const auto& file : { testsupport::vst3Fixture ("FixtureGain"), testsupport::vst2Fixture ("FixtureGain") })
    {
        SCOPED_TRACE (file.getFullPathName());
        ChooserAnswer answer (file);
        EXPECT_EQ (prompter.choosePluginFile ("Open an audio plugin...", file.getParentDirectory()), file);
    }
}

namespace
{
juce::TextButton* buttonCalled (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

// Answers the first alert window that comes up modally, as a person would, then
// lets its modal loop end.
struct AlertAnswer : juce::Timer
{
    explicit AlertAnswer (std::function<void (juce::AlertWindow&)> toDo) : answer (std::move (toDo)) { startTimer (50); }

    void timerCallback() override
    {
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        if (alert == nullptr && ++ticks < 100)
            return;
        stopTimer();
        if (alert == nullptr)
            return;
        title = alert->getName();
        answer (*alert);
    }

    std::function<void (juce::AlertWindow&)> answer;
    juce::String title;
    int ticks = 0;
};

// The main window with the running program's own prompter.
struct ScreenDialogs : apptest::MainWindowTest
{
    void SetUp() override
    {
        MainWindowTest::SetUp();
        openWindow();
        screen->setPrompter (std::make_unique<DialogPrompter>());
        prompter = nullptr;
        apptest::runMessages (50);
    }
};
} // namespace

// The box shows each custom component's name above it: a switch named after its own
// text would be labelled twice.
TEST (ChooseWhatToScan, EachFormatSwitchIsLabelledOnce)
{
    // Made first, so that the window lets go of them before they go.
    std::vector<std::unique_ptr<juce::ToggleButton>> toggles;
    juce::AlertWindow window ("Choose what to scan", "", juce::MessageBoxIconType::NoIcon);
    for (const auto* name : { "VST3", "VST" })
    {
        toggles.push_back (DialogPrompter::makeSwitch (CustomPluginListComponent::formatSwitchText (name), 300));
        window.addCustomComponent (toggles.back().get());
    }
    ASSERT_EQ (window.getNumCustomComponents(), 2);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (window.getCustomComponent (i)->getName(), "");
        EXPECT_TRUE (toggles[(size_t) i]->getToggleState());
    }
    EXPECT_EQ (toggles[0]->getButtonText(), "Scan VST3 plugins");
    EXPECT_EQ (toggles[1]->getButtonText(), "Scan VST plugins");
}

// The real box: a switch turned off comes back off, whether the button or the window's
// closing ends it.
TEST (DialogPrompter, SwitchesComeBackAsTheyAreWhenTheBoxCloses)
{
    for (const bool byButton : { true, false })
    {
        SCOPED_TRACE (byButton);
        AlertAnswer answer ([byButton] (juce::AlertWindow& alert) {
            ASSERT_EQ (alert.getNumCustomComponents(), 2);
            auto* second = dynamic_cast<juce::ToggleButton*> (alert.getCustomComponent (1));
            ASSERT_NE (second, nullptr);
            second->setToggleState (false, juce::dontSendNotification);
            if (byButton)
            {
                auto* button = buttonCalled (alert, "Continue");
                ASSERT_NE (button, nullptr);
                button->triggerClick();
            }
            else
            {
                alert.exitModalState (0);
            }
        });
        const auto on = DialogPrompter().askSwitches ("Choose what to scan", "Which?",
                                                      { "Scan VST3 plugins", "Scan VST plugins" }, 300, "Continue");
        EXPECT_EQ (answer.title, "Choose what to scan");
        EXPECT_EQ (on, juce::Array<bool> ({ true, false }));
    }
}

// The real box on the screen: only its two buttons replace a plug-in; Escape and
// closing it leave both slots as they were and load nothing.
TEST_F (ScreenDialogs, BothSlotsInUseLoadsOnlyOnAButton)
{
    const auto gain = testsupport::vst3Description ("FixtureGain");
    const auto tanh = testsupport::vst3Description ("FixtureTanh");
    ASSERT_TRUE (gain.name.isNotEmpty() && tanh.name.isNotEmpty());

    struct Case
    {
        const char* what;
        std::function<void (juce::AlertWindow&)> answer;
        int replaced; // 0: none
    };
    const auto press = [] (const char* text) {
        return [text] (juce::AlertWindow& alert) {
            auto* button = buttonCalled (alert, text);
            ASSERT_NE (button, nullptr) << text;
            button->triggerClick();
        };
    };
    const Case cases[] = {
        { "Escape", [] (juce::AlertWindow& alert) {
              auto* peer = alert.getPeer();
              ASSERT_NE (peer, nullptr);
              peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
          }, 0 },
        { "closed", [] (juce::AlertWindow& alert) {
              auto* peer = alert.getPeer();
              ASSERT_NE (peer, nullptr);
              peer->handleUserClosingWindow();
          }, 0 },
        { "#1", press ("#1"), 1 },
        { "#2", press ("#2"), 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        screen->loadPlugin (&gain, 1);
        screen->loadPlugin (&gain, 2);
        ASSERT_NE (screen->slot (1).instance, nullptr);
        ASSERT_NE (screen->slot (2).instance, nullptr);
        auto* before1 = screen->slot (1).instance.get();
        auto* before2 = screen->slot (2).instance.get();

        AlertAnswer answer (c.answer);
        screen->loadPlugin (&tanh, -1);
        EXPECT_EQ (answer.title, "Both slots in use");

        for (int slot = 1; slot <= 2; ++slot)
        {
            SCOPED_TRACE (slot);
            const auto& instance = slot == 1 ? screen->slot (1).instance : screen->slot (2).instance;
            const auto* before = slot == 1 ? before1 : before2;
            ASSERT_NE (instance, nullptr);
            // A replaced instance may be made at the address its predecessor had, so
            // only a kept one is told by its address; the description tells the rest.
            if (slot != c.replaced)
            {
                EXPECT_EQ (instance.get(), before);
            }
            EXPECT_TRUE ((slot == 1 ? screen->slot (1).description : screen->slot (2).description)
                             .isDuplicateOf (slot == c.replaced ? tanh : gain));
            EXPECT_NE ((slot == 1 ? screen->slot (1).thread : screen->slot (2).thread), nullptr);
        }
    }
}
