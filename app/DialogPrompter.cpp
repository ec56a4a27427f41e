#include "app/DialogPrompter.h"

juce::File DialogPrompter::choosePluginFile (const juce::String& title, const juce::File& startFolder)
{
    // A VST3 plug-in on Linux and macOS is a bundle folder, a VST2 one a file,
    // so both must be selectable. Where the native dialog can pick only one
    // kind, JUCE shows its own browser instead.
    juce::FileChooser chooser (title, startFolder, {}, true);
    const int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::canSelectDirectories;
    if (! chooser.showDialog (flags, nullptr))
        return {};
    return chooser.getResult();
}

juce::File DialogPrompter::chooseFileToSave (const juce::String& title, const juce::File& start)
{
    juce::FileChooser chooser (title, start, {}, true);
    // The caller asks about an existing file once it has given the name its extension.
    if (! chooser.browseForFileToSave (false))
        return {};
    return chooser.getResult();
}

void DialogPrompter::showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                  const juce::String& button)
{
    juce::AlertWindow::showMessageBox (icon, title, message, button);
}

void DialogPrompter::showMessageAsync (juce::MessageBoxIconType icon, const juce::String& title,
                                       const juce::String& message, const juce::String& button,
                                       std::function<void()> onClosed)
{
    auto* callback = onClosed ? juce::ModalCallbackFunction::create ([onClosed] (int) { onClosed(); }) : nullptr;
    juce::AlertWindow::showMessageBoxAsync (icon, title, message, button, nullptr, callback);
}

bool DialogPrompter::askOkCancel (juce::MessageBoxIconType icon, const juce::String& title,
                                  const juce::String& message, const juce::String& button1,
                                  const juce::String& button2)
{
    return juce::AlertWindow::showOkCancelBox (icon, title, message, button1, button2, nullptr, nullptr);
}

void DialogPrompter::askOkCancelAsync (juce::MessageBoxIconType icon, const juce::String& title,
                                       const juce::String& message, const juce::String& button1,
                                       const juce::String& button2, std::function<void (bool)> onAnswer)
{
    juce::AlertWindow::showOkCancelBox (icon, title, message, button1, button2, nullptr,
                                        juce::ModalCallbackFunction::create ([onAnswer] (int result) {
                                            if (onAnswer)
                                                onAnswer (result != 0);
                                        }));
}

int DialogPrompter::askChoice (juce::MessageBoxIconType icon, const juce::String& title,
                               const juce::String& message, const juce::StringArray& buttons)
{
    // JUCE's OK/cancel box gives its second button the Escape key and the close of
    // the window; here both mean none of the buttons.
    juce::AlertWindow box (title, message, icon);
    for (int i = 0; i < buttons.size(); ++i)
        box.addButton (buttons[i], i + 1);
    box.setEscapeKeyCancels (true);
    return box.runModalLoop() - 1;
}

juce::Array<bool> DialogPrompter::askSwitches (const juce::String& title, const juce::String& message,
                                               const juce::StringArray& switches, int switchWidth,
                                               const juce::String& button)
{
    // Declared first, so that the window lets go of them before they are deleted.
    juce::OwnedArray<juce::ToggleButton> toggles;
    juce::AlertWindow box (title, message, juce::MessageBoxIconType::NoIcon);
    for (const auto& text : switches)
        box.addCustomComponent (toggles.add (makeSwitch (text, switchWidth).release()));
    box.addButton (button, 1);
    box.runModalLoop();
    juce::Array<bool> on;
    for (auto* toggle : toggles)
        on.add (toggle->getToggleState());
    return on;
}

std::unique_ptr<juce::ToggleButton> DialogPrompter::makeSwitch (const juce::String& text, int width)
{
    auto toggle = std::make_unique<juce::ToggleButton>();
    toggle->setButtonText (text);
    toggle->setSize (width, 24);
    toggle->setToggleState (true, juce::dontSendNotification);
    toggle->setWantsKeyboardFocus (false);
    return toggle;
}

int DialogPrompter::chooseFromMenu (const juce::StringArray& items)
{
    juce::PopupMenu menu;
    for (int i = 0; i < items.size(); ++i)
        menu.addItem (i + 1, items[i], true, false);
    const int result = menu.showMenu (juce::PopupMenu::Options().withMousePosition());
    return result > 0 ? result - 1 : -1;
}
