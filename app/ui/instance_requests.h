#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/single_instance.h"

namespace quillpost {

// Carries the requests of later starts from the instance listener's thread to
// the window thread, where `bringForward` runs; the listener waits for its
// answer meanwhile, never the window. Requests still on their way when this
// ends are dropped and answered no.
class InstanceRequests {
public:
    explicit InstanceRequests(std::function<bool(const std::string& startupId)> bringForward);
    ~InstanceRequests();
    InstanceRequests(const InstanceRequests&) = delete;
    InstanceRequests& operator=(const InstanceRequests&) = delete;

    // For SingleInstance::Listen.
    ActivationHandler Handler() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace quillpost
