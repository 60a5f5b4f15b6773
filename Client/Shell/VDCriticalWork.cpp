/*
 * Holds one replaceable answer function behind a mutex and asks it on demand.
 */
#include "Client/Shell/VDCriticalWork.hpp"

#include <mutex>

namespace {

std::mutex answerMutex;
std::function<bool(bool)> currentAnswer;

} // namespace

void VDSetCriticalWorkAnswer(std::function<bool(bool includeDownloads)> answer)
{
    std::lock_guard lock(answerMutex);
    currentAnswer = std::move(answer);
}

bool VDCriticalWorkInProgress(bool includeDownloads)
{
    std::function<bool(bool)> answer;
    {
        // Only the copy is made under the lock; an answer that sets a new answer would otherwise
        // deadlock.
        std::lock_guard lock(answerMutex);
        answer = currentAnswer;
    }
    return answer && answer(includeDownloads);
}
