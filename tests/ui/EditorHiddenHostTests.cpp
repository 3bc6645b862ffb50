// A host that hides the plug-in's window instead of closing the editor (as Ardour does): with audio
// playing, the hidden editor must do nothing: no window paint, no render pass of the display, no
// published frame, no repaint asked for; shown again, it carries on with the live picture. The
// editor counts what it does (EditorActivity), and the test reads the counts of the built module's
// instance through its VST3 component, so the check does not depend on the machine's speed. What the
// hidden editor costs in CPU is measured by the benchmark (BM_WholeEditorCpu, hidden run).

#include "processor/EditorActivity.h"
#include "support/EditorHostHarness.h"

#include <gtest/gtest.h>

// The VST3 SDK's declaration of the component, to ask it for an interface.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant", "-Wextra-semi",
                                     "-Wunused-parameter", "-Wconversion", "-Wsign-conversion", "-Wfloat-equal")
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

using namespace host_harness;

namespace
{
// The instance's editor activity, through its VST3 component (null when the module does not answer).
const EditorActivity* editorActivityOf (juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin.getExtensions (visitor);
    if (visitor.component == nullptr)
        return nullptr;
    void* activity = nullptr;
    if (visitor.component->queryInterface (EditorActivity::interfaceId, &activity) != Steinberg::kResultOk)
        return nullptr;
    return static_cast<const EditorActivity*> (activity);
}

// What the editor did over a stretch of time.
struct Counts
{
    std::uint64_t windowPaints = 0, renderPasses = 0, framesPublished = 0, repaintRequests = 0;

    static Counts of (const EditorActivity& a)
    {
        return { a.windowPaints.load(), a.renderPasses.load(), a.framesPublished.load(), a.repaintRequests.load() };
    }
    Counts operator- (const Counts& o) const
    {
        return { windowPaints - o.windowPaints, renderPasses - o.renderPasses, framesPublished - o.framesPublished,
                 repaintRequests - o.repaintRequests };
    }
};

std::ostream& operator<< (std::ostream& out, const Counts& c)
{
    return out << c.windowPaints << " window paints, " << c.renderPasses << " render passes, " << c.framesPublished
               << " frames published, " << c.repaintRequests << " repaints asked for";
}

// Runs the host's message loop (asleep between events, as a host's is) and returns what the editor
// did meanwhile.
Counts activityOver (const EditorActivity& activity, int milliseconds)
{
    const auto before = Counts::of (activity);
    runLikeAHostFor (milliseconds);
    return Counts::of (activity) - before;
}

// Lane-coloured dots in the display's newest columns on the screen.
int liveDots (const juce::Image& screen, juce::Point<int> editorOrigin)
{
    int count = 0;
    const auto x0 = editorOrigin.x + 41 + 541 - 60, y0 = editorOrigin.y + 104;
    for (int y = y0; y < y0 + 293; ++y)
        for (int x = x0; x < x0 + 60; ++x)
        {
            const auto argb = screen.getPixelAt (x, y).getARGB() | 0xff000000u;
            count += (argb == 0xff66ff44u || argb == 0xff2d8a4eu || argb == 0xffd8d8d8u) ? 1 : 0;
        }
    return count;
}
} // namespace

TEST (EditorHiddenHost, HiddenWindowDoesNothingAndShownAgainCarriesOn)
{
    OpenEditor open (drumBursts());
    ASSERT_TRUE (open.isOpen());
    const auto* activity = editorActivityOf (*open.plugin);
    ASSERT_NE (activity, nullptr) << "the module's component answers with its editor activity";
    constexpr int measureMs = 2000;

    // Twice: the editor as first opened, then opened anew by the host into its window.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        if (round > 0)
        {
            open.window->clearContentComponent();
            open.editor.reset();
            dispatchFor (300);
            open.editor.reset (open.plugin->createEditorIfNeeded());
            ASSERT_NE (open.editor, nullptr);
            open.window->setContentNonOwned (open.editor.get(), true);
            open.window->setVisible (true);
            open.window->toFront (false);
            dispatchFor (1000);
        }
        dispatchFor (300);
        // Shown, at about 60 frames a second: a tenth of that is plenty to tell it from nothing.
        const auto shown = activityOver (*activity, measureMs);
        EXPECT_GE (shown.windowPaints, 12u) << shown;
        EXPECT_GE (shown.renderPasses, 12u) << shown;
        EXPECT_GE (shown.framesPublished, 12u) << shown;
        EXPECT_GE (shown.repaintRequests, 12u) << shown;

        open.window->setVisible (false); // the host hides its window; the plug-in's stays mapped inside it
        dispatchFor (800);               // a few of the editor's viewability polls
        const auto hidden = activityOver (*activity, measureMs);
        EXPECT_EQ (hidden.windowPaints, 0u) << hidden;
        EXPECT_EQ (hidden.renderPasses, 0u) << hidden;
        EXPECT_EQ (hidden.framesPublished, 0u) << hidden;
        EXPECT_EQ (hidden.repaintRequests, 0u) << hidden;

        // Shown again: the display carries on with the live picture.
        open.window->setVisible (true);
        open.window->toFront (false);
        dispatchFor (1000);
        const auto again = activityOver (*activity, 500);
        EXPECT_GE (again.framesPublished, 3u) << again;
        EXPECT_GE (again.windowPaints, 3u) << again;
        if (round == 0)
        {
            const auto screen = grabScreen ("editor-shown-again.png");
            ASSERT_TRUE (screen.isValid());
            EXPECT_GT (liveDots (screen, open.editor->getScreenPosition()), 200);
        }
    }
}
