#pragma once

#include "zulan/rvipc_wrapper.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <stdexcept>
#include <string>

namespace ravlo {
namespace ipc {
class RvIPC;
}  // namespace ipc
}  // namespace ravlo

namespace dazuko {

// Answers one request of the command protocol on a connection; one object per
// request, made by get_singer for the server's application type.
class virtual_singer_t {
public:
  virtual void exec() = 0;
  virtual ~virtual_singer_t() = default;

  template <class Application>
  static std::unique_ptr<virtual_singer_t> get_singer(Application& application,
                                                      const boost::shared_ptr<ravlo::ipc::RvIPC>& connection);
};

}  // namespace dazuko

namespace zu {

// Reads and parses one request and writes its reply; the connection waits without
// limit. Runs on the connection's own thread.
class singer_t : public dazuko::virtual_singer_t {
public:
  // The client ended its session (an empty string in place of a request).
  class close_connection_exception : public std::logic_error {
  public:
    close_connection_exception() : std::logic_error("connection closed") {}
  };

  explicit singer_t(const boost::shared_ptr<ravlo::ipc::RvIPC>& connection);

  // Reads one request into object, command and arguments. Throws
  // close_connection_exception for the end of the session and zu_error_t for a
  // protocol version other than "0.1".
  void prepare();
  void success(const std::string& text);
  void error(const std::string& text);

  // Splits a request into version, client, object, command (words separated by
  // runs of white space) and the arguments: the rest after the command word, byte
  // for byte, so they begin with the blank that follows it.
  struct request_t {
    std::string version, client, object, command, arguments;
  };
  static request_t parse(const std::string& line);

protected:
  boost::shared_ptr<ravlo::ipc::RvIPC> connection_;
  dazuko::rvipc_wrapper framing_;
  std::string object_;
  std::string command_;
  std::string arguments_;
};

}  // namespace zu
