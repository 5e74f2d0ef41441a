/*
 * Checks how address specs are parsed, assembled, compared and copied. The parameterized grammar
 * test feeds each spec to the factory and compares the domain, the kept spec and the path or
 * canonical TCP spec. Further tests pin the Unix path limits, the ways TCP parsing fails, service
 * names, and an empty host. One test runs in a loopback-only network namespace, and the last ones
 * cover equality, cross-kind assignment, Clone, and refreshing from a descriptor.
 */
#include "base/RvTimeout.h"
#include "ipc/RvIPC.h"
#include "ipc/RvInetSocketAddress.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvSingleton.h"
#include "ipc/RvUnixSocketAddress.h"
#include "ipc/tests/TransportFixtures.h"

#include <boost/shared_ptr.hpp>
#include <boost/system/system_error.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <ostream>
#include <string>

#include <cerrno>
#include <cstring>
#include <thread>

#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ravlo {
namespace ipc {
namespace {

using patterns::RvSingleton;

// One grammar row: the spec fed to the factory and what it must make of it.
struct SpecCase {
  char const* name;
  // A std::string, so a spec can carry an embedded NUL.
  std::string spec;
  RvIpcAddressDomain domain;  // kIpcDomainNone: the factory makes no address
  char const* value;          // Unix: the path; TCP: the canonical spec after Assemble
};

// Rows print as their names in test listings.
void PrintTo(SpecCase const& row, std::ostream* out) { *out << row.name; }

class AddressGrammar : public ::testing::TestWithParam<SpecCase> {};

TEST_P(AddressGrammar, ParsesAsTheFactoryDecides) {
  SpecCase const& row = GetParam();
  // The factory picks the address kind from the spec's prefix, or returns null.
  boost::shared_ptr<RvIpcAddress> address = RvSingleton<RvIpcFactory>::instance()->CreateAddress(row.spec);
  if (row.domain == kIpcDomainNone) {
    // The spec is printed only when the check fails, that is when an address was made.
    EXPECT_FALSE(address) << address->GetSpec();
    return;
  }
  ASSERT_TRUE(address);
  EXPECT_EQ(row.domain, address->GetDomain());
  // Parsing keeps the spec exactly as given; only Assemble rewrites it.
  EXPECT_EQ(row.spec, address->GetSpec());
  if (row.domain == kIpcDomainUnix) {
    EXPECT_EQ(std::string(row.value), dynamic_cast<RvUnixSocketAddress&>(*address).GetFilename());
  } else {
    ASSERT_TRUE(address->Assemble());
    EXPECT_EQ(std::string(row.value), address->GetSpec());
  }
}

// The last argument names each instance after its row, so a failing case shows as, say,
// Specs/AddressGrammar.InetEmptyPort.
INSTANTIATE_TEST_SUITE_P(
    Specs, AddressGrammar,
    ::testing::Values(SpecCase{"LocalPrefix", "local:/tmp/a.sock", kIpcDomainUnix, "/tmp/a.sock"},
                      SpecCase{"UnixPrefix", "unix:/tmp/a.sock", kIpcDomainUnix, "/tmp/a.sock"},
                      SpecCase{"LocalWithoutPath", "local:", kIpcDomainUnix, ""},
                      // The path ends at an embedded NUL.
                      SpecCase{"PathCutAtNul", std::string("local:/tmp/a\0b", 14), kIpcDomainUnix, "/tmp/a"},
                      SpecCase{"LeadingBlank", " local:/tmp/a.sock", kIpcDomainNone, ""},
                      SpecCase{"CapitalPrefix", "LOCAL:/tmp/a.sock", kIpcDomainNone, ""},
                      SpecCase{"InetNumeric", "inet:3001@127.0.0.1", kIpcDomainInet, "inet:127.0.0.1:3001"},
                      // A name resolves to IPv4 even where the resolver lists ::1 first.
                      SpecCase{"InetLocalhost", "inet:3001@localhost", kIpcDomainInet, "inet:127.0.0.1:3001"},
                      SpecCase{"InetPortZero", "inet:0@127.0.0.1", kIpcDomainInet, "inet:127.0.0.1:0"},
                      SpecCase{"InetWithoutSeparator", "inet:3001", kIpcDomainNone, ""},
                      SpecCase{"InetEmptyPort", "inet:@127.0.0.1", kIpcDomainNone, ""},
                      SpecCase{"InetUnknownService", "inet:no-such-service-x@127.0.0.1", kIpcDomainNone, ""},
                      // The host text is everything behind the first "@", the second one included.
                      SpecCase{"InetTwoSeparators", "inet:3001@127.0.0.1@x", kIpcDomainNone, ""},
                      SpecCase{"InetIPv6Literal", "inet:3001@::1", kIpcDomainNone, ""},
                      SpecCase{"Empty", "", kIpcDomainNone, ""}, SpecCase{"Any", "*", kIpcDomainNone, ""},
                      SpecCase{"NoPrefix", "/tmp/a.sock", kIpcDomainNone, ""}),
    [](::testing::TestParamInfo<SpecCase> const& info) { return std::string(info.param.name); });

TEST(UnixSocketAddress, PathOf107BytesParsesAnd108Throws) {
  // sun_path is 108 bytes, so one byte is left for the terminator and 107 for the path.
  std::size_t const room = sizeof(sockaddr_un{}.sun_path) - 1;
  ASSERT_EQ(107u, room);
  // "/" plus 106 letters is a 107-byte path, which fits. The size is the path's offset plus those
  // 107 bytes.
  RvUnixSocketAddress fits("local:/" + std::string(room - 1, 'a'));
  EXPECT_TRUE(fits.Parse());
  EXPECT_EQ(offsetof(sockaddr_un, sun_path) + room, fits.Size());
  // "/" plus 107 letters is 108 bytes, leaving no room for the terminator, so Parse throws.
  RvUnixSocketAddress over("local:/" + std::string(room, 'a'));
  EXPECT_THROW(over.Parse(), boost::system::system_error);
}

TEST(UnixSocketAddress, EmptyPathHasTheSizeOfTheFamilyAlone) {
  RvUnixSocketAddress address("local:");
  ASSERT_TRUE(address.Parse());
  // An empty path adds nothing behind the family field.
  EXPECT_EQ(offsetof(sockaddr_un, sun_path), address.Size());
}

// A Unix address fails on an inet spec but still reports the Unix domain.
TEST(UnixSocketAddress, FailedParseKeepsTheDomain) {
  RvUnixSocketAddress address("inet:1@127.0.0.1");
  EXPECT_FALSE(address.Parse());
  EXPECT_EQ(kIpcDomainUnix, address.GetDomain());
}

// A TCP address that fails to parse falls back to the none domain.
TEST(InetSocketAddress, FailedParseClearsTheDomain) {
  RvInetSocketAddress address("inet:3001");
  EXPECT_FALSE(address.Parse());
  EXPECT_EQ(kIpcDomainNone, address.GetDomain());
}

TEST(InetSocketAddress, HostWithBlankThrows) {
  // The blank makes the host invalid; the message quotes the host text between single quotes.
  RvInetSocketAddress address("inet:3001@local host");
  try {
    address.Parse();
    FAIL() << "no exception";
  } catch (std::invalid_argument const& e) {
    EXPECT_STREQ("wrong host name 'local host'", e.what());
  }
}

TEST(InetSocketAddress, ServiceNameGivesItsPort) {
  // The services database gives the port in network order, hence ntohs below. Machines without the
  // database skip the test.
  servent const* ssh = ::getservbyname("ssh", "tcp");
  if (!ssh) GTEST_SKIP() << "no services database";
  RvInetSocketAddress address("inet:ssh@127.0.0.1");
  ASSERT_TRUE(address.Parse());
  ASSERT_TRUE(address.Assemble());
  EXPECT_EQ("inet:127.0.0.1:" + std::to_string(ntohs(ssh->s_port)), address.GetSpec());
}

TEST(InetSocketAddress, EmptyHostAsksTheResolverWithoutAHost) {
  // Nothing follows the "@", so the host stays empty; the resolver is expected to give the
  // loopback address.
  RvInetSocketAddress address("inet:3001@");
  ASSERT_TRUE(address.Parse());
  EXPECT_STREQ("", address.GetHost());
  ASSERT_TRUE(address.Assemble());
  EXPECT_EQ("inet:127.0.0.1:3001", address.GetSpec());
}

// Brings the loopback interface of the calling thread's network namespace up.
bool LoopbackUp(std::string& error) {
  // Any socket serves as the handle for the interface ioctls.
  int const fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ifreq request{};
  // The request is zeroed, so copying at most IFNAMSIZ-1 bytes leaves the name terminated.
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  // Reads the flags, adds IFF_UP through the comma operator, then writes them back. The && chain
  // stops at the first failure, so errno belongs to the step that failed.
  bool const up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                  (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
  if (!up) error = std::strerror(errno);
  if (fd >= 0) ::close(fd);
  return up;
}

// An offline or isolated machine has loopback as its only IPv4 address, which the resolver's
// address-configured rule does not count: "inet:" specs on 127.0.0.1 must still parse there,
// and connect. Played in a network namespace holding only "lo"; the namespace belongs to one
// thread, so the rest of the process keeps its network.
TEST(InetSocketAddress, ParsesOnAMachineWhoseOnlyAddressIsLoopback) {
  std::string skipped;
  // unshare moves only the calling thread into the new namespace, so the work runs on a thread of
  // its own.
  std::thread isolated([&] {
    // Creating a network namespace needs privileges; without them the reason is stored and the
    // test is skipped after the join.
    if (::unshare(CLONE_NEWNET) != 0) {
      skipped = std::string("network namespaces are not allowed here (unshare: ") + std::strerror(errno) + ")";
      return;
    }
    std::string error;
    // A fresh namespace has lo down, and no address on it can be reached until it is brought up.
    ASSERT_TRUE(LoopbackUp(error)) << "cannot bring lo up: " << error;
    for (char const* spec : {"inet:3001@127.0.0.1", "inet:0@127.0.0.1"}) {
      SCOPED_TRACE(spec);
      RvInetSocketAddress address(spec);
      ASSERT_TRUE(address.Parse());
      EXPECT_EQ(kIpcDomainInet, address.GetDomain());
    }
    // Port 0 lets the system choose a free port; InetClientSpec builds the client spec from the
    // listener's bound address.
    boost::shared_ptr<RvIPC> listener = test::Listen("inet:0@127.0.0.1");
    ASSERT_TRUE(listener);
    boost::shared_ptr<RvIPC> client =
        RvSingleton<RvIpcFactory>::instance()->CreateIPC(std::string(), test::InetClientSpec(*listener));
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->Connect(true, base::RvTimeout(5, base::RvTimeout::SECONDS)));
  });
  isolated.join();
  // The skip is reported from the test's own thread, after the worker has finished.
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST(IpcAddress, UnixAddressesCompareByPathNotSpec) {
  RvUnixSocketAddress local("local:/tmp/a.sock");
  RvUnixSocketAddress unix_("unix:/tmp/a.sock");
  RvUnixSocketAddress other("local:/tmp/b.sock");
  RvInetSocketAddress inet("inet:3001@127.0.0.1");
  ASSERT_TRUE(local.Parse() && unix_.Parse() && other.Parse() && inet.Parse());
  // The "local:" and "unix:" prefixes give equal addresses when the path matches.
  EXPECT_TRUE(local == unix_);
  EXPECT_FALSE(local == other);
  // Comparing different kinds is false in both directions.
  EXPECT_FALSE(local == inet);
  EXPECT_FALSE(inet == local);
}

TEST(IpcAddress, InetAddressesCompareAddressAndPort) {
  RvInetSocketAddress a("inet:3001@127.0.0.1");
  RvInetSocketAddress b("inet:3001@localhost");
  RvInetSocketAddress c("inet:3002@127.0.0.1");
  ASSERT_TRUE(a.Parse() && b.Parse() && c.Parse());
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
}

TEST(IpcAddress, AssigningAnotherKindEmptiesTheTarget) {
  RvUnixSocketAddress target("local:/tmp/a.sock");
  RvInetSocketAddress inet("inet:3001@127.0.0.1");
  ASSERT_TRUE(target.Parse() && inet.Parse());
  // Assigning another kind through the base reference empties the target: no spec, no domain.
  target = static_cast<RvIpcAddress const&>(inet);
  EXPECT_EQ("", target.GetSpec());
  EXPECT_EQ(kIpcDomainNone, target.GetDomain());

  RvUnixSocketAddress source("unix:/tmp/c.sock");
  ASSERT_TRUE(source.Parse());
  // Assigning the same kind copies the spec and the domain.
  target = static_cast<RvIpcAddress const&>(source);
  EXPECT_EQ("unix:/tmp/c.sock", target.GetSpec());
  EXPECT_EQ(kIpcDomainUnix, target.GetDomain());
  EXPECT_TRUE(target == source);
}

TEST(IpcAddress, CloneIsAnIndependentCopy) {
  RvInetSocketAddress original("inet:3001@127.0.0.1");
  ASSERT_TRUE(original.Parse());
  std::unique_ptr<RvIpcAddress> copy(original.Clone());
  original.SetFromString("inet:3002@127.0.0.1");
  // The copy keeps the spec as parsed, unassembled, and does not follow the original's later
  // change.
  EXPECT_EQ("inet:3001@127.0.0.1", copy->GetSpec());
  EXPECT_FALSE(*copy == original);
}

TEST(IpcAddress, ConvertingConstructorRefusesAnotherKind) {
  RvInetSocketAddress inet("inet:3001@127.0.0.1");
  ASSERT_TRUE(inet.Parse());
  // Building a Unix address from a TCP one gives an empty address.
  RvUnixSocketAddress fromInet(inet);
  EXPECT_EQ(kIpcDomainNone, fromInet.GetDomain());
  EXPECT_EQ("", fromInet.GetSpec());
  RvInetSocketAddress fromInetAgain(static_cast<RvIpcAddress const&>(inet));
  EXPECT_TRUE(fromInetAgain == inet);
}

// The socket has no peer, yet SetPeerName reports success and leaves the address empty.
TEST(IpcAddress, PeerNameOfUnconnectedTcpSocketEmptiesTheAddress) {
  int const fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  RvInetSocketAddress address("inet:3001@127.0.0.1");
  ASSERT_TRUE(address.Parse());
  EXPECT_TRUE(address.SetPeerName(fd));
  EXPECT_EQ("", address.GetSpec());
  EXPECT_EQ(kIpcDomainNone, address.GetDomain());
  ::close(fd);
}

TEST(IpcAddress, SockNameOfInvalidDescriptorFails) {
  RvUnixSocketAddress address("local:/tmp/a.sock");
  // An invalid descriptor is reported as a failure.
  EXPECT_FALSE(address.SetSockName(-1));
}

TEST(IpcAddress, UnixSpecComesBackCanonicalAfterARefresh) {
  zu_test::temp_dir_t dir;
  test::ConnectedPair pair = test::ConnectUnix(dir.file("a.sock"));
  RvUnixSocketAddress address("unix:" + dir.file("a.sock"));
  ASSERT_TRUE(address.Parse());
  // The client's peer is the listening path, and the refreshed spec uses the "local:" prefix
  // although "unix:" was parsed.
  ASSERT_TRUE(address.SetPeerName(pair.client->GetFileHandle()));
  EXPECT_EQ("local:" + dir.file("a.sock"), address.GetSpec());
}

}  // namespace
}  // namespace ipc
}  // namespace ravlo
