/*
 * Turns an updater error, the framework's log lines and the user defaults into the texts of one
 * report, and packs them into an XML-RPC request. description tries reduceDescription first and
 * falls back to the error's own message, then to its domain and code. logText and preferencesText
 * give nullopt when nothing is left, and request puts a fixed text in that place. No state is kept
 * between calls.
 */
#include "Client/Shell/VDUpdateErrorReport.hpp"

#include "Client/Server/VDXMLRPCVocabulary.hpp"
#include "Platform/Net/HttpError.hpp"
#include "Platform/System/UpdaterError.hpp"

#include <ctime>
#include <fmt/format.h>

namespace VDUpdateErrorReport {

namespace {

// Declared ahead because it and dictionaryText call each other for nested values.
std::string valueText(const Platform::Value &value);

// Each pair ends in "; " and only the last space is cut, so a true value under "a" gives "{a =
// 1;}". The size test keeps the opening brace of an empty dictionary, which gives "{}".
std::string dictionaryText(const Platform::Dictionary &dictionary)
{
    std::string text = "{";
    for (const auto &[key, value] : dictionary)
        text += fmt::format("{} = {}; ", key, valueText(value));
    if (text.size() > 1)
        text.resize(text.size() - 1);
    return text + "}";
}

std::string valueText(const Platform::Value &value)
{
    if (const auto *dictionary = value.dictionary())
        return dictionaryText(*dictionary);
    // Here the whole last ", " goes: the strings x and y give "(x, y)", and an empty array gives
    // "()".
    if (const auto *array = value.array()) {
        std::string text = "(";
        for (const auto &item : *array)
            text += valueText(item) + ", ";
        if (text.size() > 1)
            text.resize(text.size() - 2);
        return text + ")";
    }
    if (value.isBool())
        return value.boolValue() ? "1" : "0";
    if (value.isNull())
        return "???";
    return value.stringValue();
}

bool isNetworkFailure(std::int64_t code)
{
    using namespace Platform::HttpErrorCode;
    return code == TimedOut || code == CannotFindHost || code == CannotConnectToHost ||
           code == NetworkConnectionLost || code == -1009;
}

} // namespace

std::optional<std::string> reduceDescription(const Platform::Error &error, bool betaParticipation)
{
    namespace U = Platform::UpdaterError;
    if (error.code == U::NoUpdate) {
        // Of the reasons for finding no update, only the one about this system gets a reduced
        // text; the others return nullopt and description falls back to the message.
        const auto reason = U::noUpdateReason(error);
        if (reason && *reason == U::NoItemForThisSystem)
            return fmt::format("[OVL REDUCED]\nDomain = {}, Code = {}\nReason = {}, Beta Participation = {}",
                               error.domain, error.code, *reason, betaParticipation ? 1 : 0);
        return std::nullopt;
    }
    if (error.code != U::DownloadFailed)
        return std::nullopt;
    // Walks down the chain of underlying errors past those of the updater's own domain. A download
    // error that wraps another updater error that wraps an HTTP timeout therefore ends at the
    // timeout. The walk also ends when there is no deeper error, hence the null test below.
    auto reached = U::underlying(error);
    while (reached && reached->domain == U::domain)
        reached = U::underlying(*reached);
    if (!reached || reached->domain != Platform::HttpErrorDomain || !isNetworkFailure(reached->code))
        return std::nullopt;
    // Works on a copy, without the nested error, so that the text holds just the details of the
    // error that was reached.
    Platform::Dictionary info = reached->userInfo;
    info.erase(U::underlyingErrorKey);
    return fmt::format("[OVL REDUCED]\nDomain = {}, Code = {}\nUnderlying Domain = {}, Underlying Code = {}, "
                       "Underlying UserInfo = {}",
                       error.domain, error.code, reached->domain, reached->code,
                       info.empty() ? std::string("UserInfo n/a") : dictionaryText(info));
}

std::string description(const Platform::Error &error, bool betaParticipation)
{
    if (auto reduced = reduceDescription(error, betaParticipation))
        return *reduced;
    if (!error.message.empty())
        return error.message;
    return fmt::format("domain = {}, code = {}", error.domain, error.code);
}

std::optional<std::string> logText(const std::vector<Platform::UpdaterLogLine> &lines)
{
    std::string text;
    for (const auto &line : lines) {
        // The length is counted in bytes, so "abc" is dropped and "abcd" stays.
        if (line.text.size() < 4 || line.text.find(Platform::UpdaterError::domain) != std::string::npos)
            continue;
        const std::time_t seconds = static_cast<std::time_t>(line.time.secondsSince1970);
        std::tm local{};
        // localtime_r fills a local struct; localtime would share one buffer between threads.
        localtime_r(&seconds, &local);
        // The stamp takes eight characters and the ending null, so 16 bytes are enough.
        char stamp[16];
        std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
        if (!text.empty())
            text += ",";
        text += std::string(stamp) + " " + line.text;
    }
    if (text.empty())
        return std::nullopt;
    return text;
}

std::optional<std::string> preferencesText(const Platform::Dictionary &defaults, const std::string &prefix)
{
    std::string text;
    for (const auto &[key, value] : defaults) {
        // rfind from position 0 can match only at the start of the key. With the prefix "OU",
        // "OUSkippedVersion" is kept and "MyOU" is not.
        if (key.rfind(prefix, 0) != 0)
            continue;
        if (!text.empty())
            text += ",";
        text += key + ":" + valueText(value);
    }
    if (text.empty())
        return std::nullopt;
    return text;
}

Platform::Dictionary request(const std::string &context, const std::string &description,
                             const std::optional<std::string> &preferences,
                             const std::optional<std::string> &logs)
{
    // The parameters are told apart by position: context, description, preferences, logs. A
    // missing text is replaced, not left out, so the logs stay fourth.
    return {{std::string(VDXMLRPCMethodKey), Platform::Value(std::string(VDXMLRPCMethodUpdateErrorReport))},
            {std::string(VDXMLRPCParamsKey),
             Platform::Value(Platform::Array{Platform::Value(context), Platform::Value(description),
                                             Platform::Value(preferences.value_or("No prefs found")),
                                             Platform::Value(logs.value_or("No logs found"))})}};
}

} // namespace VDUpdateErrorReport
