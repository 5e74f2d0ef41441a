#pragma once

#include "results/file_result.h"

#include <boost/archive/archive_exception.hpp>

namespace zu {

// Reads the next record of a result list file (".results", ".sc_results"): records one
// after the other in one archive with no count, so that single records can be appended
// to an open archive. False where the data ends: the first stream error is how the end
// shows (a record cut short too). Other damage throws the archive's exception.
template <class Archive>
bool read_result_record(Archive& ar, file_result_t& record) {
  try {
    ar& record;
  } catch (const boost::archive::archive_exception& e) {
    if (e.code == boost::archive::archive_exception::input_stream_error) return false;
    throw;
  }
  return true;
}

}  // namespace zu
