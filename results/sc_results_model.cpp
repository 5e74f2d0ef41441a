/*
 * Decides without a window which report entries the scan results page counts, its seven statistics
 * figures and their stripe layout, the progress it shows, and the summary of file actions.
 * sc_counted_info first rewrites an entry by its result's action word and then filters it.
 * sc_figures gives the values that sc_stripes pairs, so that both stripes of a pair share one
 * size. sc_actions_summary joins the translated, deduplicated path lists.
 */
#include "results/sc_results_model.h"

#include "report_parser/report_stats.h"

#include <libintl.h>

#include <algorithm>

namespace zu {

boost::optional<report::entry_info_t> sc_counted_info(const std::string& word, const report::entry_t& entry,
                                                      bool has_error, bool same_path_as_last) {
  report::entry_info_t info = entry.info;
  // An entry is acted on when the word is non-empty, the entry already carries an action, or the
  // result has an error; plain entries of a wordless, error-free result skip the type filter.
  bool const acted_on = !word.empty() || info.action != report::entry_action_unknown || has_error;
  if (acted_on) {
    // Archive lines and results with an error keep their own type and action; other entries take
    // the action the word names.
    if (entry.info.type != report::entry_archive && !has_error) {
      if (word == "renamed")
        info.action = report::entry_action_renamed;
      else if (word == "cured")
        info.action = report::entry_action_cured;
      else if (word == "deleted" || word == "removed")
        info.action = report::entry_action_deleted;
      else if (word == "moved")
        info.action = report::entry_action_moved;
      // The type becomes an action only if the word mapped to one or the entry already had one;
      // "threat detected" leaves a virus line a virus.
      if (info.action != report::entry_action_unknown) info.type = report::entry_action;
    }
    // Once acted on, only threats, actions and errors count: with "threat detected", an ok line
    // gives none.
    if (info.type != report::entry_virus && info.type != report::entry_action && !has_error) return boost::none;
  }
  // That ok line was counted with the previous result, so counting it again would count the file
  // twice.
  if (same_path_as_last && entry.info.type == report::entry_ok) return boost::none;
  // Checked last, so even a threat under "curing" or "restored" is not counted; these words mark
  // no new finding.
  if (word == "curing" || word == "restored" || word == "not found" || word == "report") return boost::none;
  return info;
}

namespace {

// Both stripes of a pair share the larger count as their size, up to 50 pixels.
void pair(std::vector<stripe_layout_t>& out, sc_stripe_t a, unsigned va, sc_stripe_t b, unsigned vb) {
  // For 120 and 30 the size is 50; for 4 and 1 it is 4.
  unsigned const size = std::min(50u, std::max(va, vb));
  out[a] = {size, stripe_fraction(va, vb)};
  out[b] = {size, stripe_fraction(vb, va)};
}

// The translated format with its "%d" and "%s" filled in. Not through printf: the
// paths are the user's, and a long list must not be cut.
std::string fill(const std::string& format, std::size_t count, const std::string& paths) {
  std::string text;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A lone trailing '%' or any other '%' sequence is copied unchanged.
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'd' || format[i + 1] == 's')) {
      text += format[i + 1] == 'd' ? std::to_string(count) : paths;
      // Skips the conversion letter that was just replaced.
      ++i;
    } else {
      text += format[i];
    }
  }
  return text;
}

}  // namespace

std::vector<unsigned> sc_figures(const report::report_stats_t& stats) {
  std::vector<unsigned> out(sc_stripe_count);
  out[sc_scanned] = stats.total();
  out[sc_skipped] = stats.errors();
  out[sc_infected] = stats.infected();
  out[sc_malicious] = stats.malicious();
  out[sc_suspicious] = stats.suspicious();
  out[sc_threats] = out[sc_infected] + out[sc_malicious] + out[sc_suspicious];
  out[sc_cured] = stats.neutralized();
  return out;
}

std::vector<stripe_layout_t> sc_stripes(const report::report_stats_t& stats) {
  std::vector<unsigned> const v = sc_figures(stats);
  std::vector<stripe_layout_t> out(sc_stripe_count);
  pair(out, sc_scanned, v[sc_scanned], sc_skipped, v[sc_skipped]);
  pair(out, sc_threats, v[sc_threats], sc_cured, v[sc_cured]);
  pair(out, sc_infected, v[sc_infected], sc_malicious, v[sc_malicious]);
  // Suspicious pairs with infected too; infected keeps its size and length from the
  // pair with malicious.
  stripe_layout_t const keep = out[sc_infected];
  pair(out, sc_infected, v[sc_infected], sc_suspicious, v[sc_suspicious]);
  out[sc_infected] = keep;
  return out;
}

// 0.995 shows as 0.98, while 0.5 stays 0.5.
double sc_shown_progress(double fraction) { return fraction > 0.98 ? 0.98 : fraction; }

// Truncates toward zero: 0.456 gives 45, and 0.999 gives 98.
int sc_percent(double fraction) { return static_cast<int>(sc_shown_progress(fraction) * 100); }

std::string sc_actions_summary(std::vector<std::string> cured, std::vector<std::string> moved,
                               std::vector<std::string> removed) {
  // The parts point into the by-value parameters, so sorting and deduplicating never touch the
  // caller's lists.
  struct part_t {
    std::vector<std::string>* paths;
    const char* format;
  } const parts[] = {{&cured, "cured %d files: %s;"},
                     {&moved, "moved %d files to Quarantine: %s;"},
                     {&removed, "removed %d files: %s;"}};
  std::string text;
  for (const part_t& part : parts) {
    std::vector<std::string>& paths = *part.paths;
    std::sort(paths.begin(), paths.end());
    // unique only removes adjacent repeats, so it needs the sort first: {"/b", "/a", "/b"} becomes
    // "/a, /b" with a count of 2.
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    if (paths.empty()) continue;
    std::string joined;
    for (const std::string& p : paths) joined += (joined.empty() ? "" : ", ") + p;
    // The translated format must keep its "%d" and "%s"; parts follow one another with nothing
    // between them but their own ';'.
    text += fill(gettext(part.format), paths.size(), joined);
  }
  return text;
}

}  // namespace zu
