// What the benchmarks that build components share.
#pragma once

#include "views/TabTestSupport.h" // tests/views

#include <juce_gui_basics/juce_gui_basics.h>

namespace benchsupport
{
// JUCE's GUI side, kept to the end of the process: shutting JUCE down among the static
// destructors of benchmark_main's exit would run after JUCE's own statics are gone.
inline void juceGui()
{
    static const bool atoms = (viewtest::createWindowManagerAtoms(), true);
    static auto* init = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (atoms, init);
}
} // namespace benchsupport
