#pragma once
#include "base/RvDeadline.h"
#include "ipc/RvPDU.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace ravlo {
namespace base {
class RvTimeout;
}

namespace ipc {

// Ceilings on what a peer may announce: a count above them is a protocol error that drops the
// connection. Below them the reader's memory grows with the bytes that actually arrive.
std::uint32_t const kDdpMaxStringLength = 16u * 1024u * 1024u;
std::uint32_t const kDdpMaxVectorElements = 1048576u;

// The value with its eight bytes in network order; the same call converts back.
unsigned long long htonl64(unsigned long long value);

// The daemon protocol's unit: big-endian integers, length-prefixed strings, counted lists,
// no framing. Used by one thread for one exchange; all waits share the unit's deadline.
class RvDdpUnit : public RvPDU {
public:
  RvDdpUnit();
  ~RvDdpUnit() override;

  bool SetTransport(boost::shared_ptr<RvIPC>& transport) override;
  boost::shared_ptr<RvIPC> GetTransport() override;
  bool SetDeadline(base::RvDeadline const& deadline) override;
  bool Clear() override;
  bool Push() override;
  bool PreBuild() override;
  bool PostBuild() override;
  bool PreParse() override;
  bool PostParse() override;
  std::string const& Serialize() const override;
  bool AddBool(bool value) override;
  bool AddInt32(unsigned int value) override;
  bool AddInt64(unsigned long long value) override;
  bool AddString(std::string const& text) override;
  bool AddString(char const* text, unsigned int count) override;
  bool AddVector(std::vector<std::string> const& list) override;
  bool AddBuffer(std::string const& bytes) override;
  bool AddBuffer(char const* bytes, unsigned int count) override;
  bool AddFile(std::string const& path, bool local) override;
  bool AddBufferFromFile(std::string const& path, unsigned int offset, unsigned int length) override;
  bool AddStringFromFile(std::string const& path) override;
  bool AddUnit(RvPDU const& other) override;
  bool BeginSequence(RvDataType type) override;
  bool EndSequence() override;
  bool GetBool() override;
  unsigned int GetInt32() override;
  unsigned long long GetInt64() override;
  std::string GetString() override;
  void GetVector(std::vector<std::string>& list) override;
  bool GetBuffer(char* buffer, unsigned int count) override;
  bool GetBuffer(std::string& bytes) override;
  bool OpenSequence(RvDataType& type) override;
  std::string const& GetLocalAddressAsString() const override;
  std::string const& GetRemoteAddressAsString() const override;

private:
  // The time left until the deadline; none at all once a finite deadline has passed.
  base::RvTimeout Remaining() const;
  // The time a read may wait. A finite deadline that has passed ends the read with RvTimedOut
  // before it takes anything, even bytes already queued: the wait for readiness is skipped
  // while bytes keep coming, so this is where a peer that never stops sending is stopped.
  base::RvTimeout ReadTime(char const* where) const;
  // Stat, announce the size and stream the file; `where` names the operation in errors.
  void SendWholeFile(std::string const& path, char const* where, std::string const& logText);
  // Drops a connection whose peer announced more than the ceilings allow.
  [[noreturn]] void RefuseAnnounced(std::string const& text);

  std::string buffer_;
  boost::shared_ptr<RvIPC> transport_;
  base::RvDeadline deadline_;
};

}  // namespace ipc
}  // namespace ravlo
