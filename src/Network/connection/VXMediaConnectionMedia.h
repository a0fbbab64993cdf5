/*
 * Adapts the ConnectionMedia interface to a VXMedia object, passing each call straight on and
 * returning its result unchanged. The install function registers a factory, and that factory
 * builds a new adapter, with its own VXMedia, each time it is called. Video, audio, capture and
 * recording calls on one adapter therefore all reach the same object and share its state. The
 * adapter adds no locking, checks or conversions, so whatever order or threading VXMedia requires
 * is up to the caller.
 */
#pragma once
// The real decoder behind the ConnectionMedia seam. The plug-in makes every new
// connection decode with it by one call at start-up:
//
//     InstallVXMediaConnectionMedia();
//
// Tests may derive from the adapter to stand in for one group (the recorder, say) while
// the rest stays real.
#include "Network/connection/ConnectionMedia.h"
#include "media/VXMedia.h"

class VXMediaConnectionMedia : public ConnectionMedia {
public:
    // Points into this adapter, so it must not be deleted or used after the adapter is gone.
    VXMedia* GetVXMedia() override { return &mMedia; }
    // The radius comes first here but last in SetCircleParameter, and these are ints, not floats.
    // Swapped arguments would still compile.
    void UpdateCircleParameter(int radius, int x, int y) override { mMedia.UpdateCircleParameter(radius, x, y); }
    void SetCircleParameter(uint8_t fromDevice, float x, float y, float radius, int wallMode) override
    {
        mMedia.SetCircleParameter(fromDevice, x, y, radius, wallMode);
    }
    void GetCircleParameter(float* x, float* y, float* radius) override { mMedia.GetCircleParameter(x, y, radius); }
    void SetLensParamFlag(uint8_t flag) override { mMedia.SetLensParamFlag(flag); }
    void ResetVideoInfo() override { mMedia.ResetVideoInfo(); }
    void SetViewState(uint8_t state) override { mMedia.SetViewState(state); }
    uint8_t GetViewState() override { return mMedia.GetViewState(); }
    int GetWallMode() override { return mMedia.GetWallMode(); }
    bool IsVideoDecoderActive() override { return mMedia.IsVideoDecoderActive(); }
    void MarkVideoDecoderInactive() override { mMedia.MarkVideoDecoderInactive(); }
    int GetVideoWidth() override { return mMedia.GetVideoWidth(); }
    int GetVideoHeight() override { return mMedia.GetVideoHeight(); }

    int InitVideoDecoder(AVCodecID codec, const uint8_t* header, int size, AVPixelFormat format) override
    {
        return mMedia.InitVideoDecoder(codec, header, size, format);
    }
    int DecodeVideo(const uint8_t* data, int length, int type) override { return mMedia.DecodeVideo(data, length, type); }
    void SetFrameTimestamp(uint64_t timestampMs) override { mMedia.SetFrameTimestamp(timestampMs); }
    // The picture and plane getters hand on VXMedia's own pointers; no copy is made here.
    const uint8_t* GetPictureBuffer() override { return mMedia.GetPictureBuffer(); }
    int GetPictureSize() override { return mMedia.GetPictureSize(); }
    const uint8_t* GetPicturePlane(int plane) override { return mMedia.GetPicturePlane(plane); }
    const uint8_t* GetYuvPlane(int plane) override { return mMedia.GetYuvPlane(plane); }
    int GetYuvSize() override { return mMedia.GetYuvSize(); }
    uint8_t GetSkipFrameCallback() override { return mMedia.GetSkipFrameCallback(); }
    void SetSkipFrameCallback(uint8_t skip) override { mMedia.SetSkipFrameCallback(skip); }
    void SetReopenDecoder(uint8_t reopen) override { mMedia.SetReopenDecoder(reopen); }

    int InitAudioDecoder(AVCodecID codec, int rate, int channels, int bits, int frameSize) override
    {
        return mMedia.InitAudioDecoder(codec, rate, channels, bits, frameSize);
    }
    int DecodeAudio(const uint8_t* data, int length, uint8_t* out, int capacity, int* outSize) override
    {
        return mMedia.DecodeAudio(data, length, out, capacity, outSize);
    }

    void SetCaptureCallback(CaptureResultCallback callback) override { mMedia.SetCaptureCallback(callback); }
    // Like StartRecord, this passes owner through untouched; the adapter neither keeps nor frees
    // it.
    bool CaptureImage(const char* name, int fullSize, void* owner) override
    {
        return mMedia.CaptureImage(name, fullSize, owner);
    }

    void SetRecordCallback(RecordEventCallback callback) override { mMedia.SetRecordCallback(callback); }
    int StartRecord(const char* name, uint8_t hevc, int fps, int audioType, int bitRate, void* owner) override
    {
        return mMedia.StartRecord(name, hevc, fps, audioType, bitRate, owner);
    }
    int WriteRecordFrame(const uint8_t* data, int length, int kind, int interval, uint64_t timestampMs) override
    {
        return mMedia.WriteRecordFrame(data, length, kind, interval, timestampMs);
    }
    // Both the size limit and the fileBytes pointer go on as given, with no null check here.
    int StopRecord(int64_t discardBelowBytes, int64_t* fileBytes) override
    {
        return mMedia.StopRecord(discardBelowBytes, fileBytes);
    }
    bool IsRecording() override { return mMedia.IsRecording(); }

private:
    // Held by value, so the decoder is built and destroyed with the adapter and two adapters never
    // share one.
    VXMedia mMedia;
};

// The connection argument is unnamed because the adapter does not need it; it is there to fit the
// factory's signature. The object comes from new, so whoever calls the factory has to see that it
// is deleted.
inline ConnectionMedia* CreateVXMediaConnectionMedia(VXConnect*) { return new VXMediaConnectionMedia; }

// Every connection created after this call decodes with VXMedia.
inline void InstallVXMediaConnectionMedia() { SetConnectionMediaFactory(CreateVXMediaConnectionMedia); }
