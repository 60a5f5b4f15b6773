// The three answers the feedback-report window asks of the main window (the user identity is
// none: it asks only for the other two).

#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/MainWindow/VDFeedbackReportAnswers.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Shell/VDStoreWebView.hpp"

std::string VDUIController::feedbackReportTargetURL() const
{
    return VDFeedbackReportAnswers::targetURL(VDEndpoints::current()->feedbackReport, translationFeedback_,
                                              VDClientVersion);
}

std::map<std::string, std::string> VDUIController::feedbackReportCustomParameters() const
{
    const auto folder = VDConfigurationManager::sharedManager().productsDirectory();
    const std::string plist =
        folder ? VDFeedbackReportAnswers::gamesPlist(*folder, &VDGame::decryptedDataFromArchive)
               : std::string();
    return {{VDFeedbackReportAnswers::GamesPlistKey, plist}};
}
