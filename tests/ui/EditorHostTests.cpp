#include "support/EditorHostHarness.h"

#include <gtest/gtest.h>

using namespace host_harness;

TEST (EditorHost, OpensRendersAndClosesWhileAudioRuns)
{
    OpenEditor open;
    ASSERT_TRUE (open.isOpen());
    EXPECT_EQ (open.editor->getWidth(), 1000);
    EXPECT_EQ (open.editor->getHeight(), 750);
    EXPECT_GT (open.audio->blocks.load(), 10) << "audio kept running while the editor opened";

    const auto image = grabScreen ("editor.png");
    ASSERT_TRUE (image.isValid());
    // The editor lies at the window's origin: the meter box is the one dark rounded area the editor
    // paints itself.
    EXPECT_EQ (image.getPixelAt (618, 670).getARGB(), 0xff0a0a0au);
}
