#pragma once

namespace Tavo
{
/** Whether this process can get an OpenGL context for a window: a display,
    GLX on it, and a double-buffered RGBA configuration. Asked once; the
    answer is kept. The framework cannot tell: on Linux its context reports
    success and its thread fails later. Message thread. */
bool canUseOpenGL();
} // namespace Tavo
