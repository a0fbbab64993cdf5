// Stream side data: the fisheye circle and the two-lens parameters a device sends, and
// the connection's lens store.
#include "Network/VXConnect.h"

#include "Network/ConnectionMedia.h"
#include "Network/MediaBuffer.h"
#include "Network/StreamSideData.h"

#include <cstdio>

// Sorts each side data packet by subtype and spreads its values over the decoder and the
// connection's lens store. A fisheye circle goes to the decoder and to lens slot 0, while a
// two-lens packet fills slots 0 and 1 and may replace the distortion bytes. The slots and those
// bytes are shared with the getters under mLensMutex, and decoder calls are made outside that
// lock. NotifyLensDataFlag gets 1 after a two-lens packet and 0 after a circle or an unknown
// subtype, but a packet that fails to parse raises no flag.
void VXConnect::HandleSideData(const uint8_t* payload, int length)
{
    uint32_t subtype = 0;
    if (!ReadSideDataSubtype(payload, length, &subtype)) {
        std::printf("side data of %d bytes ignored\n", length);
        return;
    }
    if (subtype == SIDE_DATA_FISHEYE_CIRCLE) {
        FisheyeCircleSideData circle{};
        if (!ParseFisheyeCircle(payload, length, &circle)) {
            std::printf("fisheye circle side data of %d bytes ignored\n", length);
            return;
        }
        NotifyLensDataFlag(0);
        if (circle.atOffset8) {
            std::printf("enter signedframe+8\n");
            std::printf("enter signedframe  x= %d\n", circle.centerX);
        } else {
            std::printf("enter signedframe  x= %d\n", circle.centerX);
            std::printf("enter signedframe  y= %d\n", circle.centerY);
        }
        if (uint32_t(circle.viewMarker) == kSideDataViewMarker) {
            mViewStateWord.store(3);
        }
        mLensTypeWord.store(circle.lensType);
        // A zero radius means there is no circle to apply, so the decoder and slot 0 keep their
        // earlier values; the lens type and view state above are taken all the same.
        if (circle.radius != 0) {
            if (mDecoder) {
                mDecoder->UpdateCircleParameter(circle.radius, circle.centerX, circle.centerY);
            }
            // SetDeviceCircle calls the decoder with wall mode -1, so it must come before the call
            // below, which repeats the circle with mode 1 for lens type 0 and mode 0 for other
            // types.
            SetDeviceCircle(float(circle.centerX), float(circle.centerY), float(circle.radius));
            if (mDecoder) {
                mDecoder->SetCircleParameter(1, float(circle.centerX), float(circle.centerY), float(circle.radius),
                                             circle.lensType == 0 ? 1 : 0);
            }
        }
        return;
    }
    if (subtype == SIDE_DATA_LENS_PARAMETERS) {
        LensParameterSideData lens{};
        if (!ParseLensParameters(payload, length, &lens)) {
            std::printf("lens parameter side data of %d bytes ignored\n", length);
            return;
        }
        std::printf("P2P_BYPASS_FRAME_TYPE_LENS_PARAM .... \n");
        mViewStateWord.store(3);
        for (int i = 0; i < 2; ++i) {
            const float* v = lens.lens[i];
            setFishEyeParameter(v[0], v[1], v[2], v[3], v[4], v[5], i);
        }
        // A packet without distortion bytes leaves those of an earlier packet in place. The assign
        // copies, so the store does not depend on the payload afterwards.
        if (lens.distortion) {
            std::lock_guard<std::mutex> lock(mLensMutex);
            mLensData.assign(lens.distortion, lens.distortion + lens.distortionLength);
        }
        // Raised after both slots and the bytes are stored, and with the lock released, so a
        // reaction to the flag can already read the new values.
        NotifyLensDataFlag(1);
        return;
    }
    NotifyLensDataFlag(0);
}

// An index other than 0 or 1 changes neither the store nor the decoder flag, which keeps the array
// writes in range.
void VXConnect::setFishEyeParameter(float x, float y, float radius, float r1, float r2, float r3, int lens)
{
    std::printf("LYNKL setFishEyeParameter");
    if (lens != 0 && lens != 1) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mLensMutex);
        mLensCenterX[lens] = x;
        mLensCenterY[lens] = y;
        mLensRadius[lens] = radius;
        mLensRotate1[lens] = r1;
        mLensRotate2[lens] = r2;
        mLensRotate3[lens] = r3;
    }
    if (mDecoder) {
        mDecoder->SetLensParamFlag(1);
    }
}

// For an index other than 0 or 1 the outputs are left unwritten, so the caller must set them
// beforehand. One lock covers all six reads, so they belong to the same update.
void VXConnect::getFishEyeParameter(float* x, float* y, float* radius, float* r1, float* r2, float* r3, int lens)
{
    if (lens != 0 && lens != 1) {
        return;
    }
    std::lock_guard<std::mutex> lock(mLensMutex);
    *x = mLensCenterX[lens];
    *y = mLensCenterY[lens];
    *radius = mLensRadius[lens];
    *r1 = mLensRotate1[lens];
    *r2 = mLensRotate2[lens];
    *r3 = mLensRotate3[lens];
}

// Rewrites centre and radius of slot 0 and leaves its three rotation values as they were.
void VXConnect::SetDeviceCircle(float x, float y, float radius)
{
    {
        std::lock_guard<std::mutex> lock(mLensMutex);
        mLensCenterX[0] = x;
        mLensCenterY[0] = y;
        mLensRadius[0] = radius;
    }
    if (mDecoder) {
        mDecoder->SetCircleParameter(1, x, y, radius, -1);
    }
}

void VXConnect::UpdateCircleCenter(int radius, int x, int y)
{
    std::printf("UpdateCircleCenter qzv..3 \n");
    if (!mDecoder) {
        return;
    }
    // Decoding stays paused while the video info is reset and the new circle set. The early return
    // above comes before the pause, so each pause is matched by a resume.
    PauseDecode();
    {
        std::lock_guard<std::mutex> lock(mCommandMutex);
        mDecoder->ResetVideoInfo();
        mDecoder->UpdateCircleParameter(radius, x, y);
    }
    ResumeDecode();
}

// Returns a copy made under the lock, so a later packet cannot change it in the caller's hands.
// Take the size from this copy, as GetLensDataLength locks separately and may describe other
// bytes.
std::vector<uint8_t> VXConnect::GetLensData()
{
    std::lock_guard<std::mutex> lock(mLensMutex);
    return mLensData;
}

int VXConnect::GetLensDataLength()
{
    std::lock_guard<std::mutex> lock(mLensMutex);
    return int(mLensData.size());
}

// The state word is 1 for pending, 2 for taken and 0 for neither; passing false to either setter
// gives 0, whatever the word was before.
void VXConnect::SetLensDataPending(bool pending) { mLensDataState.store(pending ? 1 : 0); }
void VXConnect::SetLensDataTaken(bool taken) { mLensDataState.store(taken ? 2 : 0); }

bool VXConnect::IsLensDataTakenOrEmpty()
{
    std::lock_guard<std::mutex> lock(mLensMutex);
    return mLensDataState.load() == 2 || mLensData.empty();
}

void VXConnect::GetCircleParameter(float* x, float* y, float* radius)
{
    *x = *y = *radius = 0.0f;
    if (mDecoder) {
        mDecoder->GetCircleParameter(x, y, radius);
    }
}

void VXConnect::SetStreamWords(int frameRate, int byteRate)
{
    mStoredFrameRate.store(frameRate);
    mStoredByteRate.store(byteRate);
}

bool VXConnect::IsFrameRateChanged() { return MB_GetFrameRate(mBuffer) != mStoredFrameRate.load(); }
