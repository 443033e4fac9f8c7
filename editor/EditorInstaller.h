#pragma once

namespace Tavo
{
/** Makes every processor of this binary build its editor here. The plug-in
    calls it before it creates an instance; the tools and the engine's tests
    link no editor and never call it. */
void installEditor();
} // namespace Tavo
