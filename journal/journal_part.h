#pragma once

#include "zulan/zu_parts.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

namespace zu {

class glade_xml_t;
class journal_peers_if;
class journal_t;

// The journal as the panel core sees it, before and after its page exists. An entry from
// any thread is handed over to the GTK thread, where the page is built at the first one
// should start-up not have built it yet. Registered with the main object, it lives as
// long as the process.
class journal_part_t : public journal_if {
public:
  // `form` gives the Journal page's form, loading it first if need be; it and the
  // peers are used on the GTK thread only.
  journal_part_t(boost::function<const glade_xml_t*()> form, boost::shared_ptr<journal_peers_if> peers);
  ~journal_part_t() override;
  journal_part_t(const journal_part_t&) = delete;
  journal_part_t& operator=(const journal_part_t&) = delete;

  // The page, built at the first call; GTK thread only.
  journal_t& page();
  void write(const std::string& source, notify::notify_id kind, const std::string& text) override;

private:
  boost::function<const glade_xml_t*()> form_;
  boost::shared_ptr<journal_peers_if> peers_;
  std::unique_ptr<journal_t> page_;
};

}  // namespace zu
