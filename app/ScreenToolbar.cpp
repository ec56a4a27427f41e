/*
 * Creates the toolbar's six drawable buttons as children of the given parent and wires each one to
 * an action from Actions. It lays them out in a row that runs leftward from the parent's right
 * edge. The toolbar keeps the button images as members beside the buttons that show them. The
 * parallel/minus button is the only toggle: its state picks between serial and difference
 * analysis.
 */
#include "app/ScreenToolbar.h"

#include "app/ToolbarIcons.h"
#include "views/ViewColours.h"

ScreenToolbar::ScreenToolbar (juce::Component& parent, Actions actions)
{
    settingsImage = ToolbarIcons::settings();
    buttons[settings] = makeButton (parent, "settings", "Settings", settingsImage.get());
    cameraImage = ToolbarIcons::camera();
    buttons[camera] = makeButton (parent, "camera", "Make a screenshot", cameraImage.get());
    pluginWindowImage = ToolbarIcons::pluginWindow();
    buttons[pluginWindow] = makeButton (parent, "pluginWindow", "Show/hide plugin window", pluginWindowImage.get());
    parallelImage = ToolbarIcons::parallel();
    minusImage = ToolbarIcons::difference();
    auto& parallel = *(buttons[parallelOrMinus] = makeButton (
                           parent, "parallelOrMinus", "Switch between parallel or serial plugin analysis",
                           parallelImage.get()));
    // The fifth image argument is the normal-on image, so the toggled-on switch shows the minus
    // icon and the toggled-off switch shows the parallel one.
    parallel.setImages (parallelImage.get(), nullptr, nullptr, nullptr, minusImage.get());
    // A transparent on-background means that toggling changes only the image, not the button's
    // fill.
    parallel.setColour (juce::DrawableButton::backgroundOnColourId, transparentColour);
    parallel.setClickingTogglesState (true);
    pluginListImage = ToolbarIcons::pluginList();
    buttons[pluginList] = makeButton (parent, "pluginList", "Show plugin list browser", pluginListImage.get());
    writeTextFileImage = ToolbarIcons::writeTextFile();
    buttons[writeTextFile] = makeButton (parent, "writeTextFile", "Write data to text file", writeTextFileImage.get());

    button (settings).onClick = actions.showSettings;
    button (camera).onClick = actions.saveScreenshot;
    // The Ctrl key is read when the click happens, so a Ctrl-click asks for generic editors.
    button (pluginWindow).onClick = [toggle = actions.togglePluginWindows] {
        toggle (juce::ModifierKeys::getCurrentModifiersRealtime().isCtrlDown());
    };
    button (pluginList).onClick = actions.showPluginBrowser;
    button (writeTextFile).onClick = actions.exportCurves;
    // A toggling button flips its state before onClick runs, so the action receives the new state:
    // on means difference mode.
    button (parallelOrMinus).onClick = [set = actions.setDifferenceMode, &parallel] { set (parallel.getToggleState()); };
}

ScreenToolbar::~ScreenToolbar() = default;

std::unique_ptr<juce::DrawableButton> ScreenToolbar::makeButton (juce::Component& parent, const juce::String& name,
                                                                 const juce::String& tooltip, juce::Drawable* image)
{
    auto made = std::make_unique<juce::DrawableButton> (name, juce::DrawableButton::ImageFitted);
    made->setImages (image);
    made->setTooltip (tooltip);
    parent.addAndMakeVisible (*made);
    return made;
}

void ScreenToolbar::layOut (int width, float scale)
{
    // At width 800 and scale 1, settings sits at x 772, and each later icon sits 30 further left:
    // 742, 712, 682, 652, and writeTextFile at 622.
    int x = (int) ((float) width - 28.0f * scale);
    const int step = (int) (30.0f * scale);
    for (int icon = 0; icon < numIcons; ++icon)
    {
        if (icon > 0)
            x -= step;
        // writeTextFile is placed 2 pixels lower than the other icons.
        button ((Icon) icon).setBounds (x, icon == writeTextFile ? 2 : 0, 28, 28);
    }
}
