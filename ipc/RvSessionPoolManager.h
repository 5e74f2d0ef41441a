#pragma once
#include "base/RvMultiEvent.h"
#include "base/RvTimeout.h"
#include "ipc/ConnSettings.h"
#include "ipc/RvIfPoolManager.h"
#include "ipc/RvRefCounter.h"

#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <ctime>
#include <fstream>
#include <iosfwd>
#include <list>
#include <string>

namespace ravlo {
namespace ipc {

class RvIPC;
class RvIpcFactory;
class RvPoolUtility;

namespace rvstat {
// Writes the head of a statistics record (a rule, the period's start, now, the period as
// days, hours, minutes and seconds) and returns the period in seconds.
int PrintHeader(std::ostream& out, long start);
}  // namespace rvstat

// What every pool manager has in common: the address list, the settings, the suspend and stop
// flags that connection creation obeys, the event on which callers wait inside the pool, the
// count of connections handed out, closing connections, the diff of address lists on reopen
// and the statistics file. The concrete managers supply the pools through the hooks.
// The owning session calls Open, Reopen, Close, Suspend and Resume one at a time; executing
// threads (and a persistent pool's maintain thread) create and close connections meanwhile.
// The address list has its own lock, so a change never meets a walk in progress.
class RvSessionPoolManager : public RvIfSessionPoolManager {
public:
  typedef std::list<boost::shared_ptr<RvIPC>> Pool;

  explicit RvSessionPoolManager(RvIpcFactory const& factory);
  // Closes no connection: subclasses empty their pools in their own destructors.
  ~RvSessionPoolManager() override;

  bool Open(std::list<std::string> const& addresses, ConnSettings const& settings, bool partial) override;
  bool Reopen(std::list<std::string> const& addresses, ConnSettings const& settings, bool partial) override;
  bool Close() override;
  bool Suspend() override;
  bool Resume() override;
  void WakeUpAll() override;
  std::string GetAddressesAsString() const override;
  // Never throws; a failure is logged.
  void CloseConnection(boost::shared_ptr<RvIPC> connection) override;
  void CorrectConnectionsNum(unsigned count) override;
  ConnSettings const& GetConnSettings() const override;
  // Appends a record to the statistics file when statistics are on.
  void DumpStat(std::string const& path) override;

  void UpdateSettings(ConnSettings const& settings);
  // Blocks while the pool is suspended; throws RvThreadCanceled once it is stopped.
  void Pause();
  unsigned GetMinIpc() const;
  unsigned GetMaxIpc() const;
  // A copy of the address list, for walking it without holding the lock.
  std::list<std::string> GetAddresses() const;
  RvIpcFactory const& GetFactory() const { return m_factory; }

protected:
  friend class RvPoolUtility;

  // Builds the pool's first connections for the current addresses.
  virtual bool _CreatePools(bool partial, bool on_open) = 0;
  // Closes one connection; a counted one frees its place and wakes one waiter.
  virtual void _CloseConnection(boost::shared_ptr<RvIPC> connection, bool counted);
  virtual void _AddAddresses(std::list<std::string>& added);
  // Closes the pool's connections whose local (server pools) or remote (client pools) address
  // is one of `addresses`, and drops them from the pool.
  virtual void _DeleteFromPool(Pool& pool, std::list<std::string> const& addresses, bool by_local);
  // Closes the first `count` connections of the pool and drops them.
  virtual void _DeleteFromPool(Pool& pool, unsigned count);
  virtual void _DeletePools();
  virtual int _SizeBasePool() = 0;
  virtual void _DeleteInactiveConnections(std::list<std::string>& removed);
  virtual void _DeleteInactiveConnections(unsigned count);
  virtual void _WakeUpMaintainer();
  virtual void SetStop();
  // Writes the subclass's statistics body after the record's header.
  virtual void DumpStat(std::ofstream& file, int period) = 0;

  RvIpcFactory const& m_factory;
  std::list<std::string> m_addresses;
  mutable boost::mutex m_addresses_mutex;  // guards m_addresses
  base::RvTimeout m_connect_timeout;
  int m_connect_attempts;
  int m_listen_backlog;
  base::RvTimeout m_accept_timeout;
  base::RvRefCounter m_in_use;
  base::RvMultiEvent m_event;
  boost::mutex m_state_mutex;  // guards m_suspended and m_stopped
  boost::condition_variable m_state_cond;
  bool m_suspended;
  bool m_stopped;
  ConnSettings m_settings;
  std::time_t m_stat_start;
};

}  // namespace ipc
}  // namespace ravlo
