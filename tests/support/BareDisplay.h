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
} // namespace Tavo::Testing
