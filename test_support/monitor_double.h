#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zu_test {

// Plays the file-monitor daemon on one or more local sockets (the per-user one
// and the root one). It speaks the command protocol with plain POSIX calls, so
// the panel's own framing is checked against an independent reader; it logs
// every request string byte for byte and answers from a script. Connections are
// served one at a time on the double's own thread; the destructor stops it.
class monitor_double_t {
public:
  struct request_t {
    std::string socket;   // path of the socket the request came in on
    std::string request;  // the request string as received
  };

  explicit monitor_double_t(const std::vector<std::string>& socket_paths);
  ~monitor_double_t();
  monitor_double_t(const monitor_double_t&) = delete;
  monitor_double_t& operator=(const monitor_double_t&) = delete;

  // A frame of the protocol: 4-byte big-endian count, then the bytes.
  static std::string frame(const std::string& text);
  static std::string frame_count(int count);
  // The two-string reply.
  static std::string reply(const std::string& status, const std::string& message);

  // The bytes sent back for requests whose command word is `command`; the
  // default for every command is reply("success", "").
  void answer(const std::string& command, const std::string& raw_reply);
  // Requests with this command word get no reply at all.
  void stay_silent(const std::string& command);

  std::vector<request_t> requests() const;
  // Every byte received, one string per connection, in the order of accepting.
  std::vector<std::string> received() const;
  int connections() const;
  // Waits until `count` connections have ended (the peer closed), at most `limit`.
  bool wait_closed(int count, std::chrono::milliseconds limit) const;

private:
  void run();
  void serve(int fd, const std::string& path);
  bool read_exact(int fd, std::string& out, std::size_t size, std::string& log);
  std::string script_for(const std::string& request) const;

  std::vector<std::string> paths_;
  std::vector<int> listeners_;
  int stop_pipe_[2] = {-1, -1};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, std::string> script_;
  std::vector<request_t> requests_;
  std::vector<std::string> received_;
  int closed_ = 0;
  std::thread thread_;
};

}  // namespace zu_test
