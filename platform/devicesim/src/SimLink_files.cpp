// The file channel of a simulator link: a request on "vx_trans_file" is answered from
// the device's file store (devicesim/FileStore.h).
#include "SimLink.h"

#include <algorithm>

namespace devicesim {

namespace {
// The stream goes out in replies of this size, which do not line up with its messages,
// as a real device's stream arrives in pieces.
constexpr size_t kReplyPiece = 60000;
constexpr int kLinkLostReason = 5;
}  // namespace

void SimLink::onFileTransfer(uint32_t seq, DataRecord& rec)
{
    std::shared_ptr<SimDevice> dev;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dev = device_;  // logged in: checked by onData
    }
    FileAnswer answer;
    const std::vector<uint8_t> request(rec.data.begin(), rec.data.end());
    const bool answered = dev && answerFileRequest(dev->config.files, request, &answer);
    rec.reply = answered ? std::to_string(answer.stream.size()) + " bytes" : "";
    ctx_.recordData(rec);
    reply(seq, wire::Status::Ok);
    if (!answered)
        return;  // a request of another size is not one: the device ignores it
    for (size_t at = 0; at < answer.stream.size(); at += kReplyPiece) {
        const size_t n = std::min(kReplyPiece, answer.stream.size() - at);
        wire::WireWriter w(wire::MsgType::DataReply);
        w.u8(uint8_t(wire::DataKind::Named)).u32(rec.channel).str(rec.name).blob(answer.stream.data() + at, n);
        enqueue(w.finish(), false);
    }
    if (!answer.dropLink)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropped_ = true;
    }
    wire::WireWriter w(wire::MsgType::Disconnect);
    w.i32(kLinkLostReason);
    enqueue(w.finish(), false);
    std::lock_guard<std::mutex> lock(queueMutex_);
    closeAfterQueue_ = true;
    queueCv_.notify_all();
}

}  // namespace devicesim
