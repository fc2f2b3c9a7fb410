// The program's environment with values a test sets or hides on top of it.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace dudazir {

// Get looks in a map of overrides first, where a nullopt entry hides a real variable, and asks the
// process environment only for names the map lacks; Clear therefore undoes both Set and Hide.
class FakeEnvironment : public Environment {
 public:
  std::optional<std::string> Get(std::string_view name) override {
    if (auto it = values_.find(std::string(name)); it != values_.end()) return it->second;
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  }
  void Set(const std::string& name, const std::string& value) { values_[name] = value; }
  void Hide(const std::string& name) { values_[name] = std::nullopt; }
  void Clear() { values_.clear(); }

 private:
  std::map<std::string, std::optional<std::string>> values_;
};

}  // namespace dudazir
