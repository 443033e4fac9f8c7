/*
 * Stores a new lookahead in the master's shared configuration and, in Logic, also as the host
 * default and saved setting, which both take seconds: 200 ms becomes 0.2.
 */
#include "master/GlobalLookahead.h"

#include "host/HostEnvironment.h"
#include "master/TavoMaster.h"
#include "services/GlobalSettings.h"

namespace Tavo
{
void setGlobalLookahead (double milliseconds)
{
    auto& config = TavoMaster::getInstance().sharedConfig();
    config.setLookaheadMilliseconds (milliseconds);

    if (hostEnvironment()->detectHost() == HostKind::logic)
    {
        config.setHostLookaheadSeconds (milliseconds * 0.001);
        GlobalSettings::writeLogicLookahead (milliseconds * 0.001);
    }
}
} // namespace Tavo
