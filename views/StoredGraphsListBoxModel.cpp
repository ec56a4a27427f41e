/*
 * A list-box model for a tab's stored graphs: parallel names and colours arrays with one row per
 * entry, each row having an editable label and a delete "X" in its right fifth.
 * refreshComponentForRow builds the rows, registers the model as a listener on both the row
 * component and its label, and tracks the component in rowComponents. componentBeingDeleted and
 * the destructor undo these registrations through releaseRowComponent. A label edit writes back to
 * names by the row number held in the label's name. A click on the "X" removes the entry here and
 * the owner's stored graph, under the owner's storedGraphLock.
 */
#include "views/StoredGraphsListBoxModel.h"

#include "views/OpenGLGraph.h"
#include "views/ParentTabComponent.h"
#include "views/ViewColours.h"

#include <cmath>

StoredGraphsListBoxModel::StoredGraphsListBoxModel (ParentTabComponent* ownerTab)
    : owner (ownerTab)
{
}

StoredGraphsListBoxModel::~StoredGraphsListBoxModel()
{
    // Unhooks every row still alive, so none of them keeps this model as a listener once it is
    // gone.
    for (auto* rowComponent : rowComponents)
        releaseRowComponent (*rowComponent, *this);
}

void StoredGraphsListBoxModel::releaseRowComponent (juce::Component& rowComponent, StoredGraphsListBoxModel& model)
{
    // The labels are unhooked before deleteAllChildren deletes them.
    for (auto* child : rowComponent.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            label->removeListener (&model);

    rowComponent.deleteAllChildren();
    rowComponent.removeComponentListener (&model);
}

int StoredGraphsListBoxModel::getNumRows()
{
    return names.size();
}

// Uses sRGB relative luminance: channels are linearised and weighted 0.2126, 0.7152 and 0.0722,
// then the result is (lighter + 0.05) / (darker + 0.05). That gives 1 for equal colours and 21 for
// black against white.
float StoredGraphsListBoxModel::contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 v)
        {
            const float s = (float) v / 255.0f;
            return s <= 0.04045f ? s / 12.92f : std::pow ((s + 0.055f) / 1.055f, 2.4f);
        };
        return 0.2126f * linear (c.getRed()) + 0.7152f * linear (c.getGreen()) + 0.0722f * linear (c.getBlue());
    };
    const float la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05f) / (juce::jmin (la, lb) + 0.05f);
}

juce::Colour StoredGraphsListBoxModel::randomColour (juce::Random& random, juce::Colour background)
{
    const auto distance = [] (juce::Colour a, juce::Colour b)
    {
        const auto d = [] (juce::uint8 x, juce::uint8 y) { return (float) x - (float) y; };
        // This is the Euclidean distance over 0 to 255 RGB channels, so at most about 441.
        return std::hypot (d (a.getRed(), b.getRed()), d (a.getGreen(), b.getGreen()), d (a.getBlue(), b.getBlue()));
    };
    const auto standsOut = [&] (juce::Colour c)
    {
        if (contrastRatio (c, background) < leastContrast)
            return false;
        // Compared with OpenGLGraph::curveColour for sources 0 to 2 and curves 0 and 1, each with
        // 2 as the last argument.
        for (int source = 0; source < 3; ++source)
            for (int curve = 0; curve < 2; ++curve)
                if (distance (c, OpenGLGraph::curveColour (source, curve, 2)) < leastDistanceFromLiveCurves)
                    return false;
        return true;
    };

    // Most draws stand out on every background; the bound only keeps this finite.
    juce::Colour colour;
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const float hue = random.nextFloat();
        const float saturation = random.nextFloat();
        const float brightness = random.nextFloat();
        colour = juce::Colour (hue, saturation, brightness, 1.0f);
        if (standsOut (colour))
            break;
    }
    // If all 1000 draws fail, the last one is returned anyway.
    return colour;
}

juce::Colour StoredGraphsListBoxModel::getColour (int row) const
{
    // A row outside the array gets transparentColour.
    return juce::isPositiveAndBelow (row, colours.size()) ? colours.getReference (row) : transparentColour;
}

void StoredGraphsListBoxModel::addEntry (const juce::String& name, juce::Colour colour)
{
    names.add (name);
    colours.add (colour);
}

// Each array is bounds-checked on its own, so a row past the end of either one is simply ignored
// there.
void StoredGraphsListBoxModel::removeEntry (int row)
{
    if (juce::isPositiveAndBelow (row, colours.size()))
        colours.remove (row);
    if (juce::isPositiveAndBelow (row, names.size()))
        names.remove (row);
}

bool StoredGraphsListBoxModel::isDeleteClick (int x, int rowWidth)
{
    // True in the right 20 % of the row, where paintListBoxItem draws the "X". For a width of 200,
    // that means x above 160.
    return (float) x > (float) rowWidth * 0.8f;
}

void StoredGraphsListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    if (row >= names.size())
        return;

    g.setColour (getColour (row));
    // The colour swatch fills the lower half of the row's left quarter.
    g.fillRoundedRectangle (0.0f, (float) height * 0.5f, (float) width * 0.25f, (float) height * 0.5f, 2.0f);

    g.setColour (juce::Colour (0xffff0000));
    g.drawText ("X", (int) ((float) width * 0.8f), 0, (int) ((float) width * 0.2f), height,
                juce::Justification::centred, true);
    // listBoxItemClicked tests clicks against the width from the most recent paint.
    lastRowWidth = width;
}

juce::Component* StoredGraphsListBoxModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (row >= names.size())
    {
        delete existing; // the model's componentBeingDeleted frees its label
        return nullptr;
    }

    juce::Label* label = nullptr;

    if (existing == nullptr)
    {
        existing = new juce::Component ("rowcomp");
        // The container itself takes no clicks, but its children, the label, still do.
        existing->setInterceptsMouseClicks (false, true);

        label = new juce::Label ("rowlabel");
        // Editing starts on a single click, and losing focus keeps the typed text.
        label->setEditable (true, false, false);
        label->setColour (juce::Label::textColourId, textColour);
        label->setJustificationType (juce::Justification::centred);
        label->addListener (this);
        existing->addAndMakeVisible (label);

        existing->addComponentListener (this);
        rowComponents.add (existing);
    }
    else
    {
        // A reused row expects its label as the first child. If it is not a Label, the row is
        // returned unchanged.
        label = dynamic_cast<juce::Label*> (existing->getChildComponent (0));
    }

    if (label == nullptr)
        return existing;

    label->setText (names[row], juce::dontSendNotification);
    // The name carries the row number for labelTextChanged. It is set on every refresh because a
    // reused component may now show another row.
    label->setName ("Label" + juce::String (row));

    auto& list = owner->storedGraphsList;
    const int w = list.getVisibleRowWidth();
    const int viewportX = list.getViewport() != nullptr ? list.getViewport()->getX() : 0;
    // The label starts after the swatch quarter and stops before the delete fifth. For w = 200:
    // offset is 50 and width is 200 - 50 - 40 = 110, so the label spans 50 to 160. The jmin calls
    // keep offset and width from going below zero.
    const int offset = juce::jmin (w, (int) ((float) w * 0.25f));
    const int width = w - offset - juce::jmin (w - offset, (int) ((float) w * 0.2f));
    label->setBounds (viewportX + offset, 0, width, list.getRowHeight());
    return existing;
}

void StoredGraphsListBoxModel::labelTextChanged (juce::Label* label)
{
    const auto rowText = label->getName().fromFirstOccurrenceOf ("Label", false, false);
    // Only a name of the form "Label" plus digits gives a row; any other name is ignored.
    if (! rowText.containsOnly ("0123456789") || rowText.isEmpty())
        return;

    // A label left over from a removed row must not add a name without a curve.
    const int row = rowText.getIntValue();
    if (juce::isPositiveAndBelow (row, names.size()))
        names.set (row, label->getText());
}

void StoredGraphsListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    if (! isDeleteClick (juce::roundToInt (event.mouseDownPosition.x), lastRowWidth))
        return;

    {
        // The lock covers removing the entry both here and in the owner, so names, colours and
        // stored graphs keep the same row order. updateContent runs after the lock is released.
        const juce::ScopedLock sl (owner->storedGraphLock);
        removeEntry (row);
        owner->removeStoredGraph (row);
    }
    owner->storedGraphsList.updateContent();
}

void StoredGraphsListBoxModel::componentBeingDeleted (juce::Component& component)
{
    releaseRowComponent (component, *this);
    // The listeners were already removed above, so nothing here calls back into the freed
    // component.
    rowComponents.removeFirstMatchingValue (&component);
}
