#include "scanner/console_scanner.h"

#include "common/children_manager.h"
#include "common/detail/signal_safe_text.h"
#include "common/error_tail.h"
#include "common/path_selector.h"
#include "common/semaphore.h"
#include "common/unique_fd.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_sync.h"
#include "common/zu_sys_utils.h"
#include "common/zu_utils.h"
#include "common/zu_values.h"
#include "scanner/scanner_pages.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/format.hpp>
#include <boost/weak_ptr.hpp>
#include <fcntl.h>
#include <glib.h>
#include <libintl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/sem.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

extern char** environ;

namespace zu {

namespace {

// The child waits at this semaphore; only this process and its child use it.
int const semaphore_mode = 0600;
std::size_t const chunk_size = 4095;
int const failed_start_code = 255;
// In the child the descriptor that tells the parent why the start failed; the three
// standard streams come before it.
int const start_report_fd = 3;

// The environment of the panel with LANG=C, prepared before fork: the child may only
// make async-signal-safe calls.
std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    if (std::strncmp(*entry, "LANG=", 5) != 0) env.push_back(*entry);
  env.push_back("LANG=C");
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(&text[0]);
  out.push_back(nullptr);
  return out;
}

void close_from(int low) noexcept {
  if (close_range(static_cast<unsigned>(low), ~0U, 0) == 0) return;
  struct rlimit limit;
  int last = 1023;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    last = static_cast<int>(limit.rlim_cur) - 1;
  for (int fd = low; fd <= last; ++fd) close(fd);
}

// Reports a failure of the child before its exec on standard error and, with its error
// number, on the start report pipe (the only outputs it may still use), removes the
// scanner's pid file and ends with the failed-start code.
[[noreturn]] void child_fail(const char* what, const char* program, const char* pid_file, int report_fd) noexcept {
  int const error = errno;
  if (report_fd >= 0) detail::write_all(report_fd, reinterpret_cast<const char*>(&error), sizeof error);
  detail::signal_safe_text_t text;
  text.append("ravlo-zu: scanner child: ");
  text.append(what);
  if (program != nullptr) {
    text.append("(");
    text.append(program);
    text.append(")");
  }
  text.append(" - errno ");
  text.append_number(error);
  text.append("\n");
  detail::write_all(2, text.data(), text.size());
  unlink(pid_file);
  _exit(failed_start_code);
}

// Writes what the pipe takes now, without waiting: the number of bytes written, or -1
// with errno set (EAGAIN when the pipe is full). A SIGPIPE from a child that has gone is
// taken here and never reaches the process, whatever the panel's signal set-up.
ssize_t write_some(int fd, const char* data, std::size_t size) {
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  sigset_t pipe_set, old_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  sigset_t pending;
  sigpending(&pending);
  bool const was_pending = sigismember(&pending, SIGPIPE) == 1;
  ssize_t n;
  do {
    n = write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  int const error = errno;
  if (n < 0 && error == EPIPE && !was_pending) {
    struct timespec const zero = {0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {}
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  errno = error;
  return n;
}

std::string trimmed(const std::string& path) { return boost::algorithm::trim_copy(path); }

// What the panel keeps of one child until its end is handled: the program it was to
// run, its standard error and the pipe on which a failed start reports its error number.
// The report pipe is close-on-exec: a child that reached the program leaves it empty.
struct child_channel_t {
  std::string program;
  boost::shared_ptr<error_tail_t> errors;
  unique_fd start_report;

  // The error number of a failed start; 0 when the child reached the program.
  int start_error() const {
    int error = 0;
    if (!start_report) return 0;
    ssize_t got;
    do {
      got = read(start_report.get(), &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
  }
};

// The pipes of one child, close-on-exec so other children of the panel never hold them
// open. Each end not handed on is closed with the holder, also when the start fails.
struct child_pipes_t {
  unique_fd input_read;    // the child's standard input
  unique_fd input_write;   // the paths go in here
  unique_fd output_read;   // the reports come out here
  unique_fd output_write;  // the child's standard output
  unique_fd report_read;   // the error number of a failed start
  unique_fd report_write;  // the child's start report descriptor
};

void make_pipe(unique_fd& read_end, unique_fd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw zu_error_t("", "pipe()", errno);
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Throws zu_error_t when a pipe cannot be made.
child_pipes_t make_pipes() {
  child_pipes_t pipes;
  make_pipe(pipes.output_read, pipes.output_write);
  make_pipe(pipes.input_read, pipes.input_write);
  make_pipe(pipes.report_read, pipes.report_write);
  // Read once the child has gone, when a child that reached the program wrote nothing.
  set_nonblocking(pipes.report_read.get());
  return pipes;
}

}  // namespace

std::string console_scanner_t::exit_report(const std::string& program, const child_exit_t& exit, int start_error) {
  std::string text;
  if (start_error != 0) {
    return (boost::format(gettext("Error: cannot start the scanner %s: %s")) % program % std::strerror(start_error))
        .str();
  }
  if (exit.signal == SIGTERM || exit.succeeded()) return text;  // ended on request, or done
  if (exit.signal != 0) {
    // strsignal describes any number, also one beyond the table of signals.
    text =
        (boost::format(gettext("Error: Scanner received signal %s(%d)")) % strsignal(exit.signal) % exit.signal).str();
  } else {
    text = (boost::format(gettext("Error: Scanner exited with status %d")) % exit.status).str();
  }
  if (!exit.error_line.empty()) text += ": " + exit.error_line;
  return text;
}

bool console_scanner_t::settings_t::operator==(const settings_t& o) const {
  return program == o.program && ini_path == o.ini_path && agent_address == o.agent_address && cure == o.cure &&
         check_archives == o.check_archives && ignore_adware == o.ignore_adware && ignore_dialers == o.ignore_dialers &&
         ignore_hacktools == o.ignore_hacktools && ignore_jokes == o.ignore_jokes &&
         ignore_riskware == o.ignore_riskware && excluded_paths == o.excluded_paths;
}

const console_scanner_t::settings_t& console_scanner_t::default_settings() {
  static const settings_t defaults = [] {
    settings_t s;
    s.program = "/opt/ravlo/ravlo";
    try {
      s.ini_path = values::ravlo_ini();
    } catch (const std::exception& e) {
      log_at(level_alert, std::string("scanner: no user directory: ") + e.what());
    }
    return s;
  }();
  return defaults;
}

std::vector<std::string> console_scanner_t::arguments(const settings_t& s) {
  std::vector<std::string> args{s.program, "-ini=" + s.ini_path, "-fl"};
  if (!s.agent_address.empty()) args.push_back("-a=" + s.agent_address);
  if (s.cure) {
    args.push_back("-cu");
  } else {
    args.push_back(s.check_archives ? "-ar" : "-ar-");
    if (s.ignore_adware) args.push_back("-adwi");
    if (s.ignore_dialers) args.push_back("-dlsi");
    if (s.ignore_hacktools) args.push_back("-hcki");
    if (s.ignore_jokes) args.push_back("-joki");
    if (s.ignore_riskware) args.push_back("-rski");
  }
  args.push_back("--");
  return args;
}

class console_scanner_t::impl {
public:
  impl(const output_function_t& output, const settings_t& settings, scanner_pages_if& pages)
      : output_function(output), settings(settings), pages(pages) {}
  ~impl() {
    remove_watch();
    close_fds();
  }
  impl(const impl&) = delete;
  impl& operator=(const impl&) = delete;

  // Makes the pipes, starts the child on them and adopts the panel's ends; throws
  // zu_error_t when the pipes or the fork fail.
  void start();
  // Forks the child onto its ends of the pipes and registers the handler of its exit.
  void start_child(const child_pipes_t& pipes, const boost::shared_ptr<child_channel_t>& channel);
  // Closes the child's ends of the pipes and takes the panel's in place of the ends of a
  // child it replaces.
  void adopt_pipes(child_pipes_t& pipes);
  void update_context();
  void remove_watch() {
    if (watch_id != 0) g_source_remove(watch_id);
    watch_id = 0;
  }
  static gboolean input_callback(GIOChannel*, GIOCondition, gpointer data);
  void write_to_scanner_input(const std::string& text);
  // Writes what the child's input takes now and leaves the rest to a watch for room in
  // the pipe: a stopped child or one that is busy must never block the GTK thread.
  // False, with errno set, when the write failed.
  bool flush_input();
  void remove_input_watch() {
    if (input_watch_id != 0) g_source_remove(input_watch_id);
    input_watch_id = 0;
  }
  static gboolean room_callback(GIOChannel*, GIOCondition, gpointer data);
  void exclude(const std::string& path);
  void scan(const std::string& path);
  void pause();
  void cont();
  void terminate();
  void restart() {
    log_at(level_verbose, "try scanner restart");
    terminate();
    start();
  }
  void scanner_exited_add_command(int child, const child_exit_t& exit,
                                  const boost::shared_ptr<child_channel_t>& channel);
  void scanner_exited(const std::string& report, bool current);
  void close_fds() {
    remove_input_watch();
    unwritten.clear();
    stdin_fd.reset();
    stdout_fd.reset();
  }

  boost::weak_ptr<impl> self;
  std::atomic<bool> exited{false};
  output_function_t output_function;
  settings_t settings;
  scanner_pages_if& pages;
  std::atomic<int> pid{-1};
  unique_fd stdin_fd;
  bool paused = false;
  unique_fd stdout_fd;
  guint watch_id = 0;        // 0: none
  std::string unwritten;     // input the child's pipe has not taken yet, in order
  guint input_watch_id = 0;  // waits for room in the pipe while `unwritten` is not empty
  signal_t started_signal;
  signal_t finished_signal;
  error_signal_t error_signal;
};

void console_scanner_t::impl::start() {
  log_at(level_verbose, gettext("try scanner start"));
  child_pipes_t pipes = make_pipes();
  boost::shared_ptr<child_channel_t> channel(new child_channel_t);
  channel->program = settings.program;
  channel->errors = error_tail_t::make();
  channel->start_report = std::move(pipes.report_read);
  start_child(pipes, channel);
  channel->errors->watch(channel->errors);
  adopt_pipes(pipes);

  if (exited) return;
  started_signal();
  update_context();
  path_selector_templ<std::vector> excluded;
  for (const std::string& pattern : settings.excluded_paths) excluded.add_pathes(zu_utils::glob(pattern, 0));
  for (const std::string& path : excluded.get_store()) exclude(path);
}

void console_scanner_t::impl::start_child(const child_pipes_t& pipes,
                                          const boost::shared_ptr<child_channel_t>& channel) {
  // Everything the child needs is made before fork: after it the child may only make
  // async-signal-safe calls.
  int const error_fd = channel->errors->child_end();
  int const input_fd = pipes.input_read.get();
  int const output_fd = pipes.output_write.get();
  int const report_fd = pipes.report_write.get();
  std::vector<std::string> args = arguments(settings);
  std::vector<std::string> env = child_environment();
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);
  std::string pid_file;
  try {
    pid_file = values::ravlo_dir() + "/scanner.pid";
  } catch (const std::exception&) {}
  if (log_admits(level_verbose)) {
    std::string line = "scanner: start:";
    for (const std::string& arg : args) line += " " + arg;
    log_at(level_verbose, line);
  }
  exited = false;

  // Made before fork: once the child runs, its exit must find the handler. Removing the
  // set, when this function returns, lets the child go on.
  children_manager_t& manager = children_manager_t::instance();
  dazuko::semaphore_t semaphore(IPC_PRIVATE, semaphore_mode);
  semaphore.lock();
  int const set_id = semaphore.set_id();
  pid_t const child = fork();
  if (child < 0) throw zu_error_t("", "fork()", errno);
  if (child == 0) {
    struct sembuf op = {};
    op.sem_op = -1;
    // Any failure but an interruption means the parent removed the set: go on.
    while (semop(set_id, &op, 1) != 0 && errno == EINTR) {}
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    for (int number = 1; number <= 64; ++number) sigaction(number, &action, nullptr);
    if (dup2(error_fd, 2) < 0) child_fail("dup2(2)", nullptr, pid_file.c_str(), report_fd);
    if (dup2(input_fd, 0) < 0) child_fail("dup2(0)", nullptr, pid_file.c_str(), report_fd);
    if (dup2(output_fd, 1) < 0) child_fail("dup2(1)", nullptr, pid_file.c_str(), report_fd);
    // The standard streams are in place, so the report pipe may take the first
    // descriptor after them; every descriptor above it is closed.
    int report = -1;
    if (dup2(report_fd, start_report_fd) >= 0 && fcntl(start_report_fd, F_SETFD, FD_CLOEXEC) == 0)
      report = start_report_fd;
    // Nothing of the panel's but the three standard streams (and the start report,
    // closed by the exec) reaches the scanner.
    close_from(start_report_fd + 1);
    sleep(1);
    execve(argv[0], argv.data(), envp.data());
    child_fail("execv", argv[0], pid_file.c_str(), report);
  }
  pid = child;
  log_at(level_verbose, (boost::format("scanner pid:%d started") % child).str());
  boost::weak_ptr<impl> weak = self;
  manager.add_handler_for(
      [weak, child, channel](const child_exit_t& exit) {
        if (boost::shared_ptr<impl> me = weak.lock()) me->scanner_exited_add_command(child, exit, channel);
      },
      child);
}

void console_scanner_t::impl::adopt_pipes(child_pipes_t& pipes) {
  pipes.output_write.reset();
  pipes.input_read.reset();
  pipes.report_write.reset();
  // The ends of a replaced child are not used again.
  remove_watch();
  close_fds();
  stdin_fd = std::move(pipes.input_write);
  stdout_fd = std::move(pipes.output_read);
  set_nonblocking(stdout_fd.get());
  set_nonblocking(stdin_fd.get());
}

void console_scanner_t::impl::update_context() {
  remove_watch();
  if (exited || !stdout_fd) return;
  GIOChannel* channel = g_io_channel_unix_new(stdout_fd.get());
  // Hang-up is watched too: at the end of the output a pipe reports only that, and a
  // watch for input alone would then wake the main loop without ever being called.
  watch_id = g_io_add_watch(channel, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), &impl::input_callback, this);
  g_io_channel_unref(channel);
}

gboolean console_scanner_t::impl::input_callback(GIOChannel*, GIOCondition, gpointer data) {
  impl* me = static_cast<impl*>(data);
  guint const own_id = me->watch_id;
  // Drops this watch: GLib removes it when the callback returns false.
  auto forget = [me, own_id] {
    if (me->watch_id == own_id) me->watch_id = 0;
    return FALSE;
  };
  try {
    char buffer[chunk_size];
    for (;;) {
      if (me->paused) {
        zu_utils::kill(me->pid, SIGSTOP);
        return forget();
      }
      if (me->pid == -1) return forget();
      ssize_t const got = read(me->stdout_fd.get(), buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return TRUE;
        return forget();  // a broken descriptor would report itself forever
      }
      me->output_function(std::string(buffer, static_cast<std::size_t>(got)));
      // End of output: the exit handling follows; until then nothing more can come.
      if (got == 0) return forget();
      // The output function wrote to the child and so put a new watch in place of this one.
      if (me->watch_id != own_id) return FALSE;
      // One chunk per turn of the main loop: a scanner that reports faster than the pages
      // take its results must not keep the window from redrawing and answering the user.
      return TRUE;
    }
  } catch (const std::exception& e) {
    log_at(level_alert, std::string("scanner: output: ") + e.what());
  } catch (...) {
    log_at(level_alert, "scanner: output: unknown exception");
  }
  return TRUE;
}

void console_scanner_t::impl::write_to_scanner_input(const std::string& text) {
  exited = false;
  update_context();
  unwritten += text;
  if (flush_input()) return;
  log_at(level_alert, std::string("write() - ") + std::strerror(errno));
  // The new child gets its exclusions first, then what the old one did not take.
  std::string rest;
  rest.swap(unwritten);
  restart();
  unwritten += rest;
  if (!flush_input()) {
    log_at(level_alert, std::string("write() - ") + std::strerror(errno));
    unwritten.clear();
  }
}

bool console_scanner_t::impl::flush_input() {
  while (!unwritten.empty()) {
    ssize_t const n = write_some(stdin_fd.get(), unwritten.data(), unwritten.size());
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      if (input_watch_id == 0) {
        GIOChannel* channel = g_io_channel_unix_new(stdin_fd.get());
        input_watch_id =
            g_io_add_watch(channel, GIOCondition(G_IO_OUT | G_IO_ERR | G_IO_HUP), &impl::room_callback, this);
        g_io_channel_unref(channel);
      }
      return true;
    }
    unwritten.erase(0, static_cast<std::size_t>(n));
  }
  remove_input_watch();
  return true;
}

gboolean console_scanner_t::impl::room_callback(GIOChannel*, GIOCondition, gpointer data) {
  impl* me = static_cast<impl*>(data);
  guint const own_id = me->input_watch_id;
  try {
    if (!me->flush_input()) {
      log_at(level_alert, std::string("write() - ") + std::strerror(errno));
      // The child's exit, handled apart, restarts it; what it did not take is dropped
      // with it, as a scan it was running is.
      me->unwritten.clear();
    }
  } catch (const std::exception& e) {
    log_at(level_alert, std::string("scanner: input: ") + e.what());
  }
  if (me->input_watch_id != own_id) return FALSE;  // flush_input replaced or removed it
  if (me->unwritten.empty()) {
    me->input_watch_id = 0;
    return FALSE;
  }
  return TRUE;
}

void console_scanner_t::impl::exclude(const std::string& path) {
  std::string const line = trimmed(path);
  if (line.empty() || line.find('\n') != std::string::npos) {
    log_at(level_alert, "scanner: excluded path not sent: '" + path + "'");
    return;
  }
  log_at(level_verbose, "scanner: exclude path:'" + line + "'");
  write_to_scanner_input("-" + line + "\n");
}

void console_scanner_t::impl::scan(const std::string& path) {
  log_at(level_verbose, "scanner: scan path:'" + path + "'");
  std::string const line = trimmed(path);
  // One path is one line: an empty line would end the batch, a line break would start
  // a second path, and a leading '-' would turn the path into an exclusion.
  if (line.empty() || line[0] == '-' || line.find('\n') != std::string::npos) {
    log_at(level_alert, "scanner: path refused: '" + path + "'");
    return;
  }
  write_to_scanner_input(line + "\n");
}

void console_scanner_t::impl::pause() {
  log_at(level_verbose, "attempt to pause Scanner");
  if (pid != -1) zu_utils::kill(pid, SIGSTOP);
  remove_watch();
  paused = true;
}

void console_scanner_t::impl::cont() {
  paused = false;
  update_context();
  if (pid != -1) zu_utils::kill(pid, SIGCONT);
}

void console_scanner_t::impl::terminate() {
  cont();
  log_at(level_verbose, "attempt to stop Scanner");
  int const child = pid;
  if (child == -1) return;
  if (zu_utils::kill(child, SIGTERM) == 0) {
    log_at(level_verbose, "scanner terminated");
    int expected = child;
    pid.compare_exchange_strong(expected, -1);
  } else if (errno != ESRCH) {
    log_at(level_alert, std::string("cannot stop console scanner - ") + std::strerror(errno));
  }
}

void console_scanner_t::impl::scanner_exited_add_command(int child, const child_exit_t& exit,
                                                         const boost::shared_ptr<child_channel_t>& channel) {
  // A reaped child's id may be given to another process: never signal it again.
  int expected = child;
  bool const current = pid.compare_exchange_strong(expected, -1);
  // A child replaced by a restart leaves the watch of its successor alone; otherwise the
  // successor's output would go unread until the next write.
  if (current) exited = true;
  // The child is gone: its error output and start report are complete by now.
  child_exit_t told = exit;
  told.error_line = channel->errors->last_line();
  std::string const report = exit_report(channel->program, told, channel->start_error());
  boost::weak_ptr<impl> weak = self;
  zu_sync_t(
      [weak, report, current] {
        if (boost::shared_ptr<impl> me = weak.lock()) me->scanner_exited(report, current);
      },
      0);
}

void console_scanner_t::impl::scanner_exited(const std::string& report, bool current) {
  // What the child wrote before it ended is still in the pipe when its exit is reported
  // first: read it now, or its last records would be lost with the watch.
  if (current && stdout_fd) {
    char buffer[chunk_size];
    for (;;) {
      ssize_t const got = read(stdout_fd.get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      output_function(std::string(buffer, static_cast<std::size_t>(got)));
    }
  }
  // The failure is known before the open batch is closed, so the end of the scan is
  // never told as a scan that found nothing.
  if (!report.empty()) {
    pages.journal_write("Zulan", notify::errors, report);
    error_signal(report);
  }
  output_function("\n\n");
  if (current) remove_watch();
  finished_signal();
  if (current) update_context();
}

console_scanner_t::console_scanner_t(const output_function_t& output, const settings_t& settings,
                                     scanner_pages_if& pages)
    : impl_(new impl(output, settings, pages)),
      started_signal(impl_->started_signal),
      finished_signal(impl_->finished_signal),
      error_signal(impl_->error_signal) {
  impl_->self = impl_;
  impl_->start();
}

console_scanner_t::~console_scanner_t() {
  try {
    impl_->terminate();
  } catch (...) {}
}

int console_scanner_t::get_pid() const { return impl_->pid; }

console_scanner_t::settings_t console_scanner_t::get_settings() const { return impl_->settings; }

void console_scanner_t::set_settings(const settings_t& settings) {
  if (settings == impl_->settings) return;
  impl_->settings = settings;
  impl_->restart();
}

void console_scanner_t::scan(const std::string& path) { impl_->scan(path); }

void console_scanner_t::end() { impl_->write_to_scanner_input("\n"); }

void console_scanner_t::pause() { impl_->pause(); }

void console_scanner_t::cont() { impl_->cont(); }

void console_scanner_t::terminate() { impl_->terminate(); }

void console_scanner_t::restart() { impl_->restart(); }

}  // namespace zu
