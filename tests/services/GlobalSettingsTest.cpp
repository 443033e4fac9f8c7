/*
 * Checks where the lookahead setting lives: in Logic it is kept in a settings file per user and
 * wins over the value in a loaded project, while in other hosts it stays in the instances and no
 * file appears. The tests pick a host first, then create processors, change the global value and
 * run one master pass by hand to bring it to the instances. The last two tests skip the processors
 * and feed damaged or foreign files straight to the reader, which falls back to 0.5 s.
 */
#include "services/GlobalSettings.h"
#include "master/GlobalLookahead.h"
#include "model/ModelRules.h"
#include "model/StateBlock.h"
#include "processor/TavoAudioProcessor.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

namespace Tavo
{
namespace
{
    struct GlobalLookahead : ::testing::Test
    {
        // The file outlives a test, so it is deleted on both sides: before, in case an aborted run
        // left one behind, and after, so that nothing is passed on to the next test.
        GlobalLookahead() { GlobalSettings::settingsFile().deleteFile(); }
        ~GlobalLookahead() override { GlobalSettings::settingsFile().deleteFile(); }

        static void enter (HostKind kind)
        {
            Testing::FakeHostEnvironment environment;
            environment.host = kind;
            Testing::enterHost (environment);
        }
    };
} // namespace

TEST_F (GlobalLookahead, LogicKeepsTheLookaheadPerUserAcrossProcesses)
{
    enter (HostKind::logic);
    auto& master = Testing::manualMaster();

    {
        TavoAudioProcessor processor;
        EXPECT_EQ (processor.copyModel().global_config().lookahead_buffer_ms(), 500);

        setGlobalLookahead (300);
        // The setter is followed by one pass of the master before the model is checked, as no
        // automatic thread delivers the value here.
        master.runOnePass();
        EXPECT_EQ (processor.copyModel().global_config().lookahead_buffer_ms(), 300);
    }

    // The file holds seconds and the model milliseconds: 300 ms is stored as 0.3.
    EXPECT_DOUBLE_EQ (GlobalSettings::readLogicLookahead(), 0.3);
    EXPECT_TRUE (GlobalSettings::settingsFile().loadFileAsString().contains ("logic_latency"));

    enter (HostKind::logic); // the next process
    // The first processor is gone by now and the environment has been entered again, so this one
    // has to get its 300 ms from the file.
    TavoAudioProcessor later;
    EXPECT_EQ (later.copyModel().global_config().lookahead_buffer_ms(), 300);
}

TEST_F (GlobalLookahead, LogicOverridesTheLookaheadOfALoadedProject)
{
    enter (HostKind::logic);
    Testing::manualMaster();

    Model saved = makeDefaultModel();
    saved.mutable_global_config()->set_lookahead_buffer_ms (300);
    const auto block = StateBlock::serialise (saved);

    TavoAudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);
    // 500 ms at 44100 Hz is 22050 samples, the default with no settings file present. The
    // project's 300 ms must not replace it below.
    EXPECT_EQ (processor.getLatencySamples(), 22050); // reported from the first prepare

    processor.setStateInformation (block.data(), static_cast<int> (block.size()));
    EXPECT_EQ (processor.copyModel().global_config().lookahead_buffer_ms(), 500);
}

TEST_F (GlobalLookahead, OtherHostsNeverTouchTheSettingsFile)
{
    enter (HostKind::other);
    auto& master = Testing::manualMaster();

    // Two instances, because the value has to reach both of them without a file in between.
    TavoAudioProcessor a, b;
    setGlobalLookahead (400);
    master.runOnePass();

    EXPECT_FALSE (GlobalSettings::settingsFile().exists());
    EXPECT_EQ (a.copyModel().global_config().lookahead_buffer_ms(), 400);
    EXPECT_EQ (b.copyModel().global_config().lookahead_buffer_ms(), 400);
}

TEST_F (GlobalLookahead, AnUnreadableSettingsFileMeansTheDefault)
{
    GlobalSettings::settingsFile().create();
    // Cut off in the middle of an attribute, so the text is no complete XML.
    GlobalSettings::settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"logic_latency\" val=");
    EXPECT_EQ (GlobalSettings::readLogicLookahead(), 0.5);
}

TEST_F (GlobalLookahead, OnlyTheFilesOwnLayoutIsReadAndAnyFileCanBeReplaced)
{
    const auto file = GlobalSettings::settingsFile();
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";
    const std::string stored = "<PROPERTIES>\n  <VALUE name=\"logic_latency\" val=\"0.35\"/>\n</PROPERTIES>\n";

    // A DTD may name any file, a device that never ends among them.
    const auto elsewhere = file.getSiblingFile ("elsewhere.dtd");
    ASSERT_TRUE (file.create().wasOk());
    // Defines the entity as 0.25, so a reader that followed the DTD would return 0.25 and not the
    // 0.5 expected in that row.
    ASSERT_TRUE (elsewhere.replaceWithText ("<!ENTITY lookahead \"0.25\">"));

    // An expected 0.5 means the content was turned down as a whole, even where a readable 0.35
    // stands beside the bad bytes. The name logic_latency2 in the second row would catch a match
    // on the beginning of a name.
    const struct
    {
        const char* what;
        std::string content;
        double read;
    } rows[] = {
        { "as saved so far", header + stored, 0.35 },
        { "among other values",
          "<PROPERTIES><VALUE name=\"other\" val=\"1\"/><VALUE name=\"logic_latency\" val=\"0.4\"/>"
          "<VALUE name=\"logic_latency2\" val=\"2\"/></PROPERTIES>",
          0.4 },
        { "a Latin-1 letter in another value",
          header
              + "<PROPERTIES>\n  <VALUE name=\"logic_latency\" val=\"0.35\"/>\n  <VALUE name=\"x\" val=\"caf\xE9\"/>\n"
                "</PROPERTIES>\n",
          0.5 },
        { "an encoded surrogate in another value",
          header
              + "<PROPERTIES>\n  <VALUE name=\"logic_latency\" val=\"0.35\"/>\n  <VALUE name=\"x\" "
                "val=\"\xED\xA0\x80\"/>\n"
                "</PROPERTIES>\n",
          0.5 },
        { "a sequence cut short at the end", header + stored + "\xF0\x9D", 0.5 },
        { "a DTD naming another file",
          "<!DOCTYPE PROPERTIES SYSTEM \"elsewhere.dtd\">\n"
          "<PROPERTIES><VALUE name=\"logic_latency\" val=\"&lookahead;\"/></PROPERTIES>",
          0.5 },
        { "an exponent beyond any number",
          "<PROPERTIES><VALUE name=\"logic_latency\" val=\"1e99999999999\"/></PROPERTIES>", 0.5 },
        { "no number", "<PROPERTIES><VALUE name=\"logic_latency\" val=\"0.3 s\"/></PROPERTIES>", 0.5 },
        { "an empty processing instruction before text",
          "<PROPERTIES><?"
          "?>\"",
          0.5 },
    };

    for (const auto& row : rows)
    {
        // Written as raw bytes with an explicit size, so the malformed UTF-8 sequences reach the
        // file unchanged.
        ASSERT_TRUE (file.replaceWithData (row.content.data(), row.content.size()));
        EXPECT_EQ (GlobalSettings::readLogicLookahead(), row.read) << row.what;

        // Saving must work over whatever the row left in the file, and the value must then read
        // back.
        EXPECT_TRUE (GlobalSettings::writeLogicLookahead (0.3)) << row.what;
        EXPECT_DOUBLE_EQ (GlobalSettings::readLogicLookahead(), 0.3) << row.what;
    }

    // The fixture removes only the settings file, so this one has to go here.
    elsewhere.deleteFile();
}
} // namespace Tavo
