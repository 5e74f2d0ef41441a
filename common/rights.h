#pragma once

#include <map>
#include <vector>

namespace zu_rights {

// Index of a right; position i stands for the i-th agent right id of get_request().
enum rights_enum {
  rights_run_scan = 0,
  rights_scanner_settings = 1,
  rights_id_50 = 2,
  rights_marlix_settings = 3,
  rights_id_52 = 4,
  rights_id_54 = 5,
  rights_enum_size = 6
};

// The user's central-protection rights; the default set grants all six.
class rights_t {
public:
  rights_t();
  // The agent's answer, right id to granted flag. A right is held only when the
  // answer grants it: an id the agent left out is withheld, so an incomplete
  // answer never hands out a right.
  explicit rights_t(const std::map<unsigned, bool>& answer);
  // What is left after a failed exchange: no right at all.
  static rights_t none();

  bool get(rights_enum right) const;

  // The agent right ids, in index order: 47, 48, 50, 51, 52, 54.
  static std::vector<unsigned> get_request();

private:
  std::vector<bool> rights_;
};

}  // namespace zu_rights
