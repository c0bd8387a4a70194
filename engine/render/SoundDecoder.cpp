/*
 * Recognises WAV, MP3 and Ogg Vorbis by their first bytes and decodes them whole into interleaved
 * float samples. decodeSound clears the result, asks sniffSoundFormat for the format and hands the
 * data to one decoder, which fills in channels, rate and samples or gives a reason. Each decoder
 * keeps the stream's own rate and channel count, so resampling is left to the caller. On failure
 * the result may already be partly filled, so only the return value tells whether it can be used.
 */
#include "engine/render/SoundDecoder.h"

#include <SDL.h>
#include <mpg123.h>

// The declarations only: the decoder itself comes from Debian's libstb.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace eng
{

namespace
{

bool isWav(const unsigned char* d, size_t n)
{
    // Bytes 4 to 7 hold the RIFF chunk's size and are not compared. The length test comes first so
    // that neither memcmp reads past the data.
    return n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WAVE", 4) == 0;
}

bool isMp3(const unsigned char* d, size_t n)
{
    if (n >= 3 && d[0] == 'I' && d[1] == 'D' && d[2] == '3') return true;
    // An MPEG audio frame: 11 sync bits, a version other than "reserved", a layer other than "reserved".
    return n >= 4 && d[0] == 0xFF && (d[1] & 0xE0) == 0xE0 && (d[1] & 0x18) != 0x08 && (d[1] & 0x06) != 0;
}

bool decodeWav(const unsigned char* data, size_t size, DecodedSound& out, std::string& error)
{
    SDL_AudioSpec spec;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    // The 1 makes SDL close `rw` itself, on failure too, so it must not be closed again here.
    if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &length))
    {
        error = std::string("bad WAV data: ") + SDL_GetError();
        return false;
    }
    // Frees SDL's buffer on every return below, the failing ones included.
    std::unique_ptr<Uint8, void (*)(Uint8*)> keep(buffer, SDL_FreeWAV);
    out.channels = spec.channels;
    out.rate = spec.freq;
    const size_t frameBytes = static_cast<size_t>(SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
    // Cuts a partial frame off the end: 16-bit stereo has 4-byte frames, so 1003 bytes become
    // 1000.
    const size_t usable = frameBytes > 0 ? length / frameBytes * frameBytes : 0;
    // A WAV without one whole frame is a success with no samples; channels and rate are already
    // set.
    if (usable == 0) return true;
    SDL_AudioCVT cvt;
    // Only the sample type changes, to native floats. A negative answer is an error, 0 means the
    // samples are floats already, and 1 means a conversion is needed.
    const int built = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS,
                                        spec.channels, spec.freq);
    if (built < 0)
    {
        error = std::string("cannot convert the WAV samples: ") + SDL_GetError();
        return false;
    }
    // SDL converts in place, so the buffer must have room for the largest stage, len_mult times
    // the input. For 1000 bytes of 16-bit samples the result is 2000 bytes, or 500 floats.
    std::vector<Uint8> work(usable * static_cast<size_t>(built == 0 ? 1 : cvt.len_mult));
    std::memcpy(work.data(), buffer, usable);
    size_t bytes = usable;
    if (built > 0)
    {
        cvt.buf = work.data();
        cvt.len = static_cast<int>(usable);
        if (SDL_ConvertAudio(&cvt) != 0)
        {
            error = std::string("cannot convert the WAV samples: ") + SDL_GetError();
            return false;
        }
        bytes = static_cast<size_t>(cvt.len_cvt);
    }
    out.samples.resize(bytes / sizeof(float));
    std::memcpy(out.samples.data(), work.data(), out.samples.size() * sizeof(float));
    return true;
}

bool decodeMp3(const unsigned char* data, size_t size, DecodedSound& out, std::string& error)
{
    static std::once_flag once;
    static int initResult = MPG123_OK;
    // Library init runs once even when several threads decode at the same time. The result is
    // kept, so a failed start is reported to every later call as well.
    std::call_once(once, [] { initResult = mpg123_init(); });
    if (initResult != MPG123_OK)
    {
        error = std::string("the MP3 decoder does not start: ") + mpg123_plain_strerror(initResult);
        return false;
    }
    int err = MPG123_OK;
    std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> mh(mpg123_new(nullptr, &err), mpg123_delete);
    if (!mh)
    {
        error = std::string("the MP3 decoder does not start: ") + mpg123_plain_strerror(err);
        return false;
    }
    mpg123_param(mh.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.);
    // Float output at whatever rate and channel count the stream has.
    mpg123_format_none(mh.get());
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    // The whole file is fed in one go, so the read loop never has to supply more input.
    if (mpg123_open_feed(mh.get()) != MPG123_OK || mpg123_feed(mh.get(), data, size) != MPG123_OK)
    {
        error = std::string("bad MP3 data: ") + mpg123_strerror(mh.get());
        return false;
    }
    std::vector<unsigned char> chunk(32768);
    bool formatKnown = false;
    for (;;)
    {
        size_t done = 0;
        const int r = mpg123_read(mh.get(), chunk.data(), chunk.size(), &done);
        // Reported before the first samples of a format, so channels and rate are known before
        // anything is stored. A later report with the same values is harmless.
        if (r == MPG123_NEW_FORMAT)
        {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(mh.get(), &rate, &channels, &encoding);
            if (formatKnown && (channels != out.channels || rate != out.rate))
            {
                // A stream that changes its format part way: keep the first part.
                break;
            }
            formatKnown = true;
            out.channels = channels;
            out.rate = static_cast<int>(rate);
        }
        // Stored before the status is looked at, because the last read can deliver samples
        // together with the end of the stream. `done` counts bytes: 32768 of them are 8192 floats.
        if (done > 0)
        {
            const size_t n = done / sizeof(float);
            const size_t at = out.samples.size();
            out.samples.resize(at + n);
            std::memcpy(out.samples.data() + at, chunk.data(), n * sizeof(float));
        }
        if (r == MPG123_OK || r == MPG123_NEW_FORMAT) continue;
        if (r == MPG123_NEED_MORE || r == MPG123_DONE) break; // all the data has been fed
        if (!formatKnown)
        {
            error = std::string("bad MP3 data: ") + mpg123_strerror(mh.get());
            return false;
        }
        break; // damage after good frames: keep what came before it
    }
    if (!formatKnown || out.channels <= 0 || out.rate <= 0)
    {
        error = "bad MP3 data: no audio frame found";
        return false;
    }
    // Drops a trailing partial frame, as when stereo data ends on a left sample: 2001 floats
    // become 2000.
    out.samples.resize(out.frames() * static_cast<size_t>(out.channels));
    return true;
}

bool decodeOgg(const unsigned char* data, size_t size, DecodedSound& out, std::string& error)
{
    int err = 0;
    // The stream reads from `data` directly, so the data must stay in place until the close below.
    stb_vorbis* v = stb_vorbis_open_memory(data, static_cast<int>(size), &err, nullptr);
    if (!v)
    {
        error = "bad Ogg Vorbis data (stb_vorbis error " + std::to_string(err) + ")";
        return false;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(v);
    out.channels = info.channels;
    out.rate = static_cast<int>(info.sample_rate);
    std::vector<float> chunk(static_cast<size_t>(4096) * static_cast<size_t>(info.channels));
    for (;;)
    {
        // The size goes in as a count of floats, but the answer counts frames: 1000 stereo frames
        // fill 2000 floats, hence the product in the insert. 0 means the end.
        const int frames = stb_vorbis_get_samples_float_interleaved(v, info.channels, chunk.data(),
                                                                    static_cast<int>(chunk.size()));
        if (frames <= 0) break;
        out.samples.insert(out.samples.end(), chunk.begin(),
                           chunk.begin() + static_cast<long>(frames) * info.channels);
    }
    // `v` is a plain pointer, so an early return added above this line has to close it too.
    stb_vorbis_close(v);
    if (out.channels <= 0 || out.rate <= 0)
    {
        error = "bad Ogg Vorbis data: no audio";
        return false;
    }
    return true;
}

} // namespace

SoundFormat sniffSoundFormat(const unsigned char* data, size_t size)
{
    if (!data) return SoundFormat::Unknown;
    if (isWav(data, size)) return SoundFormat::Wav;
    if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) return SoundFormat::Ogg;
    if (isMp3(data, size)) return SoundFormat::Mp3;
    return SoundFormat::Unknown;
}

bool decodeSound(const unsigned char* data, size_t size, DecodedSound& out, std::string& error)
{
    // Needed because the MP3 and Ogg decoders append to out.samples; an earlier sound would
    // otherwise stay in front of the new one.
    out = DecodedSound();
    switch (sniffSoundFormat(data, size))
    {
    case SoundFormat::Wav:
        return decodeWav(data, size, out, error);
    case SoundFormat::Mp3:
        return decodeMp3(data, size, out, error);
    case SoundFormat::Ogg:
        return decodeOgg(data, size, out, error);
    case SoundFormat::Unknown:
        break;
    }
    error = "not a sound this build decodes (WAV, MP3 or Ogg Vorbis)";
    return false;
}

} // namespace eng
