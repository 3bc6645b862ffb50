// Writes the reference material into a folder as 32-bit float stereo WAV files at 48 kHz, one per
// kind (drums.wav, bass.wav, ...) and per piece played on recorded instruments (real-rock-drums.wav,
// real-rock-drums-headroom.wav at -12 dBFS, ...), so it can be heard and rendered through the plug-in.
#include "reference/RealMaterial.h"
#include "reference/ReferenceMaterial.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
void put32 (std::ofstream& out, std::uint32_t v)
{
    const unsigned char b[4] = { (unsigned char) v, (unsigned char) (v >> 8), (unsigned char) (v >> 16), (unsigned char) (v >> 24) };
    out.write (reinterpret_cast<const char*> (b), 4);
}

void put16 (std::ofstream& out, std::uint16_t v)
{
    const unsigned char b[2] = { (unsigned char) v, (unsigned char) (v >> 8) };
    out.write (reinterpret_cast<const char*> (b), 2);
}

bool writeWav (const std::string& path, const std::vector<float>& left, const std::vector<float>& right)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    if (! out)
        return false;
    const auto frames = (std::uint32_t) left.size();
    const std::uint32_t dataBytes = frames * 2u * 4u;
    out.write ("RIFF", 4);
    put32 (out, 36u + dataBytes);
    out.write ("WAVEfmt ", 8);
    put32 (out, 16);
    put16 (out, 3); // IEEE float
    put16 (out, 2);
    put32 (out, (std::uint32_t) vortane::reference::sampleRate);
    put32 (out, (std::uint32_t) vortane::reference::sampleRate * 8u);
    put16 (out, 8);
    put16 (out, 32);
    out.write ("data", 4);
    put32 (out, dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i)
        for (float x : { left[i], right[i] })
        {
            std::uint32_t bits;
            std::memcpy (&bits, &x, 4);
            put32 (out, bits);
        }
    return static_cast<bool> (out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vortane_reference_material <folder>\n";
        return 2;
    }
    const std::string folder = argv[1];
    for (auto kind : vortane::reference::allMaterialKinds())
    {
        const auto path = folder + "/" + vortane::reference::materialName (kind) + ".wav";
        const auto m = vortane::reference::makeMaterial (kind);
        if (! writeWav (path, m.left, m.right))
        {
            std::cerr << "could not write " << path << "\n";
            return 1;
        }
        std::cout << path << "\n";
    }
    // The pieces played on recorded instruments, mastered loud and with headroom; a drum loop's
    // hits also as text (onset sample, class, MIDI note, velocity, drum), one per line.
    for (auto piece : vortane::reference::allRealPieces())
        for (double peak : { -1.0, -12.0 })
        {
            vortane::reference::RealMaterial m;
            std::string error;
            if (! vortane::reference::makeRealMaterial (piece, peak, m, error))
            {
                std::cerr << error << "\n";
                return 1;
            }
            const auto stem = folder + "/" + vortane::reference::realPieceName (piece) + (peak < -6.0 ? "-headroom" : "");
            if (! writeWav (stem + ".wav", m.left, m.right))
            {
                std::cerr << "could not write " << stem << ".wav\n";
                return 1;
            }
            std::cout << stem << ".wav\n";
            if (m.hits.empty() || peak < -6.0)
                continue;
            std::ofstream hits (stem + ".hits.txt", std::ios::trunc);
            for (const auto& hit : m.hits)
                hits << hit.onsetSample << '\t' << vortane::reference::hitClassName (hit.hitClass) << '\t' << hit.midiNote
                     << '\t' << hit.velocity << '\t' << hit.pieceName << '\n';
            if (! hits)
            {
                std::cerr << "could not write " << stem << ".hits.txt\n";
                return 1;
            }
        }
    return 0;
}
