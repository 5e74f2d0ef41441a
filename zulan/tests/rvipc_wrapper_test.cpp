/*
 * Tests the rvipc_wrapper framing over a socket pair: the wrapper's RvUnixSocket holds one end,
 * and the test reads and writes raw bytes on the other. A string goes out as a four-byte
 * big-endian count followed by its bytes, and an integer goes out as four big-endian bytes in
 * two's complement. On reading, bytes after a NUL are dropped without putting the stream out of
 * step. Negative or oversized counts throw logic_error, and an oversized count also closes the
 * connection. A wrapper without a connection throws "ipc is NULL" from every call.
 */
#include "zulan/rvipc_wrapper.h"

#include "ipc/RvUnixSocket.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <stdint.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <thread>
#include <string>

namespace {

// The wrapper's connection on one end of a socket pair; the test reads and
// writes the other end with plain calls, so the bytes on the wire are seen as
// they are.
struct wired_t {
  wired_t() {
    // A failed socketpair throws, so the fixture is never built around invalid descriptors.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
    socket.reset(new ravlo::ipc::RvUnixSocket());
    // Only fds[1] is closed by the destructor; fds[0] is handed to the socket here.
    socket->SetFileHandle(fds[0]);
    socket->SetConnected(true);
  }
  ~wired_t() { ::close(fds[1]); }

  std::string read_peer(std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
      // Stops at end of stream or on error, so the returned string may be shorter than asked.
      const ssize_t n = ::read(fds[1], &bytes[got], size - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  }
  void write_peer(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) throw std::runtime_error("write");
      done += static_cast<std::size_t>(n);
    }
  }
  bool peer_sees_close() {
    pollfd fd{fds[1], POLLIN, 0};
    char byte;
    // Waits up to 5 seconds, and is true only when the peer end is readable and the read returns
    // 0, meaning end of stream rather than stray data.
    return ::poll(&fd, 1, 5000) == 1 && ::read(fds[1], &byte, 1) == 0;
  }

  int fds[2] = {-1, -1};
  boost::shared_ptr<ravlo::ipc::RvUnixSocket> socket;
};

class RvipcWrapper : public ::testing::Test {
protected:
  wired_t wired_;
  // Members are built in declaration order, so wired_.socket already exists when wrapper_ takes
  // it.
  dazuko::rvipc_wrapper wrapper_{wired_.socket};
};

TEST_F(RvipcWrapper, WritesStringsAsCountAndBytes) {
  wrapper_.send_str("abc");
  wrapper_.send_str("");
  wrapper_.send_int(-2);
  // The 15 bytes are 4 + 3 for "abc", 4 for the empty string and 4 for -2.
  EXPECT_EQ(wired_.read_peer(15), std::string("\x00\x00\x00\x03"
                                              "abc"
                                              "\x00\x00\x00\x00"   // the empty string: the count alone
                                              "\xff\xff\xff\xfe",  // -2, two's complement
                                              15));
}

TEST_F(RvipcWrapper, ReadsBigEndianSignedIntegers) {
  wired_.write_peer(
      std::string("\x01\x02\x03\x04"
                  "\x80\x00\x00\x00",
                  8));
  EXPECT_EQ(wrapper_.get_int(), 0x01020304);
  // The bytes 80 00 00 00 come back as INT32_MIN, so the value is read as signed.
  EXPECT_EQ(wrapper_.get_int(), INT32_MIN);
}

TEST_F(RvipcWrapper, KeepsTheBytesBeforeTheFirstNul) {
  wired_.write_peer(
      std::string("\x00\x00\x00\x05"
                  "ab\0cd"
                  "\x00\x00\x00\x02"
                  "ok",
                  15));
  EXPECT_EQ(wrapper_.get_str(), "ab");
  EXPECT_EQ(wrapper_.get_str(), "ok");  // the NUL did not put the stream out of step
}

TEST_F(RvipcWrapper, RefusesANegativeCount) {
  wired_.write_peer(std::string("\xff\xff\xff\xff", 4));
  try {
    wrapper_.get_str();
    FAIL() << "a count of -1 was accepted";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "cannot get string");
  }
}

// A peer announcing a huge string must not make the reader allocate it, and the
// stream cannot be trusted afterwards, so the connection goes.
TEST(RvipcWrapperLimit, RefusesAnOversizedStringAndClosesTheConnection) {
  // One past the limit, and the largest positive int.
  const int counts[] = {dazuko::rvipc_wrapper::max_string_size + 1, 0x7fffffff};
  for (int count : counts) {
    SCOPED_TRACE(count);
    wired_t wired;
    dazuko::rvipc_wrapper wrapper(wired.socket);
    // Big-endian by shifting; for example, 0x7fffffff gives the bytes 7f ff ff ff.
    const unsigned char bytes[4] = {static_cast<unsigned char>(count >> 24), static_cast<unsigned char>(count >> 16),
                                    static_cast<unsigned char>(count >> 8), static_cast<unsigned char>(count)};
    wired.write_peer(std::string(reinterpret_cast<const char*>(bytes), 4));
    try {
      wrapper.get_str();
      FAIL() << "an oversized string was accepted";
    } catch (const std::logic_error& e) {
      // rfind with position 0 tests only the prefix, so detail may follow it.
      EXPECT_EQ(std::string(e.what()).rfind("cannot get string", 0), 0u) << e.what();
    }
    EXPECT_TRUE(wired.peer_sees_close());
  }
}

TEST_F(RvipcWrapper, AcceptsAStringOfExactlyTheLimit) {
  const std::string big(dazuko::rvipc_wrapper::max_string_size, 'x');
  // The count 00 10 00 00 is 1048576. A separate thread writes, because this much data can fill
  // the pair's buffer before get_str starts reading.
  std::thread writer([&] { wired_.write_peer(std::string("\x00\x10\x00\x00", 4) + big); });
  EXPECT_EQ(wrapper_.get_str().size(), big.size());
  writer.join();
}

TEST(RvipcWrapperWithoutConnection, SaysIpcIsNull) {
  // Default-constructed, so it has no connection.
  dazuko::rvipc_wrapper wrapper;
  const struct {
    const char* name;
    std::function<void()> call;
  } calls[] = {
      {"send_int", [&] { wrapper.send_int(1); }},
      {"send_str", [&] { wrapper.send_str("x"); }},
      {"get_int", [&] { wrapper.get_int(); }},
      {"get_str", [&] { wrapper.get_str(); }},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.name);
    try {
      call.call();
      FAIL() << "no exception";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "ipc is NULL");
    }
  }
}

}  // namespace
