#include "editor/EditorInstaller.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <cstdlib>

namespace
{
// A bare virtual display reports errors that a desktop never shows; they must
// not end the test process.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

// The editor's tests: the framework's GUI initialised, the main thread as the
// message thread, and a private home folder so that nothing touches the
// user's files or the network.
int main (int argc, char** argv)
{
    XInitThreads();
    XSetErrorHandler (ignoreXError);

    const auto home = juce::File::createTempFile ("tavo-editor-test-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    const auto optOut = home.getChildFile (".config/Application Support/Brellic/dont_check_updates");
    optOut.getParentDirectory().createDirectory();
    optOut.create();

    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI framework;
        Tavo::installEditor();
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
