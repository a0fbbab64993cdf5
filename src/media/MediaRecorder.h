#pragma once
// MediaRecorder: writes one recording of a live stream into a QuickTime MOV file, or
// an AVI file when the name's extension is exactly "avi" or "AVI".
//
// Video (H.264 or H.265, Annex B) is copied: split into packets by FFmpeg's parser,
// never re-encoded. G.711 audio is decoded and encoded to AAC (MOV) or MP3 (AVI, the
// libmp3lame encoder); AAC audio (raw, without its ADTS header) is copied and
// declared with the configuration of its ADTS header.
//
// Life: Open -> frames wait in memory until the video stream is known (the stream
// probe and a test decode of one picture) -> the file is created and the header
// written -> frames are written as they come -> Close drains the parser and the
// encoder and writes the trailer. A recording that cannot get there (no probe, no
// decodable picture within the pending budget, file not creatable, muxer refusal)
// turns failed: every later write returns -1 and nothing more is kept.
//
// The file: the name is opened by OutputFile (a new file, or an existing regular file
// replaced at Close, unless the recording is discarded as too short; never a link,
// never an FFmpeg protocol) and the muxer writes to its descriptor. MOV goes out in
// fragments cut at video key frames, each complete in the file once the next group
// begins, so a process that dies keeps all but its last group of pictures; Close adds
// the fragments' index. AVI is written as one piece.
//
// Timestamps: video is timed by the intervals the caller gives (milliseconds since
// the previous video frame, up to a minute, so a gap in the pictures stays in the file's
// time); audio by its sample count from 0, and by the device's time of each chunk where
// it has one: a chunk that comes more than kAudioGapMs (and at most a minute) later than
// the sound before it fills leaves that gap, as silence in encoded sound and as a step
// of the timestamps in copied AAC (which an AVI, keeping no audio times, cannot show).
// Audio that comes before the first key frame waits with the rest for the header, and
// the first picture then lies as far into the file as that audio lasts, so that sound
// and picture keep their relation; an AVI's streams all begin together, so there that
// audio is left out instead. Both are kept in those units and rescaled to each
// stream's time base as the muxer chose it when the header was written.
//
// Threads: not thread-safe. The owner (VXMedia) serialises every call under its
// recorder lock. The probe's read callback runs inside ProbeVideoStream.
#include "media/AdtsHeader.h"
#include "media/AvPtr.h"
#include "media/ByteFifo.h"
#include "media/OutputFile.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
struct AVFormatContext;
struct AVIOContext;
struct AVCodecParserContext;
struct AVStream;
}

class MediaRecorder {
public:
    // Frames (video and audio together) and bytes that may wait for the header.
    static constexpr int kMaxPendingFrames = 300;
    static constexpr int kMaxPendingBytes = 32 * 1024 * 1024;
    // Video frames the header waits for the first copied AAC chunk (its ADTS header
    // describes the stream); after that the stream is declared 8000 Hz mono.
    static constexpr int kAacConfigWaitFrames = 30;
    // How much later than its sound so far an audio chunk may come before the time
    // between is a gap: more than a device's sending jitters by.
    static constexpr int kAudioGapMs = 200;

    enum VideoType { kVideoNone = -1, kVideoH264 = 0, kVideoH265 = 1 };
    enum AudioType { kAudioNone = -1, kAudioAlaw = 0, kAudioUlaw = 1, kAudioAac = 2 };

    MediaRecorder();
    // Release: frees everything; an opened recording is closed first.
    ~MediaRecorder();
    MediaRecorder(const MediaRecorder&) = delete;
    MediaRecorder& operator=(const MediaRecorder&) = delete;

    // Before Open.
    void SetFileName(const char* fileName);
    // Frames per second the file declares (AVI's time base counts in them); -1 (or
    // anything outside 1..120) declares the stream's own (RecordFrameRate.h): the rate
    // its parameter sets give, known with its first picture, or for a stream whose
    // parameter sets give none, the measured distance of its first kMeasuredRateFrames
    // frames (the header waits for them).
    void SetFrameRate(int fps);
    // PCM of the G.711 input: its rate (8000..48000, else kept at 8000); G.711 is
    // mono and 16-bit whatever channels and bitsPerSample say.
    void SetAudioParams(int sampleRate, int channels, int bitsPerSample);
    // Configuration of copied AAC; the last one given before the audio stream is made
    // describes it (without any within kAacConfigWaitFrames, 8000 Hz mono AAC LC).
    void SetCopiedAacConfig(const AdtsHeader& header);

    // True when the container takes AVI: the text after the last '.' is "avi" or "AVI".
    static bool IsAviFileName(const char* fileName);

    // Sets up parsers, the check decoder and the audio encoder. False, with nothing
    // kept, when already opened, both types are none, H.265 is asked for AVI, a codec
    // or the muxer is missing, or the file's folder is not writable. Creates no file.
    bool Open(int videoType, int audioType);

    // One video frame (a whole access unit or more, borrowed for the call) that came
    // intervalMs after the previous one. Frames before the first key frame
    // (isKey false) while nothing is written are dropped. 0 accepted (written or
    // waiting), -1 the recording has failed (see above).
    int WriteVideo(const uint8_t* data, int length, bool isKey, int intervalMs);
    // One audio chunk: G.711 codes, or one raw AAC frame, with the device's time of it
    // in ms (0: unknown, no gap is seen before it). 0 accepted, -1 failed.
    // Chunks before the first key frame are kept (see Timestamps), at most as many as
    // the pending budget holds: the oldest go first.
    int WriteAudio(const uint8_t* data, int length, uint64_t deviceMs = 0);

    // What Close did with the file.
    enum class CloseResult {
        kNoFile,     // none was written (no header yet, already closed, not opened)
        kKept,       // the file is at its name (new, or replacing the one that was there)
        kDiscarded,  // shorter than asked: removed, and a file that was at the name stays as it was
    };
    // Drains the parser and the encoder into the file and writes the trailer when the
    // header was written; frees the pending frames. A file of fewer than
    // discardBelowBytes bytes is not kept (a recording too short to be of use): a new
    // name is removed, and an existing file it was to replace is left whole. Idempotent:
    // a second Close returns kNoFile.
    CloseResult Close(int64_t discardBelowBytes = 0);
    // The size of the file Close finished (kept or discarded); -1 before, or without one.
    int64_t FileBytes() const { return mFileBytes; }

    bool IsOpened() const { return mOpened; }
    bool HasAudio() const { return mHasAudio; }
    int AudioType() const { return mAudioType; }
    bool IsFailed() const { return mFailed; }
    bool IsHeaderWritten() const { return mHeaderWritten; }
    bool IsAvi() const { return mAvi; }
    // The rate the file declares once its video stream is made, else {0, 1}.
    AVRational FrameRate() const { return mFrameRate; }
    // Why the recording failed; empty when it has not.
    const std::string& FailureReason() const { return mFailureReason; }

private:
    struct Buffer {
        std::vector<uint8_t> data;
        int interval = 0;  // video: ms since the previous frame; audio: the gap before it
    };

    // video
    bool OpenVideo();
    bool ProbeVideoStream();
    static int ReadFifoPacket(void* opaque, uint8_t* buffer, int size);
    void CloseProbeInput();
    // A copy of a frame with FFmpeg's input padding: the parsers read past its end.
    // Valid until the next call.
    const uint8_t* ParserInput(const uint8_t* data, int length);
    bool CheckDecode(const uint8_t* data, int length);
    // Whether the rate to declare is known (see SetFrameRate).
    bool FrameRateKnown() const;
    // The distances of the kept video frames from the ones before them (the first
    // one's is from before the recording and is left out).
    std::vector<int> PendingIntervals() const;
    // At the first key frame: where the picture starts after the audio kept before it.
    void PlaceVideoAfterLeadAudio();
    double AudioChunkMs(int length) const;
    // The gap before a chunk that came at deviceMs (see Timestamps), 0 for none.
    int AudioGapMs(uint64_t deviceMs, int length);
    void ReleaseCheckDecoder();
    bool WriteVideoPacket(const uint8_t* data, int length, int intervalMs);
    bool WriteParsedVideo(const uint8_t* data, int size, int64_t ptsMs, bool key);
    void FlushParser();

    // audio
    bool OpenAudioEncoder();
    bool AddAudioStream();
    bool WriteAudioChunk(const uint8_t* data, int length, int gapMs);
    bool EncodeAudio(const uint8_t* data, int length, int gapMs);
    bool EncodePcmFrame(int samples);
    bool DrainEncoder();
    bool WriteCopiedAac(const uint8_t* data, int length, int gapMs);
    void FlushEncoder();

    // both
    bool StreamsReady() const;
    bool WriteHeader();
    bool WritePending();
    bool Keep(std::deque<Buffer>* list, const uint8_t* data, int length, int interval);
    bool WritePacket(AVPacket* packet);
    int Fail(const char* reason);
    void Release();

    std::string mFileName;
    int mSetFrameRate = -1;                   // SetFrameRate's, -1: the stream's own
    AVRational mSpsFrameRate = {0, 1};        // from the check decoder's first picture
    AVRational mFrameRate = {0, 1};           // declared, once the video stream is made
    int mSampleRate = 8000;
    const int mChannels = 1;
    AdtsHeader mAacConfig;
    bool mAvi = false;

    AVFormatContext* mOutput = nullptr;  // owned; freed by Release
    OutputFile mFile;                    // what mOutput's I/O context writes to
    int mVideoStream = -1;
    int mAudioStream = -1;
    bool mOpened = false;
    bool mHasVideo = false;
    bool mHasAudio = false;
    bool mHeaderWritten = false;
    int64_t mFileBytes = -1;
    bool mFailed = false;
    std::string mFailureReason;
    int mVideoType = kVideoNone;
    int mAudioType = kAudioNone;

    // Probe input (only until the video stream is made).
    AVFormatContext* mProbeInput = nullptr;
    AVIOContext* mProbeIo = nullptr;
    ByteFifo mProbeFeed;

    // Waiting for the header; their sizes are counted together.
    std::deque<Buffer> mPendingVideo;
    std::deque<Buffer> mPendingAudio;
    int64_t mPendingBytes = 0;
    bool mSeenKeyFrame = false;
    bool mPictureChecked = false;  // the check decoder gave its picture
    double mLeadAudioMs = 0;       // audio kept before the first key frame

    // Parsers: the split one lives as long as the recording, the check one and the
    // check decoder only until the video stream is made.
    AVCodecParserContext* mSplitParser = nullptr;
    AVCodecParserContext* mCheckParser = nullptr;
    AvCodecContextPtr mSplitContext;  // never opened; the parser's context
    AvCodecContextPtr mCheckContext;  // opened decoder
    AvFramePtr mCheckFrame;
    AvPacketPtr mPacket;              // reused for every packet sent or written
    std::vector<uint8_t> mParserInput;  // ParserInput's copy

    // Audio encoder (G.711 input only).
    AvCodecContextPtr mEncoder;
    AvFramePtr mEncoderFrame;
    SwrContextPtr mResampler;          // S16 to the encoder's sample format
    std::vector<int16_t> mPcm;         // gathered samples not yet encoded
    int64_t mAudioSamples = 0;         // pts of the next encoder frame, in samples
    int64_t mEncoderPriming = -1;      // AVI: samples the first packet lies before 0

    // Timestamps: video in ms, copied audio in samples.
    int64_t mVideoTimestamp = 0;       // of the last frame given to the split parser
    int64_t mVideoStartMs = 0;         // of the first one
    bool mFirstVideoFrame = true;
    int64_t mLastVideoDts = -1;        // in the stream's time base
    int mLastInterval = 66;
    int64_t mCopiedAudioTimestamp = 0;
    // The device's time of the chunk that began the sound's current run without a gap
    // (0: none yet), and the sound given since.
    uint64_t mAudioRunStartMs = 0;
    double mAudioRunMs = 0;
};
