// The batch test over a small INI list: one report row per device and pass.
#include "SdkprobeFixture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

// The cells of each row of an HTML report written as the batch test writes it (no
// nested tables, no ">" inside a tag).
std::vector<std::vector<std::string>> Rows(const std::string& report)
{
    std::vector<std::vector<std::string>> rows;
    for (size_t r = report.find("<tr>"); r != std::string::npos; r = report.find("<tr>", r + 1)) {
        // A row without its closing tag ends the scan, so a half-written last row is left out.
        const size_t end = report.find("</tr>", r);
        if (end == std::string::npos)
            break;
        std::vector<std::string> cells;
        // The bound at end keeps the cells of the following rows out of this one.
        for (size_t c = report.find("<td", r); c != std::string::npos && c < end; c = report.find("<td", c + 1)) {
            // Skips to the end of the opening tag, so attributes do not get into the text: a cell
            // <td a="b">7</td> gives "7".
            const size_t open = report.find('>', c) + 1;
            cells.push_back(report.substr(open, report.find("</td>", open) - open));
        }
        rows.push_back(cells);
    }
    return rows;
}

// Digits alone count, so neither an empty cell nor "-1" passes; the batch test uses this to tell
// measured columns from failed ones.
bool IsCount(const std::string& s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

class SdkprobeBatchTest : public SdkprobeTest {
protected:
    // Replaces the INI file in one step, so that the program never reads half of it.
    void WriteIni(const std::string& text)
    {
        // The stream is a temporary and closes at the end of this statement, so the text is
        // written out before the rename puts it in place.
        std::ofstream(Path("next.ini")) << text;
        ASSERT_EQ(std::rename(Path("next.ini").c_str(), Path("devices.ini").c_str()), 0);
    }
    std::string Report()
    {
        // The report is named after the day, so it is found by its extension. Without a report the
        // result is "".
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            if (e.path().extension() == ".xls")
                return ReadFileText(e.path().string());
        return "";
    }
};

TEST_F(SdkprobeBatchTest, OneRowPerDeviceAndTheFailuresShow)
{
    // count as hexadecimal; device2 has no id and writes no row; quotes around a pwd go.
    WriteIni("[config]\ncount = 0x4\n"
             "[device1]\nid = CAM1\npwd = \"" + std::string(kCameraPassword) + "\"\n"
             "[device2]\nid =\npwd = x\n"
             "[device3]\nid = OFF1 ; offline\npwd = pw\n"
             "[Device4]\nID = CAM1\npwd = wrong\n");
    // The simulator is shared by the tests of the suite, so records of earlier tests are counted
    // first and skipped below.
    const size_t setupsBefore = sim_->dataRecords().size();
    ProbeProcess& p = Start({"-S", "devices.ini", "-P", "1", "-l", "0"});
    ASSERT_TRUE(p.WaitFor("fputs:")) << p.Output();
    // One "fprintf:" for each written row: device1, device3 and Device4 make three, as device2 has
    // no id.
    ASSERT_TRUE(p.WaitFor("fprintf:", 3, 30000)) << p.Output();
    WriteIni("[config]\ncount = 0\n");  // ends the test after this pass
    EXPECT_EQ(p.Wait(60000), 0) << p.Output();
    EXPECT_EQ(p.Errors().find("Sanitizer"), std::string::npos) << p.Errors();
    const std::string out = p.Output();
    EXPECT_EQ(out.find(kCameraPassword), std::string::npos);
    EXPECT_NE(out.find("lynk_connect failed!!!"), std::string::npos);
    EXPECT_NE(out.find("lynk_login failed(2)!!!"), std::string::npos);
    EXPECT_NE(out.find("test_p2p_ex 449 | close channel 0 stream 1\n"), std::string::npos);
    EXPECT_NE(out.find("OnRemoteSetup 243 | reply:{\"Version\":\"1.0.0\""), std::string::npos);
    EXPECT_EQ(out.find("Qm7tRz0LcW4sHe9yKpUa2XfBvN6gJd1oTq8rEi3wSc5="), std::string::npos)
        << "the token echoed in the reply is masked";

    const std::string report = Report();
    ASSERT_EQ(report.rfind("<table><tr>", 0), 0u) << report.substr(0, 200);
    ASSERT_GE(report.size(), 8u);
    EXPECT_EQ(report.substr(report.size() - 8), "</table>");
    const auto rows = Rows(report);
    ASSERT_GE(rows.size(), 4u);  // the header and the three devices of the first pass
    // The program may start another pass before it sees the new INI file. Less the header, 4 rows
    // leave 3 and 7 leave 6, both whole passes.
    EXPECT_EQ((rows.size() - 1) % 3, 0u) << "whole passes only";
    EXPECT_EQ(rows[0].size(), 37u);

    const auto& online = rows[1];
    ASSERT_EQ(online.size(), 37u) << "the first pass carries the summary cells";
    EXPECT_EQ(online[0], "CAM1");
    EXPECT_EQ(online[1], "1");
    EXPECT_EQ(online[2], "0");
    // Cell 0 is column A, so these are D to I.
    for (int c = 3; c <= 8; ++c)
        EXPECT_TRUE(IsCount(online[size_t(c)])) << "column " << char('A' + c) << ": " << online[size_t(c)];
    EXPECT_GT(std::stoll(online[8]), 1000) << "a second of video";
    EXPECT_EQ(online[11], "CAM1");
    // Cell 11 is column L and the header is sheet row 1, so the first device's formula compares
    // column A with L2.
    EXPECT_EQ(online[12], "=COUNTIF(A2:A20000,L2)");

    // The connect failed with -381, the code for an offline device, so the columns for later steps
    // stay empty.
    const auto& offline = rows[2];
    ASSERT_EQ(offline.size(), 37u);
    EXPECT_EQ(offline[0], "OFF1");
    EXPECT_EQ(offline[1], "0");
    EXPECT_EQ(offline[2], "-381");
    for (int c = 3; c <= 8; ++c)
        EXPECT_EQ(offline[size_t(c)], "") << "column " << char('A' + c);
    EXPECT_EQ(offline[12], "=COUNTIF(A2:A20000,L3)") << "an id-less section does not move the row number";

    // The same camera with a wrong password: the connect succeeds and the login answer is timed,
    // but the columns after it hold -1. Its section and key are written in other letter case and
    // are still found.
    const auto& loginFailed = rows[3];
    ASSERT_EQ(loginFailed.size(), 37u);
    EXPECT_EQ(loginFailed[1], "1");
    EXPECT_EQ(loginFailed[2], "0");
    EXPECT_TRUE(IsCount(loginFailed[3]));
    EXPECT_TRUE(IsCount(loginFailed[4])) << "the login result came";
    EXPECT_EQ(loginFailed[5], "-1");
    EXPECT_EQ(loginFailed[6], "-1");
    EXPECT_EQ(loginFailed[7], "-1");
    for (size_t r = 4; r < rows.size(); ++r)
        EXPECT_EQ(rows[r].size(), 10u) << "later passes have short rows";

    // The remote-setup request reached the device whole.
    const auto records = sim_->dataRecords();
    // The first new record must belong to CAM1, the first device in the list.
    ASSERT_GT(records.size(), setupsBefore);
    EXPECT_EQ(records[setupsBefore].device, "CAM1");
    EXPECT_EQ(records[setupsBefore].kind, 0);
    EXPECT_EQ(records[setupsBefore].data.size(), 588u);
}

TEST_F(SdkprobeBatchTest, NoDevicesEndsAtOnce)
{
    // The count decides, not the sections: device1 is listed and still not tested. A count of 0 at
    // the start exits with 3, while the same count after a finished pass ends the run with 0.
    WriteIni("[config]\ncount = 0\n[device1]\nid = CAM1\n");
    ProbeProcess& p = Start({"-S", "devices.ini"});
    EXPECT_EQ(p.Wait(), 3);
    EXPECT_NE(p.Output().find("not found device config.\n"), std::string::npos) << p.Output();
    EXPECT_EQ(Report(), "");

    // Start destroys the previous process when it stores the new one, so p must not be used from
    // here on.
    ProbeProcess& missing = Start({"-S", "none.ini"});
    EXPECT_EQ(missing.Wait(), 3);
    EXPECT_NE(missing.Output().find("not found device config.\n"), std::string::npos);
}

// Starting the program twice on one day overwrites that day's report: only the second
// run's rows are in it.
TEST_F(SdkprobeBatchTest, SecondRunOnTheSameDayOverwritesTheReport)
{
    // The two ids differ so that the rows show which run wrote them. Each round sets count back to
    // 1, since the round before left it at 0.
    for (const char* id : {"OFF1", "NOSUCH"}) {
        WriteIni(std::string("[config]\ncount = 1\n[device1]\nid = ") + id + "\npwd = pw\n");
        ProbeProcess& p = Start({"-S", "devices.ini", "-P", "0", "-l", "0"});
        ASSERT_TRUE(p.WaitFor("fprintf:", 1, 30000)) << p.Output();
        WriteIni("[config]\ncount = 0\n");
        EXPECT_EQ(p.Wait(60000), 0) << p.Output();
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        if (e.path().extension() == ".xls")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty());
    // The first 10 characters of a name are the date. Two files with different dates mean midnight
    // passed between the runs, which says nothing about overwriting; two files of one date fail
    // the check below.
    if (names.size() == 2 && names[0].substr(0, 10) != names[1].substr(0, 10)) {
        GTEST_SKIP() << "the runs fell on two days: " << names[0] << ", " << names[1];
    }
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].size(), 14u) << names[0];  // YYYY-MM-DD.xls
    const auto rows = Rows(ReadFileText(Path(names[0])));
    ASSERT_GE(rows.size(), 2u) << "the header and the second run's rows";
    // Starts behind the header; a row left over from the first run would show OFF1 here.
    for (size_t r = 1; r < rows.size(); ++r)  // a pass or more, each one row
        EXPECT_EQ(rows[r][0], "NOSUCH") << r;
}
