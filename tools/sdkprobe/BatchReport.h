#pragma once
// The timing report of the batch test: an HTML table without line breaks, in a file
// named after the date with the extension ".xls" so that a spreadsheet program opens it.
// One row per device attempt; the rows of a file's first pass (row number r >= 2) also
// carry the summary cells of columns L to AK, formulas over all rows of that device.
//
// The text functions are pure. BatchReport owns its FILE; one thread uses it.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace sdkprobe {

struct BatchRow {
    std::string deviceId;       // from the INI file: escaped when written
    int online = 0;             // 1 when the connect event came
    int connectResult = -1;     // lynk_connect_v2's result, -1 without a handle
    int64_t connectMs = -1, loginMs = -1, streamMs = -1, firstPictureMs = -1, setupMs = -1;
    uint64_t bytes = 0;         // live bytes received
    std::string timeText;       // reportTimeText of the attempt's end
};

// "YYYY-MM-DD.xls", or with debug "YYYY-MM-DD-hh-mm.xls".
std::string reportFileName(const std::tm& t, bool debug);
// True when b is in another day than a (with debug: another minute).
bool reportPeriodChanged(const std::tm& a, const std::tm& b, bool debug);
// "YYYY-MM-DD hh:mm:ss" (the year at least 4 wide).
std::string reportTimeText(const std::tm& t);
// &, <, >, " and ' as character references, so a text cannot change the table.
std::string htmlEscape(const std::string& text);

std::string reportHeader();
// The row, short form for r < 2, long form (with the summary cells of row r) otherwise;
// the online form when row.online is 1, else D to I stay empty.
std::string reportRow(const BatchRow& row, int r);

class BatchReport {
public:
    BatchReport() = default;
    ~BatchReport();  // closes like close()
    BatchReport(const BatchReport&) = delete;
    BatchReport& operator=(const BatchReport&) = delete;

    // Creates (or empties) the file, mode "w+"; false when it cannot.
    bool open(const std::string& path);
    bool isOpen() const { return file_ != nullptr; }
    // The result of fputs of the header.
    int writeHeader();
    // fprintf's result for the row; the file is flushed after it.
    int writeRow(const BatchRow& row, int r);
    // Writes "</table>" and closes; nothing when not open.
    void close();

private:
    FILE* file_ = nullptr;  // owned
};

}  // namespace sdkprobe
