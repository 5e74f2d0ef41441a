#pragma once
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace rvbench {

// The private folder of one run: sockets of every row live here.
std::string const& Folder();

// Runs `serve` in a child process forked now and returns the child's id. Fork before the
// first thread of this process starts, so the child inherits no lock held by another thread.
pid_t Fork(std::function<void()> const& serve);
// Ends the children forked here.
void EndChildren();

// A server of plain POSIX calls: every accepted connection gets a thread that reads
// `request` bytes and answers `response` until the client closes.
void ServePlain(std::string const& path, std::size_t request, std::string const& response);
// A connected plain client socket; exits the program when the server is not there.
int ConnectPlain(std::string const& path);
// One plain round: the first `request` bytes of `out` out, `response` bytes back.
void PlainRound(int fd, std::size_t request, std::size_t response, char const* out = "ping");

// Microseconds per call of `round`, timed over `count` calls.
template <class Round>
double MicrosPerRound(int count, Round&& round) {
  auto const start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) round();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / count;
}

double Median(std::vector<double> values);

// One printed row: what, our figure, the floor's figure, the ratio ours/floor and the goal.
void PrintRow(char const* what, char const* unit, double ours, double floor, char const* goal);

}  // namespace rvbench
