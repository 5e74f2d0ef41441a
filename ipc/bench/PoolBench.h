#pragma once
#include <cstddef>
#include <string>

// The agent-status exchange on the wire: the 4-byte protocol identifier out; type, code,
// status and status code back.
std::size_t const kAgentRequestBytes = 4;
std::size_t const kAgentResponseBytes = 16;
extern char const kAgentRequest[];
// Type 2, code 1 (accepted), status 1, status code 0.
std::string AgentAnswer();

// An agent answering status requests: a server session over the persistent server pool with
// eight serving threads, listening at `path`. Runs until the process is killed.
void ServeAgent(std::string const& path);

// Agent-status requests through a persistent client pool, from one caller and from eight,
// beside plain ping-pong pairs of the same bytes against the plain server at `plainPath`; then,
// to show which side costs what, our client against the plain server and a plain client
// against our server.
void PoolRows(std::string const& agentPath, std::string const& plainPath);
