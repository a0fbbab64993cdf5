#pragma once
// What a TUTK session of a simulator link serves: live AV streams per AV channel, the
// playbacks started by record play control, and the busy answers given. Owned by its
// SimLink (tutk_), guarded by the link's mutex_, touched only by SimLink_tutk*.cpp.
#include "SimLink.h"
#include "TutkProtocol.h"

#include <map>
#include <vector>

namespace devicesim {

struct SimLink::TutkService {
    struct Stream {
        int avChannel = 0;  // where the frames go
        int channel = 0;    // the camera channel they come from
        bool audio = false;
        std::shared_ptr<const EncodedVideo> video;  // one of the two
        std::shared_ptr<const EncodedAudio> sound;
        uint64_t dueUs = 0;
        uint32_t frameNo = 0;
        uint64_t lastTs = 0;
    };
    struct Playback {
        int avChannel = 0;         // its own AV channel
        int controlAv = 0;         // the AV channel that started it: its controls come there
        int channel = 0;           // camera channel
        bool attached = false;     // a client has logged avChannel in: frames flow
        bool paused = false;
        std::vector<Recording> segments;  // from the asked begin on, in time order
        size_t segment = 0;
        uint64_t posMs = 0, audioPosMs = 0;
        uint64_t dueUs = 0, audioDueUs = 0;
        uint32_t frameNo = 0, audioFrameNo = 0;
        std::shared_ptr<const EncodedVideo> video;
        std::shared_ptr<const EncodedAudio> sound;  // may be null
    };

    std::map<int, int> streamOf;     // camera channel -> stream chosen by 1462
    std::vector<Stream> streams;
    std::vector<Playback> playbacks;
    int nextPlaybackAv = tutkproto::kFirstPlaybackAv;
    int busyAnswers = 0;             // play starts answered busy so far
    uint64_t videoFrames = 0;        // for the oversize fault

    const Playback* playbackOn(int avChannel) const
    {
        for (const auto& p : playbacks)
            if (p.avChannel == avChannel)
                return &p;
        return nullptr;
    }
};

}  // namespace devicesim
