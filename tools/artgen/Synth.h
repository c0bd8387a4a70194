#pragma once
// Short generated sounds: 16-bit mono samples, written as MP3 (LAME, for the content's ".mp3" names) or as
// PCM WAV (".wav" names).

#include <string>
#include <vector>

namespace artgen
{

enum class Wave
{
    Sine,
    Square,
    Triangle,
    Saw,
    Noise,
};

struct ToneParams
{
    Wave wave = Wave::Sine;
    float freq = 440.f;    // Hz at the start
    float freqEnd = 0.f;   // Hz at the end (0: no sweep)
    float duration = 0.2f; // seconds
    float volume = 0.6f;   // peak, 0..1
    float attack = 0.005f; // seconds
};

struct TuneParams
{
    Wave wave = Wave::Triangle;
    std::vector<float> notes; // Hz; 0 is a rest
    float beat = 0.25f;       // seconds per note
    int repeat = 2;
    float volume = 0.35f;
};

constexpr int kSampleRate = 22050;

std::vector<short> synthTone(const ToneParams& params, unsigned seed);
std::vector<short> synthMusic(const TuneParams& params);
std::vector<unsigned char> wavFile(const std::vector<short>& samples, int rate = kSampleRate);
// Mono MP3 at 64 kbit/s with an "Info" tag (encoder delay and padding); empty when LAME fails.
std::vector<unsigned char> mp3File(const std::vector<short>& samples, int rate = kSampleRate);

// "A4", "C#5", "Eb3" or "-" (a rest, 0). False for anything else.
bool noteFrequency(const std::string& name, float& hz);

} // namespace artgen
