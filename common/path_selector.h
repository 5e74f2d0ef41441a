#pragma once

#include <cctype>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zu {

// A set of paths in which a directory stands for everything below it, kept
// minimal: no stored path equals another or lies below another. Pure text
// work: dot components, repeated slashes and links are not resolved.
template <template <class, class> class Container>
class path_selector_templ {
public:
  typedef Container<std::string, std::allocator<std::string>> store_t;

  const store_t& get_store() const { return store_; }
  void clear() { store_.clear(); }

  // "/" is the parent of every longer text; otherwise the child continues the
  // parent with a '/'.
  static bool parent_child(const std::string& parent, const std::string& child) {
    if (parent.empty() || child.empty()) return false;
    if (parent == "/") return child.size() > 1;
    return child.size() > parent.size() && child.compare(0, parent.size(), parent) == 0 && child[parent.size()] == '/';
  }

  static std::string normal(const std::string& path) {
    std::string ret = path;
    try {
      while (ret.size() > 1 && ret.back() == '/') ret.erase(ret.size() - 1);
    } catch (const std::exception& e) {
      throw std::logic_error(std::string(e.what()) + " - path:" + path + ", ret.size()=" + std::to_string(ret.size()));
    }
    return ret;
  }

  bool is_parent_path(const std::string& path) const {
    for (const std::string& held : store_)
      if (parent_child(path, held)) return true;
    return false;
  }

  bool already_contain(const std::string& path) const {
    for (const std::string& held : store_)
      if (held == path || parent_child(held, path)) return true;
    return false;
  }

  path_selector_templ& add_path(const std::string& path) {
    std::string::size_type first = 0, last = path.size();
    while (first < last && std::isspace(static_cast<unsigned char>(path[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(path[last - 1]))) --last;
    if (first == last) return *this;
    const std::string text = normal(path.substr(first, last - first));
    if (already_contain(text)) return *this;
    remove_path(text);
    store_.push_back(text);
    return *this;
  }

  path_selector_templ& remove_path(const std::string& path) {
    if (path.empty()) return *this;
    for (typename store_t::iterator it = store_.begin(); it != store_.end();) {
      if (*it == path || parent_child(path, *it))
        it = store_.erase(it);
      else
        ++it;
    }
    if (already_contain(path)) throw std::logic_error("cannot remove children path");
    return *this;
  }

  template <class Paths>
  path_selector_templ& add_pathes(const Paths& paths) {
    for (const std::string& path : paths)
      if (!path.empty()) add_path(path);
    return *this;
  }

private:
  store_t store_;
};

}  // namespace zu
