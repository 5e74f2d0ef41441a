#pragma once

#include <memory>
#include <string>

namespace zu {

class zu_conf_t;
class guard_conf_t;

// The panel's application object: one per process, made by zu::zu_main(). It
// owns the panel settings and the file-monitor settings, which start-up makes
// and hands over before any other component is built.
class zu_main_t {
 public:
  zu_main_t();
  ~zu_main_t();
  zu_main_t(const zu_main_t&) = delete;
  zu_main_t& operator=(const zu_main_t&) = delete;

  // Null until start-up has handed them over.
  zu_conf_t* conf() const { return conf_.get(); }
  guard_conf_t* guard_conf() const { return guard_conf_.get(); }

  void set_conf(std::unique_ptr<zu_conf_t> conf);
  void set_guard_conf(std::unique_ptr<guard_conf_t> conf);

 private:
  std::unique_ptr<zu_conf_t> conf_;
  std::unique_ptr<guard_conf_t> guard_conf_;
};

// The product title, translated.
std::string project_name();

}  // namespace zu
