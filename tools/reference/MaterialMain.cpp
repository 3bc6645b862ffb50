// Writes the reference material into a folder as 32-bit float stereo WAV files at 48 kHz, one per
// kind (drums.wav, bass.wav, ...), so it can be heard and rendered through the plug-in.
#include "reference/ReferenceMaterial.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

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

bool writeWav (const std::string& path, const vortane::reference::Material& m)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    if (! out)
        return false;
    const auto frames = (std::uint32_t) m.left.size();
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
        for (float x : { m.left[i], m.right[i] })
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
        if (! writeWav (path, vortane::reference::makeMaterial (kind)))
        {
            std::cerr << "could not write " << path << "\n";
            return 1;
        }
        std::cout << path << "\n";
    }
    return 0;
}
