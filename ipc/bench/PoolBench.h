#pragma once
#include <string>

// Prints agent-status requests per second through a persistent client pool against a server
// session over the persistent server pool, from 1 and from 8 threads, beside `plainMicros`,
// the plain-socket round trip measured in the same run. Sockets go into `folder`.
void ReportPoolThroughput(std::string const& folder, double plainMicros);
