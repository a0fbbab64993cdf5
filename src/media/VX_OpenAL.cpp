/*
 * Plays PCM packets through one OpenAL source by queueing a buffer per packet and deleting buffers
 * once they have played. openAudio feeds the queue, while Update reclaims played buffers and
 * restarts a source that has stopped. Device, context, source, format and counters are shared
 * state under mMutex: public methods take the lock, and the methods ending in Locked expect it to
 * be held. The device must be opened before a source can exist, and closing goes the opposite way:
 * source, context, device.
 */
#include "media/VX_OpenAL.h"

#include <cstdio>

#include <AL/al.h>
#include <AL/alc.h>

std::atomic<VX_OpenAL*> g_audioPlayer{nullptr};

// Only whole sample frames pass: 322 bytes of 16-bit stereo leave 2 over after division by 4 and
// are refused.
bool IsAcceptablePcmPacket(const void* pcm, int bytes, int frameBytes)
{
    return pcm != nullptr && bytes > 0 && bytes <= kMaxPcmPacketBytes && frameBytes > 0 && bytes % frameBytes == 0;
}

// 0 stands for an unstated rate and becomes 8000; a rate outside 1000 to 192000 gives -1, which
// openAudio refuses.
int PcmPlaybackRate(int sampleRate)
{
    if (sampleRate == 0)
        return 8000;
    return sampleRate >= 1000 && sampleRate <= 192000 ? sampleRate : -1;
}

namespace {

ALCdevice* Device(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* Context(void* p) { return static_cast<ALCcontext*>(p); }

}  // namespace

// The static initializer opens the device once, even with several threads calling. Each call then
// applies its format and user to the same shared player, so the latest caller's settings hold for
// everyone.
VX_OpenAL* VX_OpenAL::GetInstance(void* user, int formatKind)
{
    static VX_OpenAL* const instance = [] {
        VX_OpenAL* made = new VX_OpenAL();  // process lifetime, never freed
        made->InitOpenAL(nullptr);
        return made;
    }();
    instance->SetFormat(formatKind);
    instance->SetUserData(user);
    return instance;
}

bool VX_OpenAL::InitOpenAL(void* user)
{
    std::lock_guard<std::mutex> lock(mMutex);
    return InitLocked(user);
}

// Closes whatever was open, then starts afresh. The state callback and debug flag are cleared even
// if opening fails, so they must be set again after each init; the user pointer survives a null
// argument.
bool VX_OpenAL::InitLocked(void* user)
{
    CloseLocked();
    mDebugPrint = false;
    mStateCallback = nullptr;
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        printf("[OpenAL] Fail to find device.\n");
        // Both texts end their line: left open, the next diagnostic would run on in it.
        fprintf(stderr, "m_Device is null......................\n");
        return false;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        fprintf(stderr, "m_Context is null............\n");
        printf("[OpenAL] Fail to init OpenAL.\n");
        // The context may exist and still have failed to become current. It is destroyed before
        // the device, which cannot be closed while it has contexts.
        if (context)
            alcDestroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    alSpeedOfSound(1.0f);
    // Set only after both steps succeeded, so a non-null context implies an open device.
    m_Device = device;
    m_Context = context;
    if (user)
        mUser = user;
    return true;
}

// Each of these calls locks mMutex itself, and the mutex is not recursive, so the lock must not be
// held here.
void VX_OpenAL::Reinit(void* user, int formatKind)
{
    InitOpenAL(nullptr);
    SetFormat(formatKind);
    SetUserData(user);
}

// Format and frame size change together because openAudio checks packets against the one and
// uploads them with the other. An unknown kind is taken as 16-bit stereo, 4 bytes a frame.
void VX_OpenAL::SetFormat(int formatKind)
{
    std::lock_guard<std::mutex> lock(mMutex);
    switch (formatKind) {
    case kOpenalMono8:
        mFormat = AL_FORMAT_MONO8;
        mFrameBytes = 1;
        break;
    case kOpenalMono16:
        mFormat = AL_FORMAT_MONO16;
        mFrameBytes = 2;
        break;
    case kOpenalStereo8:
        mFormat = AL_FORMAT_STEREO8;
        mFrameBytes = 2;
        break;
    default:
        mFormat = AL_FORMAT_STEREO16;
        mFrameBytes = 4;
        break;
    }
}

void VX_OpenAL::SetUserData(void* user)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (user)
        mUser = user;
}

// The callback runs while mMutex is held, so it must not call back into methods of this class that
// lock it: that would deadlock.
void VX_OpenAL::SetStateCallback(OpenalStateCallback callback)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mStateCallback = callback;
}

void VX_OpenAL::SetDebugPrint(bool on)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mDebugPrint = on;
}

bool VX_OpenAL::HasDevice()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return m_Context != nullptr;
}

bool VX_OpenAL::HasSource()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSource != 0;
}

// Gives 0 without a source, which reads as no buffers and as a state other than playing.
int VX_OpenAL::SourceInt(int param)
{
    ALint value = 0;
    if (mSource)
        alGetSourcei(mSource, param, &value);
    return value;
}

// The count seen at the last reclaim, taken before played buffers were removed; OpenAL is not
// asked again.
int VX_OpenAL::GetQueued()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLastQueued;
}

int VX_OpenAL::GetProcessed()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLastProcessed;
}

void VX_OpenAL::CreateSource()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (m_Context && !mSource)
        CreateSourceLocked();
}

// On failure mSource stays 0, and callers check that rather than a result. A new source is
// announced to the callback with both counts 0.
void VX_OpenAL::CreateSourceLocked()
{
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR || source == 0)
        return;
    mSource = source;
    // Streaming is what queueing buffers makes of a source; setting AL_SOURCE_TYPE
    // is an error that would cost the next packet.
    alSourcei(mSource, AL_LOOPING, AL_FALSE);
    alSourcef(mSource, AL_GAIN, 1.0f);
    if (mStateCallback)
        mStateCallback(0, 0, mUser);
}

// The counts are stored and reported before the removal. With 5 queued and 2 processed, the
// callback gets 5 and 2, and 3 remain afterwards.
void VX_OpenAL::ReclaimLocked()
{
    const int processed = SourceInt(AL_BUFFERS_PROCESSED);
    mLastProcessed = processed;
    mLastQueued = SourceInt(AL_BUFFERS_QUEUED);
    if (mDebugPrint) {
        fprintf(stderr, "Processed = %d\n", processed);
        fprintf(stderr, "Queued = %d\n", mLastQueued);
    }
    if (mStateCallback)
        mStateCallback(mLastQueued, processed, mUser);
    UnqueueLocked(processed);
}

// Takes buffers off one at a time, oldest first, and deletes each only after its unqueue
// succeeded, since OpenAL refuses to delete a buffer still in a queue.
void VX_OpenAL::UnqueueLocked(int count)
{
    for (int i = 0; i < count; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(mSource, 1, &buffer);
        if (alGetError() != AL_NO_ERROR)
            break;
        alDeleteBuffers(1, &buffer);
    }
}

void VX_OpenAL::PlayLocked()
{
    if (!m_Context)
        return;
    if (!mSource)
        CreateSourceLocked();
    if (!mSource)
        return;
    // Played buffers go first: a stopped source started again would replay them.
    ReclaimLocked();
    if (SourceInt(AL_SOURCE_STATE) != AL_PLAYING)
        alSourcePlay(mSource);
}

// Returns 0 for a packet that is refused or finds no source. In the latter case the call creates
// the source but does not queue the packet.
int VX_OpenAL::openAudio(const int16_t* pcm, int bytes, int sampleRate)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!m_Context)
        return 0;
    const int rate = PcmPlaybackRate(sampleRate);
    if (rate < 0 || !IsAcceptablePcmPacket(pcm, bytes, mFrameBytes))
        return 0;
    if (!mSource) {
        printf("VX_OpenAL openAudio buffer 222 rrrr\n");
        PlayLocked();
        return 0;
    }
    alGetError();  // an error left by someone else is not this packet's
    ReclaimLocked();
    // Checked after the reclaim, so played buffers do not use up the limit. Refusing packets here
    // bounds how far the sound can lag behind.
    if (SourceInt(AL_BUFFERS_QUEUED) >= kMaxQueuedBuffers)
        return 0;
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) {
        printf("Create buffer failed\n");
        return 0;
    }
    // OpenAL copies the samples, so the caller may reuse pcm as soon as the call returns.
    alBufferData(buffer, mFormat, pcm, bytes, rate);
    if (alGetError() == AL_NO_ERROR)
        alSourceQueueBuffers(mSource, 1, &buffer);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    // A source stops by itself when its queue runs dry, so a late packet has to start it again.
    if (SourceInt(AL_SOURCE_STATE) != AL_PLAYING)
        alSourcePlay(mSource);
    return 1;
}

// False means the source was missing or not playing when asked, even if PlayLocked has just
// started it again.
bool VX_OpenAL::Update()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mSource)
        return false;
    if (SourceInt(AL_SOURCE_STATE) != AL_PLAYING) {
        PlayLocked();
        return false;
    }
    ReclaimLocked();
    return true;
}

void VX_OpenAL::Play()
{
    std::lock_guard<std::mutex> lock(mMutex);
    PlayLocked();
}

void VX_OpenAL::Stop()
{
    std::lock_guard<std::mutex> lock(mMutex);
    ClearLocked();
}

void VX_OpenAL::Clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    ClearLocked();
}

// Removes the source along with its queue, so the next openAudio finds none and creates a new one.
void VX_OpenAL::ClearLocked()
{
    if (!mSource)
        return;
    alSourceStop(mSource);  // every queued buffer counts as processed from here
    const int queued = SourceInt(AL_BUFFERS_QUEUED);
    printf("%d buffer to delete.\n", queued);
    UnqueueLocked(queued);
    printf("Clear Completed.\n");
    alDeleteSources(1, &mSource);
    alGetError();
    mSource = 0;
    mLastQueued = mLastProcessed = 0;
}

void VX_OpenAL::Close()
{
    std::lock_guard<std::mutex> lock(mMutex);
    CloseLocked();
}

// Counts users: the first opens the device unless it is open already, and the last Release closes
// it. A failed open still counts, so each Acquire needs its Release.
void VX_OpenAL::Acquire()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mUsers++ == 0 && !m_Context)
        InitLocked(nullptr);
}

void VX_OpenAL::Release()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mUsers > 0 && --mUsers == 0)
        CloseLocked();
}

void VX_OpenAL::CloseLocked()
{
    ClearLocked();
    if (m_Context) {
        // A context must not be current when it is destroyed, so it is detached first.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(Context(m_Context));
        m_Context = nullptr;
    }
    if (m_Device) {
        alcCloseDevice(Device(m_Device));
        m_Device = nullptr;
    }
}
