#pragma once

#include <ctime>

namespace zu {

class file_result_t;
class qu_file_t;

// The bookkeeping between a result record and a quarantine entry, shared by the file
// actions that move a threat in and the Quarantine page that restores it.

// Writes into `record` what the entry keeps of the result: its path as the original
// name, its producer, report and kind ("infected" when the result names none), and
// `now` as the time it went in. The file's own values (mode, owner, size) are the
// caller's, read before.
void describe_entry(qu_file_t& record, const file_result_t& result, std::time_t now);

// The result an entry stands for: a threat at its original path, from the panel's
// scanner when the panel put it in, else from the file monitor.
file_result_t entry_result(const qu_file_t& record);

// The result the Results page lists for an entry put back at `now`.
file_result_t restored_result(const qu_file_t& record, std::time_t now);

}  // namespace zu
