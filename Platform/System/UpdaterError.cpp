/*
 * Builds the update framework's errors and reads back the details kept in their user info. An
 * underlying error is stored as a dictionary of four fields and rebuilt from it, so toValue and
 * underlying must agree on the field names and types.
 */
#include "Platform/System/UpdaterError.hpp"

namespace Platform::UpdaterError {

namespace {

Value toValue(const Error &error)
{
    return Value(Dictionary{{"domain", Value(error.domain)},
                            {"code", Value(error.code)},
                            {"message", Value(error.message)},
                            {"userInfo", Value(error.userInfo)}});
}

} // namespace

Error make(std::int64_t code, const std::string &message)
{
    return Error{domain, code, message, {}};
}

Error noUpdate(NoUpdateReason reason, const std::string &message)
{
    Error error = make(NoUpdate, message);
    // OnLatestVersion gives code 1001 with the integer 1 under this key, which noUpdateReason
    // reads back.
    error.userInfo[noUpdateReasonKey] = Value(static_cast<std::int64_t>(reason));
    return error;
}

Error withUnderlying(Error error, const Error &beneath)
{
    // The nested user info goes along whole, so a chain of underlying errors survives.
    error.userInfo[underlyingErrorKey] = toValue(beneath);
    return error;
}

std::optional<Error> underlying(const Error &error)
{
    const Value *nested = find(error.userInfo, underlyingErrorKey);
    if (!nested || !nested->dictionary())
        return std::nullopt;
    const Dictionary &fields = *nested->dictionary();
    Error result;
    // A field that is absent or of another type keeps Error's default instead of failing the whole
    // read.
    if (const Value *v = find(fields, "domain"); v && v->string())
        result.domain = *v->string();
    if (const Value *v = find(fields, "code"); v && v->isInteger())
        result.code = v->integerValue();
    if (const Value *v = find(fields, "message"); v && v->string())
        result.message = *v->string();
    if (const Value *v = find(fields, "userInfo"); v && v->dictionary())
        result.userInfo = *v->dictionary();
    return result;
}

std::optional<std::int64_t> noUpdateReason(const Error &error)
{
    const Value *reason = find(error.userInfo, noUpdateReasonKey);
    if (!reason || !reason->isNumber())
        return std::nullopt;
    return reason->integerValue();
}

} // namespace Platform::UpdaterError
