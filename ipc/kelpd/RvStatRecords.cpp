/*
 * Fixes the field order of every statistics record on the wire. Each Add in RequestBuilder writes
 * its fields in exactly the order the matching Get in ResponseParser reads them. Changing one side
 * without the other misaligns every field that follows.
 */
#include "ipc/kelpd/RvStatRecords.h"

namespace ravlo {
namespace kelpd {

bool RequestBuilder::Add(ObjectInfo const& record) {
  return m_unit->AddString(record.objectname) && m_unit->AddInt32(record.object_type);
}

bool RequestBuilder::Add(ObjectInfoEx const& record) {
  return m_unit->AddString(record.objectname) && m_unit->AddInt32(record.object_type) &&
         m_unit->AddString(record.username) && m_unit->AddString(record.infection_name) &&
         m_unit->AddInt32(record.infection_type) && m_unit->AddInt32(record.treatment);
}

bool RequestBuilder::Add(StatInfo const& record) {
  return m_unit->AddInt32(record.id) && m_unit->AddInt32(record.count);
}

bool RequestBuilder::Add(UrlInfo const& record) {
  // The item list is counted itself, so a URL with two items is written as url, 2, item, item.
  return m_unit->AddString(record.url) && AddVector<std::string>(record.items);
}

bool RequestBuilder::Add(std::string const& text) { return m_unit->AddString(text); }

void ResponseParser::Get(ObjectInfo& record) {
  record.objectname = m_unit->GetString();
  record.object_type = m_unit->GetInt32();
}

void ResponseParser::Get(ObjectInfoEx& record) {
  record.objectname = m_unit->GetString();
  record.object_type = m_unit->GetInt32();
  record.username = m_unit->GetString();
  record.infection_name = m_unit->GetString();
  record.infection_type = m_unit->GetInt32();
  record.treatment = m_unit->GetInt32();
}

void ResponseParser::Get(StatInfo& record) {
  record.id = m_unit->GetInt32();
  record.count = m_unit->GetInt32();
}

void ResponseParser::Get(UrlInfo& record) {
  record.url = m_unit->GetString();
  // The nested list goes through the same kStatMaxListElements check as the outer one.
  ParseVector<std::string>(record.items);
}

void ResponseParser::Get(std::string& text) { text = m_unit->GetString(); }

// Reached from ParseVector only when the count exceeds the limit; an announced 2,000,000 throws
// here before any room is reserved.
void ResponseParser::RefuseCount(std::uint32_t count) {
  throw base::RvException("ResponseParser: announced count " + std::to_string(count) + " is over the limit of " +
                          std::to_string(kStatMaxListElements));
}

// Summed over a list, this gives the number of counters whose count is not zero.
void CountNull(StatInfo const& record, std::uint32_t& counter) {
  if (record.count != 0) ++counter;
}

}  // namespace kelpd
}  // namespace ravlo
