#pragma once
#include "ipc/RvPDU.h"

#include "base/RvException.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace ravlo {
namespace kelpd {

// Version of the per-object statistics request; servers also take the older one, which has
// no URL list.
enum RvVirstatProtoVersion { kVirstatProtoWithoutUrls = 3, kVirstatProtoCurrent = 4 };

// A blocked object.
struct ObjectInfo {
  std::string objectname;
  std::uint32_t object_type = 0;
};

// An infected object and what was done about it.
struct ObjectInfoEx {
  ObjectInfoEx() = default;
  ObjectInfoEx(std::string const& objectname_, std::uint32_t object_type_, std::string const& username_,
               std::string const& infection_name_, std::uint32_t infection_type_, std::uint32_t treatment_)
      : objectname(objectname_),
        object_type(object_type_),
        username(username_),
        infection_name(infection_name_),
        infection_type(infection_type_),
        treatment(treatment_) {}

  std::string objectname;
  std::uint32_t object_type = 0;
  std::string username;
  std::string infection_name;
  std::uint32_t infection_type = 0;
  std::uint32_t treatment = 0;
};

// A blocked address and the items found there.
struct UrlInfo {
  std::string url;
  std::vector<std::string> items;
};

// One counter of the global statistics.
struct StatInfo {
  StatInfo() = default;
  StatInfo(std::uint32_t id_, std::uint32_t count_) : id(id_), count(count_) {}

  std::uint32_t id = 0;
  std::uint32_t count = 0;
};

// A list a peer announces with more elements than this is refused before anything is
// allocated for it: no statistics message carries that many.
std::uint32_t const kStatMaxListElements = 1048576u;

// Writes records and counted lists of them into a unit it does not own. Every answer is
// false as soon as one field could not be written.
class RequestBuilder {
public:
  explicit RequestBuilder(ipc::RvPDU* unit) : m_unit(unit) {}

  bool Add(ObjectInfo const& record);
  bool Add(ObjectInfoEx const& record);
  bool Add(StatInfo const& record);
  bool Add(UrlInfo const& record);
  bool Add(std::string const& text);

  template <class T>
  bool Add(std::vector<T> list) {
    return AddVector<T>(list);
  }

  template <class T>
  bool AddVector(std::vector<T> const& list) {
    if (!m_unit->AddInt32(static_cast<std::uint32_t>(list.size()))) return false;
    for (T const& item : list) {
      if (!Add(item)) return false;
    }
    return true;
  }

private:
  ipc::RvPDU* m_unit;
};

// Reads records and counted lists of them from a unit it does not own; a failed read throws
// the unit's or the connection's exception.
class ResponseParser {
public:
  explicit ResponseParser(ipc::RvPDU* unit) : m_unit(unit) {}

  void Get(ObjectInfo& record);
  void Get(ObjectInfoEx& record);
  void Get(StatInfo& record);
  void Get(UrlInfo& record);
  void Get(std::string& text);

  template <class T>
  void Get(std::vector<T>& list) {
    ParseVector<T>(list);
  }

  // Appends the records read to `list`.
  template <class T>
  void ParseVector(std::vector<T>& list) {
    std::uint32_t const count = m_unit->GetInt32();
    if (count > kStatMaxListElements) RefuseCount(count);
    // Room grows with what really arrives, not with what the peer announced.
    list.reserve(list.size() + std::min<std::uint32_t>(count, 4096u));
    for (std::uint32_t i = 0; i < count; ++i) {
      T item;
      Get(item);
      list.push_back(item);
    }
  }

private:
  [[noreturn]] static void RefuseCount(std::uint32_t count);

  ipc::RvPDU* m_unit;
};

// Adds 1 to `counter` when the record counted anything.
void CountNull(StatInfo const& record, std::uint32_t& counter);

}  // namespace kelpd
}  // namespace ravlo
