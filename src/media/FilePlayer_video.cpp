/*
 * Turns queued compressed video packets into cropped RGBA pictures and hands them to the frame
 * callbacks, paced by the rate in each frame head. DoVideoThread drives the rest: it opens a
 * decoder on demand, looks for the crop box when the picture size changes, and converts each
 * decoded picture. Decoder, crop box and RGBA buffer are members reused from picture to picture.
 * The seek serial links this thread to seeking: packets and pictures that carry an older serial
 * are dropped.
 */
#include "media/FilePlayer.h"

#include "media/CircleScan.h"
#include "media/PackedPicture.h"

#include <chrono>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace {
constexpr int kVideoPollMs = 41;
constexpr int kFileCircleThreshold = 130;
// Heads with no usable rate are paced as the common camera rate.
constexpr int kDefaultFps = 25;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Whole milliseconds per frame: 25 gives 40 and 30 gives 33. The upper limit of 1000 keeps the
// result at 1 or more, and zero or negative rates fall back to 40.
int PaceMs(int fps) { return 1000 / (fps > 0 && fps <= 1000 ? fps : kDefaultFps); }
}  // namespace

bool FilePlayer::InitVideoDecoder(const RecordFrameHead& head)
{
    printf("Init video decoder.\n");
    // The old decoder goes first, so a failed open leaves mDecoder null and the next current
    // packet tries again.
    ReleaseVideoDecoder();
    const AVCodec* codec =
        avcodec_find_decoder(head.codecType == kRecordCodecH264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
    if (!codec) {
        printf("Fail to find decoder.\n");
        return false;
    }
    AvCodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) {
        printf("Fail to open video decoder.\n");
        return false;
    }
    context->width = head.Width();
    context->height = head.Height();
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        printf("Fail to open video decoder.\n");
        return false;
    }
    mDecoder = std::move(context);
    mDecoderCodec = head.codecType;
    if (!mDecoded)
        mDecoded.reset(av_frame_alloc());
    return mDecoded != nullptr;
}

void FilePlayer::ReleaseVideoDecoder()
{
    mDecoder.reset();
    mDecoderCodec = 0;
}

bool FilePlayer::TestCircleRound(const AVFrame* frame, int* left, int* right, int* top, int* bottom,
                                 uint8_t threshold)
{
    LumaPlane plane;
    if (!left || !right || !top || !bottom || !LumaPlaneOf(frame, &plane))
        return false;
    const CircleBox box = ScanCircleBox(plane, frame->width, frame->height, threshold);
    *left = box.left;
    *right = box.right;
    *top = box.top;
    *bottom = box.bottom;
    // Height goes before width here, the reverse of the scan call above.
    AdjustCropBox(left, right, top, bottom, frame->height, frame->width);
    return true;
}

void FilePlayer::AdjustCropBox(int* left, int* right, int* top, int* bottom, int height, int width)
{
    ::AdjustCropBox(left, right, top, bottom, height, width);
}

void FilePlayer::FindCropBox(const AVFrame* frame)
{
    const int w = frame->width;
    const int h = frame->height;
    // The whole picture is set first, so each early return below leaves a usable box.
    mCropLeft = mCropTop = 0;
    mCropWidth = w;
    mCropHeight = h;
    // Two lenses side by side: shown whole.
    if (w == 2 * h)
        return;
    int left = 0, right = 0, top = 0, bottom = 0;
    if (!TestCircleRound(frame, &left, &right, &top, &bottom, kFileCircleThreshold))
        return;
    // The size is taken from the raw edges, before left and top are moved to even samples. Left
    // 101 and right 1002 give 901, rounded up to 902; left then becomes 100 and the box still ends
    // at 1002.
    int cw = right - left;
    int ch = bottom - top;
    cw += cw & 1;
    ch += ch & 1;
    // Chroma planes are subsampled: start on an even sample, and stay inside.
    left = left < 0 ? 0 : left & ~1;
    top = top < 0 ? 0 : top & ~1;
    if (cw > w - left)
        cw = (w - left) & ~1;
    if (ch > h - top)
        ch = (h - top) & ~1;
    if (cw < 2 || ch < 2)
        return;
    mCropLeft = left;
    mCropTop = top;
    mCropWidth = cw;
    mCropHeight = ch;
}

bool FilePlayer::ConvertCropped(const AVFrame* frame)
{
    // The clone shares the pixel buffers but has its own pointers and size, so cropping it leaves
    // the decoder's frame as it was.
    AvFramePtr view(av_frame_clone(frame));
    if (!view)
        return false;
    // These fields count what is cut from each edge, not positions: width 1920 with left 100 and
    // crop width 902 gives a right cut of 918.
    view->crop_left = size_t(mCropLeft);
    view->crop_top = size_t(mCropTop);
    view->crop_right = size_t(frame->width - mCropLeft - mCropWidth);
    view->crop_bottom = size_t(frame->height - mCropTop - mCropHeight);
    // Without the unaligned flag the library may cut less on the left to keep its pointers
    // aligned, and the view would no longer match mCropWidth.
    if (av_frame_apply_cropping(view.get(), AV_FRAME_CROP_UNALIGNED) < 0)
        return false;
    const int size = PackedPictureSize(AV_PIX_FMT_RGBA, mCropWidth, mCropHeight);
    if (size <= 0)
        return false;
    if (mRgba.size() != static_cast<size_t>(size))
        mRgba.assign(static_cast<size_t>(size), 0);
    return mConverter.Convert(view.get(), mRgba.data(), AV_PIX_FMT_RGBA, mCropWidth, mCropHeight);
}

void FilePlayer::DoVideoThread()
{
    AvPacketPtr packet(av_packet_alloc());
    QueuedHead queued;
    int cropForWidth = 0, cropForHeight = 0;
    while (packet && !mStop.load()) {
        if (mPause.load()) {
            SleepMs(kVideoPollMs);
            continue;
        }
        if (mVideoQueue.Get(packet.get(), &queued, 0) != 1) {
            SleepMs(kVideoPollMs);
            continue;
        }
        const uint32_t serial = mSeekSerial.load();
        if (queued.serial != serial)
            continue;  // read before the last seek
        const RecordFrameHead& head = queued.head;
        // The flush belongs to the else branch because a newly opened decoder holds no pictures
        // from before the seek. A kept one does, and would predict new pictures from them.
        if (!mDecoder || mDecoderCodec != head.codecType) {
            if (!InitVideoDecoder(head))
                continue;
        } else if (mDecoderSerial != serial) {
            avcodec_flush_buffers(mDecoder.get());
        }
        mDecoderSerial = serial;

        int decoded = avcodec_send_packet(mDecoder.get(), packet.get());
        if (decoded < 0) {
            printf("Fail to decode cur video frame.\n");
            continue;
        }
        // From here on this holds the compressed packet size, which the callbacks get as their
        // second argument; it is not the RGBA byte count.
        decoded = packet->size;
        SleepMs(PaceMs(head.Fps()));
        // One packet may yield no picture or several, so the decoder is drained until it has none
        // ready.
        while (!mStop.load() && avcodec_receive_frame(mDecoder.get(), mDecoded.get()) == 0) {
            const AVFrame* frame = mDecoded.get();
            // The circle is searched once per picture size; later pictures of that size reuse the
            // box, even after a seek or a new decoder.
            if (frame->width != cropForWidth || frame->height != cropForHeight) {
                FindCropBox(frame);
                cropForWidth = frame->width;
                cropForHeight = frame->height;
            }
            const bool ok = ConvertCropped(frame);
            av_frame_unref(mDecoded.get());
            if (!ok)
                continue;
            // A seek while this picture was decoded makes it stale.
            if (mSeekSerial.load() != serial)
                break;
            // Counted from the first frame read, with the fraction dropped: a distance of 4999
            // gives position 4.
            const int position = int((head.sysTime - mOrigin) / 1000);
            mPosition = position;
            if (mFrame)
                mFrame(mRgba.data(), decoded, mCropWidth, mCropHeight, m_duration, position, head.sysTime, mCtx);
            if (mFrameNoTime)
                mFrameNoTime(mRgba.data(), decoded, mCropWidth, mCropHeight, m_duration, position, mCtx);
        }
    }
    ReleaseVideoDecoder();
    mVideoQueue.Flush();
    // Set before the signal, so a waiter woken by it finds the flag already true.
    mVideoDone = true;
    SignalStatus();
}
