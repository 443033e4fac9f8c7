/*
 * Finds out once whether GLX can serve a window, by asking the X server directly over a
 * short-lived connection of its own, without creating a context.
 */
#include "editor/OpenGLProbe.h"

// Xlib and GLX only: their macros clash with the framework's names.
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace Tavo
{
namespace
{
    // Each step needs the one before it, and the first failure gives false. An empty variable or
    // one starting with '0' leaves the decision to the display; a value such as "1" forces false.
    bool probe()
    {
        // Users whose driver misbehaves can ask for the software graph.
        if (const char* forced = std::getenv ("TAVO_SOFTWARE_GRAPH");
            forced != nullptr && *forced != 0 && *forced != '0')
            return false;

        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        int errorBase = 0, eventBase = 0;
        bool usable = glXQueryExtension (display, &errorBase, &eventBase);

        if (usable)
        {
            // Name and value pairs ended by None. The sizes are minimums, so deeper colour formats
            // match too.
            const int attributes[] = { GLX_RENDER_TYPE,
                                       GLX_RGBA_BIT,
                                       GLX_DRAWABLE_TYPE,
                                       GLX_WINDOW_BIT,
                                       GLX_DOUBLEBUFFER,
                                       True,
                                       GLX_RED_SIZE,
                                       8,
                                       GLX_GREEN_SIZE,
                                       8,
                                       GLX_BLUE_SIZE,
                                       8,
                                       None };
            int count = 0;
            GLXFBConfig* configs = glXChooseFBConfig (display, DefaultScreen (display), attributes, &count);
            usable = configs != nullptr && count > 0;

            // The list belongs to the caller even when count is 0.
            if (configs != nullptr)
                XFree (configs);
        }

        XCloseDisplay (display);
        return usable;
    }
} // namespace

bool canUseOpenGL()
{
    // Initialised on the first call, so changing the environment variable later has no effect.
    static const bool usable = probe();
    return usable;
}
} // namespace Tavo
