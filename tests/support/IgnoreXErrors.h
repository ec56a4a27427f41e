// JUCE installs its X error handler only inside a real application; without a
// window manager, X then rejects some window hints and Xlib's default handler
// would end the test process.
#pragma once

#include <dlfcn.h>

namespace testsupport
{
inline void ignoreXErrorsAsTheApplicationDoes()
{
    // Xlib's own header would bring its macros into the test code.
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}
} // namespace testsupport
