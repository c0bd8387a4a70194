// MP3 through Debian's LAME library. The first frame carries LAME's "Info" tag with the encoder delay and the
// padding, so a gapless decoder gives back exactly the samples that went in.

#include "Synth.h"

#include <lame.h>

#include <memory>

namespace artgen
{

std::vector<unsigned char> mp3File(const std::vector<short>& samples, int rate)
{
    std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> gf(lame_init(), lame_close);
    if (!gf) return {};
    lame_set_num_channels(gf.get(), 1);
    lame_set_mode(gf.get(), MONO);
    lame_set_in_samplerate(gf.get(), rate);
    lame_set_out_samplerate(gf.get(), rate);
    lame_set_brate(gf.get(), 64);
    lame_set_quality(gf.get(), 2);
    lame_set_bWriteVbrTag(gf.get(), 1);
    lame_set_write_id3tag_automatic(gf.get(), 0);
    if (lame_init_params(gf.get()) < 0) return {};

    std::vector<unsigned char> out;
    // LAME's own bound for one call: 1.25 x samples + 7200 bytes.
    std::vector<unsigned char> buffer(samples.size() * 5 / 4 + 7200);
    constexpr size_t kChunk = 8192;
    for (size_t at = 0; at < samples.size(); at += kChunk)
    {
        const int n = static_cast<int>(std::min(kChunk, samples.size() - at));
        // Mono: the right channel is not read.
        const int written = lame_encode_buffer(gf.get(), samples.data() + at, samples.data() + at, n,
                                               buffer.data(), static_cast<int>(buffer.size()));
        if (written < 0) return {};
        out.insert(out.end(), buffer.begin(), buffer.begin() + written);
    }
    const int tail = lame_encode_flush(gf.get(), buffer.data(), static_cast<int>(buffer.size()));
    if (tail < 0) return {};
    out.insert(out.end(), buffer.begin(), buffer.begin() + tail);
    // The tag frame was reserved at the start of the stream; fill it in now that the lengths are known.
    const size_t tagSize = lame_get_lametag_frame(gf.get(), buffer.data(), buffer.size());
    if (tagSize > 0 && tagSize <= out.size())
        std::copy(buffer.begin(), buffer.begin() + tagSize, out.begin());
    return out;
}

} // namespace artgen
