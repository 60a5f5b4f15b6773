/*
 * Supplies the alert presenter shared by the process, with a logging fallback, and the text
 * helpers for alert messages. shared() creates the fallback on demand, and setShared() replaces
 * whatever is installed; both work under one mutex.
 */
#include "Client/Foundation/FoundationAlerts.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"

#include <cstdlib>
#include <mutex>

std::string VDFillPlaceholder(const std::string &text, const std::string &value)
{
    // "%@" is looked for first, wherever "%d" stands: "%d of %@" filled with "3" gives "%d of 3".
    // Only one mark is replaced, and text without a mark comes back unchanged.
    for (const char *mark : {"%@", "%d"}) {
        const auto at = text.find(mark);
        if (at != std::string::npos)
            return text.substr(0, at) + value + text.substr(at + 2);
    }
    return text;
}

namespace FoundationAlertStrings {

CatalogueText::operator std::string() const
{
    if (!constant_->empty())
        return *constant_;
    // Entries are matched by the address of the constant, not its content, as constants that are
    // still empty would all compare equal. A constant with no entry gives an empty string.
    for (const auto &entry : VDAlertStringEntries())
        if (entry.text == constant_)
            return entry.key;
    return {};
}

} // namespace FoundationAlertStrings

namespace {

// Stands in until the application installs its presenter: the alert is logged and no
// answer is given, so nothing acts on an answer the user never chose.
class LoggingAlerts final : public FoundationAlerts {
  public:
    void show(const Request &request, CompletionHandler) override
    {
        VDLog(VDLogLevelWarning, "Alert not shown (no presenter): {} {}", VDOutside(request.title),
              VDOutside(request.message.value_or("")));
    }
    void showWithError(const Platform::Error &error) override
    {
        VDLog(VDLogLevelWarning, "Error alert not shown (no presenter): {}",
              VDOutside(error.localizedDescription()));
    }
    void showDirectError(const Platform::Error &error, const std::string &informativeText,
                         std::function<void()> closed) override
    {
        VDLog(VDLogLevelError, "{}\n{}", VDOutside(error.localizedDescription()), VDOutside(informativeText));
        // Nothing is displayed that could be dismissed, so closed runs at once, before this
        // returns, and a caller waiting for it can go on.
        if (closed)
            closed();
    }
    void terminateApplication() override { std::exit(EXIT_FAILURE); }
};

std::mutex sharedMutex;
std::shared_ptr<FoundationAlerts> sharedAlerts;

} // namespace

std::shared_ptr<FoundationAlerts> FoundationAlerts::shared()
{
    std::lock_guard lock(sharedMutex);
    if (!sharedAlerts)
        sharedAlerts = std::make_shared<LoggingAlerts>();
    // Callers get their own reference, so a presenter in use survives a later setShared().
    return sharedAlerts;
}

void FoundationAlerts::setShared(std::shared_ptr<FoundationAlerts> alerts)
{
    std::lock_guard lock(sharedMutex);
    // Installing nullptr brings the logging presenter back at the next shared().
    sharedAlerts = std::move(alerts);
}
