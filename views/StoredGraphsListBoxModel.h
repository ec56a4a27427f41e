#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ParentTabComponent;

// Names and colours of a tab's stored graphs, one row each, with an editable name
// and a red "X" that deletes the row.
class StoredGraphsListBoxModel : public juce::ListBoxModel,
                                 public juce::Label::Listener,
                                 public juce::ComponentListener
{
public:
    explicit StoredGraphsListBoxModel (ParentTabComponent* owner);
    ~StoredGraphsListBoxModel() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;

    void labelTextChanged (juce::Label* label) override;
    void componentBeingDeleted (juce::Component& component) override;

    void setNames (const juce::StringArray& newNames) { names = newNames; }
    void setColours (const juce::Array<juce::Colour>& newColours) { colours = newColours; }
    juce::StringArray getNames() const { return names; }
    juce::Array<juce::Colour> getColours() const { return colours; }
    juce::Colour getColour (int row) const;
    void addEntry (const juce::String& name, juce::Colour colour);

    // Removes name and colour of a row, each when it exists.
    void removeEntry (int row);

    // A new stored graph's colour: random hue, saturation and brightness, drawn again until
    // it stands out from the background (a contrast ratio of at least 3) and from the
    // live curves' colours, so that no stored graph is near-black on the dark plot.
    static juce::Colour randomColour (juce::Random& random, juce::Colour background);
    // The contrast ratio of two colours' relative luminances, 1 to 21.
    static float contrastRatio (juce::Colour a, juce::Colour b);
    static constexpr float leastContrast = 3.0f;
    // Least distance in RGB (0 ... 441) from every live curve's colour.
    static constexpr float leastDistanceFromLiveCurves = 60.0f;

    // True when a click at x within a row of the given width hits the "X" (its right fifth).
    static bool isDeleteClick (int x, int rowWidth);

private:
    static void releaseRowComponent (juce::Component& rowComponent, StoredGraphsListBoxModel& model);

    juce::Array<juce::Colour> colours;
    juce::StringArray names;
    int lastRowWidth = 0;
    ParentTabComponent* owner;
    juce::Array<juce::Component*> rowComponents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StoredGraphsListBoxModel)
};
