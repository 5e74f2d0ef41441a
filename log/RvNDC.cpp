#include "log/RvNDC.h"

boost::thread_specific_ptr<std::stack<std::string> > RvNDC::m_stack;

namespace {

std::stack<std::string>& ThreadStack() {
  if (!RvNDC::m_stack.get()) RvNDC::m_stack.reset(new std::stack<std::string>);
  return *RvNDC::m_stack;
}

}  // namespace

RvNDC::RvNDC(std::string const& entry) { push(entry); }

RvNDC::~RvNDC() { pop(); }

void RvNDC::push(std::string const& entry) { ThreadStack().push(entry); }

void RvNDC::pop() {
  if (!empty()) m_stack->pop();
}

std::string& RvNDC::top() {
  if (empty()) {
    // A caller may have written into it last time; hand out a fresh empty string.
    thread_local std::string none;
    none.clear();
    return none;
  }
  return m_stack->top();
}

bool RvNDC::empty() { return !m_stack.get() || m_stack->empty(); }

int RvNDC::size() { return m_stack.get() ? static_cast<int>(m_stack->size()) : 0; }
