// The old connection table against a device simulator through the real hlnet connector:
// slots, the file list and file downloads over the "vx_trans_file" channel with the
// device's faults, and the TUTK online check.
#include "Network/tables/ConnectManager.h"

#include "Network/connection/ConnectStatus.h"
#include "Network/connection/ConnectionMedia.h"
#include "Network/connectors/DefaultConnectors.h"
#include "Network/connection/VXConnect.h"
#include "Network/connection/VXMediaConnectionMedia.h"
#include "Utils/ThreadStart.h"
#include "support/TestDevices.h"
#include "devicesim/FileStore.h"
#include "SuiteSimulator.h"
#include "devicesim/Simulator.h"
#include "hlnet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using devicesim::DeviceConfig;
using devicesim::FileFault;
using devicesim::StoredFile;
using devicesim::StoredFileKind;

constexpr const char* kFiles = "HLFILES000000001";  // 16 characters: the hlnet connector
constexpr const char* kBig = "HLBIGFILE0000001";
constexpr const char* kTutkCamera = "TUTKCAM000000000001";
constexpr const char* kTutkOffline = "TUTKOFF000000000001";
constexpr size_t kBigSize = 3u << 20;

const char* FaultDevice(FileFault fault)
{
    switch (fault) {
    case FileFault::ChunkPastPayload: return "HLCHUNKPAST00001";
    case FileFault::OversizeMessage: return "HLOVERSIZE000001";
    case FileFault::Truncate: return "HLTRUNCATE000001";
    case FileFault::Stall: return "HLSTALL000000001";
    case FileFault::NoOffsets: return "HLNOOFFSETS00001";
    case FileFault::NoSizes: return "HLNOSIZES0000001";
    case FileFault::None: break;
    }
    return kFiles;
}

StoredFile Pattern(const std::string& name, size_t size)
{
    StoredFile f;
    f.name = name;
    f.bytes.resize(size);
    for (size_t i = 0; i < size; ++i) f.bytes[i] = uint8_t(i * 13 + i / 977);
    return f;
}

DeviceConfig HlnetCamera(const std::string& id)
{
    DeviceConfig d = devicesim_test::plainCamera(id);
    d.lynk = false;
    d.tutk = false;
    return d;
}

// What the table's sinks report.
class TableOwner {
public:
    struct Entry {
        std::string name;
        uint32_t second;
        std::vector<uint8_t> block;
        int32_t first;
        int last;
    };
    struct End {
        int slot, result;
        uint64_t written;
    };

    void Attach(ConnectManager& table)
    {
        ConnectManagerEvents& e = table.events();
        e.mOnStatus = [](int slot, int status, int, void* owner) {
            Self(owner)->Add([&](TableOwner& o) { o.statuses.push_back({slot, status}); });
        };
        e.mOnFileListEntry = [](const char* name, uint32_t second, const uint8_t* block, int32_t first, int last,
                                void* owner) {
            Self(owner)->Add([&](TableOwner& o) {
                o.entries.push_back({name, second, std::vector<uint8_t>(block, block + 16), first, last});
            });
        };
        e.mOnFileProgress = [](uint32_t first, uint32_t length, uint64_t written, uint32_t third, void* owner) {
            TableOwner* self = Self(owner);
            if (self->progressHook) self->progressHook();
            self->Add([&](TableOwner& o) {
                o.progressSum += length;
                o.lastWritten = written;
                o.announcedSize = first;
                o.thirds.push_back(third);
            });
        };
        e.mOnFileTransferEnd = [](int slot, int result, uint64_t written, void* owner) {
            Self(owner)->Add([&](TableOwner& o) { o.ends.push_back({slot, result, written}); });
        };
        e.mOnTutkOnline = [](int result, const char* uid, void* owner) {
            Self(owner)->Add([&](TableOwner& o) { o.online.push_back({result, uid}); });
        };
        e.mOnVideoFrame = [](int slot, VXConnect*, int width, int, int, int, void* owner) {
            Self(owner)->Add([&](TableOwner& o) {
                ++o.pictures[slot];
                o.width = width;
            });
        };
        e.mOnFirstFrame = [](int slot, VXConnect*, int, int, void* owner) {
            Self(owner)->Add([&](TableOwner& o) { ++o.firstFrames[slot]; });
        };
        e.mOnAudioFrame = [](int slot, const uint8_t*, int, void* owner) {
            Self(owner)->Add([&](TableOwner& o) { ++o.audio[slot]; });
        };
    }

    template <typename F>
    auto Locked(F read)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return read(*this);
    }
    template <typename F>
    bool WaitUntil(F condition, std::chrono::milliseconds timeout = 40s)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return condition(*this); });
    }
    bool WaitStatus(int slot, int status)
    {
        return WaitUntil([&](TableOwner& o) {
            for (const auto& s : o.statuses) {
                if (s.first == slot && s.second == status) return true;
            }
            return false;
        });
    }
    // Returns the transfer ends one a call, in the order they came, waiting for the next
    // one: an end that came before the call (a hostile device is quick) is not missed.
    End WaitEnd()
    {
        EXPECT_TRUE(WaitUntil([](TableOwner& o) { return o.ends.size() > o.endsTaken; })) << "no transfer end";
        return Locked([](TableOwner& o) {
            return o.ends.size() > o.endsTaken ? o.ends[o.endsTaken++] : End{-9, -99, 0};
        });
    }
    void ResetProgress()
    {
        Locked([](TableOwner& o) {
            o.progressSum = o.lastWritten = 0;
            o.announcedSize = 0;
            o.thirds.clear();
            return 0;
        });
    }

    std::function<void()> progressHook;  // runs on the reader thread, before the record
    std::vector<std::pair<int, int>> statuses;
    std::vector<Entry> entries;
    uint64_t progressSum = 0, lastWritten = 0;
    uint32_t announcedSize = 0;
    std::vector<uint32_t> thirds;  // the third value of each progress call
    std::vector<End> ends;
    size_t endsTaken = 0;  // how many WaitEnd has returned
    std::vector<std::pair<int, std::string>> online;
    int pictures[kConnectManagerSlots] = {}, firstFrames[kConnectManagerSlots] = {}, audio[kConnectManagerSlots] = {};
    int width = 0;

private:
    static TableOwner* Self(void* owner) { return static_cast<TableOwner*>(owner); }
    template <typename F>
    void Add(F change)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            change(*this);
        }
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
};

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class ConnectManagerTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        devicesim::SimConfig cfg;
        DeviceConfig files = HlnetCamera(kFiles);
        files.files.files = {StoredFile{"clip.mp4", StoredFileKind::Mp4, {}, 1700000000},
                             StoredFile{"clip.mov", StoredFileKind::Mov, {}, 1700000100},
                             StoredFile{"still.jpg", StoredFileKind::Jpeg, {}, 1700000200},
                             Pattern("notes.bin", 100000), Pattern("empty.bin", 0)};
        files.files.chunkSize = 8192;
        cfg.devices.push_back(files);
        for (FileFault fault : {FileFault::ChunkPastPayload, FileFault::OversizeMessage, FileFault::Truncate,
                                FileFault::Stall, FileFault::NoOffsets, FileFault::NoSizes}) {
            DeviceConfig d = HlnetCamera(FaultDevice(fault));
            d.files.files = {Pattern("f.bin", 50000)};
            d.files.fault = fault;
            cfg.devices.push_back(d);
        }
        DeviceConfig big = HlnetCamera(kBig);
        big.files.files = {Pattern("big.bin", kBigSize)};
        big.files.chunkSize = 60000;
        cfg.devices.push_back(big);
        DeviceConfig tutk = devicesim_test::plainCamera("");
        tutk.uid = kTutkCamera;
        tutk.lynk = tutk.hlnet = false;
        cfg.devices.push_back(tutk);
        DeviceConfig off = tutk;
        off.uid = kTutkOffline;
        off.ip = "10.1.0.99";
        off.faults.offline = true;
        cfg.devices.push_back(off);
        sim_ = SuiteSimulator::Start(cfg);
    }
    static void TearDownTestSuite()
    {
        SuiteSimulator::Stop();
        sim_ = nullptr;
    }

protected:
    void SetUp() override
    {
        VXConnect::InitP2PEvents("");
        InstallDefaultConnectors();
        SetConnectionMediaFactory(nullptr);
        table_ = std::make_unique<ConnectManager>(&owner_);
        owner_.Attach(*table_);
    }
    void TearDown() override { table_.reset(); }

    // Connects `slot` to the device and waits until it is connected.
    void ConnectSlot(const char* device, int slot)
    {
        ASSERT_EQ(table_->Connect(device, "admin:pw", 0, slot), slot);
        ASSERT_TRUE(owner_.WaitStatus(slot, NET_STATUS_CONNECTED)) << device;
    }
    std::string OutputPath(const std::string& name) const { return testing::TempDir() + "filetable_" + std::to_string(::getpid()) + "_" + name; }

    static devicesim::Simulator* sim_;
    TableOwner owner_;
    std::unique_ptr<ConnectManager> table_;
};

devicesim::Simulator* ConnectManagerTest::sim_ = nullptr;

TEST_F(ConnectManagerTest, FileListHasEveryEntryAndTheLastFlagOnTheLastOnly)
{
    ConnectSlot(kFiles, 3);
    ASSERT_EQ(table_->GetFileDownloadList(3), 0);
    const TableOwner::End end = owner_.WaitEnd();
    EXPECT_EQ(end.slot, 3);
    EXPECT_EQ(end.result, FILE_TRANSFER_DONE);

    const std::vector<StoredFile> stored = sim_->storedFiles(kFiles);
    const auto entries = owner_.Locked([](TableOwner& o) { return o.entries; });
    ASSERT_EQ(entries.size(), stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(entries[i].name, stored[i].name);
        EXPECT_EQ(entries[i].second, stored[i].bytes.size()) << stored[i].name;
        EXPECT_EQ(entries[i].block, devicesim::fileDigest(stored[i].bytes)) << stored[i].name;
        // The first value is handed on as it lay in the big-endian message.
        const uint32_t kind = uint32_t(stored[i].kind);
        const uint8_t wire[4] = {uint8_t(kind >> 24), uint8_t(kind >> 16), uint8_t(kind >> 8), uint8_t(kind)};
        int32_t raw;
        std::memcpy(&raw, wire, 4);
        EXPECT_EQ(entries[i].first, raw) << stored[i].name;
        EXPECT_EQ(entries[i].last, i + 1 == stored.size() ? 1 : 0) << stored[i].name;
    }
    EXPECT_FALSE(table_->IsTransferRunning());
}

TEST_F(ConnectManagerTest, EveryStoredFileDownloadsByteForByteOneAfterAnother)
{
    ConnectSlot(kFiles, 0);
    for (const StoredFile& f : sim_->storedFiles(kFiles)) {
        owner_.ResetProgress();
        const std::string path = OutputPath(f.name);
        ASSERT_EQ(table_->DoDownloadFile(0, 0, f.name.c_str(), path.c_str(), 0), 0) << f.name;
        const TableOwner::End end = owner_.WaitEnd();
        EXPECT_EQ(end.result, FILE_TRANSFER_DONE) << f.name;
        EXPECT_EQ(end.written, f.bytes.size()) << f.name;
        const std::vector<uint8_t> got = ReadFile(path);
        EXPECT_EQ(devicesim::fileDigest(got), devicesim::fileDigest(f.bytes)) << f.name;
        EXPECT_TRUE(got == f.bytes) << f.name;
        owner_.Locked([&](TableOwner& o) {
            EXPECT_EQ(o.progressSum, f.bytes.size()) << f.name << ": progress adds up to the size";
            EXPECT_EQ(o.lastWritten, f.bytes.size()) << f.name;
            EXPECT_EQ(o.announcedSize, f.bytes.size()) << f.name;
            return 0;
        });
        std::remove(path.c_str());
    }
}

TEST_F(ConnectManagerTest, EachTransferWritesAFreshFile)
{
    ConnectSlot(kFiles, 0);
    const std::string path = OutputPath("fresh.bin");
    {
        std::ofstream junk(path, std::ios::binary);
        junk << std::string(300000, 'J');
    }
    ASSERT_EQ(table_->DoDownloadFile(0, 0, "notes.bin", path.c_str(), 0), 0);
    EXPECT_EQ(owner_.WaitEnd().result, FILE_TRANSFER_DONE);
    EXPECT_TRUE(ReadFile(path) == Pattern("notes.bin", 100000).bytes);
    std::remove(path.c_str());
}

TEST_F(ConnectManagerTest, HostileAnswersEndTheTransferAndKeepWhatWasWritten)
{
    struct Row {
        FileFault fault;
        int result;
        bool linkStays;  // a list request works afterwards
        std::chrono::milliseconds idle;
    };
    // A stalled device ends the transfer after the idle time; the others end at once.
    const Row rows[] = {
        {FileFault::ChunkPastPayload, FILE_TRANSFER_MALFORMED, true, 60s},
        {FileFault::OversizeMessage, FILE_TRANSFER_TOO_LARGE, true, 60s},
        {FileFault::Truncate, FILE_TRANSFER_LINK_GONE, false, 60s},
        {FileFault::Stall, FILE_TRANSFER_STALLED, true, 300ms},
    };
    int slot = 0;
    for (const Row& row : rows) {
        table_->SetTransferTimeouts(row.idle, 2s);
        ConnectSlot(FaultDevice(row.fault), slot);
        const std::string path = OutputPath("hostile.bin");
        std::remove(path.c_str());
        ASSERT_EQ(table_->DoDownloadFile(0, 0, "f.bin", path.c_str(), slot), 0) << FaultDevice(row.fault);
        const TableOwner::End end = owner_.WaitEnd();
        EXPECT_EQ(end.slot, slot);
        EXPECT_EQ(end.result, row.result) << FaultDevice(row.fault);
        EXPECT_EQ(end.written, 0u) << FaultDevice(row.fault);
        EXPECT_FALSE(table_->IsTransferRunning());
        if (row.linkStays) {
            table_->SetTransferTimeouts(60s, 2s);
            ASSERT_EQ(table_->GetFileDownloadList(slot), 0) << FaultDevice(row.fault) << ": a second request";
            EXPECT_EQ(owner_.WaitEnd().result, FILE_TRANSFER_DONE) << FaultDevice(row.fault);
        }
        ++slot;
    }
}

// A chunk's third value (the device's offset) is only handed on: a device that leaves it
// 0 still delivers its file whole, which ends when the size in the first value is reached.
TEST_F(ConnectManagerTest, ChunkOffsetsAreOnlyHandedOn)
{
    ConnectSlot(FaultDevice(FileFault::NoOffsets), 0);
    const std::string path = OutputPath("nooffsets.bin");
    ASSERT_EQ(table_->DoDownloadFile(0, 0, "f.bin", path.c_str(), 0), 0);
    const TableOwner::End end = owner_.WaitEnd();
    EXPECT_EQ(end.result, FILE_TRANSFER_DONE);
    EXPECT_EQ(end.written, 50000u);
    EXPECT_TRUE(ReadFile(path) == Pattern("f.bin", 50000).bytes);
    owner_.Locked([](TableOwner& o) {
        EXPECT_GT(o.thirds.size(), 1u);
        EXPECT_EQ(o.thirds, std::vector<uint32_t>(o.thirds.size(), 0u));
        EXPECT_EQ(o.announcedSize, 50000u);
        return 0;
    });
    EXPECT_FALSE(table_->IsTransferRunning());
    std::remove(path.c_str());
}

// A device that leaves every chunk's size field 0: no chunk is taken for the file's last,
// the whole file is written, and the transfer ends only once the stream has stopped.
TEST_F(ConnectManagerTest, ChunksWithoutTheSizeDoNotEndTheFile)
{
    table_->SetTransferTimeouts(60s, 2s);
    ConnectSlot(FaultDevice(FileFault::NoSizes), 0);
    const std::string path = OutputPath("nosizes.bin");
    ASSERT_EQ(table_->DoDownloadFile(0, 0, "f.bin", path.c_str(), 0), 0);
    ASSERT_TRUE(owner_.WaitUntil([](TableOwner& o) { return o.lastWritten == 50000 || !o.ends.empty(); }));
    EXPECT_TRUE(table_->IsTransferRunning()) << "a chunk was taken for the last";
    table_->SetTransferTimeouts(1ms, 2s);  // the stream has stopped: end it now
    const TableOwner::End end = owner_.WaitEnd();
    EXPECT_EQ(end.result, FILE_TRANSFER_STALLED);
    EXPECT_EQ(end.written, 50000u);
    EXPECT_TRUE(ReadFile(path) == Pattern("f.bin", 50000).bytes);
    owner_.Locked([](TableOwner& o) {
        EXPECT_EQ(o.announcedSize, 0u);
        EXPECT_EQ(o.thirds, (std::vector<uint32_t>{0, 32768}));  // the offsets stay
        return 0;
    });
    std::remove(path.c_str());
}

TEST_F(ConnectManagerTest, FullReceiveBufferWaitsOnlyBoundedThenDrops)
{
    table_->SetTransferTimeouts(20s, 200ms);
    // The reader sits in the first progress sink until deliveries have been dropped.
    std::atomic<bool> held{false};
    owner_.progressHook = [&] {
        if (held.exchange(true)) return;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (table_->DroppedFileBytes() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
    };
    ConnectSlot(kBig, 0);
    const std::string path = OutputPath("big.bin");
    ASSERT_EQ(table_->DoDownloadFile(0, 0, "big.bin", path.c_str(), 0), 0);
    const TableOwner::End end = owner_.WaitEnd();
    EXPECT_EQ(end.result, FILE_TRANSFER_OVERFLOW);
    EXPECT_GT(table_->DroppedFileBytes(), 0u);
    EXPECT_LT(end.written, kBigSize);
    EXPECT_EQ(ReadFile(path).size(), end.written) << "what was written stays";
    std::remove(path.c_str());
}

TEST_F(ConnectManagerTest, DestroyingTheTableMidTransferJoinsTheReaderPromptly)
{
    const auto idle = 120s;
    table_->SetTransferTimeouts(idle, 2s);
    ConnectSlot(FaultDevice(FileFault::Stall), 0);
    const std::string path = OutputPath("stalled.bin");
    ASSERT_EQ(table_->DoDownloadFile(0, 0, "f.bin", path.c_str(), 0), 0);
    ASSERT_TRUE(table_->IsTransferRunning());
    const auto start = std::chrono::steady_clock::now();
    table_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, idle / 4) << "the destructor waited for the idle time";
    owner_.Locked([](TableOwner& o) {
        EXPECT_EQ(o.ends.size(), 1u);
        if (!o.ends.empty()) {
            EXPECT_EQ(o.ends[0].result, FILE_TRANSFER_STOPPED);
        }
        return 0;
    });
    std::remove(path.c_str());
}

TEST_F(ConnectManagerTest, TransferStartsThatCannotRun)
{
    ConnectSlot(kFiles, 0);
    ASSERT_EQ(table_->Connect("NOSUCHDEVICE0001", "admin:pw", 0, 1), 1);  // never connects
    ASSERT_TRUE(owner_.WaitStatus(1, NET_STATUS_CONNECTFAIL));
    const std::string path = OutputPath("refused.bin");
    const std::string longName(256, 'n');
    struct Row {
        const char* rule;
        std::function<int()> start;
        int result;
    };
    const Row rows[] = {
        {"index out of range", [&] { return table_->GetFileDownloadList(36); }, -2},
        {"negative index", [&] { return table_->GetFileDownloadList(-1); }, -2},
        {"slot without connection", [&] { return table_->DoDownloadFile(0, 0, "a", path.c_str(), 2); }, -2},
        {"connection without link: no channel", [&] { return table_->GetFileDownloadList(1); }, -1},
        {"null output path", [&] { return table_->DoDownloadFile(0, 0, "a", nullptr, 0); }, -4},
        {"empty name", [&] { return table_->DoDownloadFile(0, 0, "", path.c_str(), 0); }, -4},
        {"a name that does not fit", [&] { return table_->DoDownloadFile(0, 0, longName.c_str(), path.c_str(), 0); },
         -4},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.start(), row.result) << row.rule;
    }
    EXPECT_FALSE(table_->IsTransferRunning());
    table_->SetTransferTimeouts(60s, 2s);
    // The reader waits in the first progress sink until the second start has been tried:
    // on a quick machine the whole file could otherwise come before it.
    std::promise<void> secondTried;
    std::shared_future<void> tried = secondTried.get_future().share();
    owner_.progressHook = [tried] { tried.wait_for(40s); };
    ASSERT_EQ(table_->DoDownloadFile(0, 0, "notes.bin", path.c_str(), 0), 0);
    EXPECT_EQ(table_->GetFileDownloadList(0), -3) << "one transfer at a time";
    secondTried.set_value();
    EXPECT_EQ(owner_.WaitEnd().result, FILE_TRANSFER_DONE);
    std::remove(path.c_str());
}

// The request has gone to the device when the reader thread is found missing: the
// transfer ends there, and what the device sends for it is dropped.
TEST_F(ConnectManagerTest, TransferWhoseReaderCannotStartIsRefused)
{
    ConnectSlot(kFiles, 2);
    testing::internal::CaptureStdout();
    FailThreadStarts("ReaderThread", 1);
    EXPECT_EQ(table_->GetFileDownloadList(2), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(table_->IsTransferRunning());
}

TEST_F(ConnectManagerTest, TutkOnlineCheckAnswersFromTheSimulatorsTutkDevices)
{
    struct Row {
        const char* uid;
        int result;
    };
    const Row rows[] = {
        {kTutkCamera, 1},
        {kTutkOffline, 0},
        {"TUTKNOSUCH000000001", VX_P2P_ERR_UNKNOWN_DEVICE},
    };
    for (const Row& row : rows) {
        const size_t seen = owner_.Locked([](TableOwner& o) { return o.online.size(); });
        ASSERT_EQ(table_->doCheckTutkOnline(row.uid, 3000, row.uid), 0) << row.uid;
        EXPECT_EQ(table_->LastTutkUid(), row.uid);
        ASSERT_TRUE(owner_.WaitUntil([&](TableOwner& o) { return o.online.size() > seen; })) << row.uid;
        owner_.Locked([&](TableOwner& o) {
            EXPECT_EQ(o.online[seen].first, row.result) << row.uid;
            EXPECT_EQ(o.online[seen].second, row.uid);
            return 0;
        });
    }
}

TEST_F(ConnectManagerTest, PicturesAndAudioReachTheSinksOfTheirSlot)
{
    InstallVXMediaConnectionMedia();
    ConnectSlot(kFiles, 0);
    ConnectSlot(kFiles, 1);
    table_->SetAudioSlot(1);
    table_->OpenChannel(0, 0, 0);
    table_->OpenChannel(0, 0, 1);
    // Only the audio slot is heard; each slot reports its first picture once.
    EXPECT_TRUE(owner_.WaitUntil([](TableOwner& o) { return o.pictures[0] >= 3 && o.pictures[1] >= 3 && o.audio[1] >= 3; }));
    owner_.Locked([](TableOwner& o) {
        EXPECT_EQ(o.firstFrames[0], 1);
        EXPECT_EQ(o.firstFrames[1], 1);
        EXPECT_EQ(o.audio[0], 0);
        EXPECT_EQ(o.width, 320);
        return 0;
    });
    table_.reset();  // the decoders go with their connections, before the factory changes
    SetConnectionMediaFactory(nullptr);
}

TEST_F(ConnectManagerTest, SlotOperationsRefuseBadAndEmptySlots)
{
    ConnectSlot(kFiles, 4);
    struct Row {
        const char* rule;
        std::function<int()> op;
        int result;
    };
    const Row rows[] = {
        {"connect out of range", [&] { return table_->Connect(kFiles, "admin:pw", 0, 36); }, -1},
        {"channel of a bad index", [&] { return table_->GetChannelNo(-1); }, -2},
        {"channel of an empty slot", [&] { return table_->GetChannelNo(5); }, -1},
        {"bit rate of an empty slot", [&] { return table_->GetBitrate(5); }, -1},
        {"talk on an empty slot", [&] { return table_->Call(0, 5); }, -1},
        {"disconnect thread, bad index", [&] { return table_->StartDisconnectThread(40); }, -1},
        {"disconnect thread, empty slot", [&] { return table_->StartDisconnectThread(5); }, -2},
        {"disconnect thread that cannot start", [&] {
             FailThreadStarts("StartDisconnectThread", 1);
             return table_->StartDisconnectThread(4);
         }, -3},
        {"connect whose connection cannot start its threads", [&] {
             FailThreadStarts("DecodeThread", 1);
             return table_->Connect(kFiles, "admin:pw", 0, 6);
         }, -2},
        {"...and the slot stays empty", [&] { return table_->GetChannelNo(6); }, -1},
        {"time zone of a bad index", [&] { return table_->GetTimeZone(-3); }, -1},
        {"record flag of an empty slot", [&] { return int(table_->IsRecording(5)); }, 0},
        {"lens 2 does not exist", [&] {
             float v[6];
             return int(table_->GetFishEyeParameter(v, v + 1, v + 2, v + 3, v + 4, v + 5, 2, 4));
         }, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.op(), row.result) << row.rule;
    }
    table_->SetTimeZone(800, 4);
    EXPECT_EQ(table_->GetTimeZone(4), 8);
    // The playback-size override reaches the slot's connection only.
    table_->SetPlaybackSizeOverride(1, 640, 360, 4);
    table_->SetPlaybackSizeOverride(1, 10, 10, 5);  // empty slot: nothing
    ASSERT_NE(table_->GetConnection(4), nullptr);
    EXPECT_EQ(table_->GetConnection(4)->GetVideoWidth(), 640);
    EXPECT_EQ(table_->GetConnection(4)->GetVideoHeight(), 360);
    table_->SetPlaybackSizeOverride(0, 0, 0, 4);
    EXPECT_EQ(table_->GetConnection(4)->GetPlaybackSizeOverride(), 0);
    EXPECT_EQ(table_->CloseAllChannels(), 1);
    EXPECT_EQ(table_->ReopenAllChannels(), 1);
    // The one-shot thread disconnects the slot (which the refused one above left alone).
    ASSERT_EQ(table_->StartDisconnectThread(4), 0);
    EXPECT_TRUE(owner_.WaitStatus(4, NET_STATUS_DISCONNECTED));
}

}  // namespace
