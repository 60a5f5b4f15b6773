#pragma once
// An alert presenter without a display, for tests: it records every alert and answers from
// a script. An alert with no scripted answer stays presented until answer() or end().

#include "Platform/UI/AlertPresenter.hpp"

#include <deque>
#include <memory>
#include <vector>

namespace Platform {

class ScriptedAlertPresenter : public AlertPresenter {
  public:
    struct Record {
        AlertId id = 0;
        AlertRequest request;
        std::optional<AlertAnswer> answer; // set once answered or ended
    };

    ScriptedAlertPresenter();
    ~ScriptedAlertPresenter() override;

    // The answer for the next alert presented without one; it arrives on a later
    // main-loop iteration, as a person's would.
    void script(AlertAnswer answer);

    // Answers a presented alert now.
    void answer(AlertId id, AlertAnswer answer);

    AlertId present(AlertRequest request, Completion completion) override;
    void end(AlertId id, int response = AlertResponse::stop) override;
    bool isPresented(AlertId id) const override;

    const std::vector<Record> &presented() const { return records_; }
    std::vector<AlertId> openAlerts() const;

  private:
    struct Open {
        AlertId id;
        Completion completion;
    };

    std::deque<AlertAnswer> script_;
    std::vector<Record> records_;
    std::vector<Open> open_;
    AlertId nextId_ = 1;
    std::shared_ptr<ScriptedAlertPresenter *> self_;
};

} // namespace Platform
