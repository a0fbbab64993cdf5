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

FileReport ReadRecording(const std::string& path)
{
    FileReport report;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return report;
    if (avformat_find_stream_info(input, nullptr) < 0) {
        avformat_close_input(&input);
        return report;
    }
    report.opened = true;
    report.format = input->iformat->name;
    const int videoIndex = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audioIndex = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AvCodecContextPtr decoder;
    if (audioIndex >= 0) {
        const AVCodecParameters* par = input->streams[audioIndex]->codecpar;
        report.audio.codec = par->codec_id;
        report.audio.sampleRate = par->sample_rate;
        report.audio.extradataSize = par->extradata_size;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        decoder.reset(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(decoder.get(), par);
        if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
            decoder.reset();
    }
    if (videoIndex >= 0) {
        const AVStream* video = input->streams[videoIndex];
        report.video.codec = video->codecpar->codec_id;
        report.video.frameRate = video->r_frame_rate;
        report.video.averageRate = video->avg_frame_rate;
    }
    AvPacketPtr packet(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    auto receive = [&]() {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0)
            report.audio.decodedSamples += frame->nb_samples;
    };
    while (av_read_frame(input, packet.get()) >= 0) {
        const int index = packet->stream_index;
        StreamReport* s = index == videoIndex ? &report.video : index == audioIndex ? &report.audio : nullptr;
        if (s) {
            const AVRational tb = input->streams[index]->time_base;
            const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            if (s->packets == 0)
                s->firstIsKey = key;
            ++s->packets;
            s->keyPackets += key ? 1 : 0;
            // AVI stores no presentation times: its decode times stand in.
            const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            const double pts = ts == AV_NOPTS_VALUE ? 0 : ts * av_q2d(tb);
            s->pts.push_back(pts);
            s->end = std::max(s->end, pts + packet->duration * av_q2d(tb));
            if (index == audioIndex && decoder) {
                if (avcodec_send_packet(decoder.get(), packet.get()) < 0)
                    ++s->decodeErrors;
                receive();
            }
        }
        av_packet_unref(packet.get());
    }
    if (decoder) {
        avcodec_send_packet(decoder.get(), nullptr);
        receive();
    }
    avformat_close_input(&input);
    return report;
}

bool FileExists(const std::string& path)
{
    struct stat st;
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
    const size_t pages = (bytes.size() + page - 1) / page + 1;
    mMapSize = pages * page;
    void* map = mmap(nullptr, mMapSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        return;
    mMap = static_cast<uint8_t*>(map);
    uint8_t* guard = mMap + mMapSize - page;
    mprotect(guard, page, PROT_NONE);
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
