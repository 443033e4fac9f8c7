#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace
{
// A bare virtual display reports errors that a desktop never shows.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

// The editor's benchmarks: the framework's GUI initialised and, for the
// OpenGL frames, windows on a (virtual) display.
int main (int argc, char** argv)
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
