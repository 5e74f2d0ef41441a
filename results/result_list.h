#pragma once

#include "results/file_result.h"

#include <boost/archive/archive_exception.hpp>

namespace zu {

// Reads the records of a result list file (".results", ".sc_results"): records one after
// the other in one archive with no count, so that single records can be appended to an
// open archive. The first stream error is how the end of the data shows and ends the
// list quietly; other damage throws the archive's exception, the records before it
// already handed to `add`.
template <class Archive, class Add>
void load_result_list(Archive& ar, Add&& add) {
  for (;;) {
    file_result_t record;
    try {
      ar& record;
    } catch (const boost::archive::archive_exception& e) {
      if (e.code == boost::archive::archive_exception::input_stream_error) return;
      throw;
    }
    add(record);
  }
}

}  // namespace zu
