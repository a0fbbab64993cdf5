// VXMedia: video decoder life cycle, decoding, conversion, circle test.
#include "media/VXMedia.h"

#include "media/CircleScan.h"
#include "media/H264Sps.h"
#include "media/H265Sps.h"
#include "media/MediaLimits.h"
#include "media/PackedPicture.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

constexpr int kLiveCircleThreshold = 130;
constexpr int kSideDataFrame = 15;

bool IsPictureFormat(AVPixelFormat format)
{
    return format == AV_PIX_FMT_RGBA || format == AV_PIX_FMT_YUV420P;
}

}  // namespace

int VXMedia::ProbeVideoHeader(AVCodecID codecId, const uint8_t* header, int headerSize)
{
    int width = 0;
    int height = 0;
    if (codecId == AV_CODEC_ID_H264) {
        if (H264_GetSizeFromHeader(header, headerSize, &width, &height) == 0)
            return -3;
    } else if (codecId == AV_CODEC_ID_HEVC) {
        if (H265_GetSizeFromHeader(header, headerSize, &width, &height) != 0)
            return -3;
    } else {
        printf("default InitVideoDecoder  lw=%d, lh=%d, headersize=%d", width, height, headerSize);
        return -3;
    }
    if (IsVideoDecoderActive() && (width != mWidth.load() || height != mHeight.load()))
        ReleaseVideoDecoder();
    mWidth.store(width);
    mHeight.store(height);
    return 0;
}

int VXMedia::InitVideoDecoder(AVCodecID codecId, const uint8_t* header, int headerSize, AVPixelFormat pixelFormat)
{
    mRefWidth.store(0);
    mRefHeight = 0;
    if (!IsAcceptableFrame(header, headerSize))
        return -3;
    const int probed = ProbeVideoHeader(codecId, header, headerSize);
    if (probed != 0)
        return probed;
    if (IsVideoDecoderActive()) {
        if (codecId == GetCodecId())
            return -3;
        ReleaseVideoDecoder();  // same size, other codec
    }
    if (!IsPictureFormat(pixelFormat) || !IsAcceptablePictureSize(mWidth.load(), mHeight.load()))
        return -1;
    int result = 0;
    if (!OpenVideoDecoder(codecId, pixelFormat, &result))
        return result;
    printf("end InitVideoDecoder.............................codec=%d\n", static_cast<int>(codecId));
    return 0;
}

bool VXMedia::OpenVideoDecoder(AVCodecID codecId, AVPixelFormat pixelFormat, int* result)
{
    // A context left by a decoder marked inactive from another thread is freed here,
    // on the decode thread.
    ReleaseVideoDecoder();
    mVideoContext.reset();
    mDecodedFrame.reset();

    const AVCodec* decoder = avcodec_find_decoder(codecId);
    if (!decoder) {
        *result = -1;
        return false;
    }
    AvCodecContextPtr context(avcodec_alloc_context3(decoder));
    AvFramePtr frame(av_frame_alloc());
    AvFramePtr spare(av_frame_alloc());
    if (!mVideoPacket)
        mVideoPacket.reset(av_packet_alloc());
    if (!context || !frame || !spare || !mVideoPacket) {
        *result = -1;
        return false;
    }
    context->width = mWidth.load();
    context->height = mHeight.load();
    // One picture out per frame in: no frame threads holding pictures back.
    context->thread_count = 1;
    if (avcodec_open2(context.get(), decoder, nullptr) < 0) {
        *result = -2;
        return false;
    }
    mVideoContext = std::move(context);
    mDecodedFrame = std::move(frame);
    mSpareFrame = std::move(spare);
    mPixelFormat = pixelFormat;
    mCodecId.store(codecId);
    isVideoDecoderActive.store(1);
    return true;
}

void VXMedia::ReleaseVideoDecoder()
{
    if (!mVideoContext && !IsVideoDecoderActive())
        return;
    mVideoContext.reset();
    mDecodedFrame.reset();
    mSpareFrame.reset();
    mConverter.Reset();
    mPictures.Clear();
    mPictureWidth.store(0);
    mPictureHeight.store(0);
    isVideoDecoderActive.store(0);
    mCodecId.store(AV_CODEC_ID_NONE);
}

int VXMedia::DecodeVideo(const uint8_t* data, int length, int frameType)
{
    if (frameType == kSideDataFrame)
        mCircleTestArmed.store(1);
    return DecodeVideoFrame(data, length, mCircleTestArmed.load() != 0);
}

int VXMedia::DecodeVideoData(const uint8_t* data, int length)
{
    return DecodeVideoFrame(data, length, true);
}

int VXMedia::DecodeVideoFrame(const uint8_t* data, int length, bool circleTestAllowed)
{
    if (!IsVideoDecoderActive() || !mVideoContext) {
        printf("not init Decoder 22222222222222222222\n");
        return -2;
    }
    if (!IsAcceptableFrame(data, length))
        return -1;

    AVPacket* packet = mVideoPacket.get();
    av_packet_unref(packet);
    const int allocated = av_new_packet(packet, length);
    if (allocated < 0) {
        printf("av_new_packet:%d\n", allocated);
        return -1;
    }
    memcpy(packet->data, data, static_cast<size_t>(length));
    const int sent = avcodec_send_packet(mVideoContext.get(), packet);
    av_packet_unref(packet);
    if (sent < 0)
        return -1;
    if (avcodec_receive_frame(mVideoContext.get(), mDecodedFrame.get()) != 0)
        return -1;
    // Keep the newest picture this packet released (a failed receive empties its
    // frame, hence the second one).
    while (avcodec_receive_frame(mVideoContext.get(), mSpareFrame.get()) == 0) {
        av_frame_unref(mDecodedFrame.get());
        av_frame_move_ref(mDecodedFrame.get(), mSpareFrame.get());
    }

    const AVFrame* frame = mDecodedFrame.get();
    if (circleTestAllowed)
        RunCircleTest(frame);
    else
        DropMeasuredCircle(frame);
    // Read once: a snapshot asked for after this point waits for the next picture rather
    // than being written from one converted to a window's smaller size.
    const bool capture = mCaptureImage.load() > 0;
    if (!ConvertPicture(frame, capture))
        return -1;
    if (capture)
        WritePendingCapture();
    return 0;
}

void VXMedia::DropMeasuredCircle(const AVFrame* frame)
{
    std::lock_guard<std::mutex> lock(mCircleMutex);
    // A measured circle of a non-square picture is measured again with every picture;
    // a circle the device gave stays across pictures: the device knows its own lens
    // better than a scan of one picture does, and dropping its circle would let the
    // scan replace it with whatever the next picture's brightness suggests.
    if (frame->width != frame->height && !mCircleFromDevice)
        mRadius = 0;
}

void VXMedia::RunCircleTest(const AVFrame* frame)
{
    DropMeasuredCircle(frame);
    {
        std::lock_guard<std::mutex> lock(mCircleMutex);
        if (mRadius != 0)
            return;
    }
    int left = 0, right = 0, top = 0, bottom = 0;
    TestCircleRound(frame, &left, &right, &top, &bottom, kLiveCircleThreshold);
}

void VXMedia::TestCircleRound(const AVFrame* frame, int* left, int* right, int* top, int* bottom, uint8_t threshold)
{
    LumaPlane plane;
    if (!LumaPlaneOf(frame, &plane))
        return;
    if (mRefWidth.load() == 0 || mRefHeight == 0 || frame->width <= mRefWidth.load()) {
        mRefWidth.store(frame->width);
        mRefHeight = frame->height;
    }
    const CircleBox box = ScanCircleBox(plane, mRefWidth.load(), mRefHeight, threshold);
    const FisheyeCircle circle = CircleFromBox(box);
    {
        std::lock_guard<std::mutex> lock(mCircleMutex);
        mRadius = circle.radius;
        mCenterX = circle.centerX;
        mCenterY = circle.centerY;
        mCircleFromDevice = 0;
    }
    *left = box.left;
    *right = box.right;
    *top = box.top;
    *bottom = box.bottom;
    ::AdjustCropBox(left, right, top, bottom, frame->height, frame->width);
}

bool VXMedia::ConvertPicture(const AVFrame* frame, bool fullSize)
{
    const int width = frame->width;
    const int height = frame->height;
    // Only the wall's RGBA pictures follow their window: the planar pictures go to the
    // YUV callback, which takes them at the video size.
    PictureSize out{width, height};
    if (!fullSize && mPixelFormat == AV_PIX_FMT_RGBA) {
        const PictureSize shown = GetShownSize();
        out = ScaledPictureSize(width, height, shown.width, shown.height);
    }
    const bool scaled = out.width != width || out.height != height;
    const bool halved = out.width * 2 <= width && out.height * 2 <= height;
    const ScaleFilter filter = !scaled ? ScaleFilter::Bicubic : halved ? ScaleFilter::Area : ScaleFilter::Bilinear;
    const int size = PackedPictureSize(mPixelFormat, out.width, out.height);
    if (size <= 0)
        return false;
    uint8_t* target = mPictures.Prepare(size);
    if (!target || !mConverter.Convert(frame, target, mPixelFormat, out.width, out.height, filter))
        return false;
    mPictures.Publish(out.width, out.height, size, mPixelFormat, mFrameTimestampMs.load(), width, height);
    mPictureWidth.store(width);
    mPictureHeight.store(height);
    return true;
}
