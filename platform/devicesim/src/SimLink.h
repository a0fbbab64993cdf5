#pragma once
// One client link inside the simulator: a socket, a reader thread that answers requests
// and a writer thread that drains the send queue. The simulator's pump thread calls
// pump() to send the frames of the link's live streams and playbacks when they are due.
//
// Locks: `mutex_` guards the session (device, login, streams, playbacks, fault
// counters); `queueMutex_` guards the send queue. pump() and the reader take mutex_
// and then queueMutex_ (never the other way). A full send queue (8 MB) drops frames,
// never replies; a link whose queue passes 32 MB (a client that never reads) is closed.
#include "SimDevice.h"
#include "devicesim/Simulator.h"
#include "devicesim/Wire.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devicesim {

// What a link needs from its simulator. Implemented by Simulator::Impl; thread-safe.
class SimContext {
public:
    virtual ~SimContext() = default;
    virtual std::shared_ptr<SimDevice> findDevice(const std::string& id, const std::string& ip,
                                                  uint16_t port) = 0;
    virtual std::vector<std::shared_ptr<SimDevice>> allDevices() = 0;
    virtual void recordPtz(const PtzRecord& r) = 0;
    virtual void recordData(const DataRecord& r) = 0;
    virtual void recordIoCtrl(const IoCtrlRecord& r) = 0;
    virtual void recordTalk(const std::string& device, const std::string& proto, int calls,
                            int hangups, uint64_t bytes, const std::string& encoding) = 0;
    virtual void countFrame(uint64_t bytes, bool dropped) = 0;
    virtual void countMalformed() = 0;
    virtual bool verbose() const = 0;
};

class SimLink {
public:
    SimLink(int fd, uint32_t id, SimContext& ctx);
    ~SimLink();  // stops and joins

    void start();
    // Sends what is due at nowUs (monotonic microseconds). Pump thread only.
    void pump(uint64_t nowUs);
    // Closes the socket without a goodbye; the threads end soon after.
    void abort();
    // True once both threads have ended (the link can be joined and forgotten).
    bool finished() const { return readerDone_ && writerDone_; }
    uint32_t id() const { return id_; }

private:
    struct LiveStream {
        int channel = 0, stream = 0;
        std::shared_ptr<const EncodedVideo> media;
        uint64_t dueUs = 0;
        uint32_t frameNo = 0;
        uint64_t lastTs = 0;
    };
    struct LiveAudio {
        int channel = 0;
        std::shared_ptr<const EncodedAudio> media;
        uint64_t dueUs = 0;
        uint32_t frameNo = 0;
        uint64_t lastTs = 0;
    };
    struct Playback {
        uint32_t id = 0;
        int channel = 0;
        std::vector<Recording> segments;  // clipped to the asked range, in time order
        size_t segment = 0;
        uint64_t posMs = 0;
        bool paused = false, download = false;
        uint64_t dueUs = 0;
        uint32_t frameNo = 0;
        std::shared_ptr<const EncodedVideo> media;
        std::shared_ptr<const EncodedAudio> audio;  // may be null
        uint64_t audioPosMs = 0;  // where the recorded audio has got to
        uint32_t audioFrameNo = 0;
    };

    void readerLoop();
    void sendPlaybackAudio(Playback& p, const Faults& faults);
    void writerLoop();
    // False when the message is malformed or not allowed: the link is then closed.
    bool handle(wire::MsgType type, const uint8_t* p, size_t n);
    bool onHello(wire::WireReader& r);
    bool onLogin(wire::WireReader& r);
    bool onStream(wire::MsgType type, wire::WireReader& r);
    bool onPtz(wire::WireReader& r);
    bool onData(wire::WireReader& r);
    // The answer on the "vx_trans_file" channel (SimLink_files.cpp).
    void onFileTransfer(uint32_t seq, DataRecord& rec);
    bool onTalk(wire::MsgType type, wire::WireReader& r);
    bool onRecSearch(wire::WireReader& r);
    bool onPlayStart(wire::WireReader& r);
    bool onPlayCtrl(wire::WireReader& r);
    bool onFileFind(wire::WireReader& r);
    bool onListDevices(wire::WireReader& r);
    bool onAvLogin(wire::WireReader& r);
    // The device a login goes to, after the login delay: false when the request is
    // answered already (no Hello yet) or the link is stopping.
    bool loginTarget(uint32_t seq, std::shared_ptr<SimDevice>* dev, Faults* faults);
    bool onIoCtrl(wire::WireReader& r);

    // ---- the TUTK side of a session (SimLink_tutk*.cpp) ----
    struct TutkService;
    // Serves one IO control that came on avChannel. Caller holds mutex_.
    void serveIoCtrl(int avChannel, uint32_t type, const uint8_t* data, uint32_t size, const Faults& faults);
    void serveListEvents(int avChannel, const uint8_t* data, uint32_t size);
    void servePlayControl(int avChannel, const uint8_t* data, uint32_t size, const Faults& faults);
    void sendIoCtrlAnswer(int avChannel, uint32_t type, const uint8_t* data, size_t size);
    // Sends the due AV frames of the session's streams and playbacks. Caller holds mutex_.
    void pumpTutk(uint64_t nowUs, const Faults& faults);
    bool tutkStreaming() const;
    // emit's encoder on a TUTK session: the frame as an AvFrame message for AV channel
    // f.tag, fullSize its length before a truncation fault.
    std::vector<uint8_t> encodeTutkFrame(const wire::FrameMsg& f, uint32_t fullSize, const Faults& faults) const;
    std::shared_ptr<TutkService> tutk_;  // under mutex_; made by the first AV login

    void reply(uint32_t seq, wire::Status status, int32_t code = 0, const std::string& text = {});
    // Hostile devices (SimLink_hostile.cpp). Frame faults, called by emit() with mutex_
    // held; false when the frame is not sent (the device hung).
    bool applyHostileFrame(wire::FrameMsg& f, const Faults& faults, uint64_t n);
    // Reader thread, before a request is handled: true when the device hung, after
    // waiting (unanswered) until the link stops.
    bool hangForever();
    // True when the link is logged in to a device; otherwise answers NotLoggedIn (when
    // `answer`) and returns false. Caller holds mutex_.
    bool loggedIn(uint32_t seq, bool answer = true);
    void enqueue(std::vector<uint8_t> msg, bool droppable);
    // Waits ms unless the link is stopping; false when stopping.
    bool pause(int ms);
    // Sends one frame with the fault switches applied. Caller holds mutex_.
    void emit(wire::FrameMsg& f, const Faults& faults);
    std::vector<Recording> recordingsFor(int channel, uint64_t begin, uint64_t end,
                                         uint8_t mask) const;
    void updateAudio(uint64_t nowUs);
    uint64_t nextLiveTimestamp(uint64_t* last);

    const int fd_;
    const uint32_t id_;
    SimContext& ctx_;

    std::mutex mutex_;
    std::shared_ptr<SimDevice> device_;  // set by a successful Hello
    std::string proto_;
    bool loggedIn_ = false;
    std::vector<int> avChannels_;  // TUTK: channels whose AV login succeeded
    std::vector<LiveStream> live_;
    std::vector<LiveAudio> audio_;
    std::vector<Playback> playbacks_;
    uint64_t frameCount_ = 0;      // frames emitted, for the fault switches
    bool stalled_ = false;
    bool dropped_ = false;         // a Disconnect (or garbage) was sent: no more frames
    bool hung_ = false;            // hangAfterFrames reached: no frames, no answers
    std::atomic<bool> answerTwice_{false};  // the request being handled gets two replies

    std::mutex queueMutex_;
    std::condition_variable queueCv_;
    std::condition_variable stopCv_;
    std::deque<std::vector<uint8_t>> queue_;
    size_t queuedBytes_ = 0;
    bool closeAfterQueue_ = false;  // writer closes the link once the queue is empty
    bool stopping_ = false;

    std::atomic<bool> readerDone_{false};
    std::atomic<bool> writerDone_{false};
    std::thread reader_;
    std::thread writer_;
};

}  // namespace devicesim
