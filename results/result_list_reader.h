#pragma once

#include <istream>
#include <memory>
#include <streambuf>
#include <string>

namespace zu {

class bounded_text_iarchive_t;
class file_result_t;

// A read-only stream buffer over text in memory. The bounded archive asks for the
// position before every string it reads, which a file stream asks of the kernel.
class text_buffer_t : public std::streambuf {
public:
  explicit text_buffer_t(std::string text = std::string());
  text_buffer_t(const text_buffer_t&) = delete;
  text_buffer_t& operator=(const text_buffer_t&) = delete;

  // Replaces the text and reads from its start.
  void assign(std::string text);

protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
  std::string text_;
};

// Reads a result list file (".results", ".sc_results"; the format is in result_list.h)
// one record at a time, so that a caller can spread a long list over turns of its main
// loop. The whole file is read into memory when the reader is made; the file may change
// afterwards. No display needed.
class result_list_reader_t {
public:
  // A file that cannot be read is no list yet: an empty list. A file that does not
  // begin as a list (empty, foreign, of a newer version) is damaged and has no records.
  explicit result_list_reader_t(const std::string& path);
  ~result_list_reader_t();
  result_list_reader_t(const result_list_reader_t&) = delete;
  result_list_reader_t& operator=(const result_list_reader_t&) = delete;

  // Reads the next record in file order. False where the list ends: at the end of the
  // data or at a record cut short or not written as one (the records before it were
  // given), or at other damage (damaged() then tells).
  bool next(file_result_t& record);

  // Nothing is left to read.
  bool done() const { return done_; }
  // The content failed to read as a list, not merely ended; kept aside before a rewrite.
  bool damaged() const { return damaged_; }
  // What failed, for the log; empty unless damaged.
  const std::string& failure() const { return failure_; }

private:
  void fail(const char* what);

  text_buffer_t buffer_;
  std::istream in_;
  std::unique_ptr<bounded_text_iarchive_t> archive_;
  bool done_ = false;
  bool damaged_ = false;
  std::string failure_;
};

}  // namespace zu
