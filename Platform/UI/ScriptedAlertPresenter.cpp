#include "Platform/UI/ScriptedAlertPresenter.hpp"

#include "Platform/Core/MainQueue.hpp"

#include <algorithm>

namespace Platform {

ScriptedAlertPresenter::ScriptedAlertPresenter() : self_(std::make_shared<ScriptedAlertPresenter *>(this)) {}

ScriptedAlertPresenter::~ScriptedAlertPresenter()
{
    *self_ = nullptr; // scripted answers still queued find nobody
}

void ScriptedAlertPresenter::script(AlertAnswer answer)
{
    script_.push_back(answer);
}

AlertId ScriptedAlertPresenter::present(AlertRequest request, Completion completion)
{
    const AlertId id = nextId_++;
    records_.push_back({id, std::move(request), std::nullopt});
    open_.push_back({id, std::move(completion)});
    if (!script_.empty()) {
        const AlertAnswer scripted = script_.front();
        script_.pop_front();
        std::weak_ptr<ScriptedAlertPresenter *> weak = self_;
        MainQueue::async([weak, id, scripted] {
            auto self = weak.lock();
            if (self && *self)
                (*self)->answer(id, scripted);
        });
    }
    return id;
}

void ScriptedAlertPresenter::answer(AlertId id, AlertAnswer answer)
{
    auto found = std::find_if(open_.begin(), open_.end(), [id](const Open &o) { return o.id == id; });
    if (found == open_.end())
        return;
    Completion completion = std::move(found->completion);
    open_.erase(found);
    for (auto &record : records_)
        if (record.id == id)
            record.answer = answer;
    if (completion)
        completion(answer);
}

void ScriptedAlertPresenter::end(AlertId id, int response)
{
    bool checked = false;
    for (const auto &record : records_)
        if (record.id == id)
            checked = record.request.suppressionChecked;
    answer(id, {response, checked});
}

bool ScriptedAlertPresenter::isPresented(AlertId id) const
{
    return std::any_of(open_.begin(), open_.end(), [id](const Open &o) { return o.id == id; });
}

std::vector<AlertId> ScriptedAlertPresenter::openAlerts() const
{
    std::vector<AlertId> ids;
    for (const auto &o : open_)
        ids.push_back(o.id);
    return ids;
}

} // namespace Platform
