// Watches the DirectDraw calls of one test: records them with their arguments, fails a
// chosen one, and makes unwaited blits find the blitter busy. Installed for its lifetime.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "display/CallObserver.h"

namespace harness {

class CallLog final : public dx7::CallObserver {
  public:
    CallLog() { dx7::SetCallObserver(this); }
    ~CallLog() override { dx7::SetCallObserver(nullptr); }
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    // Off by default: a long run would keep every call.
    bool record = false;
    std::vector<std::string> names;  // e.g. "BltFast"
    std::vector<std::string>
        calls;  // e.g. "640x480.BltFast(170, 225, 300x30, (0, 0, 300, 30), 0x1)"
    // The next `n` unwaited blits find the blitter busy.
    int busyBlits = 0;
    // Runs at every call before it acts; may throw, as something under the call would.
    std::function<void(std::string_view name)> onCall;

    // The `occurrence`-th call named `name` (counting from now) raises `error`.
    void FailAt(const std::string& name, std::int32_t error, int occurrence = 1) {
        failures_[name] = Failure{occurrence, error};
    }
    // Adds an entry of the caller's own, such as a driver call, to keep the order.
    void Note(const std::string& name) {
        if (!record) return;
        names.push_back(name);
        calls.push_back(name);
    }
    // The calls from the first named `first` on.
    std::vector<std::string> From(std::string_view first) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == first)
                return {calls.begin() + static_cast<std::ptrdiff_t>(i), calls.end()};
        return {};
    }

    std::int32_t OnCall(std::string_view name, std::string_view call) override {
        if (record) {
            names.emplace_back(name);
            calls.emplace_back(call);
        }
        if (onCall) onCall(name);
        if (failures_.empty()) return 0;
        auto it = failures_.find(name);
        if (it == failures_.end() || --it->second.remaining > 0) return 0;
        const std::int32_t error = it->second.error;
        failures_.erase(it);
        return error;
    }
    bool BlitterBusy() override {
        if (busyBlits <= 0) return false;
        --busyBlits;
        return true;
    }

  private:
    struct Failure {
        int remaining;
        std::int32_t error;
    };
    std::map<std::string, Failure, std::less<>> failures_;
};

}  // namespace harness
