// The TUTK side of the wire: sessions by UID, the AV login of one channel, the
// stream-capability IO control and the device list a LAN search reads.
#include "support/TestDevices.h"
#include "devicesim/Simulator.h"
#include "devicesim/Wire.h"

#include "ClientLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

using namespace devicesim;
using devicesim::client::ClientLink;
using devicesim::client::Reply;
using devicesim::wire::MsgType;
using devicesim::wire::Status;
using devicesim::wire::WireReader;
using devicesim::wire::WireWriter;

namespace {

// Builds a device that is known by its UID: the id stays unset, and the lynk and hlnet switches
// are turned off. The password "pw" is the one the login rows use, and channels get default
// settings, numbered from 0 to channels - 1.
DeviceConfig tutkDevice(const std::string& uid, int channels)
{
    DeviceConfig d;
    d.uid = uid;
    d.ip = "10.2.0.1";
    d.port = 32761;
    d.name = "tutk " + uid;
    d.password = "pw";
    d.lynk = d.hlnet = false;
    d.channels.assign(size_t(channels), ChannelConfig{});
    return d;
}

// One raw link that records the IO-control answers it gets.
struct TutkLink {
    // Null when the link could not be opened. The methods below use it unchecked.
    std::shared_ptr<ClientLink> link;
    // Guards answers and down, which the link's handlers write while a test reads or waits for
    // them.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> answers;  // (type, data)
    bool down = false;

    // Opens the link and installs two handlers: one records IO-control answers, the other notes
    // that the link went down. The address travels through the environment because open is given
    // none, so the variable must be set before the call. A failed open leaves link null, since a
    // constructor has no result to return.
    explicit TutkLink(const std::string& address)
    {
        setenv("DEVICESIM_ADDR", address.c_str(), 1);
        ClientLink::OpenError err;
        link = ClientLink::open(2000, &err);
        if (!link)
            return;
        link->start(
            [this](MsgType t, const uint8_t* p, size_t n) {
                // The handler returns true for an answer it recorded, and false for another
                // message type or a payload that doesn't parse.
                if (t != MsgType::IoCtrlReply)
                    return false;
                WireReader r(p, n);
                // Read only to move past it; the type and data follow.
                r.u16();
                const uint32_t type = r.u32();
                uint32_t size = 0;
                const uint8_t* data = r.blob(&size, wire::kMaxIoCtrl);
                // Checked before the data is used: a field that ran short or bytes left over mean
                // that nothing is recorded.
                if (!r.done())
                    return false;
                std::lock_guard<std::mutex> lock(mutex);
                // The bytes are copied, so a recorded answer doesn't depend on the payload buffer
                // once the handler has returned.
                answers.emplace_back(type, std::vector<uint8_t>(data, data + size));
                cv.notify_all();
                return true;
            },
            [this](int, const char*) {
                std::lock_guard<std::mutex> lock(mutex);
                down = true;
                cv.notify_all();
            },
            -1);
        link->release();
    }
    // The handlers hold this object's address, so the link is closed here, while the mutex, the
    // condition variable and the vector still exist. Members are destroyed only after this body
    // has run.
    ~TutkLink()
    {
        if (link)
            link->close();
    }
    // Sends a finished request and waits up to 3 seconds for its reply. seq must be the number
    // already written into w, as the reply is matched by it. A call that fails gives BadRequest
    // too, so that status can mean either a refusal or no reply.
    Status call(WireWriter& w, uint32_t seq)
    {
        Reply reply;
        if (!link->call(w.finish(), seq, 3000, &reply))
            return Status::BadRequest;
        return reply.status;
    }
    // Opens the session, which has to come before avLogin. Only the sequence number, "tutk" and
    // the UID carry something; the remaining fields must still be written, empty or zero, to keep
    // the message's layout.
    Status hello(const std::string& uid)
    {
        const uint32_t seq = link->nextSeq();
        WireWriter w(MsgType::Hello);
        w.u32(seq).str("tutk").str(uid).str("").u16(0).str("");
        return call(w, seq);
    }
    Status avLogin(int channel, const std::string& user, const std::string& password)
    {
        const uint32_t seq = link->nextSeq();
        WireWriter w(MsgType::AvLogin);
        w.u32(seq).u16(uint16_t(channel)).str(user).str(password);
        return call(w, seq);
    }
    // Sends size zero bytes as the control's data. The result is only the status of the request;
    // an answer to it arrives apart from that, through the handler, in answers.
    Status ioCtrl(int channel, uint32_t type, size_t size)
    {
        const uint32_t seq = link->nextSeq();
        std::vector<uint8_t> data(size, 0);
        WireWriter w(MsgType::IoCtrl);
        w.u32(seq).u16(uint16_t(channel)).u32(type).blob(data.data(), data.size());
        return call(w, seq);
    }
    // The predicate is tested before waiting, so a link that went down earlier is noticed at once.
    // False means it was still up after 3 seconds.
    bool waitDown()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(3), [&] { return down; });
    }
};

// One simulator serves the whole suite, with a device for each behaviour under test. Tests keep
// apart by opening links of their own, as session and login belong to a link.
class TutkSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SimConfig config;
        config.devices.push_back(tutkDevice("TUTKNVR0000000000004", 4));
        DeviceConfig offline = tutkDevice("TUTKOFF0000000000001", 1);
        offline.faults.offline = true;
        config.devices.push_back(offline);
        DeviceConfig reject = tutkDevice("TUTKREJ0000000000003", 3);
        // The device has channels 0 to 2, so channel 2 exists and its refusal can come only from
        // the fault, not from a missing channel.
        reject.faults.rejectAvChannel = 2;
        config.devices.push_back(reject);
        DeviceConfig counted = tutkDevice("TUTKCNT0000000000001", 1);
        // The device has one real channel, so an answer of 100000 shows that the fault replaces
        // the count.
        counted.faults.ioctrlChannelCount = 100000;
        config.devices.push_back(counted);
        config.devices.push_back(devicesim_test::plainCamera("PLAINCAM1"));
        std::string error;
        // Port 0 lets the system pick a free one, so tests must ask address() for the real port.
        // release() hands ownership to the raw pointer, which TearDownTestSuite deletes.
        sim_ = Simulator::start(config, "127.0.0.1:0", &error).release();
        ASSERT_NE(sim_, nullptr) << error;
    }
    static void TearDownTestSuite()
    {
        delete sim_;
        sim_ = nullptr;
    }
    static Simulator* sim_;
};
Simulator* TutkSessionTest::sim_ = nullptr;

}  // namespace

// A TUTK session names its device by UID alone: a device id, an unknown UID and an
// offline device fail as an unreachable device would.
TEST_F(TutkSessionTest, HelloByUidOnly)
{
    const struct {
        const char* uid;
        Status expected;
    } rows[] = {
        {"TUTKNVR0000000000004", Status::Ok},
        {"TUTKOFF0000000000001", Status::Offline},
        {"TUTKNONE000000000000", Status::UnknownDevice},
        {"PLAINCAM1", Status::UnknownDevice},
    };
    for (const auto& row : rows) {
        TutkLink l(sim_->address());
        ASSERT_TRUE(l.link);
        EXPECT_EQ(l.hello(row.uid), row.expected) << row.uid;
    }
}

// The AV login of one channel checks the view account and the channel's existence; a
// fault refuses one channel only.
TEST_F(TutkSessionTest, AvLoginPerChannel)
{
    // With four channels, 3 is the last valid number and 4 the first invalid one. A wrong user, a
    // wrong password and the fault all give the same AuthFailed.
    const struct {
        const char* uid;
        int channel;
        const char* user;
        const char* password;
        Status expected;
    } rows[] = {
        {"TUTKNVR0000000000004", 0, "admin", "pw", Status::Ok},
        {"TUTKNVR0000000000004", 3, "admin", "pw", Status::Ok},
        {"TUTKNVR0000000000004", 4, "admin", "pw", Status::NoChannel},
        {"TUTKNVR0000000000004", 0, "admin", "wrong", Status::AuthFailed},
        {"TUTKNVR0000000000004", 0, "guest", "pw", Status::AuthFailed},
        {"TUTKREJ0000000000003", 1, "admin", "pw", Status::Ok},
        {"TUTKREJ0000000000003", 2, "admin", "pw", Status::AuthFailed},
    };
    for (const auto& row : rows) {
        // A new link for each row, so no earlier session or login can affect the result.
        TutkLink l(sim_->address());
        ASSERT_EQ(l.hello(row.uid), Status::Ok);
        EXPECT_EQ(l.avLogin(row.channel, row.user, row.password), row.expected)
            << row.uid << " channel " << row.channel << " " << row.user;
    }
    TutkLink none(sim_->address());
    EXPECT_EQ(none.avLogin(0, "admin", "pw"), Status::BadRequest);  // no session
}

// The stream-capability request is answered, on a logged-in channel only, with 809 and
// the channel count as its first word (or what the fault says).
TEST_F(TutkSessionTest, StreamCapabilityGivesTheChannelCount)
{
    const struct {
        const char* uid;
        uint32_t count;
    } rows[] = {{"TUTKNVR0000000000004", 4}, {"TUTKCNT0000000000001", 100000}};
    for (const auto& row : rows) {
        TutkLink l(sim_->address());
        ASSERT_EQ(l.hello(row.uid), Status::Ok);
        // The session alone is not enough: before the AV login the same request is refused.
        EXPECT_EQ(l.ioCtrl(0, wire::kIoCtrlStreamCapabilityReq, 4), Status::NotLoggedIn);
        ASSERT_EQ(l.avLogin(0, "admin", "pw"), Status::Ok);
        EXPECT_EQ(l.ioCtrl(0, 1462, 8), Status::Ok);  // taken, not answered
        EXPECT_EQ(l.ioCtrl(0, wire::kIoCtrlStreamCapabilityReq, 4), Status::Ok);
        // The answer came before the reply.
        std::lock_guard<std::mutex> lock(l.mutex);
        // Exactly one answer also proves that neither the refused request before the login nor the
        // 1462 control produced one.
        ASSERT_EQ(l.answers.size(), 1u);
        EXPECT_EQ(l.answers[0].first, wire::kIoCtrlStreamCapabilityReply);
        // The size is asserted first because the copy below reads four bytes.
        ASSERT_GE(l.answers[0].second.size(), 4u);
        uint32_t count;
        std::memcpy(&count, l.answers[0].second.data(), 4);
        EXPECT_EQ(count, row.count);
    }
}

// An IO control longer than the limit is a malformed message: the link is closed.
TEST_F(TutkSessionTest, OversizedIoCtrlClosesTheLink)
{
    TutkLink l(sim_->address());
    ASSERT_EQ(l.hello("TUTKNVR0000000000004"), Status::Ok);
    ASSERT_EQ(l.avLogin(0, "admin", "pw"), Status::Ok);
    const uint32_t seq = l.link->nextSeq();
    // One byte over the limit, the smallest size that must be refused.
    std::vector<uint8_t> data(wire::kMaxIoCtrl + 1, 0);
    WireWriter w(MsgType::IoCtrl);
    w.u32(seq).u16(0).u32(808).blob(data.data(), data.size());
    // Sent without waiting for a reply, since the expected outcome is a closed link, which the
    // down handler reports to waitDown.
    l.link->send(w.finish());
    EXPECT_TRUE(l.waitDown());
}

// The device list carries what a LAN search reports of each TUTK device.
TEST_F(TutkSessionTest, DeviceListNamesTheTutkDevices)
{
    // fetchDeviceList is given no address either. Setting the variable here lets this test run
    // alone, without a TutkLink having set it before.
    setenv("DEVICESIM_ADDR", sim_->address().c_str(), 1);
    std::vector<wire::DeviceEntry> list;
    ASSERT_TRUE(client::fetchDeviceList(3000, &list));
    // Points into list, so list must stay unchanged while nvr is in use. It stays null if the UID
    // is not listed.
    const wire::DeviceEntry* nvr = nullptr;
    for (const auto& d : list)
        if (d.uid == "TUTKNVR0000000000004")
            nvr = &d;
    ASSERT_NE(nvr, nullptr);
    EXPECT_EQ(nvr->ip, "10.2.0.1");
    EXPECT_EQ(nvr->port, 32761);
    EXPECT_EQ(nvr->name, "tutk TUTKNVR0000000000004");
    EXPECT_EQ(nvr->online, 1);
    EXPECT_EQ(nvr->channels, 4);
}
