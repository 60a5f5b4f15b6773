#pragma once
// The store client's offline and online notifications, in the order they were posted.

#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Core/NotificationCenter.hpp"

#include <string>
#include <vector>

struct OnlineNotifications {
    std::vector<std::string> posted;
    Platform::NotificationCenter &centre = Platform::NotificationCenter::defaultCenter();
    Platform::ScopedObserver offline{
        centre,
        centre.addObserver(VDXMLRPCClientOfflineNotification, [this](auto &n) { posted.push_back(n.name); })};
    Platform::ScopedObserver online{
        centre,
        centre.addObserver(VDXMLRPCClientOnlineNotification, [this](auto &n) { posted.push_back(n.name); })};
};
