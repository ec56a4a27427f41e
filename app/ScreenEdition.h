// What the analyser screen does differently in the application and in the
// plug-in edition. Every difference between the two screens is one field here.
#pragma once

struct ScreenEdition
{
    // Opens the audio device and keeps its state in the settings.
    bool opensAudioDevice;
    // External hardware can be measured (the hardware buttons are on the screen).
    bool hasHardwareSource;
    // The plug-ins of the last run come back at start and are stored at shutdown.
    bool remembersPlugins;
    // The Play switch is on the screen, and the analysis runs at the host's rate
    // times the oversampling factor.
    bool followsHost;
    // Scans with its own executable as the worker. Inside a host that would be
    // the host's executable, so the plug-in edition starts the installed
    // application instead.
    bool scansWithOwnExecutable;
    // The screen is the window's whole content and sizes it: its resize corner and
    // its scale, kept under "scale" for the next start. In the plug-in edition the
    // editor's fixed size is the screen's, and the application's scale is left alone.
    bool sizesItself;

    static constexpr ScreenEdition application() { return { true, true, true, false, true, true }; }
    static constexpr ScreenEdition plugin() { return { false, false, false, true, false, false }; }
};
