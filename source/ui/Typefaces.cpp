#include "Typefaces.h"

#include <BinaryData.h>

juce::Typeface::Ptr getMenloTypeface()
{
    static const juce::Typeface::Ptr face =
        juce::Typeface::createSystemTypefaceFor (BinaryData::MenloRegular_ttf, (size_t) BinaryData::MenloRegular_ttfSize);
    return face;
}

juce::Typeface::Ptr getHelveticaLightTypeface()
{
    static const juce::Typeface::Ptr face = juce::Typeface::createSystemTypefaceFor (
        BinaryData::Helvetica_Light_Regular_otf, (size_t) BinaryData::Helvetica_Light_Regular_otfSize);
    return face;
}

namespace EditorFonts
{
juce::Font makeFont (const juce::Typeface::Ptr& typeface, float heightPx)
{
    if (typeface == nullptr)
        return juce::Font (heightPx);
    return juce::Font (typeface).withHeight (heightPx);
}

juce::Font makeFont (const juce::String& familyName, float heightPx, int styleFlags)
{
    if (familyName.equalsIgnoreCase ("Menlo"))
    {
        auto font = makeFont (getMenloTypeface(), heightPx);
        // The embedded face has only its regular style. Setting bold or italic would make JUCE drop
        // the face and look the name up in the system fonts, where it is not found; so only the
        // underline, which needs no other face, is taken over.
        font.setUnderline ((styleFlags & juce::Font::underlined) != 0);
        return font;
    }
    return juce::Font (familyName, heightPx, styleFlags);
}

juce::Font menlo (float heightPx)
{
    return makeFont (getMenloTypeface(), heightPx);
}
} // namespace EditorFonts
