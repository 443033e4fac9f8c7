#pragma once

#include <X11/Xlib.h>

namespace Tavo::Testing
{
/** Readies Xlib for a bare virtual display (Xvfb) before the framework opens
    it: threads, and errors that a desktop never shows but must not end the
    process. Call first thing in main. */
inline void prepareForBareDisplay()
{
    XInitThreads();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

/** Whether there is a display to open windows on: tests that open editors
    skip without one (the test scripts start a virtual one). */
inline bool hasDisplay()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    XCloseDisplay (display);
    return true;
}
} // namespace Tavo::Testing
