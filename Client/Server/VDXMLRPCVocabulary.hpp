#pragma once
// The words of the store's XML-RPC interface: the keys of a request dictionary and every
// method name. One list, used by the client and by the local stand-in store; no dependencies,
// so anything may include it.

#include <array>
#include <string_view>

// Keys of a request dictionary.
inline constexpr std::string_view VDXMLRPCMethodKey = "VDXMLRPCMethod";
inline constexpr std::string_view VDXMLRPCParamsKey = "VDXMLRPCParams";
inline constexpr std::string_view VDXMLRPCSingletonKey = "VDXMLRPCSingleton";

// Method names.
inline constexpr std::string_view VDXMLRPCMethodGameLoadFailureReport = "client.reportGameLoadFailure";
inline constexpr std::string_view VDXMLRPCMethodWishlistSales = "account.wishlistSales";
inline constexpr std::string_view VDXMLRPCMethodSessionMetrics = "client.sessionMetrics";
inline constexpr std::string_view VDXMLRPCMethodGameLaunchReport = "client.reportGameLaunch";
inline constexpr std::string_view VDXMLRPCMethodAccountPurchases = "account.purchases";
inline constexpr std::string_view VDXMLRPCMethodDemoPricing = "store.demoPricing";
inline constexpr std::string_view VDXMLRPCMethodSoftwareUpdates = "store.softwareUpdates";
inline constexpr std::string_view VDXMLRPCMethodCPUDisabled = "store.cpuDisabled";
inline constexpr std::string_view VDXMLRPCMethodBadges = "store.badges";
inline constexpr std::string_view VDXMLRPCMethodAppArchitectures = "store.appArchitectures";
inline constexpr std::string_view VDXMLRPCMethodProductDetails = "store.productDetails";
inline constexpr std::string_view VDXMLRPCMethodProductDownloadRecord = "store.productDownloadRecord";
inline constexpr std::string_view VDXMLRPCMethodOrderDetails = "account.orderDetails";
inline constexpr std::string_view VDXMLRPCMethodDownloadDetails = "download.details";
inline constexpr std::string_view VDXMLRPCMethodPurchaseDownloadDetails = "download.purchaseDetails";
inline constexpr std::string_view VDXMLRPCMethodDownloadFailureReport = "download.reportFailure";
inline constexpr std::string_view VDXMLRPCMethodChecksumFailureReport = "download.reportChecksumFailure";
inline constexpr std::string_view VDXMLRPCMethodURLWhitelist = "client.urlWhitelist";
inline constexpr std::string_view VDXMLRPCMethodClientEvent = "client.event";
inline constexpr std::string_view VDXMLRPCMethodCategoryOverrides = "client.categoryOverrides";
inline constexpr std::string_view VDXMLRPCMethodUpdateErrorReport = "client.reportUpdateError";

// Every method name, for servers that register them (the stand-in store).
inline constexpr std::array<std::string_view, 21> VDXMLRPCAllMethods = {
    VDXMLRPCMethodGameLoadFailureReport,
    VDXMLRPCMethodWishlistSales,
    VDXMLRPCMethodSessionMetrics,
    VDXMLRPCMethodGameLaunchReport,
    VDXMLRPCMethodAccountPurchases,
    VDXMLRPCMethodDemoPricing,
    VDXMLRPCMethodSoftwareUpdates,
    VDXMLRPCMethodCPUDisabled,
    VDXMLRPCMethodBadges,
    VDXMLRPCMethodAppArchitectures,
    VDXMLRPCMethodProductDetails,
    VDXMLRPCMethodProductDownloadRecord,
    VDXMLRPCMethodOrderDetails,
    VDXMLRPCMethodDownloadDetails,
    VDXMLRPCMethodPurchaseDownloadDetails,
    VDXMLRPCMethodDownloadFailureReport,
    VDXMLRPCMethodChecksumFailureReport,
    VDXMLRPCMethodURLWhitelist,
    VDXMLRPCMethodClientEvent,
    VDXMLRPCMethodCategoryOverrides,
    VDXMLRPCMethodUpdateErrorReport,
};

// The path of the XML-RPC endpoint below the store's base address.
inline constexpr std::string_view VDXMLRPCEndpointPath = "xmlrpc/server.php";
