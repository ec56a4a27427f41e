// Hovering a component with the real pointer, as a user waits for its tooltip.
#pragma once

#include "support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{
// The visible TooltipWindow inside root (itself included), or null.
inline juce::TooltipWindow* visibleTooltipIn (juce::Component& root)
{
    if (auto* tip = dynamic_cast<juce::TooltipWindow*> (&root); tip != nullptr && tip->isVisible())
        return tip;
    for (auto* child : root.getChildren())
        if (auto* tip = visibleTooltipIn (*child))
            return tip;
    return nullptr;
}

// Brings target's window to the front, puts the pointer on target's centre and waits
// for a tooltip to appear in target's window; the tooltip window shown, or null.
inline juce::TooltipWindow* hoverForTooltip (juce::Component& target)
{
    // Tooltips show only in the active application: the window the user works in.
    target.getTopLevelComponent()->toFront (true);
    pump (100);
    // Another test on the same display may move the pointer away: a few tries.
    juce::TooltipWindow* shown = nullptr;
    for (int attempt = 0; attempt < 6 && shown == nullptr; ++attempt)
    {
        const auto centre = target.localPointToGlobal (target.getLocalBounds().getCentre());
        juce::Desktop::setMousePosition (centre);
        // The warp moves the pointer without a motion event on this server: the window
        // gets the move the way the X event handler hands it on.
        if (auto* peer = target.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (centre.toFloat()),
                                    juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        pumpUntil ([&] { return (shown = visibleTooltipIn (*target.getTopLevelComponent())) != nullptr; }, 2000);
    }
    return shown;
}
} // namespace testsupport
