#pragma once
// Decoding sound files into PCM, by their data rather than their names: WAV (whatever SDL_LoadWAV_RW reads:
// PCM, float, ADPCM), MP3 (libmpg123, with the encoder's delay and padding removed when the file says them)
// and Ogg Vorbis (stb_vorbis). The content names every sound ".mp3"; any of the three formats may stand under
// that name.

#include <cstddef>
#include <string>
#include <vector>

namespace eng
{

enum class SoundFormat
{
    Unknown,
    Wav,
    Mp3,
    Ogg,
};

// What the data looks like: "RIFF"...."WAVE", "OggS", or an ID3 tag or an MPEG audio frame header.
SoundFormat sniffSoundFormat(const unsigned char* data, size_t size);

struct DecodedSound
{
    std::vector<float> samples; // interleaved, -1..1
    int channels = 0;
    int rate = 0;
    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// False with a reason in `error` when the data is none of the formats or is damaged. An MP3 or Ogg stream
// that breaks off part way keeps what was decoded before the break.
bool decodeSound(const unsigned char* data, size_t size, DecodedSound& out, std::string& error);

} // namespace eng
