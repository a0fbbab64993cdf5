/*
 * Supplies the manual clock, thread-free managers, BMP bytes and temporary folder that the window
 * tests build on. The fixture creates the renderer first and hands its raw pointer to the manager,
 * so a test can draw and tick by hand. When the GL base skips a test, both pointers stay null, so
 * derived fixtures must check IsSkipped() too.
 */
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

void ManualClock::Sleep(int)
{
    sleeps.fetch_add(1);
    if (pace_us > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(pace_us));
    }
}

std::unique_ptr<ParametricManagerV2> ManualManager(ManualClock* clock, VertexObjectImplV2* renderer)
{
    ManagerTiming timing;
    timing.clock = clock;
    timing.startThread = false;
    return std::make_unique<ParametricManagerV2>(1.0f, nullptr, "", renderer, nullptr, nullptr, timing);
}

namespace {

void PutLittle32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    // Lowest byte first, whatever the host's byte order: 54 is stored as 36 00 00 00 in hex.
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

}  // namespace

std::vector<uint8_t> MakeBmp32(int width, int height, const std::vector<std::vector<uint8_t>>& fileRows)
{
    std::vector<uint8_t> b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    // File size is the 14-byte file header, the 40-byte info header and four bytes a pixel: a 2 x
    // 2 picture gives 54 + 16 = 70.
    PutLittle32(b, 2, static_cast<uint32_t>(54 + width * height * 4));
    PutLittle32(b, 10, 54);
    PutLittle32(b, 14, 40);
    PutLittle32(b, 18, static_cast<uint32_t>(width));
    PutLittle32(b, 22, static_cast<uint32_t>(height));
    b[26] = 1;
    b[28] = 32;
    for (const auto& row : fileRows) {
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

void ExpectVec3Near(vec3 got, vec3 want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-3) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3) << what;
    EXPECT_NEAR(got.z, want.z, 1e-3) << what;
}

ScopedTempDir::ScopedTempDir()
{
    char pattern[] = "/tmp/vw_window_XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "/tmp";
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

ScopedTempDir::~ScopedTempDir()
{
    // Step out of the folder before deleting it, or the process would be left in a working
    // directory that no longer exists.
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void ScopedTempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    FILE* f = std::fopen((path_ + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void RendererWindowTest::SetUp()
{
    GlTest::SetUp();
    if (IsSkipped()) {
        return;
    }
    testing::internal::CaptureStdout();
    renderer_.reset(new VertexObjectImplV2(1.0f, nullptr));
    manager_ = ManualManager(&clock_, renderer_.get());
    testing::internal::GetCapturedStdout();
}

void RendererWindowTest::TearDown()
{
    // The manager holds a raw pointer to the renderer, so it goes first; both go before the GL
    // base is torn down.
    manager_.reset();
    renderer_.reset();
    GlTest::TearDown();
}

void RendererWindowTest::Draw(ParametricManagerV2* m)
{
    testing::internal::CaptureStdout();
    m->DrawSelf(0);
    testing::internal::GetCapturedStdout();
}
