/*
 * Builds short mono sounds sample by sample and wraps 16-bit samples in a WAV container. A tone or
 * tune advances a phase in cycles, turns it into a wave value through the shared oscillator,
 * shapes that with the envelope and clamps it to a short. Note names are turned into frequencies
 * separately, with 0 Hz standing for a rest that the tune code renders as silence. No state
 * outlives a call, so the same parameters and seed give the same samples.
 */
#include "Synth.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace artgen
{

namespace
{

constexpr float kTwoPi = 6.28318530718f;

float oscillator(Wave wave, float phase, unsigned& noise)
{
    // phase in [0, 1)
    switch (wave)
    {
    case Wave::Sine:
        return std::sin(kTwoPi * phase);
    case Wave::Square:
        return phase < 0.5f ? 0.7f : -0.7f;
    case Wave::Triangle:
        // Runs from -1 at phase 0 up to 1 at 0.5 and back, so both halves meet without a jump.
        return phase < 0.5f ? 4.f * phase - 1.f : 3.f - 4.f * phase;
    case Wave::Saw:
        return 0.8f * (2.f * phase - 1.f);
    case Wave::Noise:
        noise = noise * 1664525u + 1013904223u;
        // Takes 16 bits of the state, giving -1 up to just under 1; phase is ignored, and the
        // caller's state moves on with each sample.
        return static_cast<float>((noise >> 8) & 0xFFFF) / 32768.f - 1.f;
    }
    return 0.f;
}

short toSample(float v)
{
    v = std::clamp(v, -1.f, 1.f);
    // Scaling by 32767 keeps both ends inside a short: -1 becomes -32767.
    return static_cast<short>(std::lround(v * 32767.f));
}

// Attack ramp, then an exponential fall that reaches silence exactly at the end (no click).
float envelope(float t, float duration, float attack)
{
    if (duration <= 0.f) return 0.f;
    if (attack > 0.f && t < attack) return t / attack;
    float rest = std::max(1e-6f, duration - attack);
    float u = std::clamp((t - attack) / rest, 0.f, 1.f);
    return std::exp(-3.f * u) * (1.f - u);
}

void put16(std::vector<unsigned char>& out, uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

} // namespace

std::vector<short> synthTone(const ToneParams& params, unsigned seed)
{
    const int n = std::max(1, static_cast<int>(params.duration * kSampleRate));
    std::vector<short> out(static_cast<size_t>(n));
    float phase = 0.f;
    // Neighbouring seeds such as 2 and 3 therefore give the same noise; other waves ignore the
    // seed.
    unsigned noise = seed | 1u;
    const float f0 = params.freq, f1 = params.freqEnd > 0.f ? params.freqEnd : params.freq;
    for (int i = 0; i < n; ++i)
    {
        float t = static_cast<float>(i) / kSampleRate;
        float u = static_cast<float>(i) / n;
        // From 440 to 880 Hz, the halfway point is about 622 Hz, not 660.
        float f = f0 * std::pow(f1 / f0, u); // exponential sweep sounds even
        // Accumulating phase keeps the wave continuous while the frequency changes.
        phase += f / kSampleRate;
        phase -= std::floor(phase);
        out[static_cast<size_t>(i)] = toSample(params.volume * envelope(t, params.duration, params.attack) *
                                               oscillator(params.wave, phase, noise));
    }
    return out;
}

std::vector<short> synthMusic(const TuneParams& params)
{
    // A beat of 0.25 s gives 5512 samples, the fraction being dropped.
    const int perNote = std::max(1, static_cast<int>(params.beat * kSampleRate));
    std::vector<short> out;
    out.reserve(static_cast<size_t>(perNote) * params.notes.size() * std::max(1, params.repeat));
    unsigned noise = 12345u;
    for (int r = 0; r < std::max(1, params.repeat); ++r)
        for (float hz : params.notes)
        {
            float phase = 0.f, bass = 0.f;
            for (int i = 0; i < perNote; ++i)
            {
                float t = static_cast<float>(i) / kSampleRate;
                float v = 0.f;
                if (hz > 0.f)
                {
                    phase += hz / kSampleRate;
                    phase -= std::floor(phase);
                    bass += hz * 0.5f / kSampleRate;
                    bass -= std::floor(bass);
                    float env = envelope(t, params.beat, 0.01f);
                    v = env * (oscillator(params.wave, phase, noise) + 0.4f * std::sin(kTwoPi * bass));
                }
                // The wave peaks at 1 and the bass, an octave below, at 0.4; dividing by 1.4 keeps
                // their sum within the volume.
                out.push_back(toSample(params.volume * v / 1.4f));
            }
        }
    return out;
}

std::vector<unsigned char> wavFile(const std::vector<short>& samples, int rate)
{
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<unsigned char> out;
    out.reserve(44 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte start: 44 - 8 = 36 header bytes plus the data.
    put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, static_cast<uint32_t>(rate));
    put32(out, static_cast<uint32_t>(rate * 2));
    put16(out, 2);
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataBytes);
    for (short s : samples)
        put16(out, static_cast<uint16_t>(s));
    return out;
}

bool noteFrequency(const std::string& name, float& hz)
{
    if (name == "-")
    {
        hz = 0.f;
        return true;
    }
    if (name.size() < 2) return false;
    static const int semis[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G from C
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (letter < 'A' || letter > 'G') return false;
    int semi = semis[letter - 'A'];
    size_t i = 1;
    if (name[i] == '#')
    {
        ++semi;
        ++i;
    }
    else if (name[i] == 'b')
    {
        --semi;
        ++i;
    }
    // Exactly one octave digit must end the name; the length test comes first, so "C#" fails
    // before a digit is read.
    if (i + 1 != name.size() || !std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    int octave = name[i] - '0';
    // A4 gives (4 + 1) * 12 + 9 = 69, hence 440 Hz; Cb4 has semi -1 and gives 59, the same as B3.
    int midi = (octave + 1) * 12 + semi;
    hz = 440.f * std::pow(2.f, (midi - 69) / 12.f);
    return true;
}

} // namespace artgen
