#pragma once
// Turns a failed XML-RPC reply into an alert, for failure blocks: an error gives the error
// alert; else a record whose result is below 0 gives a warning made from the message format
// (two "%@" fields: the format argument, then the record's "message"); else nothing.

#include "Client/Server/VDAlertSink.hpp"
#include "Platform/Core/Value.hpp"

#include <optional>
#include <string>

void VDShowXMLRPCResultAlert(const VDAlertSink &alerts, const std::optional<Platform::Error> &error,
                             const std::optional<Platform::Dictionary> &record, const std::string &title,
                             const std::string &messageFormat,
                             const std::optional<std::string> &formatArgument, const std::string &icon);
// The same with a picture as the icon, such as the box-shot of the game the reply was about.
void VDShowXMLRPCResultAlert(const VDAlertSink &alerts, const std::optional<Platform::Error> &error,
                             const std::optional<Platform::Dictionary> &record, const std::string &title,
                             const std::string &messageFormat,
                             const std::optional<std::string> &formatArgument,
                             const std::shared_ptr<const Platform::Image> &icon);
