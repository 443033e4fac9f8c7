#include "FuzzSupport.h"

#include <unistd.h>

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

namespace Tavo::Fuzz
{
namespace
{
    juce::File& privateHome()
    {
        static juce::File home;
        return home;
    }

    // The folder scripts/fuzz.sh names (it removes it, even after a crash),
    // else memory where the system has it: the settings fuzzer writes a file
    // per input.
    juce::File homeParent()
    {
        if (const auto* given = std::getenv ("TAVO_FUZZ_HOME"))
            return juce::File (given);

        const juce::File memory ("/dev/shm");

        if (memory.isDirectory() && memory.hasWriteAccess())
            return memory;

        return juce::File::getSpecialLocation (juce::File::tempDirectory);
    }

    // Never destroyed: libFuzzer ends the process with exit(), and the
    // singletons that use the framework may outlive any static.
    juce::ScopedJuceInitialiser_GUI* framework = nullptr;
} // namespace

// The sanitizers' settings when the environment gives none: every report
// ends the run, so libFuzzer keeps the input.
extern "C" const char* __asan_default_options()
{
    return "halt_on_error=1:detect_leaks=1:allocator_may_return_null=1:malloc_context_size=5";
}

extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:suppressions=" TAVO_UBSAN_SUPPRESSIONS;
}

void fail (const std::string& what)
{
    std::fprintf (stderr, "invariant broken: %s\n", what.c_str());
    std::fflush (stderr);
    __builtin_trap();
}

void initialiseOnce()
{
    if (framework != nullptr)
        return;

    const auto parent = homeParent();
    parent.createDirectory();
    // Named by the process: fuzzers run side by side, and "first free name"
    // could give two of them the same folder.
    privateHome() = parent.getChildFile ("tavo-fuzz-home-" + juce::String (int (getpid())));
    privateHome().createDirectory();
    setenv ("HOME", privateHome().getFullPathName().toRawUTF8(), 1);
    std::atexit ([] { privateHome().deleteRecursively(); });

    framework = new juce::ScopedJuceInitialiser_GUI();
}
} // namespace Tavo::Fuzz
