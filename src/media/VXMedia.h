#pragma once
// VXMedia: the media object of one connection.
//
// It turns encoded H.264/H.265 key and delta frames into a converted picture (RGBA
// for the wall, or planar YUV 4:2:0), keeps the fisheye circle of the stream, decodes
// AAC audio to PCM (16-bit signed, mono, 8000 Hz), writes PNG snapshots of the next
// decoded picture and feeds a local recording (MediaRecorder).
//
// Ownership: exactly one per connection; the connection creates it, owns it and
// destroys it after its own threads have stopped. Nothing here starts a thread.
//
// Threads and locks, per group of operations below:
//  - decode thread ("D"): the connection's decode thread is the only caller of the
//    video and audio decoder operations. They never run concurrently with each other.
//    Decoding, the circle test, the conversion and snapshot writing take no lock
//    shared with other connections: every VXMedia owns its decoders, converter and
//    picture pool, so connections decode in parallel, each in its own serial order.
//    One lock around every connection's decoding would let a single slow picture (a
//    large key frame, a PNG being written) hold up every other camera of the wall, and
//    FFmpeg shares nothing between decoder instances that it would have to guard.
//  - any thread ("A"): the circle, wall-mode, view-state, flag and picture readers.
//    Every word they touch is atomic or guarded by an internal lock, so they may be
//    called from the library callback threads, the task thread, the engine's
//    callback threads and the render thread while the decode thread works.
//  - the picture: readers on other threads take it with AcquirePicture, which keeps
//    the bytes unchanged and alive for as long as the returned VXPicture is held.
//    GetPictureBuffer/GetPictureSize give the current picture without a hold and are
//    for the decode thread (the picture callback it runs right after a decode).
//
// Sizes: the picture has the decoded frame's own size (the stream's cropping
// applied), except an RGBA picture for a window that shows it smaller (SetShownSize),
// which is converted down to the shown size in the same pass; a picture taken for a
// snapshot always has the decoded size. GetVideoWidth/GetVideoHeight report the decoded
// size once a picture exists, and the size probed from the last key frame's sequence
// parameter set before that (its height rounded down to a multiple of 10 unless the
// circle test's reference width is not one: the uncropped 1088 rows of a 1080 camera
// read 1080); the held VXPicture says both.
#include "media/AvPtr.h"
#include "media/MediaCallbacks.h"
#include "media/MediaRecorder.h"
#include "media/PackedPicture.h"
#include "media/PicturePool.h"
#include "media/PictureScale.h"
#include "media/VXPicture.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

class VXMedia {
public:
    // Sets FFmpeg's log level to panic only; no decoder open, no circle, full-size
    // snapshots, reopen flag 1.
    VXMedia();
    // Releases both decoders and stops an open recording.
    ~VXMedia();
    VXMedia(const VXMedia&) = delete;
    VXMedia& operator=(const VXMedia&) = delete;

    // ---- video decoding (D) ----

    // Called with every key frame (the whole frame as header; borrowed for the call).
    // Probes the picture size from the frame's sequence parameter set; when a decoder
    // is open and the size or the codec changed, releases it; opens a decoder when
    // none is open. pixelFormat is the picture format: AV_PIX_FMT_RGBA or
    // AV_PIX_FMT_YUV420P.
    // Returns 0 a decoder was opened; -1 no decoder for the codec, or the pixel format
    // or probed size is unusable; -2 the decoder did not open; -3 the codec is not
    // H.264/H.265, the header holds no parsable sequence parameter set, or the open
    // decoder is kept (same codec, same size: callers ignore -3).
    int InitVideoDecoder(AVCodecID codecId, const uint8_t* header, int headerSize, AVPixelFormat pixelFormat);

    // Decodes one video frame (borrowed for the call). frameType 15 (side data) arms
    // the circle test for the object's lifetime. Returns 0 when a picture came out and
    // was converted (and any pending snapshot written), -1 when no picture came out
    // (decoder still buffering, corrupt data, conversion failed, bad length), -2 when
    // no decoder is open.
    int DecodeVideo(const uint8_t* data, int length, int frameType);
    // The frame header's time of the next packet; the pictures it yields carry it (for
    // the latency the wall measures from a live stream's send time to the upload).
    void SetFrameTimestamp(uint64_t timestampMs) { mFrameTimestampMs.store(timestampMs); }
    // DecodeVideo with the circle test allowed whether armed or not.
    int DecodeVideoData(const uint8_t* data, int length);

    // Closes the video decoder and drops the current picture (readers keep theirs).
    // No-op when none is open.
    void ReleaseVideoDecoder();

    // ---- decoder state (A) ----

    // 1 while a decoder is open and usable.
    bool IsVideoDecoderActive() const;
    // The connection calls this when it closes a channel (from its task thread):
    // DecodeVideo then returns -2 and the next InitVideoDecoder opens a fresh
    // decoder, freeing the old one on the decode thread.
    void MarkVideoDecoderInactive();
    // Codec of the open (or last marked inactive) decoder, AV_CODEC_ID_NONE when none.
    AVCodecID GetCodecId() const;

    // The reopen flag is kept for the connection's recording bookkeeping; an inactive
    // decoder always opens whatever it says.
    void SetReopenDecoder(uint8_t reopen);
    uint8_t GetReopenDecoder() const;

    // Set while the connection's picture callback is to be skipped; only the table's
    // all-output-off switch sets it (any thread).
    uint8_t GetSkipFrameCallback() const;
    void SetSkipFrameCallback(uint8_t skip);

    void SetLensParamFlag(uint8_t flag);
    uint8_t GetLensParamFlag() const;

    // Clears the probed and picture sizes, the circle and the lens flag.
    void ResetVideoInfo();

    // ---- picture (see the thread notes above) ----

    // Current picture bytes / size in bytes, or null / 0 before the first picture of
    // the open decoder; the size is that of the converted picture, which may be smaller
    // than the video size (SetShownSize). Decode thread (or while no decode can run).
    const uint8_t* GetPictureBuffer() const;
    int GetPictureSize() const;
    // The current picture, held for the caller (A). Empty before the first picture.
    VXPicture AcquirePicture() const;

    // (A) The size the window showing this stream draws it at; RGBA pictures from the
    // next decoded one on are converted to ScaledPictureSize (media/PictureScale.h) of
    // it. 0 x 0 (the start): every picture at its decoded size.
    void SetShownSize(int width, int height);
    PictureSize GetShownSize() const;

    // (A) Picture size, or the probed size before the first picture; 0 when unknown.
    int GetVideoWidth() const;
    int GetVideoHeight() const;

    // For a YUV 4:2:0 picture: plane 0 (Y), 1 (U), 2 (V) of the current picture and
    // their byte sizes; null / 0 for other planes, other formats or no picture. (D)
    const uint8_t* GetPicturePlane(int plane) const;
    int GetPicturePlaneSize(int plane) const;

    // A second YUV description that nothing fills: always null / 0.
    const uint8_t* GetYuvPlane(int plane) const;
    int GetYuvSize() const;
    int GetYuvWidth() const;
    int GetYuvHeight() const;

    // ---- fisheye circle, wall mode, view state (A) ----

    // Centre and radius in picture pixels; all 0 when no circle is known. The three
    // values are read together (never a mix of two updates).
    void GetCircleParameter(float* centerX, float* centerY, float* radius) const;
    // Device side data: stores the circle (radius first).
    void UpdateCircleParameter(int radius, int centerX, int centerY);
    // The circle as above together with the wall mode, which is stored only when it
    // is 0 or more (as SetCircleParameter does).
    void UpdateCircleParameter(int radius, int centerX, int centerY, int wallMode);
    // True while a circle is known: a radius above 0, from the device or measured.
    bool HasCircleParameter() const;
    // Stores the circle truncated to int; stores wallMode only when it is 0 or more.
    void SetCircleParameter(uint8_t fromDevice, float centerX, float centerY, float radius, int wallMode);
    int GetWallMode() const;

    void SetViewState(uint8_t state);
    uint8_t GetViewState() const;

    // The crop-box rule shared with the file players: adjusts the box found by a
    // circle scan of a picture of the given height and width.
    static void AdjustCropBox(int* left, int* right, int* top, int* bottom, int height, int width);

    // ---- audio (D) ----

    // Opens the AAC (or other) audio decoder once; the arguments other than codecId
    // and frameSize are not used (the decoder is set up for 8000 Hz mono and adopts
    // the stream's own parameters). Returns 0 opened, 1 already open, -1 no decoder,
    // -2 no context, another negative value: FFmpeg's error from opening.
    int InitAudioDecoder(AVCodecID codecId, int sampleRate, int channels, int bitsPerSample, int frameSize);

    // Decodes one packet into outPcm as 16-bit mono 8000 Hz PCM, writing at most
    // outCapacity bytes; *outSize gets the bytes written. Returns 0 on success, -1
    // when no decoder is open, the packet does not decode or yields no samples, or an
    // argument is invalid (then *outSize is 0 and outPcm untouched).
    int DecodeAudio(const uint8_t* data, int length, uint8_t* outPcm, int outCapacity, int* outSize);

    // Frees the audio decoder; no-op when not open.
    void ReleaseAudioDecoder();

    // ---- snapshots ----

    // (A; the connection's caller thread) The result callback for later requests.
    void SetCaptureCallback(CaptureResultCallback callback);
    // (A) Arms one snapshot: the next decoded picture is written to fileName as PNG,
    // at the picture's size when fullSize is non-zero, else at 100 x 100; the result
    // goes to the capture callback with owner as its user value. A later request
    // before that picture replaces the name (each request still takes one picture).
    // The name follows OutputFile's rules (an existing regular file is replaced whole,
    // a link or any other kind of file fails the snapshot). Returns false and arms
    // nothing when fileName is null, empty or 1024 bytes or longer.
    bool CaptureImage(const char* fileName, int fullSize, void* owner);
    // Number of armed snapshots.
    int GetPendingCaptures() const;
    // (A) Writes the current picture (held while it is written) as PNG at its size now.
    // 0 written, -1 no picture or the write failed. Reports to the capture callback.
    int CaptureCurImage(const char* fileName);
    // (A) Writes the current picture as a small PNG: unless
    // both keep flags are set, the width is halved until it is at most 200 and the
    // height is halved as often. 0 written; -1 without a picture (nothing reported) or
    // when the write failed (reported to the capture callback). The second argument is
    // unused.
    int CaptureCurThumbnail(const char* fileName, int unused, int keepWidth, int keepHeight);

    // ---- recording ----
    // One MediaRecorder per recording, owned here and guarded by mRecordMutex: every
    // recording operation takes it, so a stop from the page's thread never runs
    // inside a write on the decode thread.

    void SetRecordCallback(RecordEventCallback callback);
    // (A) Stops a recording still open (whatever the new name), then opens a new one: MOV with AAC, or AVI
    // with MP3 when the name ends in ".avi"/".AVI"; isHevc selects H.265 (refused
    // for AVI); fps times AVI's frames (outside 1..120: the stream's own rate);
    // audioType 1 AAC (copied), 2 G.711 A-law, 3 G.711 mu-law, other: no audio.
    // bitRate and owner are not used. Returns 1 opened, -1 refused (bad name, a link
    // or anything but a regular file at the name, folder not writable, missing codec;
    // an existing file is replaced when the recording closes, see OutputFile.h); no
    // file is created until a decodable picture has arrived.
    int StartRecord(const char* fileName, uint8_t isHevc, int fps, int audioType, int bitRate, void* owner);
    // (A) One frame of the connection's stream, borrowed for the call. kind 1 / 2: a
    // key / other video frame that came interval ms after the previous video frame
    // (outside 1..kLongestRecordIntervalMs: 66); 0: G.711 audio; < 0: AAC audio behind its ADTS header
    // (or the device's header and then the ADTS header). Other kinds (side data,
    // dropped frames) are not recorded; payloads outside 1..kMaxEncodedFrameBytes are
    // ignored. timestampMs is the device's time of the frame: audio that comes later
    // than the sound before it lasts leaves that gap (MediaRecorder.h); video is timed
    // by the intervals.
    // Returns 0 while the recording goes on (or none is open), -1 when it has just
    // ended on a failure (no probe, no decodable picture within the kept frames, file
    // not creatable, muxer error) or on audio of the other kind than it records (G.711
    // into an AAC recording or AAC into a G.711 one, from a camera that changed its
    // codec): it has then been closed with what it had written, and IsRecording is false.
    int WriteRecordFrame(const uint8_t* data, int length, int kind, int interval, uint64_t timestampMs);
    // (A) Closes an open recording (drain, trailer). A file of fewer than
    // discardBelowBytes bytes is not kept (MediaRecorder::Close). Returns a
    // RecordStopResult; *fileBytes (when given) gets the size of the file it finished,
    // or -1.
    int StopRecord(int64_t discardBelowBytes = 0, int64_t* fileBytes = nullptr);
    bool IsRecording() const;

    // Used only by connection-table code that nothing reaches.
    bool ReturnFalse(int) const { return false; }

private:
    int DecodeVideoFrame(const uint8_t* data, int length, bool circleTestAllowed);
    bool OpenVideoDecoder(AVCodecID codecId, AVPixelFormat pixelFormat, int* result);
    int ProbeVideoHeader(AVCodecID codecId, const uint8_t* header, int headerSize);
    // fullSize: at the decoded size whatever the shown size (a snapshot is pending).
    bool ConvertPicture(const AVFrame* frame, bool fullSize);
    void RunCircleTest(const AVFrame* frame);
    void DropMeasuredCircle(const AVFrame* frame);
    void TestCircleRound(const AVFrame* frame, int* left, int* right, int* top, int* bottom, uint8_t threshold);
    void WritePendingCapture();
    bool PrepareResampler(const AVFrame* frame);
    // The current picture as PNG, with the snapshot's printed lines: at the video's size,
    // or scaled to width x height. WriteScaledPNG is the same without any printed line.
    // All report to the capture callback.
    int WritePNG(const char* fileName);
    int WritePNG(const char* fileName, int width, int height);
    int WritePicturePng(const VXPicture& picture, const char* fileName, int width, int height);
    int WriteScaledPNG(const char* fileName, int width, int height);
    void ReportCapture(int ok, const char* fileName);

    // Video decoder: decode thread only.
    AvCodecContextPtr mVideoContext;
    AvFramePtr mDecodedFrame;
    AvFramePtr mSpareFrame;                   // receives further pictures of one packet
    AvPacketPtr mVideoPacket;
    PackedPictureConverter mConverter;        // follows the frame's format and size
    AVPixelFormat mPixelFormat = AV_PIX_FMT_RGBA;
    std::atomic<int> mCodecId{AV_CODEC_ID_NONE};
    std::atomic<uint8_t> isVideoDecoderActive{0};  // 1 while a decoder is open and usable
    std::atomic<uint8_t> mReopenDecoder{1};
    std::atomic<uint8_t> mSkipFrameCallback{0};
    std::atomic<uint8_t> mLensParamFlag{0};

    // Probed size (decode thread writes, ResetVideoInfo clears) and picture size.
    std::atomic<int> mWidth{0};
    std::atomic<int> mHeight{0};
    std::atomic<int> mPictureWidth{0};
    std::atomic<int> mPictureHeight{0};
    // mPicture, the converted picture, is this pool's current picture, and mPictureSize
    // its byte size (GetPictureSize). A pool rather than one buffer: a picture that a
    // reader holds never changes under it while the next one is converted.
    PicturePool mPictures;
    std::atomic<uint64_t> mFrameTimestampMs{0};
    std::atomic<uint32_t> mShownSize{0};  // PackShownSize; written by the engine, read by the decode thread

    // Circle test reference size: written on the decode thread; GetVideoHeight reads the
    // width from any thread.
    std::atomic<int> mRefWidth{0};
    int mRefHeight = 0;
    std::atomic<uint8_t> mCircleTestArmed{0};

    // Circle: guarded by mCircleMutex.
    mutable std::mutex mCircleMutex;
    int mRadius = 0;
    int mCenterX = 0;
    int mCenterY = 0;
    uint8_t mCircleFromDevice = 0;
    std::atomic<int> mWallMode{0};
    std::atomic<uint8_t> mViewState{0};

    // Snapshots: the name, the callback and the owner value are guarded by
    // mCaptureMutex; the count is atomic.
    mutable std::mutex mCaptureMutex;
    std::atomic<int> mCaptureImage{0};
    char mCaptureFileName[1024] = {};
    int mCaptureFullSize = 1;
    CaptureResultCallback mCaptureCallback = nullptr;
    void* mUserData = nullptr;

    // Audio decoder: decode thread only.
    AvCodecContextPtr mAudioContext;
    AvFramePtr mAudioFrame;
    AvPacketPtr mAudioPacket;
    SwrContextPtr mResampler;                 // rebuilt when the input layout/format/rate changes
    int mResamplerInRate = 0;
    int mResamplerInFormat = -1;
    int mResamplerInChannels = 0;
    bool mAudioOpen = false;

    // Recording: the recorder under mRecordMutex; the count is atomic so that
    // IsRecording and the no-recording fast path take no lock.
    std::mutex mRecordMutex;
    std::unique_ptr<MediaRecorder> mRecorder;
    std::atomic<int> mRecordCount{0};
    std::atomic<RecordEventCallback> mRecordCallback{nullptr};
};
