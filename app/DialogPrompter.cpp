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

void DialogPrompter::showMessage (juce::MessageBoxIconType icon, const juce::String& title,
                                  const juce::String& message)
{
    juce::AlertWindow::showMessageBox (icon, title, message);
}

bool DialogPrompter::askOkCancel (juce::MessageBoxIconType icon, const juce::String& title,
                                  const juce::String& message, const juce::String& button1,
                                  const juce::String& button2)
{
    return juce::AlertWindow::showOkCancelBox (icon, title, message, button1, button2, nullptr, nullptr);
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

int DialogPrompter::chooseFromMenu (const juce::StringArray& items)
{
    juce::PopupMenu menu;
    for (int i = 0; i < items.size(); ++i)
        menu.addItem (i + 1, items[i], true, false);
    const int result = menu.showMenu (juce::PopupMenu::Options().withMousePosition());
    return result > 0 ? result - 1 : -1;
}
