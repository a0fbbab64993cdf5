/*
 * Turns the results of device attempts into one HTML table whose summary cells are spreadsheet
 * formulas. The free functions build the text for file names, the header and rows, and BatchReport
 * writes that text to the file it owns. A report is opened, given its header, then its rows, then
 * closed; the header text opens the table and close() ends it. The formulas address cells by
 * column letter and row number, so the order of the columns and the row numbers passed in must
 * match the place of each cell in the sheet.
 */
#include "BatchReport.h"


namespace sdkprobe {
namespace {

// The titles of the summary columns L to AK, with their formulas; %d is the row number.
struct SummaryColumn {
    const char* title;
    const char* formula;  // null: the device id
};

// The position in this array is the column: ten data cells fill A to J, K is empty, and entry 0
// lands in L. The success rate divides N by M, entries 2 and 1, so moving an entry means changing
// the letters. The ">0" conditions in the G and H minimums keep out the -1 of a step that was not
// reported.
const SummaryColumn kSummary[26] = {
    {"设备", nullptr},
    {"连接次数", "=COUNTIF(A2:A20000,L%d)"},
    {"成功次数", "=COUNTIFS(A2:A20000,L%d,B2:B20000,1)"},
    {"成功率", "=CONCAT(ROUND(N%d/M%d*100,0), \"%\")"},
    {"平均连接耗时", "=IFERROR(ROUND(AVERAGEIFS(D2:D20000,A2:A20000,L%d,D2:D20000, \"<>\"),0), \"\")"},
    {"最大连接耗时", "=IF(MAXIFS(D2:D20000,A2:A20000,L%d),MAXIFS(D2:D20000,A2:A20000,L%d),\"\")"},
    {"最小连接耗时", "=IF(MINIFS(D2:D20000,A2:A20000,L%d),MINIFS(D2:D20000,A2:A20000,L%d),\"\")"},
    {"平均出图耗时", "=IFERROR(ROUND(AVERAGEIFS(G2:G20000,A2:A20000,L%d), 0),\"\")"},
    {"最大出图耗时", "=IF(MAXIFS(G2:G20000,A2:A20000,L%d),MAXIFS(G2:G20000,A2:A20000,L%d),\"\")"},
    {"最小出图耗时",
     "=IF(MINIFS(G2:G20000,A2:A20000,L%d,G2:G20000,\">0\"),MINIFS(G2:G20000,A2:A20000,L%d,G2:G20000,\">0\"),\"\")"},
    {"平均设置耗时", "=IFERROR(ROUND(AVERAGEIFS(H2:H20000,A2:A20000,L%d), 0),\"\")"},
    {"最大设置耗时", "=IF(MAXIFS(H2:H20000,A2:A20000,L%d),MAXIFS(H2:H20000,A2:A20000,L%d),\"\")"},
    {"最小设置耗时",
     "=IF(MINIFS(H2:H20000,A2:A20000,L%d,H2:H20000,\">0\"),MINIFS(H2:H20000,A2:A20000,L%d,H2:H20000,\">0\"),\"\")"},
    {"FAILED(-1)", "=COUNTIFS(C:C,\"-1\",A:A,L%d)"},
    {"RESOLVE(-310)", "=COUNTIFS(C:C,\"-310\",A:A,L%d)"},
    {"NOT LOGIN(-311)", "=COUNTIFS(C:C,\"-311\",A:A,L%d)"},
    {"DNS(-312)", "=COUNTIFS(C:C,\"-312\",A:A,L%d)"},
    {"CONNECT_P2P(-330)", "=COUNTIFS(C:C,\"-330\",A:A,L%d)"},
    {"CONNECT_TURN(-331)", "=COUNTIFS(C:C,\"-331\",A:A,L%d)"},
    {"CONNECT_DEV(-332)", "=COUNTIFS(C:C,\"-332\",A:A,L%d)"},
    {"CONNECT_NGW(-333)", "=COUNTIFS(C:C,\"-333\",A:A,L%d)"},
    {"TURN_REQ(-360)", "=COUNTIFS(C:C,\"-360\",A:A,L%d)"},
    {"TURN_LOGIN(-361)", "=COUNTIFS(C:C,\"-361\",A:A,L%d)"},
    {"TURN TIMEOUT(-362)", "=COUNTIFS(C:C,\"-362\",A:A,L%d)"},
    {"TURN_OPEN(-370)", "=COUNTIFS(C:C,\"-370\",A:A,L%d)"},
    {"OFFLINE(-381)", "=COUNTIFS(C:C,\"-381\",A:A,L%d)"},
};

// The order must match the cells written by reportRow, since the formulas above read A, B, C, D, G
// and H by letter.
const char* const kRowTitles[10] = {"设备", "在线状态", "连接错误码", "连接耗时", "登录耗时",
                                    "打开码流耗时", "出图总耗时", "远程设置耗时", "码流字节数", "记录时间"};

const char* const kHeaderFirstStyle =
    "border-left:solid 1pt; border-right:solid 1pt;border-top:solid 1px;border-bottom:solid 1pt";
const char* const kHeaderMiddleStyle = "border-right:solid 1px;border-top:solid 1px;border-bottom:solid 1px";
const char* const kHeaderLastStyle = "border:solid 1px";
const char* const kRowStyle = "border-left:solid 1px;border-bottom:solid 1px";
const char* const kRowLastStyle = "border-left:solid 1px;border-bottom:solid 1px; border-right: solid 1px";

// The content goes in as it is; text from outside has to pass htmlEscape first.
std::string cell(const std::string& content) { return "<td align=center>" + content + "</td>"; }

std::string styledCell(const char* style, const std::string& content)
{
    return std::string("<td align=center style=\"") + style + "\">" + content + "</td>";
}

// The formula with each "%d" replaced by r; other percent signs stay as they are.
std::string formula(const char* pattern, int r)
{
    std::string out;
    const std::string number = std::to_string(r);
    for (const char* p = pattern; *p; ++p) {
        // Reading p[1] stays inside the string, as p[0] is not the terminating zero. With r = 5,
        // "N%d/M%d*100" becomes "N5/M5*100", while the "%" before a quote is copied.
        if (p[0] == '%' && p[1] == 'd') {
            out += number;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string twoDigits(int v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// tm counts years from 1900 and months from 0, so 124, 1, 29 gives "2024-02-29".
std::string datePart(const std::tm& t)
{
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return b;
}

}  // namespace

// Built from the same fields that reportPeriodChanged compares, so a changed period also means a
// new name. A field added to one must be added to the other.
std::string reportFileName(const std::tm& t, bool debug)
{
    std::string name = datePart(t);
    if (debug)
        name += "-" + twoDigits(t.tm_hour) + "-" + twoDigits(t.tm_min);
    return name + ".xls";
}

bool reportPeriodChanged(const std::tm& a, const std::tm& b, bool debug)
{
    if (a.tm_year != b.tm_year || a.tm_mon != b.tm_mon || a.tm_mday != b.tm_mday)
        return true;
    // The hour is compared as well, because 10:05 and 11:05 share the same minute.
    return debug && (a.tm_hour != b.tm_hour || a.tm_min != b.tm_min);
}

std::string reportTimeText(const std::tm& t)
{
    char b[64];
    std::snprintf(b, sizeof b, "%4d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return b;
}

std::string htmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // Each source character is looked at once and the replacements are not scanned again, so "a<b"
    // becomes "a&lt;b" without its new ampersand being escaped.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string reportHeader()
{
    std::string h = "<table><tr>";
    for (const char* title : kRowTitles)
        h += cell(title);
    h += "<td></td>";
    // Entry 0 draws the left edge of the summary block, and the last two, columns AJ and AK, get a
    // full border.
    for (int i = 0; i < 26; ++i)
        h += styledCell(i == 0 ? kHeaderFirstStyle : i < 24 ? kHeaderMiddleStyle : kHeaderLastStyle,
                        kSummary[i].title);
    return h + "</tr>";
}

std::string reportRow(const BatchRow& row, int r)
{
    // The same escaped text goes into column A and the summary's column L, so the formulas that
    // match A against L find the device.
    const std::string id = htmlEscape(row.deviceId);
    const bool online = row.online == 1;
    // For an online device a missing timing is written as -1; for an offline one the cell is
    // empty, so averages skip it.
    auto timing = [online](int64_t v) { return online ? std::to_string(v) : std::string(); };
    std::string s = "<tr>";
    s += cell(id);
    s += cell(std::to_string(row.online));
    s += cell(std::to_string(row.connectResult));
    s += cell(timing(row.connectMs));
    s += cell(timing(row.loginMs));
    s += cell(timing(row.streamMs));
    s += cell(timing(row.firstPictureMs));
    s += cell(timing(row.setupMs));
    s += cell(online ? std::to_string(row.bytes) : std::string());
    s += cell(row.timeText);
    // r chooses the form and is also the sheet row the formulas point to. The header is row 1, so
    // the first data row has to be passed as 2.
    if (r >= 2) {
        s += "<td></td>";
        for (int i = 0; i < 26; ++i)
            s += styledCell(i < 24 ? kRowStyle : kRowLastStyle,
                            kSummary[i].formula ? formula(kSummary[i].formula, r) : id);
    }
    return s + "</tr>";
}

BatchReport::~BatchReport() { close(); }

bool BatchReport::open(const std::string& path)
{
    // A report still open gets its closing tag and is released before file_ is overwritten.
    close();
    file_ = std::fopen(path.c_str(), "w+");
    return file_ != nullptr;
}

int BatchReport::writeHeader() { return file_ ? std::fputs(reportHeader().c_str(), file_) : -1; }

int BatchReport::writeRow(const BatchRow& row, int r)
{
    if (!file_)
        return -1;
    // The row is passed as an argument and not as the format, because the success rate formula
    // contains a percent sign.
    const int n = std::fprintf(file_, "%s", reportRow(row, r).c_str());
    // Hands each finished row to the system, so rows already written survive if the process is
    // stopped during the endless test.
    std::fflush(file_);
    return n;
}

void BatchReport::close()
{
    if (!file_)
        return;
    std::fputs("</table>", file_);
    std::fclose(file_);
    // Makes a second close(), such as the destructor's after an explicit one, do nothing.
    file_ = nullptr;
}

}  // namespace sdkprobe
