/*
 * Checks the batch report, an HTML table saved under an .xls name, from its text pieces up to the
 * file on disk. Fixed online and offline rows go through the same header and row functions that
 * BatchReport writes with, so the file test can compare its bytes against those functions. The
 * golden text pins the exact output, and separate cell counts pin the table's shape.
 */
#include "BatchReport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace sdkprobe;

namespace {

// std::tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and 11. The
// weekday and day of the year stay 0, as nothing here normalises the value.
std::tm Time(int year, int month, int day, int hour, int minute, int second = 0)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

std::string Golden(const std::string& name)
{
    // A golden file that cannot be opened reads as an empty string, which then fails the
    // comparison with the report.
    std::ifstream in(std::string(SDKPROBE_GOLDEN_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    while (!s.empty() && s.back() == '\n')
        s.pop_back();  // the golden files end with a line end, the report has none
    return s;
}

int Count(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// The times are consistent: 12 ms to connect, 5 to log in and 40 to stream add up to the 57 of the
// first picture.
BatchRow OnlineRow()
{
    BatchRow r;
    r.deviceId = "CAM1";
    r.online = 1;
    r.connectResult = 0;
    r.connectMs = 12;
    r.loginMs = 5;
    r.streamMs = 40;
    r.firstPictureMs = 57;
    r.setupMs = 3;
    r.bytes = 70457;
    r.timeText = "2026-12-15 21:20:00";
    return r;
}

BatchRow OfflineRow()
{
    BatchRow r;
    r.deviceId = "OFF1";
    r.connectResult = -381;
    r.timeText = "2026-12-15 21:20:02";
    return r;
}

}  // namespace

TEST(BatchReportTest, FileNamesAndPeriods)
{
    EXPECT_EQ(reportFileName(Time(2026, 12, 15, 9, 5), false), "2026-12-15.xls");
    EXPECT_EQ(reportFileName(Time(2026, 12, 15, 9, 5), true), "2026-12-15-09-05.xls");
    // A short year is padded with a zero in the file name but with a space in the time text two
    // lines down.
    EXPECT_EQ(reportFileName(Time(999, 1, 2, 0, 0), false), "0999-01-02.xls");
    EXPECT_EQ(reportTimeText(Time(2026, 1, 2, 3, 4, 5)), "2026-01-02 03:04:05");
    EXPECT_EQ(reportTimeText(Time(999, 1, 2, 3, 4, 5)), " 999-01-02 03:04:05");

    const struct {
        std::tm a, b;
        bool debug, changed;
    } rows[] = {
        {Time(2026, 12, 15, 9, 5), Time(2026, 12, 15, 23, 59), false, false},
        {Time(2026, 12, 15, 23, 59), Time(2026, 12, 16, 0, 0), false, true},
        {Time(2026, 12, 15, 9, 5), Time(2026, 11, 15, 9, 5), false, true},
        {Time(2026, 12, 15, 9, 5), Time(2027, 12, 15, 9, 5), false, true},
        {Time(2026, 12, 15, 9, 5, 0), Time(2026, 12, 15, 9, 5, 59), true, false},
        {Time(2026, 12, 15, 9, 5), Time(2026, 12, 15, 9, 6), true, true},
        {Time(2026, 12, 15, 9, 5), Time(2026, 12, 15, 10, 5), true, true},
    };
    // Without debug the whole date decides, so 23:59 to 00:00 is a new period after one minute,
    // and so is the same day in another month. With debug the minute decides: seconds 0 to 59 stay
    // in one period, while 9:05 to 10:05 does not.
    for (const auto& row : rows)
        EXPECT_EQ(reportPeriodChanged(row.a, row.b, row.debug), row.changed)
            << reportTimeText(row.a) << " / " << reportTimeText(row.b) << " debug " << row.debug;
}

// A small result set: the header, a first-pass online and offline row (long form, rows
// 2 and 3) and the same two in a later pass (short form).
TEST(BatchReportTest, GoldenText)
{
    std::string report = reportHeader();
    report += reportRow(OnlineRow(), 2);
    report += reportRow(OfflineRow(), 3);
    report += reportRow(OnlineRow(), 0);
    report += reportRow(OfflineRow(), 0);
    // The row functions do not close the table; in a real file BatchReport adds this tag.
    report += "</table>";
    EXPECT_EQ(report, Golden("report_small.html"));
    EXPECT_EQ(report.find('\n'), std::string::npos) << "the report has no line breaks";
}

// The shape the spreadsheet relies on, counted independently of the golden text.
TEST(BatchReportTest, CellCounts)
{
    const std::string header = reportHeader();
    // 37 cells, one for each column from A to AK, the same number as in a long row below.
    EXPECT_EQ(Count(header, "<td"), 10 + 1 + 26);
    EXPECT_EQ(Count(header, "style=\"border-right:solid 1px;border-top:solid 1px;border-bottom:solid 1px\""), 23);
    EXPECT_EQ(Count(header, "style=\"border:solid 1px\""), 2);

    const std::string longRow = reportRow(OnlineRow(), 7);
    EXPECT_EQ(Count(longRow, "<td"), 37);
    EXPECT_EQ(Count(longRow, "style=\"border-left:solid 1px;border-bottom:solid 1px\""), 24);
    // M N P once, Q R twice, S once, T U twice, V once, W X twice, Y to AK once each.
    EXPECT_EQ(Count(longRow, "L7"), 3 + 4 + 1 + 4 + 1 + 4 + 13);
    // The row number passed in, 7, must appear in the formulas, or they would compute from another
    // row's cells.
    EXPECT_NE(longRow.find(">=CONCAT(ROUND(N7/M7*100,0), \"%\")<"), std::string::npos);

    // Row 1 belongs to the header, so 1 selects the short form just as 0 does.
    const std::string shortRow = reportRow(OfflineRow(), 1);
    EXPECT_EQ(Count(shortRow, "<td"), 10);
    EXPECT_EQ(Count(shortRow, "<td align=center></td>"), 6) << "D to I stay empty offline";
}

// A device id from the INI file cannot add markup to the table.
TEST(BatchReportTest, DeviceIdsAreEscaped)
{
    BatchRow row = OnlineRow();
    row.deviceId = "<td>&\"x'</tr>";
    const std::string s = reportRow(row, 2);
    EXPECT_EQ(Count(s, "&lt;td&gt;&amp;&quot;x&#39;&lt;/tr&gt;"), 2);  // columns A and L
    // The id is printed twice, so unescaped it would raise this count from 37 to 39 and the row
    // ends from 1 to 3.
    EXPECT_EQ(Count(s, "<td"), 37);
    EXPECT_EQ(Count(s, "</tr>"), 1);
    EXPECT_EQ(htmlEscape("plain-ID_1"), "plain-ID_1");
}

TEST(BatchReportTest, FileGetsHeaderRowsAndClosingTag)
{
    char pattern[] = "/tmp/sdkprobe-report-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/2026-12-15.xls";
    {
        // The temporary stream closes at the end of this statement, so the old text is on disk
        // before open() has to replace it.
        std::ofstream(path) << "an older report of the same day";
        BatchReport report;
        ASSERT_TRUE(report.open(path));
        EXPECT_GE(report.writeHeader(), 0);
        const int written = report.writeRow(OnlineRow(), 2);
        EXPECT_EQ(written, int(reportRow(OnlineRow(), 2).size()));
        // Read while the report is still open, so only flushed bytes are visible and the closing
        // tag is not there yet.
        std::ifstream in(path);
        std::stringstream flushed;
        flushed << in.rdbuf();
        EXPECT_EQ(flushed.str(), reportHeader() + reportRow(OnlineRow(), 2)) << "rows are flushed as written";
    }
    // The block's end has destroyed the report, and that is what appended the closing tag.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), reportHeader() + reportRow(OnlineRow(), 2) + "</table>");
    std::remove(path.c_str());
    rmdir(pattern);

    BatchReport nowhere;
    // After a failed open, writing a row must report -1 instead of a byte count.
    EXPECT_FALSE(nowhere.open("/nonexistent-dir/2026-12-15.xls"));
    EXPECT_EQ(nowhere.writeRow(OnlineRow(), 2), -1);
}
