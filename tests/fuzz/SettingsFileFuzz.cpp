// Any bytes as the per-user settings file. Reading must neither fail loudly
// nor hang, and a file however damaged must not keep a new lookahead from
// being stored and read back.
#include "FuzzSupport.h"

#include "services/GlobalSettings.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace Tavo;
    Fuzz::initialiseOnce();

    const auto file = GlobalSettings::settingsFile();
    file.getParentDirectory().createDirectory();
    Fuzz::check (file.replaceWithData (data, size), "the settings file can be written");

    GlobalSettings::readLogicLookahead();

    constexpr double stored = 0.437;
    Fuzz::check (GlobalSettings::writeLogicLookahead (stored), "a lookahead is stored over any file");
    Fuzz::check (GlobalSettings::readLogicLookahead() == stored, "the stored lookahead reads back");
    return 0;
}
