#pragma once
#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace ravlo {
namespace base {
class RvDeadline;
}

namespace ipc {

class RvIPC;

// Field types that the sequence operations take.
enum RvDataType { kDataBool, kDataInt32, kDataInt64, kDataString, kDataVector, kDataBuffer, kDataFile, kDataUnit };

// The typed writer and reader through which a message puts its fields on a connection and
// takes them off again. Writing is buffered until Push; reading takes each field straight
// from the connection.
class RvPDU {
public:
  RvPDU() = default;
  RvPDU(RvPDU const&) = delete;
  RvPDU& operator=(RvPDU const&) = delete;
  virtual ~RvPDU() = default;

  virtual bool SetTransport(boost::shared_ptr<RvIPC>& transport) = 0;
  virtual boost::shared_ptr<RvIPC> GetTransport() = 0;
  virtual bool SetDeadline(base::RvDeadline const& deadline) = 0;
  virtual bool Clear() = 0;
  virtual bool Push() = 0;
  virtual bool PreBuild() = 0;
  virtual bool PostBuild() = 0;
  virtual bool PreParse() = 0;
  virtual bool PostParse() = 0;
  // The encoded bytes not yet sent.
  virtual std::string const& Serialize() const = 0;
  virtual bool AddBool(bool value) = 0;
  virtual bool AddInt32(unsigned int value) = 0;
  virtual bool AddInt64(unsigned long long value) = 0;
  virtual bool AddString(std::string const& text) = 0;
  virtual bool AddString(char const* text, unsigned int count) = 0;
  virtual bool AddVector(std::vector<std::string> const& list) = 0;
  virtual bool AddBuffer(std::string const& bytes) = 0;
  virtual bool AddBuffer(char const* bytes, unsigned int count) = 0;
  virtual bool AddFile(std::string const& path, bool local) = 0;
  virtual bool AddBufferFromFile(std::string const& path, unsigned int offset, unsigned int length) = 0;
  virtual bool AddStringFromFile(std::string const& path) = 0;
  virtual bool AddUnit(RvPDU const& other) = 0;
  virtual bool BeginSequence(RvDataType type) = 0;
  virtual bool EndSequence() = 0;
  virtual bool GetBool() = 0;
  virtual unsigned int GetInt32() = 0;
  virtual unsigned long long GetInt64() = 0;
  virtual std::string GetString() = 0;
  virtual void GetVector(std::vector<std::string>& list) = 0;
  virtual bool GetBuffer(char* buffer, unsigned int count) = 0;
  virtual bool GetBuffer(std::string& bytes) = 0;
  virtual bool OpenSequence(RvDataType& type) = 0;
  virtual std::string const& GetLocalAddressAsString() const = 0;
  virtual std::string const& GetRemoteAddressAsString() const = 0;
};

}  // namespace ipc
}  // namespace ravlo
