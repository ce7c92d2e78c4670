// A front end's say in the data records a run sends, for korvane-cli's
// serial numbers and its count of records: the run asks it for each record
// it is about to send and for records to add after the file's last one.
// Without a hook the run sends the file's records as they stand.
#pragma once

#include <string>
#include <vector>

namespace korvane {

class RecordHook {
public:
    virtual ~RecordHook() = default;

    // The record to send in place of a data record of the file that is about
    // to be sent (the same address and count; its bytes may differ).
    virtual std::string BeforeSending(const std::string& record) { return record; }
    // Records the file lacks, sent after its end record was reached and
    // before the end command.
    virtual std::vector<std::string> AfterLastRecord() { return {}; }
    // A write frame the bootloader confirmed.
    virtual void Confirmed() {}
};

}  // namespace korvane
