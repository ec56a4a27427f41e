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

// Brings target's window to the front, puts the pointer on target's centre and waits up to 3 s for a tooltip to appear in
// target's window; the tooltip window shown, or null when none appeared.
inline juce::TooltipWindow* hoverForTooltip (juce::Component& target)
{
    // Tooltips show only in the active application: the window the user works in.
    target.getTopLevelComponent()->toFront (true);
    pump (100);
    const auto centre = target.localPointToGlobal (target.getLocalBounds().getCentre());
    juce::Desktop::setMousePosition (centre);
    // The warp moves the pointer without a motion event on this server: the window gets
    // the move the way the X event handler hands it on.
    if (auto* peer = target.getPeer())
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (centre.toFloat()),
                                juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    juce::TooltipWindow* shown = nullptr;
    pumpUntil ([&] { return (shown = visibleTooltipIn (*target.getTopLevelComponent())) != nullptr; }, 3000);
    return shown;
}
} // namespace testsupport
