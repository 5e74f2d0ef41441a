#pragma once
#include <boost/thread/tss.hpp>

#include <stack>
#include <string>

// Per-thread nested diagnostic context: the top entry is printed in every record the thread
// writes. Objects are scope guards that push on construction and pop on destruction.
class RvNDC {
public:
  explicit RvNDC(std::string const& entry);
  ~RvNDC();
  RvNDC(RvNDC const&) = delete;
  RvNDC& operator=(RvNDC const&) = delete;

  static void push(std::string const& entry);
  // Does nothing on an empty stack.
  static void pop();
  // On an empty stack: a reference to an empty per-thread string, never a read past the stack.
  static std::string& top();
  static bool empty();
  static int size();

  static boost::thread_specific_ptr<std::stack<std::string> > m_stack;
};
