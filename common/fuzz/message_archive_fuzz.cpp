#include "common/zu_message.h"
#include "common/zu_translate.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

// Archive text from the file monitor: reading and wording it may fail, never crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zu::translate_t const translate;
  try {
    zu::zu_message_t message;
    message.load_archive(std::string(reinterpret_cast<const char*>(data), size));
    message.str(translate);
  } catch (std::exception const&) {}
  return 0;
}
