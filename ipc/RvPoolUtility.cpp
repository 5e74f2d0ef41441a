/*
 * Makes connections for any pool manager, either as a client connect or as a server accept. The
 * connect walks the manager's addresses in order and gives each the manager's number of attempts;
 * the accept takes one peer from a given listener. Both call the manager's Pause first and use its
 * timeouts. Both also let its connection handler refuse a new connection, which is then closed and
 * treated as a failure.
 */
#include "ipc/RvPoolUtility.h"

#include "base/RvException.h"
#include "ipc/RvIPC.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvSessionPoolManager.h"
#include "ipc/detail/log_text.h"

#include <exception>
#include <iterator>
#include <list>
#include <stdexcept>
#include <string>

namespace ravlo {
namespace ipc {

using base::RvException;
using base::RvParameterError;
using log4cxx::Level;

boost::shared_ptr<RvIPC> RvPoolUtility::CreateClientConnection(RvSessionPoolManager* manager, bool wait) {
  if (!manager) {
    RVIPC_LOG(Level::FATAL, "Pool::CreateClientConnection - null reference to a manager");
    throw RvParameterError("CreateClientConnection", "PoolManager", "null");
  }
  // A copy: the list may change while a connect blocks.
  std::list<std::string> const addresses = manager->GetAddresses();
  for (auto address = addresses.begin(); address != addresses.end(); ++address) {
    // Only a failure at the last address reaches the caller; earlier ones are logged and the next
    // address is tried.
    bool const last = std::next(address) == addresses.end();
    try {
      // Local end empty and remote end the address, which gives an outgoing connection.
      boost::shared_ptr<RvIPC> const connection = manager->m_factory.CreateIPC(std::string(), *address);
      // A null from the factory skips the address without an error, even for the last one, in
      // which case the function returns null.
      if (!connection) {
        RVIPC_LOG(Level::DEBUG, "Pool::CreateClientConnection - cannot create connection to ", *address);
        continue;
      }
      std::string failure;
      // Each attempt pauses first and keeps its failure text. The first attempt that connects and
      // passes the handler returns at once.
      for (int attempt = 0; attempt < manager->m_connect_attempts; ++attempt) {
        try {
          manager->Pause();
          RVIPC_LOG(Level::DEBUG, "call connect to ", connection->AsString(), "...");
          // A false from Connect becomes an exception, so it is recorded and retried like any
          // thrown failure.
          if (!connection->Connect(wait, manager->m_connect_timeout)) {
            throw RvException("CreateClientConnection - cannot establish a " + connection->AsString());
          }
          RvIfConnectionHandler const* const handler = manager->m_handler.load();
          if (handler && !handler->OnNewConnection(connection)) {
            connection->Close();
            throw RvException("CreateClientConnection - a new connection " + connection->AsString() +
                              " was not accepted by session manager");
          }
          RVIPC_LOG(Level::INFO, "Pool::CreateClientConnection - an established ", connection->AsString());
          return connection;
        } catch (std::exception const& e) {
          failure = e.what();
        }
      }
      // When every attempt failed, the address and the last attempt's message are thrown. For
      // example, 3 failed attempts at the last address throw the third one's text. With 0 attempts
      // nothing is tried and the address is skipped silently.
      if (manager->m_connect_attempts > 0) {
        throw std::logic_error("attempt to create connection to " + *address + " failed: " + failure);
      }
    } catch (std::exception const& e) {
      if (last) throw;
      RVIPC_LOG(Level::DEBUG, "Pool::CreateClientConnection - cannot create connection to ", *address, " because ",
                e.what());
    }
  }
  return boost::shared_ptr<RvIPC>();
}

boost::shared_ptr<RvIPC> RvPoolUtility::CreateServerConnection(RvSessionPoolManager* manager,
                                                               boost::shared_ptr<RvIPC> listening) {
  if (!manager) {
    RVIPC_LOG(Level::FATAL, "Pool::CreateServerConnection - null reference to a manager");
    throw RvParameterError("CreateServerConnection", "PoolManager", "null");
  }
  if (!listening) {
    RVIPC_LOG(Level::DEBUG, "Pool::CreateServerConnection - null reference to a listening connection");
    throw RvParameterError("CreateServerConnection", "ListeningConnection", "null");
  }
  // The pause comes before the accept, so a suspended pool holds the peer in the backlog.
  manager->Pause();
  try {
    RVIPC_LOG(Level::DEBUG, "Pool::CreateServerConnection - ready to accept connection at ", listening->AsString());
    // Uses the manager's backlog and accept timeout; the on-demand server pool sets the timeout to
    // no wait.
    boost::shared_ptr<RvIPC> const connection = listening->Accept(manager->m_listen_backlog, manager->m_accept_timeout);
    if (!connection) throw RvException("the listening connection cannot accept");
    RvIfConnectionHandler const* const handler = manager->m_handler.load();
    if (handler && !handler->OnNewConnection(connection)) {
      connection->Close();
      throw RvException("new connection was not accepted by session manager");
    }
    RVIPC_LOG(Level::DEBUG, "Pool::CreateServerConnection - an accepted ", connection->AsString());
    return connection;
  } catch (std::exception const& e) {
    RVIPC_LOG(Level::DEBUG, "Pool::CreateServerConnection - cannot accept a connection at ", listening->AsString(),
              " because ", e.what());
    throw;
  }
}

}  // namespace ipc
}  // namespace ravlo
