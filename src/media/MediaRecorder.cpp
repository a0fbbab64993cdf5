// MediaRecorder: set-up, header, pending frames, close and release.
#include "media/MediaRecorder.h"

#include "media/FileAvio.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

MediaRecorder::MediaRecorder() = default;

MediaRecorder::~MediaRecorder() { Release(); }

void MediaRecorder::SetFileName(const char* fileName) { mFileName = fileName ? fileName : ""; }

void MediaRecorder::SetFrameRate(int fps) { mSetFrameRate = fps >= 1 && fps <= 120 ? fps : -1; }

void MediaRecorder::SetAudioParams(int sampleRate, int channels, int bitsPerSample)
{
    if (sampleRate >= 8000 && sampleRate <= 48000)
        mSampleRate = sampleRate;
    // G.711 is mono whatever the caller says.
}

void MediaRecorder::SetCopiedAacConfig(const AdtsHeader& header) { mAacConfig = header; }

bool MediaRecorder::IsAviFileName(const char* fileName)
{
    if (!fileName)
        return false;
    const char* dot = strrchr(fileName, '.');
    const char* extension = dot ? dot + 1 : fileName;
    return strcmp(extension, "avi") == 0 || strcmp(extension, "AVI") == 0;
}

namespace {

// The folder of a path must take a new file; the file itself is made later.
bool FolderWritable(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

bool MediaRecorder::Open(int videoType, int audioType)
{
    mVideoTimestamp = 0;
    if (mOpened || mFailed)
        return false;
    if (videoType != kVideoH264 && videoType != kVideoH265)
        videoType = kVideoNone;
    if (audioType != kAudioAlaw && audioType != kAudioUlaw && audioType != kAudioAac)
        audioType = kAudioNone;
    if (videoType == kVideoNone && audioType == kAudioNone)
        return false;
    std::string why;
    if (!OutputFile::CheckName(mFileName, &why)) {
        printf("MediaRecorder: %s refused: %s\n", mFileName.c_str(), why.c_str());
        return false;
    }
    if (!FolderWritable(mFileName)) {
        printf("MediaRecorder: cannot create a file in the folder of %s\n", mFileName.c_str());
        return false;
    }
    mCopiedAudioTimestamp = 0;
    mAvi = IsAviFileName(mFileName.c_str());
    if (mAvi && videoType == kVideoH265) {
        printf("MediaRecorder: H.265 cannot be recorded to AVI\n");
        return false;
    }
    if (avformat_alloc_output_context2(&mOutput, nullptr, mAvi ? "avi" : "mov", nullptr) < 0 || !mOutput) {
        mOutput = nullptr;
        return false;
    }
    mHasVideo = videoType != kVideoNone;
    mHasAudio = audioType != kAudioNone;
    mVideoType = videoType;
    mAudioType = audioType;
    mPacket.reset(av_packet_alloc());
    // Copied AAC needs no encoder: opening one would only cost time.
    if (!mPacket || (mHasVideo && !OpenVideo()) || (mHasAudio && audioType != kAudioAac && !OpenAudioEncoder())) {
        Release();
        return false;
    }
    mOpened = true;
    return true;
}

int MediaRecorder::Fail(const char* reason)
{
    if (!mFailed) {
        mFailed = true;
        mFailureReason = reason;
        printf("MediaRecorder: recording %s failed: %s\n", mFileName.c_str(), reason);
    }
    mPendingVideo.clear();
    mPendingAudio.clear();
    mPendingBytes = 0;
    mProbeFeed.Reset();
    return -1;
}

bool MediaRecorder::Keep(std::deque<Buffer>* list, const uint8_t* data, int length, int interval)
{
    const int frames = static_cast<int>(mPendingVideo.size() + mPendingAudio.size());
    if (frames >= kMaxPendingFrames || mPendingBytes + length > kMaxPendingBytes)
        return false;
    Buffer buffer;
    buffer.data.assign(data, data + length);
    buffer.interval = interval;
    list->push_back(std::move(buffer));
    mPendingBytes += length;
    return true;
}

bool MediaRecorder::StreamsReady() const
{
    return (!mHasVideo || mVideoStream >= 0) && (!mHasAudio || mAudioStream >= 0);
}

bool MediaRecorder::WriteHeader()
{
    if (mHeaderWritten)
        return true;
    if (!(mOutput->oformat->flags & AVFMT_NOFILE)) {
        if (!mFile.Open(mFileName)) {
            printf("MediaRecorder: %s: %s\n", mFileName.c_str(), mFile.Error().c_str());
            Fail("the file cannot be created");
            return false;
        }
        mOutput->pb = OpenFileAvio(mFile.Fd());
        if (!mOutput->pb) {
            mFile.Discard();
            Fail("out of memory");
            return false;
        }
    }
    AVDictionary* options = nullptr;
    if (!mAvi) {
        // A fragment per group of pictures, each complete in the file once the next
        // key frame arrives: a recording cut short by a crash keeps all but its last
        // group. Close still ends the file properly (an index of the fragments).
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+delay_moov+default_base_moof", 0);
    }
    const int written = avformat_write_header(mOutput, &options);
    av_dict_free(&options);
    if (written < 0) {
        // What we made holds nothing usable.
        CloseFileAvio(&mOutput->pb);
        mFile.Discard();
        Fail("the muxer refused the streams");
        return false;
    }
    mHeaderWritten = true;
    return true;
}

bool MediaRecorder::WritePending()
{
    // Video first: audio chunks sort in by their timestamps in the muxer's queue. Each
    // frame keeps its own interval: at a fixed 66 ms the frames the header waited for
    // would play at another speed than the rest.
    while (!mPendingVideo.empty()) {
        const Buffer buffer = std::move(mPendingVideo.front());
        mPendingVideo.pop_front();
        if (!WriteVideoPacket(buffer.data.data(), static_cast<int>(buffer.data.size()), buffer.interval))
            return false;
    }
    while (!mPendingAudio.empty()) {
        const Buffer buffer = std::move(mPendingAudio.front());
        mPendingAudio.pop_front();
        if (!WriteAudioChunk(buffer.data.data(), static_cast<int>(buffer.data.size()), buffer.interval))
            return false;
    }
    mPendingBytes = 0;
    return true;
}

bool MediaRecorder::WritePacket(AVPacket* packet)
{
    const int result = av_interleaved_write_frame(mOutput, packet);
    av_packet_unref(packet);
    if (result < 0) {
        Fail("the muxer refused a packet");
        return false;
    }
    return true;
}

MediaRecorder::CloseResult MediaRecorder::Close(int64_t discardBelowBytes)
{
    mPendingVideo.clear();
    mPendingAudio.clear();
    mPendingBytes = 0;
    if (!mOpened)
        return CloseResult::kNoFile;
    mOpened = false;
    if (!mHeaderWritten)
        return CloseResult::kNoFile;
    // Drains write what they can even after a packet was refused.
    if (mVideoStream >= 0)
        FlushParser();
    if (mEncoder && mAudioStream >= 0)
        FlushEncoder();
    av_write_trailer(mOutput);
    if (mOutput->oformat->flags & AVFMT_NOFILE)
        return CloseResult::kKept;
    const bool whole = CloseFileAvio(&mOutput->pb);
    mFileBytes = mFile.Size();
    // A short recording is dropped before it replaces anything: deleted only after the
    // rename, it would have cost the user the file that had that name.
    if (discardBelowBytes > 0 && mFileBytes < discardBelowBytes) {
        mFile.Discard();
        return CloseResult::kDiscarded;
    }
    // A new file keeps what reached it even after a write error; a replacement that did
    // not get written whole leaves the existing file as it was.
    if (!whole && !mFile.CreatedName()) {
        mFile.Discard();
        return CloseResult::kNoFile;
    }
    if (!mFile.Commit()) {
        printf("MediaRecorder: %s: %s\n", mFileName.c_str(), mFile.Error().c_str());
        return CloseResult::kNoFile;
    }
    return CloseResult::kKept;
}

void MediaRecorder::Release()
{
    Close();
    CloseProbeInput();
    ReleaseCheckDecoder();
    if (mSplitParser) {
        av_parser_close(mSplitParser);
        mSplitParser = nullptr;
    }
    mSplitContext.reset();
    mEncoder.reset();
    mEncoderFrame.reset();
    mResampler.reset();
    mPcm.clear();
    mPacket.reset();
    if (mOutput) {
        CloseFileAvio(&mOutput->pb);
        avformat_free_context(mOutput);
        mOutput = nullptr;
    }
    mVideoStream = mAudioStream = -1;
    mOpened = mHasVideo = mHasAudio = mHeaderWritten = false;
    mAudioSamples = 0;
    mVideoTimestamp = 0;
    mVideoStartMs = 0;
    mLeadAudioMs = 0;
    mCopiedAudioTimestamp = 0;
    mAudioRunStartMs = 0;
    mAudioRunMs = 0;
}
