// The panel's command line: parsing into zu_conf_t::cmd, laying it over the
// settings, and the usage and version texts.
#include "common/zu_conf.h"

#include "common/do_main_iteraction.h"
#include "common/path_selector.h"
#include "common/storable_map.h"
#include "common/zu_error.h"
#include "common/zu_log.h"
#include "common/zu_translate.h"
#include "common/zu_utils.h"

#include <libintl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <getopt.h>

namespace zu {

namespace {

// a, c and d take an argument. z has no short form, so only --sessionid reaches it. -s takes no
// value, while --scan accepts an optional one.
const char* const short_options = "a:c:d:bhvesgti";

const struct option long_options[] = {
    {"agent", required_argument, nullptr, 'a'},
    {"conf", required_argument, nullptr, 'c'},
    {"debug", required_argument, nullptr, 'd'},
    {"help", no_argument, nullptr, 'h'},
    {"hq", no_argument, nullptr, 'e'},
    {"version", no_argument, nullptr, 'v'},
    {"guard", no_argument, nullptr, 'g'},
    {"tray", no_argument, nullptr, 't'},
    {"backtrace", no_argument, nullptr, 'b'},
    {"scan", optional_argument, nullptr, 's'},  // an attached value is accepted and ignored
    {"iter", no_argument, nullptr, 'i'},
    {"sessionid", required_argument, nullptr, 'z'},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

void zu_conf_t::init_cmd_options(int argc, char* const* argv) {
  bool error = false;
  // With glibc, an optind of 0 makes getopt_long reinitialise its internal state, not only restart
  // at argv[1].
  optind = 0;  // start afresh, also when parsed before
  for (;;) {
    const int option = ::getopt_long(argc, argv, short_options, long_options, nullptr);
    if (option == -1) break;
    switch (option) {
      case 'a': cmd.agent = optarg; break;
      case 'c': cmd.conf = optarg; break;
      case 'd': cmd.debug = optarg; break;
      // Help and version end the process at once, and options after them are not parsed.
      case 'h': print_help(); std::exit(0);
      case 'v': print_version(); std::exit(0);
      case 'e': cmd.hq = true; break;
      case 'g': cmd.guard = true; break;
      case 't': cmd.tray = true; break;
      case 'b': cmd.backtrace = true; break;
      case 's': cmd.scan = true; break;
      // This option sets a process-wide flag directly instead of a cmd field.
      case 'i': do_main_iteraction_t::instance().enabled = true; break;
      case 'z': cmd.session_id = optarg; break;
      // getopt_long returns '?' for an unknown option or a missing argument. Parsing goes on, so
      // every fault is reported before the single throw at the end.
      case '?': error = true; break;
      default: break;
    }
  }
  // In scan mode the leftover arguments are paths. Each is URI-encoded and resolved by realpath,
  // and one that does not resolve goes into scan_absent as typed. Without scan mode, every
  // leftover argument is an error.
  if (cmd.scan) {
    path_selector_templ<std::vector> paths;
    for (int i = optind; i < argc; ++i) {
      const std::string path = zu_utils::realpath(encode_uri(argv[i]));
      if (!path.empty())
        paths.add_path(path);
      else
        cmd.scan_absent.push_back(argv[i]);
    }
    cmd.scan_items = paths.get_store();
  } else {
    for (int i = optind; i < argc; ++i) {
      log_at(level_error, std::string(gettext("ERROR: No such option")) + " " + argv[i]);
      error = true;
    }
  }
  if (do_main_iteraction_t::instance().enabled) log_at(level_alert, "iteration mode is enabled");
  // The options parsed before the failure stay set in cmd.
  if (error) throw zu_error_t("", gettext("invalid command option"));
}

void zu_conf_t::merge_options() {
  // Each command-line value replaces its setting only when it was given.
  if (!cmd.conf.empty()) conf_path = cmd.conf;
  if (!cmd.scan_items.empty()) scan_pathes = cmd.scan_items;
  if (!cmd.agent.empty()) agent_address = cmd.agent;
  if (cmd.hq) {
    // HQ mode is written into the conditions file and stored at once, so it persists beyond this
    // run.
    conditions().data()["HQMode"] = zu_utils::to_str(true);
    conditions().store();
  }
  // Unlike the other fields, backtrace is always copied, so an absent -b turns it off.
  backtrace = cmd.backtrace;
}

void print_help() {
  // Nothing is printed when the message level is filtered out, yet the callers still exit.
  if (!log_admits(level_message)) return;
  static const char* const usage =
      "Usage: ravlo-zu [OPTION] \n"
      "     -a, --agent=ADDR      Set agent location (with \"local:\" or \"unix:\" prefix)\n"
      "     -e, --hq              Enable central protection mode\n"
      "     -c, --conf=FILE       Set name of configuration file\n"
      "     -d, --debug=LEVEL     Log verbosity level (errors, alerts, info, verbose, debug)\n"
      "     -v, --version         Print version\n"
      "     -s, --scan            Run scanning\n"
      "     -g, --guard           Start Marlix Guard\n"
      "     -t, --tray            Hide to a tray\n"
      "     -h, --help            Print this help message";
  // The whole usage text is one gettext message id, so any edit to it loses its existing
  // translations.
  log_at(level_message, gettext(usage));
}

void print_version() {
  if (!log_admits(level_message)) return;
  log_at(level_message, project_name() + ", " + "6.0.0.0");
  log_at(level_message, gettext("This program comes with no warranty, to the extent permitted by law."));
  log_at(level_message, gettext("Report problems to whoever installed the suite on this computer."));
}

}  // namespace zu
