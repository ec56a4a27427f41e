// Process entry of the stand-alone application.
#include "app/KestromApplication.h"

START_JUCE_APPLICATION (KestromApplication)
