#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/BareDisplay.h"

#if TAVO_TESTS_WITH_EDITOR
#include "editor/EditorInstaller.h"
#endif

#include <cstdlib>

// Runs the tests with the framework initialised and the main thread as the
// message thread. Settings and marker files go to a private home folder, so a
// test run never touches the user's own files.
#if TAVO_TESTS_WITH_EDITOR
namespace
{
// Every editor test opens windows: without a display they all skip.
struct NeedsADisplay : ::testing::Environment
{
    void SetUp() override
    {
        if (!Tavo::Testing::hasDisplay())
            GTEST_SKIP() << "no display (run the tests under xvfb-run)";
    }
};
} // namespace
#endif

int main (int argc, char** argv)
{
    // Editors open windows, also from loaded plug-ins' threads.
    Tavo::Testing::prepareForBareDisplay();

    const auto home = juce::File::createTempFile ("tavo-test-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // The plug-in bundles that tests load switch update checks on; the
    // product's own opt-out keeps them off the network.
    const auto optOut = home.getChildFile (".config/Application Support/Brellic/dont_check_updates");
    optOut.getParentDirectory().createDirectory();
    optOut.create();

    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI framework;
#if TAVO_TESTS_WITH_EDITOR
        Tavo::installEditor();
#endif
        ::testing::InitGoogleTest (&argc, argv);
#if TAVO_TESTS_WITH_EDITOR
        ::testing::AddGlobalTestEnvironment (new NeedsADisplay);
#endif
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
