/*
 * Reads one request of the command protocol from a connection, splits it into words and answers
 * with a two-string reply through the same framing. prepare has to run first: it stores object,
 * command and arguments for the caller, and it throws either to end the session or to refuse a
 * wrong protocol version. success and error each send a status word and then the text.
 */
#include "zulan/singer.h"

#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_utils.h"

#include <libintl.h>

#include <cctype>

namespace zu {

namespace {

// The cast to unsigned char keeps bytes above 127 from reaching isspace as negative values, which
// isspace does not accept.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

singer_t::singer_t(const boost::shared_ptr<ravlo::ipc::RvIPC>& connection)
    : connection_(connection), framing_(connection) {}

singer_t::request_t singer_t::parse(const std::string& line) {
  request_t request;
  // The four words are filled in order through pointers. A line with fewer words leaves the later
  // ones empty, because substr at the line's end gives an empty string: "0.1 cli" gives version
  // "0.1", client "cli", and empty object and command.
  std::string* words[] = {&request.version, &request.client, &request.object, &request.command};
  std::size_t at = 0;
  for (std::string* word : words) {
    while (at < line.size() && is_space(line[at])) ++at;
    const std::size_t begin = at;
    while (at < line.size() && !is_space(line[at])) ++at;
    *word = line.substr(begin, at - begin);
  }
  // at stops at the blank after the command, so "0.1 c task exclude /my file" gives the arguments
  // " /my file", leading blank included.
  request.arguments = line.substr(at);
  return request;
}

void singer_t::prepare() {
  const std::string line = framing_.get_str();
  // An empty string in place of a request is the client's end of session.
  if (line.empty()) throw close_connection_exception();
  request_t request = parse(line);
  object_ = request.object;
  command_ = request.command;
  arguments_ = request.arguments;
  if (log_admits(level_debug))
    log_at(level_debug, zu_utils::format("client: %s, command type: %s, command: %s, args: %s", request.client.c_str(),
                                         object_.c_str(), command_.c_str(), arguments_.c_str()));
  // The version is checked only after the fields are stored and logged, so the debug line shows
  // even a refused request.
  if (request.version != "0.1")
    throw zu_error_t("", std::string(gettext("incorrect client protocol version: ")) + request.version +
                             gettext(", needed ") + "0.1");
}

void singer_t::success(const std::string& text) {
  if (!text.empty()) log_at(level_debug, "success:" + text);
  framing_.send_str("success");
  framing_.send_str(text);
}

void singer_t::error(const std::string& text) {
  if (!text.empty()) log_at(level_info, text);
  framing_.send_str("error");
  framing_.send_str(text);
}

}  // namespace zu
