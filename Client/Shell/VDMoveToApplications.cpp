/*
 * Moves the running bundle into the applications folder and starts it again from there. The launch
 * chain hands in its continuation, the facts are gathered and the prompt decided, and the question
 * goes out through a set of replaceable actions. The answer leads to the move, to quitting or back
 * to the chain. A move copies first, removes the old bundle only after that succeeded, then writes
 * the desktop entry and relaunches last, passing on the loop device so that the new copy can
 * detach it.
 */
#include "Client/Shell/VDMoveToApplications.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Shell/VDMoveLocation.hpp"
#include "Client/Shell/VDPrivilegedSwap.hpp"
#include "Client/Shell/VDQuitApplication.hpp"
#include "Client/Shell/VDRelaunchApplication.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/BundleCopier.hpp"
#include "Platform/System/DesktopEntry.hpp"
#include "Platform/System/Privileges.hpp"
#include "Platform/System/Task.hpp"
#include "Platform/System/Trash.hpp"
#include "Platform/System/TreeRemoval.hpp"
#include "Platform/System/Workspace.hpp"

#include <cstdlib>
#include <filesystem>
#include <glib.h>
#include <gtkmm.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Resolves symlinks on both sides, so two spellings of the same place compare equal.
bool samePath(const std::string &a, const std::string &b)
{
    std::error_code ec;
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

// The prompt as a message dialog with its suppression box; the chain goes on from the answer.
void askWithDialog(const VDMovePrompt &prompt, std::function<void(std::int64_t, bool)> answer)
{
    // On the heap because showing the dialog returns at once; the answer comes later through the
    // response signal, when this function has long ended.
    auto *dialog =
        new Gtk::MessageDialog(prompt.title, false, Gtk::MessageType::QUESTION, Gtk::ButtonsType::NONE, true);
    dialog->set_secondary_text(prompt.message);
    dialog->set_title(prompt.title);
    dialog->add_button(prompt.secondButton, Gtk::ResponseType::CANCEL);
    dialog->add_button(prompt.moveButton, Gtk::ResponseType::OK);
    dialog->set_default_response(Gtk::ResponseType::OK);
    Gtk::CheckButton *box = nullptr;
    if (prompt.suppressionBox) {
        box =
            Gtk::make_managed<Gtk::CheckButton>(Platform::localizedString("Do not show this message again"));
        box->add_css_class("caption");
        box->set_margin_start(12);
        dialog->get_message_area()->append(*box);
    }
    // Every response except OK is turned into 1001, so closing the window counts as refusing,
    // which quits when the prompt is forced. The tick is read first, while the box still exists.
    dialog->signal_response().connect([dialog, box, answer](int response) {
        const bool suppress = box && box->get_active();
        dialog->hide();
        // Deleting here would destroy the dialog while it is still emitting its signal, so that
        // waits for the next idle turn.
        Glib::signal_idle().connect_once([dialog] { delete dialog; });
        answer(response == Gtk::ResponseType::OK ? VDMoveToApplications::moveAnswer : 1001, suppress);
    });
    dialog->present();
}

} // namespace

VDMoveToApplications::Actions VDMoveToApplications::Actions::forApplication()
{
    Actions actions;
    actions.ask = askWithDialog;
    actions.isRunning = [](const std::string &bundlePath) {
        const auto bundle = Platform::Bundle::open(bundlePath);
        if (!bundle || !bundle->identifier())
            return false;
        // The identifier alone is not enough: this process shares it, and so may a copy elsewhere.
        // Only another process running from the same path counts.
        for (const auto &running : Platform::Workspace::shared().runningApplications(*bundle->identifier()))
            if (running.processIdentifier != getpid() && samePath(running.bundlePath, bundlePath))
                return true;
        return false;
    };
    // Starting the running copy's executable hands the activation to it (one instance).
    actions.activateRunning = [](const std::string &bundlePath) {
        Platform::Workspace::shared().launchApplication(bundlePath, {});
    };
    // An empty result means success. cancelled is written only on failure, so the caller has to
    // set it to false beforehand.
    actions.authorisedCopy = [](const std::string &source, const std::string &destination, bool &cancelled) {
        Platform::Error error;
        if (Platform::Privileges().runAndWait(VDReplaceProgramPath(), {"copy"}, {source, destination},
                                              &error))
            return std::optional<Platform::Error>();
        cancelled = error.code == Platform::Privileges::NotAuthorized;
        return std::optional<Platform::Error>(error);
    };
    actions.showFailure = [](const std::string &title) {
        auto *dialog =
            new Gtk::MessageDialog(title, false, Gtk::MessageType::WARNING, Gtk::ButtonsType::OK, true);
        dialog->signal_response().connect([dialog](int) {
            dialog->hide();
            Glib::signal_idle().connect_once([dialog] { delete dialog; });
        });
        dialog->present();
    };
    actions.relaunch = [](const std::string &bundlePath, const std::vector<std::string> &arguments) {
        VDRelaunchApplication(bundlePath, arguments);
    };
    actions.exit = [](int status) { std::exit(status); };
    actions.terminate = [] { VDQuitApplication(0); };
    return actions;
}

void VDMoveToApplications::runForLaunchChain(std::function<void()> done)
{
    const auto bundle = Platform::Bundle::mainBundle();
    if (!bundle) {
        done();
        return;
    }
    // Static because the pending answer holds a pointer to this object and arrives after the
    // function has returned.
    static VDMoveToApplications prompt(Actions::forApplication());
    prompt.run(VDGatherMoveFacts(bundle->path()), std::move(done));
}

void VDMoveToApplications::run(const VDMoveFacts &facts, std::function<void()> done)
{
    const VDMovePrompt prompt = VDMovePromptFor(facts);
    if (!prompt.show) {
        done();
        return;
    }
    // Facts, prompt and continuation are captured by value, since the caller's objects may be gone
    // by the time the user answers.
    actions_.ask(prompt, [this, facts, prompt, done](std::int64_t answer, bool suppress) {
        answered(facts, prompt, answer, suppress, done);
    });
}

void VDMoveToApplications::answered(const VDMoveFacts &facts, const VDMovePrompt &prompt, std::int64_t answer,
                                    bool suppress, std::function<void()> done)
{
    if (answer == moveAnswer) {
        move(facts, prompt, std::move(done));
        return;
    }
    // Refusing a forced prompt ends the application, and the chain's continuation is deliberately
    // not called.
    if (prompt.forced) {
        actions_.terminate();
        return;
    }
    if (suppress)
        Platform::UserDefaults::standardUserDefaults().setBool(true, "moveToApplicationsFolderAlertSuppress");
    done();
}

void VDMoveToApplications::move(const VDMoveFacts &facts, const VDMovePrompt &prompt,
                                std::function<void()> done)
{
    VDLog(VDLogLevelInfo, "Moving myself to the Applications folder");
    const std::string &destination = prompt.destination;
    // Shows the failure and lets the chain go on from the old place. Holding done by reference
    // works because this is called only while move is still running.
    const auto fail = [this, &done] {
        actions_.showFailure(
            Platform::localizedString("Could not move to Applications folder", "MoveApplication"));
        done();
    };
    if (facts.needsAuthorization) {
        bool cancelled = false;
        if (auto error = actions_.authorisedCopy(facts.bundlePath, destination, cancelled)) {
            // Refusing the password is a choice, not an error: no failure dialog appears and the
            // application goes on where it is.
            if (cancelled) {
                VDLog(VDLogLevelInfo, "Not moving because user canceled authorization");
                done();
                return;
            }
            VDLog(VDLogLevelError, "Could not copy myself to {} with authorization: {}", destination,
                  error->message);
            fail();
            return;
        }
    } else {
        std::error_code ec;
        // symlink_status does not follow links, so even a dangling link in the destination's place
        // is found and cleared away.
        if (fs::exists(fs::symlink_status(destination, ec))) {
            // A copy in use is not replaced: it is brought forward and this process ends. The
            // return after exit matters when the action given is one that comes back.
            if (actions_.isRunning(destination)) {
                VDLog(VDLogLevelInfo, "Switching to an already running version");
                actions_.activateRunning(destination);
                actions_.exit(0);
                return;
            }
            Platform::Error error;
            // The earlier copy goes to the trash, where the user can still get it back. If that
            // fails, nothing is copied.
            if (!Platform::Trash::trashItem(destination, nullptr, &error)) {
                VDLog(VDLogLevelError, "Could not trash '{}': {}", destination, error.message);
                fail();
                return;
            }
        }
        if (auto error = Platform::BundleCopier::copyIntoPlace(facts.bundlePath, destination)) {
            VDLog(VDLogLevelError, "Could not copy '{}' to '{}' ({})", facts.bundlePath, destination,
                  error->message);
            VDLog(VDLogLevelError, "Could not copy myself to {}", destination);
            fail();
            return;
        }
    }
    // The old bundle stays when it is part of another bundle, which would lose a piece, or when it
    // lies on a loop-mounted image, which is detached as a whole after the relaunch.
    if (!VDBundleIsNested(facts.bundlePath) && !facts.loopDevice) {
        // The trash is tried only when direct removal was incomplete. If both fail, the move still
        // counts as done, because the new copy is already in place.
        if (!Platform::TreeRemoval::remove(facts.bundlePath).complete() &&
            !Platform::Trash::trashItem(facts.bundlePath))
            VDLog(VDLogLevelWarning, "Could not delete application after moving it to Applications folder");
    }
    // A missing entry is only logged; the copied application can start without it.
    if (auto error = writeDesktopEntry(destination))
        VDLog(VDLogLevelWarning, "Could not write the desktop entry: {}", error->message);
    std::vector<std::string> arguments;
    // For an image on "/dev/loop3" the new copy gets "-detachLoopDevice /dev/loop3". The detaching
    // is left to it because this process still runs from the image and keeps it busy.
    if (facts.loopDevice && !VDBundleIsNested(facts.bundlePath))
        arguments = {detachArgument, *facts.loopDevice};
    // The continuation is not called on this path: the chain is to start afresh in the new copy.
    actions_.relaunch(destination, arguments);
}

std::string VDMoveToApplications::desktopEntryPath()
{
    // The bundle id has to be a macro that expands to a string literal, as it is joined with
    // ".desktop" at compile time.
    return (fs::path(g_get_user_data_dir()) / "applications" / ORVELLE_CLIENT_BUNDLE_ID ".desktop").string();
}

std::optional<Platform::Error> VDMoveToApplications::writeDesktopEntry(const std::string &bundlePath)
{
    const auto bundle = Platform::Bundle::open(bundlePath);
    const auto executable = bundle ? bundle->executablePath() : std::nullopt;
    // Without an executable there is nothing to put on the Exec line, so an error is returned and
    // any earlier entry stays untouched.
    if (!executable)
        return Platform::Error{"VDMoveToApplications", 1, "No executable in " + bundlePath, {}};
    Platform::DesktopEntry entry;
    entry.name = "Orvelle";
    entry.comment = "Browse, buy, download and play games";
    entry.exec = {*executable};
    // "%u" makes the desktop pass a single URL. Together with the scheme handler type below, it
    // lets "orvelle:" links open the application.
    entry.fieldCode = "%u";
    entry.icon = "orvelle";
    entry.categories = {"Game"};
    entry.mimeTypes = {"x-scheme-handler/orvelle"};
    // Lets the desktop match the application's windows to this entry.
    entry.startupWMClass = ORVELLE_CLIENT_BUNDLE_ID;
    std::error_code ec;
    // The result is not looked at here; what the caller learns is whether the write succeeded.
    fs::create_directories(fs::path(desktopEntryPath()).parent_path(), ec);
    if (auto written = entry.writeToFile(desktopEntryPath()); !written)
        return written.error();
    return std::nullopt;
}

void VDMoveToApplications::detachLoopDevice(const std::string &device)
{
    // The name comes from the command line, so its form is checked before use. "/dev/loop" is 9
    // characters long and only digits may follow: "/dev/loop3" passes, "/dev/loop3p1" and
    // "/dev/loop-control" do not.
    if (device.rfind("/dev/loop", 0) != 0 || device.find_first_not_of("0123456789", 9) != std::string::npos)
        return;
    // Only a loop this user set up through udisks is ours to let go of.
    const auto info = Platform::Task::run("udisksctl", {"info", "-b", device});
    const auto field = info.standardOutput.find("SetupByUID:");
    if (!info.succeeded() || field == std::string::npos)
        return;
    // The label is 11 characters long, so the search for the value starts right behind it. From
    // "SetupByUID:   1000" the blanks are skipped and 1000 is compared with the user's id; the
    // number ends at the first character that is not a digit.
    const auto digits = info.standardOutput.find_first_not_of(" \t", field + 11);
    if (digits == std::string::npos || std::strtoul(info.standardOutput.c_str() + digits, nullptr, 10) !=
                                           static_cast<unsigned long>(getuid()))
        return;
    // Unmounting comes first, because a mounted file system keeps the loop device in use. Neither
    // result is checked.
    Platform::Task::run("udisksctl", {"unmount", "-b", device});
    Platform::Task::run("udisksctl", {"loop-delete", "-b", device});
}
