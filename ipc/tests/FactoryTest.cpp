/*
 * Checks how the IPC factory turns local and remote address specs into a connection object. Each
 * FactoryCase row goes through CreateIPC and expects either a null result whose refusal text
 * appears in the log, or a Unix or Inet socket that is unconnected, holds both addresses in one
 * domain and prints them as given. The other tests cover the overloads taking address references,
 * which are copied, and shared pointers, which are installed as they are. They also cover a
 * domain-none address and parser exceptions that reach the caller.
 */
#include "ipc/RvInetSocket.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvSingleton.h"
#include "ipc/RvUnixSocket.h"
#include "ipc/RvUnixSocketAddress.h"
#include "ipc/tests/TransportFixtures.h"

#include <boost/system/system_error.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <ostream>
#include <string>

namespace ravlo {
namespace ipc {
namespace {

using patterns::RvSingleton;

// The result a row expects: nothing, a Unix socket or an Inet socket.
enum Kind { kNull, kUnix, kInet };

struct FactoryCase {
  char const* name;
  char const* local;
  char const* remote;
  Kind kind;
  char const* localText;   // GetLocalAddressAsString of the result
  char const* remoteText;  // GetRemoteAddressAsString of the result
  char const* logged;      // a text the refusal logs
};

// Rows print as their names in test listings.
void PrintTo(FactoryCase const& row, std::ostream* out) { *out << row.name; }

class Factory : public ::testing::TestWithParam<FactoryCase> {};

TEST_P(Factory, MakesTheConnectionTheSpecsName) {
  FactoryCase const& row = GetParam();
  zu_test::temp_dir_t dir;
  test::LogFile log(dir);
  boost::shared_ptr<RvIPC> made = RvSingleton<RvIpcFactory>::instance()->CreateIPC(row.local, row.remote);
  if (row.kind == kNull) {
    EXPECT_FALSE(made);
    EXPECT_TRUE(log.Contains(row.logged)) << log.Text();
    return;
  }
  ASSERT_TRUE(made);
  // Exactly one cast succeeds, and it must match the row's kind.
  EXPECT_EQ(row.kind == kUnix, !!boost::dynamic_pointer_cast<RvUnixSocket>(made));
  EXPECT_EQ(row.kind == kInet, !!boost::dynamic_pointer_cast<RvInetSocket>(made));
  // A fresh object holds no descriptor (-1) and is not connected, so making it opens nothing.
  EXPECT_EQ(-1, made->GetFileHandle());
  EXPECT_FALSE(made->IsConnected());
  ASSERT_TRUE(made->GetLocalAddress());
  ASSERT_TRUE(made->GetRemoteAddress());
  // Both address objects exist even for an empty spec, which prints as "*" as in the UnixClient
  // row, and both share one domain.
  EXPECT_EQ(made->GetLocalAddress()->GetDomain(), made->GetRemoteAddress()->GetDomain());
  EXPECT_EQ(row.localText, made->GetLocalAddressAsString());
  EXPECT_EQ(row.remoteText, made->GetRemoteAddressAsString());
}

// The refusal logged by every row that lacks a usable pair: empty, "*" on both sides, or
// unparsable.
char const kNotDefined[] = "IPC factory: local and remote addresses: the 'not defined' parameter is invalid";

// The last argument names each instance after its row, so listings show BothEmpty and not an
// index.
INSTANTIATE_TEST_SUITE_P(
    Specs, Factory,
    ::testing::Values(FactoryCase{"BothEmpty", "", "", kNull, "", "", kNotDefined},
                      FactoryCase{"BothAny", "*", "*", kNull, "", "", kNotDefined},
                      FactoryCase{"BothUnparsable", "bad", "worse", kNull, "", "", kNotDefined},
                      FactoryCase{"UnixClient", "", "local:/tmp/a.sock", kUnix, "*", "local:/tmp/a.sock", ""},
                      FactoryCase{"UnixServer", "unix:/tmp/a.sock", "", kUnix, "unix:/tmp/a.sock", "*", ""},
                      FactoryCase{"InetClient", "", "inet:3001@127.0.0.1", kInet, "*", "inet:3001@127.0.0.1", ""},
                      // A local spec with a typing error is treated as absent.
                      FactoryCase{"LocalTypo", "locl:/tmp/b.sock", "local:/tmp/a.sock", kUnix, "*", "local:/tmp/a.sock",
                                  ""},
                      FactoryCase{"MixedFamilies", "local:/tmp/a.sock", "inet:3001@127.0.0.1", kNull, "", "",
                                  "IPC factory: local and remote address have different protocols families"}),
    [](::testing::TestParamInfo<FactoryCase> const& info) { return std::string(info.param.name); });

// After remote is changed the socket still prints r.sock and holds a different object, so the
// reference overload copied it.
TEST(IpcFactory, AddressObjectsAreClonedNotShared) {
  RvUnixSocketAddress local("local:/tmp/l.sock");
  RvUnixSocketAddress remote("local:/tmp/r.sock");
  ASSERT_TRUE(local.Parse() && remote.Parse());
  boost::shared_ptr<RvIPC> made = RvSingleton<RvIpcFactory>::instance()->CreateIPC(
      static_cast<RvIpcAddress const&>(local), static_cast<RvIpcAddress const&>(remote));
  ASSERT_TRUE(made);
  remote.SetFromString("local:/tmp/other.sock");
  EXPECT_EQ("local:/tmp/r.sock", made->GetRemoteAddressAsString());
  EXPECT_NE(&remote, made->GetRemoteAddress().get());
}

// The shared-pointer overload keeps the very object passed, so the pointers compare equal.
TEST(IpcFactory, SharedAddressesAreInstalledAsGiven) {
  boost::shared_ptr<RvIpcAddress> remote = RvSingleton<RvIpcFactory>::instance()->CreateAddress("local:/tmp/r.sock");
  boost::shared_ptr<RvIPC> made =
      RvSingleton<RvIpcFactory>::instance()->CreateIPC(boost::shared_ptr<RvIpcAddress>(), remote);
  ASSERT_TRUE(made);
  EXPECT_EQ(remote, made->GetRemoteAddress());
}

// An address whose domain is none is refused with a null result, even with the other side empty.
TEST(IpcFactory, DomainZeroAddressIsRefused) {
  boost::shared_ptr<RvIpcAddress> broken(new RvUnixSocketAddress(std::string()));
  broken->SetDomain(kIpcDomainNone);
  EXPECT_FALSE(RvSingleton<RvIpcFactory>::instance()->CreateIPC(broken, boost::shared_ptr<RvIpcAddress>()));
}

TEST(IpcFactory, ParserExceptionsReachTheCaller) {
  RvIpcFactory const& factory = *RvSingleton<RvIpcFactory>::instance();
  // A path of over 200 characters throws a boost system error and a host with a space throws
  // invalid_argument; CreateIPC returns neither as null.
  EXPECT_THROW(factory.CreateIPC("", "local:/" + std::string(200, 'p')), boost::system::system_error);
  EXPECT_THROW(factory.CreateIPC("", "inet:1@a b"), std::invalid_argument);
}

}  // namespace
}  // namespace ipc
}  // namespace ravlo
