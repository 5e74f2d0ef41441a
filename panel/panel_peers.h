#pragma once

#include <boost/shared_ptr.hpp>

namespace zu_actions {
class actions_env_if;
}

namespace zu {

class journal_peers_if;
class panel_parts_t;
class quarantine_peers_if;
class results_peers_if;
class sc_panel_peers_if;
class sc_results_peers_if;
class scanner_pages_if;
class settings_peers_if;

// The panel's implementation of each page's and front-end's peers, over the main object
// and the composition's other pages. Each keeps a reference to `parts`, which owns what
// it is handed to.
boost::shared_ptr<journal_peers_if> make_journal_peers(panel_parts_t& parts);
boost::shared_ptr<quarantine_peers_if> make_quarantine_peers(panel_parts_t& parts);
// The Results page's: the panel's agent and file-monitor clients.
boost::shared_ptr<results_peers_if> make_results_peers();
boost::shared_ptr<sc_results_peers_if> make_sc_results_peers(panel_parts_t& parts);
boost::shared_ptr<sc_panel_peers_if> make_sc_panel_peers(panel_parts_t& parts);
boost::shared_ptr<scanner_pages_if> make_scanner_pages(panel_parts_t& parts);
boost::shared_ptr<settings_peers_if> make_settings_peers(panel_parts_t& parts);
boost::shared_ptr<zu_actions::actions_env_if> make_actions_env(panel_parts_t& parts);

}  // namespace zu
