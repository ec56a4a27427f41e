/*
 * A settings window whose close button takes it off the desktop without deleting it.
 */
#include "app/SettingsWindow.h"

SettingsWindow::SettingsWindow()
    : juce::DocumentWindow ("Settings", juce::Colour (0xff555555), juce::DocumentWindow::closeButton, true)
{
}

void SettingsWindow::closeButtonPressed()
{
    removeFromDesktop();
}
