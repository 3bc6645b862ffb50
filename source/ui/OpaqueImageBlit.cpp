#include "OpaqueImageBlit.h"

#include <cmath>
#include <cstring>

#if defined (__x86_64__) || defined (__i386__)
 #include <immintrin.h>
#endif

namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using StackContext = juce::RenderingHelpers::StackBasedLowLevelGraphicsContext<SavedState>;
using EdgeTableRegion = SavedState::EdgeTableRegionType;
using RectangleListRegion = SavedState::RectangleListRegionType;

// JUCE keeps the software renderer's state stack protected; a member pointer named through a
// derived class reads it without changing JUCE.
struct StateAccess : StackContext
{
    static SavedState& of (juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        return *(renderer.*(&StateAccess::stack));
    }
};

// One RGB pixel (bytes b, g, r) to an opaque native ARGB word.
inline void convertPixel (juce::uint8* out, const juce::uint8* in) noexcept
{
    juce::PixelARGB pixel;
    pixel.set (*reinterpret_cast<const juce::PixelRGB*> (in));
    std::memcpy (out, &pixel, 4);
}

#if (defined (__x86_64__) || defined (__i386__)) && JUCE_LITTLE_ENDIAN && (defined (__GNUC__) || defined (__clang__))
 #define VORTANE_BLIT_SSSE3 1
// Four pixels per shuffle: 12 bytes b g r spread to b g r a words and the alpha set. A 16-byte
// load reads 4 bytes past the 4 pixels, so the loop stops while two more pixels follow.
__attribute__ ((target ("ssse3"))) void convertRowSsse3 (juce::uint8* out, const juce::uint8* in, int n) noexcept
{
    const auto spread = _mm_setr_epi8 (0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const auto alpha = _mm_set1_epi32 ((int) 0xff000000u);
    for (; n >= 6; n -= 4, in += 12, out += 16)
    {
        const auto rgb = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (in));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out), _mm_or_si128 (_mm_shuffle_epi8 (rgb, spread), alpha));
    }
    for (; n > 0; --n, in += 3, out += 4)
        convertPixel (out, in);
}

const bool cpuHasSsse3 = __builtin_cpu_supports ("ssse3");
#endif

bool vectorConversionAvailable() noexcept
{
   #if VORTANE_BLIT_SSSE3
    return cpuHasSsse3;
   #else
    return false;
   #endif
}

// n RGB pixels to opaque native ARGB words.
void convertRow (juce::PixelARGB* dest, const juce::PixelRGB* src, int n, bool vector) noexcept
{
    auto* out = reinterpret_cast<juce::uint8*> (dest);
    auto* in = reinterpret_cast<const juce::uint8*> (src);
   #if VORTANE_BLIT_SSSE3
    if (vector)
    {
        convertRowSsse3 (out, in, n);
        return;
    }
   #else
    juce::ignoreUnused (vector);
   #endif
    for (; n > 0; --n, in += 3, out += 4)
        convertPixel (out, in);
}

// Walks JUCE's clip edge table as its image filler does: runs at full coverage are copied, partly
// covered pixels blend with JUCE's own arithmetic, so the result is JUCE's to the bit.
struct RowFiller
{
    const juce::Image::BitmapData& dest;
    const juce::Image::BitmapData& src;
    int xOffset, yOffset;
    bool vector;
    int repeatedRows = 1;
    juce::PixelARGB* destLine = nullptr;
    const juce::PixelRGB* srcLine = nullptr;

    juce::PixelARGB* destAt (int x) const noexcept { return destLine + x; }
    const juce::PixelRGB* srcAt (int x) const noexcept { return srcLine + (x - xOffset); }

    void setEdgeTableYPos (int y) noexcept
    {
        destLine = reinterpret_cast<juce::PixelARGB*> (dest.getLinePointer (y));
        srcLine = reinterpret_cast<const juce::PixelRGB*> (src.getLinePointer (y - yOffset));
    }
    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept
    {
        destAt (x)->blend (*srcAt (x), (juce::uint32) alphaLevel);
    }
    void handleEdgeTablePixelFull (int x) const noexcept
    {
        destAt (x)->blend (*srcAt (x), 256u);
    }
    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        if (alphaLevel < 0xfe)
        {
            for (int i = 0; i < width; ++i)
                destAt (x + i)->blend (*srcAt (x + i), (juce::uint32) alphaLevel);
            return;
        }
        convertRow (destAt (x), srcAt (x), width, vector);
    }
    void handleEdgeTableLineFull (int x, int width) const noexcept { convertRow (destAt (x), srcAt (x), width, vector); }
    void handleEdgeTableRectangle (int x, int y, int width, int height, int alphaLevel) noexcept
    {
        for (int row = 0; row < height; ++row)
        {
            setEdgeTableYPos (y + row);
            handleEdgeTableLine (x, width, alphaLevel);
        }
    }
    void handleEdgeTableRectangleFull (int x, int y, int width, int height) noexcept
    {
        const juce::PixelARGB* rowAbove = nullptr;
        for (int row = 0; row < height; ++row)
        {
            setEdgeTableYPos (y + row);
            // A row the same as the source row above: a plain copy of the pixels just converted.
            if (rowAbove != nullptr && (y + row - yOffset) % repeatedRows != 0)
                std::memcpy (destAt (x), rowAbove, (size_t) width * sizeof (juce::PixelARGB));
            else
                handleEdgeTableLineFull (x, width);
            rowAbove = destAt (x);
        }
    }
};

bool isWholePixelShift (const juce::AffineTransform& t) noexcept
{
    // JUCE's own tolerance for drawing an image untransformed.
    constexpr float tolerance = 0.002f;
    return std::abs (t.mat01) < tolerance && std::abs (t.mat10) < tolerance
           && std::abs (t.mat00 - 1.0f) < tolerance && std::abs (t.mat11 - 1.0f) < tolerance;
}

bool drawDirect (juce::Graphics& g, const juce::Image& image, int x, int y, bool vector, int repeatedRows)
{
    if (image.getFormat() != juce::Image::RGB)
        return false;
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr)
        return false;
    auto& state = StateAccess::of (*renderer);
    if (state.clip == nullptr || state.fillType.colour.isTransparent())
        return true; // JUCE draws nothing either
    if (state.fillType.colour.getAlpha() != 0xff || state.image.getFormat() != juce::Image::ARGB)
        return false;

    // Where JUCE places an untransformed image: its translation in 1/256 pixel, rounded.
    const auto t = state.transform.getTransformWith (juce::AffineTransform::translation ((float) x, (float) y));
    if (! isWholePixelShift (t))
        return false;
    auto tx = (int) (t.getTranslationX() * 256.0f);
    auto ty = (int) (t.getTranslationY() * 256.0f);
    if (state.interpolationQuality != juce::Graphics::lowResamplingQuality && ((tx | ty) & 224) != 0)
        return false; // JUCE resamples a placement this far off the pixel grid
    tx = (tx + 128) >> 8;
    ty = (ty + 128) >> 8;

    const auto area = juce::Rectangle<int> (tx, ty, image.getWidth(), image.getHeight()).getIntersection (state.image.getBounds());
    if (area.isEmpty())
        return true;

    const juce::Image::BitmapData srcData (image, juce::Image::BitmapData::readOnly);
    if (srcData.pixelStride != 3)
        return false;
    juce::Image::BitmapData destData (state.image, juce::Image::BitmapData::readWrite);
    if (destData.pixelStride != 4)
        return false;

    RowFiller filler { destData, srcData, tx, ty, vector, juce::jmax (1, repeatedRows) };
    if (auto* list = dynamic_cast<RectangleListRegion*> (state.clip.get()))
    {
        // Whole-pixel rectangles cover their pixels fully.
        for (const auto& r : list->clip)
        {
            const auto part = r.getIntersection (area);
            if (! part.isEmpty())
                filler.handleEdgeTableRectangleFull (part.getX(), part.getY(), part.getWidth(), part.getHeight());
        }
        return true;
    }
    if (auto* edges = dynamic_cast<EdgeTableRegion*> (state.clip.get()))
    {
        juce::EdgeTable table (area);
        table.clipToEdgeTable (edges->edgeTable);
        if (! table.isEmpty())
            table.iterate (filler);
        return true;
    }
    return false;
}
} // namespace

namespace OpaqueImageBlit
{
bool drawAt (juce::Graphics& g, const juce::Image& image, int x, int y, RowConversion conversion, int repeatedRows)
{
    const bool vector = conversion == RowConversion::fastest && vectorConversionAvailable();
    const bool direct = image.isValid() && ! g.isClipEmpty() && drawDirect (g, image, x, y, vector, repeatedRows);
    if (! direct)
        g.drawImageAt (image, x, y);
    return direct;
}

bool hasVectorRowConversion() noexcept
{
    return vectorConversionAvailable();
}

juce::Image opaqueCopy (const juce::Image& image)
{
    if (! image.isValid() || image.getFormat() != juce::Image::ARGB)
        return image;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < data.height; ++y)
    {
        const auto* line = data.getLinePointer (y);
        for (int x = 0; x < data.width; ++x)
            if (reinterpret_cast<const juce::PixelARGB*> (line + x * data.pixelStride)->getAlpha() != 0xff)
                return image;
    }
    return image.convertedToFormat (juce::Image::RGB);
}
} // namespace OpaqueImageBlit
