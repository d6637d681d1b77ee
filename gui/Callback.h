// Callback objects: what a window calls when the user acts on it (a click, a
// double click, the pointer entering or leaving), given by its owner, usually a
// form control. The window owns the callbacks it is handed.
#pragma once

#include <cstdint>

namespace ql {

class CCallback {
 public:
  virtual ~CCallback() = default;
  virtual bool Invoke() = 0;
  // Whether the action may be used now; asked only when HasEnabledQuery.
  virtual bool QueryEnabled() { return true; }
  virtual bool HasEnabledQuery() { return false; }
  // A spare slot: answers 0; no callback class overrides it.
  virtual int32_t SpareOperation() { return 0; }
};

// A plain function with a user value (a form action, for the form controls).
class CFunctionCallback : public CCallback {
 public:
  using Function = bool (*)(uintptr_t userValue);
  CFunctionCallback(Function function, uintptr_t userValue) : m_Function(function), m_UserValue(userValue) {}
  bool Invoke() override { return m_Function ? m_Function(m_UserValue) : false; }

 private:
  Function m_Function;
  uintptr_t m_UserValue;
};

// A member function of a target object, with an optional enabled query.
template <class Target>
class CMethodCallback : public CCallback {
 public:
  using Method = bool (Target::*)();
  CMethodCallback(Target* target, Method method, Method enabledQuery = nullptr)
      : m_Target(target), m_Method(method), m_EnabledQuery(enabledQuery) {}
  bool Invoke() override { return m_Target && m_Method ? (m_Target->*m_Method)() : false; }
  bool QueryEnabled() override { return m_Target && m_EnabledQuery ? (m_Target->*m_EnabledQuery)() : true; }
  bool HasEnabledQuery() override { return m_EnabledQuery != nullptr; }

 private:
  Target* m_Target;
  Method m_Method;
  Method m_EnabledQuery;
};

}  // namespace ql
