/*
 * Tests how the Unix-domain socket transport treats its socket file: the permission bits it gets,
 * its removal on close, and what happens when the path is already taken by a stale socket, a live
 * or busy server, a plain file, or a socket this process may not reach. Server and Start build a
 * server through the factory singleton and drive it to listening. RawSocket puts a bare socket at
 * a path. Inode and Permissions read the path with lstat and give 0 when nothing is there, so
 * comparing inodes before and after shows whether the file was replaced. Each test works in its
 * own temporary directory.
 */
#include "base/RvException.h"
#include "base/RvTimeout.h"
#include "ipc/RvIpcAddress.h"
#include "ipc/RvIpcFactory.h"
#include "ipc/RvSingleton.h"
#include "ipc/RvUnixSocket.h"
#include "ipc/tests/TransportFixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ravlo {
namespace ipc {
namespace {

using base::RvSystemError;
using base::RvTimeout;
using patterns::RvSingleton;

// The wait each client Connect in these tests is allowed.
RvTimeout const kLimit(5, RvTimeout::SECONDS);

boost::shared_ptr<RvUnixSocket> Server(std::string const& path) {
  // Only a local spec is given and the remote one is left empty; the client tests below do the
  // reverse. The cast gives access to SetMode and to the role, Create and Listen calls of the
  // concrete socket.
  boost::shared_ptr<RvIPC> made = RvSingleton<RvIpcFactory>::instance()->CreateIPC("local:" + path, std::string());
  return boost::dynamic_pointer_cast<RvUnixSocket>(made);
}

// Binds and starts listening, as Accept does on its first call.
void Start(RvUnixSocket& server) {
  // The role is set before Create. Create is where the mode is applied, as the empty-path test
  // shows by its failure in ChMod. Listen then uses a backlog of 8.
  server.SetServerRole(true);
  server.Create();
  server.Listen(8);
}

// A raw descriptor bound to `path`, listening or not.
int RawSocket(std::string const& path, bool listen, int backlog) {
  // Bypasses the transport so a test can put any socket it likes at the path; -1 means the bind
  // failed.
  int const fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The address is zeroed and at most size - 1 bytes are copied, so sun_path stays terminated even
  // for an overlong path.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  // A bound socket that never listens leaves a socket file on which nobody accepts, which is how a
  // dead server's leftover is made. A backlog of 0 is used to build a busy server.
  if (listen) ::listen(fd, backlog);
  return fd;
}

// lstat reports a symbolic link at the path as itself, not its target; 0 stands for nothing at the
// path.
ino_t Inode(std::string const& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

mode_t Permissions(std::string const& path) {
  struct stat status;
  // Keeps the permission, setuid, setgid and sticky bits and drops the file type: a socket with
  // mode 0140770 reads as 0770.
  return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

struct ModeCase {
  char const* name;
  unsigned set;  // 0: keep the default
  // The bits Permissions must read back after Start.
  mode_t expected;
};

// Rows print as their names in test listings.
void PrintTo(ModeCase const& row, std::ostream* out) { *out << row.name; }

class UnixSocketMode : public ::testing::TestWithParam<ModeCase> {};

// Rows with set 0 skip SetMode, so the Default row checks the transport's own mode, 0770.
TEST_P(UnixSocketMode, SocketFileGetsThePermissionBits) {
  zu_test::temp_dir_t dir;
  std::string const path = dir.file("m.sock");
  boost::shared_ptr<RvUnixSocket> server = Server(path);
  if (GetParam().set) server->SetMode(GetParam().set);
  Start(*server);
  EXPECT_EQ(GetParam().expected, Permissions(path));
}

// The name generator turns each row's name into the test's suffix, for example
// Modes/UnixSocketMode.SocketFileGetsThePermissionBits/OwnerOnly.
INSTANTIATE_TEST_SUITE_P(Modes, UnixSocketMode,
                         ::testing::Values(ModeCase{"Default", 0, 0770}, ModeCase{"OpenToAll", 0777, 0777},
                                           ModeCase{"OwnerOnly", 0700, 0700}),
                         [](::testing::TestParamInfo<ModeCase> const& info) { return std::string(info.param.name); });

TEST(UnixSocket, CloseRemovesTheSocketFileOnce) {
  zu_test::temp_dir_t dir;
  std::string const path = dir.file("c.sock");
  boost::shared_ptr<RvUnixSocket> server = Server(path);
  Start(*server);
  ASSERT_NE(0u, Inode(path));
  // Close must unlink the file this server created; the second Close, with the file already gone,
  // must still report success.
  EXPECT_TRUE(server->Close());
  EXPECT_EQ(0u, Inode(path));
  EXPECT_TRUE(server->Close());
}

TEST(UnixSocket, AcceptedConnectionNeverRemovesTheListenersFile) {
  zu_test::temp_dir_t dir;
  std::string const path = dir.file("a.sock");
  test::ConnectedPair pair = test::ConnectUnix(path);
  // Closing and dropping the accepted end must not unlink the path, which the pair's listener
  // still holds.
  EXPECT_TRUE(pair.server->Close());
  pair.server.reset();
  EXPECT_NE(0u, Inode(path));
}

// A file left by a server that died (no listener) is replaced by the next server.
TEST(UnixSocket, StaleSocketFileIsReplaced) {
  zu_test::temp_dir_t dir;
  test::LogFile log(dir);
  std::string const path = dir.file("stale.sock");
  // Bound without listening and then closed: a socket file with no server behind it.
  int const dead = RawSocket(path, false, 0);
  ASSERT_GE(dead, 0);
  ::close(dead);
  ASSERT_NE(0u, Inode(path));

  boost::shared_ptr<RvUnixSocket> server = Server(path);
  Start(*server);
  // 0770 is what the transport gives its own files (see the Default row), so the file now at the
  // path was made by this server.
  EXPECT_EQ(0770u, Permissions(path));
  // The log file was opened before Start so that this message is captured; its whole text is
  // printed when the check fails.
  EXPECT_TRUE(log.Contains("stalled socket has been removed and binded")) << log.Text();
  boost::shared_ptr<RvIPC> client = RvSingleton<RvIpcFactory>::instance()->CreateIPC(std::string(), "local:" + path);
  // A client reaching the path shows that a listener now stands behind the replaced file.
  EXPECT_TRUE(client->Connect(true, kLimit));
}

// Destroying a bound server without Close leaves its file; the next server takes it over.
TEST(UnixSocket, FileLeftByADestroyedServerIsTakenOver) {
  zu_test::temp_dir_t dir;
  std::string const path = dir.file("left.sock");
  {
    boost::shared_ptr<RvUnixSocket> first = Server(path);
    Start(*first);
  }
  ASSERT_NE(0u, Inode(path));
  boost::shared_ptr<RvUnixSocket> second = Server(path);
  EXPECT_NO_THROW(Start(*second));
}

struct RefusalCase {
  char const* name;
  // Prepares what stands at the path; returns a descriptor to close afterwards, or -1.
  int (*prepare)(std::string const& path);
};

// Listens with a backlog of 8, so a probe connect to the path succeeds.
int LiveServer(std::string const& path) { return RawSocket(path, true, 8); }

// A live server whose backlog is full answers "try again", never "refused".
int BusyServer(std::string const& path) {
  // Backlog 0 with non-blocking clients: each connect either queues at once or fails instead of
  // waiting. The loop stops at the first failure or after 256 clients.
  int const fd = RawSocket(path, true, 0);
  for (int i = 0; i < 256; ++i) {
    int const client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(client);
      break;
    }
    // Left open on purpose: they fill the backlog until the process ends.
  }
  return fd;
}

int RegularFile(std::string const& path) {
  // The temporary stream is flushed and closed at the end of the statement; -1 tells the test
  // there is no descriptor to close.
  std::ofstream(path) << "user data";
  return -1;
}

void PrintTo(RefusalCase const& row, std::ostream* out) { *out << row.name; }

class UnixSocketRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(UnixSocketRefusal, LeavesWhatStandsAtThePath) {
  zu_test::temp_dir_t dir;
  test::LogFile log(dir);
  std::string const path = dir.file("taken.sock");
  // prepare leaves something at the path; its inode is the identity checked after Start and again
  // after Close.
  int const holder = GetParam().prepare(path);
  ino_t const before = Inode(path);
  ASSERT_NE(0u, before);

  boost::shared_ptr<RvUnixSocket> server = Server(path);
  try {
    Start(*server);
    ADD_FAILURE() << "the path was taken over";
  } catch (RvSystemError const& e) {
    // Every kind of occupant must be refused as address in use.
    EXPECT_EQ(EADDRINUSE, e.ErrorCode());
  }
  // A refused Start must leave no descriptor open in the socket.
  EXPECT_EQ(-1, server->GetFileHandle());
  EXPECT_EQ(before, Inode(path));
  // Close after a refused Start must not unlink a file the server never made.
  server->Close();
  EXPECT_EQ(before, Inode(path));
  // The holder is closed only after the checks, so a live or busy server stays live throughout
  // them.
  if (holder >= 0) ::close(holder);
  std::ifstream in(path);
  std::string content;
  std::getline(in, content);
  // Only the plain-file row has content worth checking; the row is recognised by its prepare
  // function.
  if (GetParam().prepare == &RegularFile) {
    EXPECT_EQ("user data", content);
  }
}

INSTANTIATE_TEST_SUITE_P(Refusals, UnixSocketRefusal,
                         ::testing::Values(RefusalCase{"LiveServer", &LiveServer},
                                           RefusalCase{"BusyServer", &BusyServer},
                                           RefusalCase{"RegularFile", &RegularFile}),
                         [](::testing::TestParamInfo<RefusalCase> const& info) {
                           return std::string(info.param.name);
                         });

TEST(UnixSocket, LiveServerRefusalIsLogged) {
  zu_test::temp_dir_t dir;
  test::LogFile log(dir);
  std::string const path = dir.file("live.sock");
  int const holder = LiveServer(path);
  boost::shared_ptr<RvUnixSocket> server = Server(path);
  EXPECT_THROW(Start(*server), RvSystemError);
  // The refusal must give its reason in the log.
  EXPECT_TRUE(log.Contains("- somebody uses this socket")) << log.Text();
  ::close(holder);
}

// A socket file this process may not connect to says nothing about a dead server: it stays.
TEST(UnixSocket, SocketFileWithoutPermissionIsLeftAlone) {
  zu_test::temp_dir_t dir;
  std::string const path = dir.file("private.sock");
  int const dead = RawSocket(path, false, 0);
  ASSERT_GE(dead, 0);
  ::close(dead);
  // Mode 0 takes away the write permission that a connect to a socket file needs.
  ASSERT_EQ(0, ::chmod(path.c_str(), 0));
  ino_t const before = Inode(path);
  // The child gives up the power to override file permissions that a root test run has.
  pid_t const child = ::fork();
  ASSERT_GE(child, 0);
  // The child runs the server and reports by exit status: 0 for the expected refusal, 10 and 11
  // when the capabilities could not be read or set, 12 when the file was taken over, 13 for
  // another error code, and 14 for any other exception. _exit ends the child without running the
  // exit handlers copied from the parent.
  if (child == 0) {
    // Version 3 of the capability interface describes its capabilities in two data structs, hence
    // the array of two; the first holds capabilities 0 to 31.
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) ::_exit(10);
    // Dropping these from the effective set makes the file permission checks apply even when the
    // test runs as root.
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    if (::syscall(SYS_capset, &header, data) != 0) ::_exit(11);
    int code = 0;
    try {
      boost::shared_ptr<RvUnixSocket> server = Server(path);
      Start(*server);
      code = 12;  // taken over
    } catch (RvSystemError const& e) {
      code = e.ErrorCode() == EADDRINUSE ? 0 : 13;
    } catch (...) {
      code = 14;
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  // The file must be the same one, still with mode 0, neither removed nor recreated.
  EXPECT_EQ(before, Inode(path));
  EXPECT_EQ(0u, Permissions(path));
}

// A full backlog answers "try again" to every attempt; the connect gives up, it does not spin.
TEST(UnixSocket, ConnectToAFullBacklogFailsWithTryAgain) {
  zu_test::temp_dir_t dir;
  std::string const path = dir.file("busy.sock");
  int const holder = BusyServer(path);
  boost::shared_ptr<RvIPC> client = RvSingleton<RvIpcFactory>::instance()->CreateIPC(std::string(), "local:" + path);
  try {
    // Connect must give up with EAGAIN rather than keep retrying until kLimit.
    client->Connect(true, kLimit);
    ADD_FAILURE() << "connected";
  } catch (RvSystemError const& e) {
    EXPECT_EQ(EAGAIN, e.ErrorCode());
  }
  EXPECT_FALSE(client->IsConnected());
  ::close(holder);
}

// "local:" names no file, so there is nothing to give the permission bits to.
TEST(UnixSocket, EmptyPathFailsAtThePermissionChange) {
  // The path after the prefix is empty.
  boost::shared_ptr<RvIPC> made = RvSingleton<RvIpcFactory>::instance()->CreateIPC("local:", std::string());
  boost::shared_ptr<RvUnixSocket> server = boost::dynamic_pointer_cast<RvUnixSocket>(made);
  server->SetServerRole(true);
  try {
    server->Create();
    ADD_FAILURE() << "created";
  } catch (RvSystemError const& e) {
    // find returning 0 means the message starts with this prefix, which names the failing step.
    EXPECT_EQ(0u, std::string(e.what()).find("UnixSocket::ChMod "));
  }
  EXPECT_EQ(-1, server->GetFileHandle());
}

TEST(UnixSocket, LocalAddressIsInstalledBeforeReadingTheName) {
  zu_test::temp_dir_t dir;
  test::ConnectedPair pair = test::ConnectUnix(dir.file("n.sock"));
  RvUnixSocket& client = dynamic_cast<RvUnixSocket&>(*pair.client);
  // With the local address cleared first, GetLocalSocketAddress must install a fresh one, and its
  // domain must be Unix.
  client.SetLocalAddress(boost::shared_ptr<RvIpcAddress>());
  EXPECT_TRUE(client.GetLocalSocketAddress());
  ASSERT_TRUE(client.GetLocalAddress());
  EXPECT_EQ(kIpcDomainUnix, client.GetLocalAddress()->GetDomain());
}

}  // namespace
}  // namespace ipc
}  // namespace ravlo
