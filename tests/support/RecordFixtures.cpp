/*
 * Makes sound for recordings and inspects the files that come out. Reading back opens the
 * container, picks one video and one audio stream, then sends each of their packets through a
 * decoder while packet and picture figures build up in that stream's report. A final flush
 * collects what the decoders still hold. A second check hands the same file to the ffmpeg program,
 * and a guarded buffer serves code that must not read past its input.
 */
#include "support/RecordFixtures.h"

#include "media/AvPtr.h"
#include "media/G711.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

std::vector<uint8_t> G711Tone(int count, bool ulaw, int firstSample)
{
    std::vector<int16_t> pcm(static_cast<size_t>(count));
    // The phase follows firstSample, so blocks made one after another join without a jump. One
    // period is 8000 / 400 = 20 samples.
    for (int i = 0; i < count; ++i)
        pcm[static_cast<size_t>(i)] =
            static_cast<int16_t>(12000 * std::sin(2 * M_PI * 400.0 * (firstSample + i) / 8000.0));
    std::vector<uint8_t> codes(static_cast<size_t>(count));
    if (ulaw)
        G711_EncodeUlaw(codes.data(), pcm.data(), count);
    else
        G711_EncodeAlaw(codes.data(), pcm.data(), count);
    return codes;
}

namespace {

// A decoder for a stream of the file, opened; null when there is none for its codec.
AvCodecContextPtr OpenStreamDecoder(const AVCodecParameters* par)
{
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AvCodecContextPtr decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (decoder) {
        // Asks the decoder to put out pictures from before the first key frame too, so a file that
        // starts badly shows up in the counts.
        decoder->flags2 |= AV_CODEC_FLAG2_SHOW_ALL;
        if (avcodec_parameters_to_context(decoder.get(), par) < 0 || avcodec_open2(decoder.get(), codec, nullptr) < 0)
            decoder.reset();
    }
    return decoder;
}

// Sample i of the first channel, scaled to -1..1. Planar formats hold a channel in one run,
// interleaved ones need a step of the channel count. Other formats read as silence, so firstSound
// stays -1 for them.
float Sample(const AVFrame* frame, int i)
{
    switch (frame->format) {
    case AV_SAMPLE_FMT_FLTP:
        return reinterpret_cast<const float*>(frame->extended_data[0])[i];
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float*>(frame->extended_data[0])[i * frame->ch_layout.nb_channels];
    case AV_SAMPLE_FMT_S16P:
        return reinterpret_cast<const int16_t*>(frame->extended_data[0])[i] / 32768.0f;
    case AV_SAMPLE_FMT_S16:
        return reinterpret_cast<const int16_t*>(frame->extended_data[0])[i * frame->ch_layout.nb_channels] /
               32768.0f;
    default:
        return 0;
    }
}

void TakeFrames(AVCodecContext* decoder, AVFrame* frame, AVRational timeBase, StreamReport* s)
{
    // Takes pictures until the decoder has none ready; needing more input, the end of the stream
    // and an error all end the loop alike.
    while (avcodec_receive_frame(decoder, frame) == 0) {
        if (decoder->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++s->decodedFrames;
            if (frame->flags & (AV_FRAME_FLAG_CORRUPT | AV_FRAME_FLAG_DISCARD) || frame->decode_error_flags)
                ++s->decodeErrors;
        } else {
            const int64_t ts = frame->best_effort_timestamp;
            // Runs only until the first loud sample is found. A frame at 1.0 s whose sample 400 is
            // loud at 8000 Hz gives 1.0 + 400 / 8000 = 1.05 s.
            for (int i = 0; s->firstSound < 0 && ts != AV_NOPTS_VALUE && i < frame->nb_samples; ++i) {
                if (std::fabs(Sample(frame, i)) > 0.1f)
                    s->firstSound = ts * av_q2d(timeBase) + double(i) / frame->sample_rate;
            }
            s->decodedSamples += frame->nb_samples;
        }
        av_frame_unref(frame);
    }
}

}  // namespace

FileReport ReadRecording(const std::string& path)
{
    FileReport report;
    AVFormatContext* input = nullptr;
    // libavformat frees the context itself when opening fails, so there is nothing to close here,
    // unlike after the next call.
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return report;
    if (avformat_find_stream_info(input, nullptr) < 0) {
        avformat_close_input(&input);
        return report;
    }
    report.opened = true;
    report.format = input->iformat->name;
    // A missing stream gives a negative index, which matches no packet below and leaves its report
    // at the defaults and its decoder null.
    const int indexes[2] = {av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0),
                            av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)};
    StreamReport* reports[2] = {&report.video, &report.audio};
    AvCodecContextPtr decoders[2];
    for (int k = 0; k < 2; ++k) {
        if (indexes[k] < 0)
            continue;
        const AVStream* stream = input->streams[indexes[k]];
        const AVCodecParameters* par = stream->codecpar;
        StreamReport* s = reports[k];
        s->codec = par->codec_id;
        s->sampleRate = par->sample_rate;
        s->extradataSize = par->extradata_size;
        s->extradata.assign(par->extradata, par->extradata + par->extradata_size);
        s->bitRate = par->bit_rate;
        s->frameRate = stream->r_frame_rate;
        s->averageRate = stream->avg_frame_rate;
        decoders[k] = OpenStreamDecoder(par);
    }
    AvPacketPtr packet(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    while (av_read_frame(input, packet.get()) >= 0) {
        const int index = packet->stream_index;
        // Packets of any further stream get -1 and are dropped.
        const int k = index == indexes[0] ? 0 : index == indexes[1] ? 1 : -1;
        if (k >= 0) {
            StreamReport* s = reports[k];
            const AVRational tb = input->streams[index]->time_base;
            const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            if (s->packets == 0)
                s->firstIsKey = key;
            ++s->packets;
            s->keyPackets += key ? 1 : 0;
            s->bytes += packet->size;
            // AVI stores no presentation times: its decode times stand in.
            const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            const double pts = ts == AV_NOPTS_VALUE ? 0 : ts * av_q2d(tb);
            s->pts.push_back(pts);
            // Packets come in decode order, so with B-frames the last one need not end last: times
            // 0, 0.12, 0.04 with durations of 0.04 end at 0.16.
            s->end = std::max(s->end, pts + packet->duration * av_q2d(tb));
            if (decoders[k]) {
                // Each packet is followed by a full drain, so the decoder has room for the next
                // one and a refusal here points to the packet.
                if (avcodec_send_packet(decoders[k].get(), packet.get()) < 0)
                    ++s->decodeErrors;
                TakeFrames(decoders[k].get(), frame.get(), tb, s);
            }
        }
        av_packet_unref(packet.get());
    }
    for (int k = 0; k < 2; ++k) {
        if (decoders[k]) {
            // A null packet starts the flush; without it, pictures held back for reordering would
            // be missing from the counts.
            avcodec_send_packet(decoders[k].get(), nullptr);
            TakeFrames(decoders[k].get(), frame.get(), input->streams[indexes[k]]->time_base, reports[k]);
        }
    }
    avformat_close_input(&input);
    return report;
}

std::string FfmpegDecodeErrors(const std::string& path)
{
    // Error output is joined to the pipe, as that is the text wanted. The "file:" prefix keeps a
    // colon in the path from being read as a protocol.
    FILE* pipe = popen(("ffmpeg -nostdin -v error -i 'file:" + path + "' -f null - 2>&1").c_str(), "r");
    if (!pipe)
        return "ffmpeg did not run";
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    // A failed exit gives text even if the program printed nothing, so an empty result means both
    // a zero exit and no messages.
    return pclose(pipe) == 0 ? text : "ffmpeg failed: " + text;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    // True for a folder as well, since only the existence of the path is asked.
    return stat(path.c_str(), &st) == 0;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

GuardedBytes::GuardedBytes(const std::vector<uint8_t>& bytes)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Whole pages for the bytes plus one for the guard. With 4096-byte pages, 5000 bytes need 2 +
    // 1 = 3 pages; the guard starts at 8192 and the data at 8192 - 5000 = 3192. Empty input maps
    // the guard alone.
    const size_t pages = (bytes.size() + page - 1) / page + 1;
    mMapSize = pages * page;
    void* map = mmap(nullptr, mMapSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // On failure data() stays null and size() 0, and the destructor has nothing to unmap.
    if (map == MAP_FAILED)
        return;
    mMap = static_cast<uint8_t*>(map);
    uint8_t* guard = mMap + mMapSize - page;
    mprotect(guard, page, PROT_NONE);
    // Placed against the guard rather than at the start of the map, so that the first byte past
    // the end is already unreadable.
    uint8_t* start = guard - bytes.size();
    memcpy(start, bytes.data(), bytes.size());
    mData = start;
    mSize = static_cast<int>(bytes.size());
}

GuardedBytes::~GuardedBytes()
{
    if (mMap)
        munmap(mMap, mMapSize);
}
