// The analyser screen's file output: the screenshot and the curves as text.
#include "app/MainContentComponent.h"

#include "engine/UserPrompter.h"
#include "views/ParentTabComponent.h"

juce::File MainContentComponent::withPngExtension (const juce::File& chosen)
{
    return chosen.getFileExtension().isEmpty() ? chosen.withFileExtension ("png") : chosen;
}

juce::File MainContentComponent::confirmFileToWrite (const juce::File& file)
{
    if (! file.exists())
        return file;
    const bool overwrite = prompter->askOkCancel (
        juce::MessageBoxIconType::WarningIcon, "File already exists",
        "There's already a file called: " + file.getFullPathName() + "\n\nAre you sure you want to overwrite it?",
        "Overwrite", "Cancel");
    return overwrite ? file : juce::File();
}

juce::Image MainContentComponent::makeScreenshot()
{
    auto* cur = tabs.getCurrentAnalysisTab();
    if (cur == nullptr)
        return {};

    auto image = createComponentSnapshot (juce::Rectangle<int> (0, 0, getWidth(), versionLabel.getY()), true, 1.0f);

    // The snapshot leaves out OpenGL content: the graph's own frame goes in its place.
    auto& graph = cur->getGraph();
    const auto frame = graph.getSnapshot (5000);
    if (frame.isValid())
    {
        juce::Graphics g (image);
        g.drawImage (frame, juce::Rectangle<int> (cur->getX() + graph.getX(), topRowHeight + cur->getY() + graph.getY(),
                                                  graph.getWidth(), graph.getHeight())
                                .toFloat());
    }
    return image;
}

void MainContentComponent::saveScreenshot()
{
    if (tabs.getCurrentAnalysisTab() == nullptr)
        return;
    const auto image = makeScreenshot();

    const auto chosen = prompter->chooseFileToSave ("Save as PNG file...", {});
    if (chosen == juce::File())
        return;
    // The extension comes first, so that the question is about the file that is written.
    const auto file = confirmFileToWrite (withPngExtension (chosen));
    if (file == juce::File())
        return;

    // Written beside the target and moved over it only when complete, so a failed
    // write leaves an existing file as it was.
    juce::TemporaryFile temporary (file);
    auto result = juce::Result::ok();
    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (out.failedToOpen())
            result = out.getStatus();
        else if (! juce::PNGImageFormat().writeImageToStream (image, out))
            result = juce::Result::fail ("The image could not be encoded");
        else
        {
            out.flush();
            result = out.getStatus();
        }
    }
    if (result.wasOk() && ! temporary.overwriteTargetFileWithTemporary())
        result = juce::Result::fail ("The file could not be replaced");

    if (result.failed())
        prompter->showMessage (juce::MessageBoxIconType::WarningIcon, "Could not save the screenshot",
                               file.getFullPathName() + "\n\n" + result.getErrorMessage());
}

void MainContentComponent::exportCurvesToTextFile()
{
    auto* current = tabs.getCurrentAnalysisTab();
    if (current == nullptr)
        return;
    // Right after a tab switch the sources still hold another analysis's results.
    if (! current->hasResultsOfItsAnalysisFromEverySource())
    {
        prompter->showMessageAsync (juce::MessageBoxIconType::InfoIcon, ParentTabComponent::noResultsYetTitle,
                                    ParentTabComponent::noResultsYetMessage, {}, {});
        return;
    }
    const auto chosen = prompter->chooseFileToSave ("Select output file", {});
    if (chosen == juce::File())
        return;
    // The export writes ".txt"; the question is about that file.
    const auto file = confirmFileToWrite (chosen.withFileExtension ("txt"));
    if (file == juce::File())
        return;
    if (const auto result = current->exportGraphsToFile (file); result.failed())
        prompter->showMessageAsync (juce::MessageBoxIconType::WarningIcon, "Could not write the text file",
                                    file.getFullPathName() + "\n\n" + result.getErrorMessage(), {}, {});
}
