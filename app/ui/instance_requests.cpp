#include "app/ui/instance_requests.h"

#include <wx/event.h>

#include <chrono>
#include <future>
#include <mutex>

namespace quillpost {
namespace {

// How long a request waits for the window thread, which may be busy for a moment.
constexpr std::chrono::seconds kWindowAnswerTime{3};

}  // namespace

struct InstanceRequests::Shared {
    std::mutex mutex;
    std::unique_ptr<wxEvtHandler> target;  // null once the window side has ended
    std::function<bool(const std::string&)> bringForward;
};

InstanceRequests::InstanceRequests(std::function<bool(const std::string&)> bringForward)
    : shared_(std::make_shared<Shared>()) {
    shared_->target = std::make_unique<wxEvtHandler>();
    shared_->bringForward = std::move(bringForward);
}

InstanceRequests::~InstanceRequests() {
    std::unique_ptr<wxEvtHandler> target;
    {
        std::lock_guard lock(shared_->mutex);
        target = std::move(shared_->target);
    }
    // Deleting the handler drops its queued calls, and with them their promises:
    // a listener waiting on one is answered at once.
    target.reset();
}

ActivationHandler InstanceRequests::Handler() const {
    return [shared = shared_](const ActivationRequest& request) {
        auto promise = std::make_shared<std::promise<bool>>();
        std::future<bool> answer = promise->get_future();
        {
            std::lock_guard lock(shared->mutex);
            if (!shared->target) return false;
            shared->target->CallAfter([shared, promise = std::move(promise), id = request.startupId] {
                promise->set_value(shared->bringForward(id));
            });
        }
        if (answer.wait_for(kWindowAnswerTime) != std::future_status::ready) return false;
        try {
            return answer.get();
        } catch (const std::future_error&) {
            return false;
        }
    };
}

}  // namespace quillpost
