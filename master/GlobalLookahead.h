#pragma once

namespace Tavo
{
/** Sets the process-wide lookahead; the master carries it into every
    instance at its next pass. In Logic it also becomes the per-user setting.
    Message thread. */
void setGlobalLookahead (double milliseconds);
} // namespace Tavo
