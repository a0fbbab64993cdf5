// The TUTK page commands' input checks: search result records and the page's request.
#include "plugin/TutkRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A record with each field filled with `n` copies of a letter and no terminator when the
// text fills its field.
std::vector<unsigned char> Record(size_t uidLen, size_t ipLen, uint16_t port, size_t nameLen)
{
    std::vector<unsigned char> r(kTutkSearchRecordSize, 0);
    std::memset(&r[0], 'U', uidLen);
    std::memset(&r[21], 'I', ipLen);
    std::memcpy(&r[68], &port, 2);
    std::memset(&r[70], 'N', nameLen);
    return r;
}

}  // namespace

// Each text ends at its terminator or at its limit: UID 20, IP 16, name 131 characters.
TEST(TutkRecords, SearchRecordFieldsAreBounded)
{
    const struct {
        size_t uid, ip, name;
        size_t uidOut, ipOut, nameOut;
    } rows[] = {
        {20, 12, 10, 20, 12, 10},
        {21, 20, 131, 20, 16, 131},  // unterminated UID; long IP cut to 16; name whole
        {0, 0, 0, 0, 0, 0},
        {5, 47, 132, 5, 16, 131},    // fields with no terminator at all
    };
    for (const auto& row : rows) {
        const auto record = Record(row.uid, row.ip, 32761, row.name);
        const TutkFoundDevice found = FoundDeviceFromRecord(record.data());
        EXPECT_EQ(std::string(found.uid), std::string(row.uidOut, 'U'));
        EXPECT_EQ(std::string(found.ip), std::string(row.ipOut, 'I'));
        EXPECT_EQ(std::string(found.name), std::string(row.nameOut, 'N'));
        EXPECT_EQ(found.port, 32761);
    }
}

// The page's texts are cut to 63 characters and the rest of each field is zero.
TEST(TutkRecords, RequestFieldsAreCutAndZeroFilled)
{
    const std::string uid70(70, 'u');
    const tutk_online_request r = OnlineRequestFromPage(uid70, "admin", std::string(64, 'p'));
    EXPECT_EQ(std::string(r.uid), uid70.substr(0, 63));
    EXPECT_EQ(std::string(r.user), "admin");
    EXPECT_EQ(std::string(r.pwd), std::string(63, 'p'));
    for (size_t i = 5; i < sizeof r.user; ++i)
        ASSERT_EQ(r.user[i], 0) << i;
}
