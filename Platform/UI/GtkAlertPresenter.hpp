#pragma once
// Alerts as GTK message dialogs: transient for and modal to the parent window (the sheet of
// this desktop), centred on it and titled. An alert that names no parent speaks for the
// application's active window (a modal window of its own only while there is none). Alerts
// presented while others wait all stay answerable; the newest comes forward, and once it is
// answered the one waiting before it comes forward again. A question the user asked for is
// never covered: background alerts raised while it waits are held back until it is answered.

#include "Platform/UI/AlertPresenter.hpp"

#include <functional>
#include <map>
#include <memory>
#include <sigc++/trackable.h>

namespace Gtk {
class CheckButton;
class MessageDialog;
} // namespace Gtk

namespace Platform {

class GtkAlertPresenter : public AlertPresenter, public sigc::trackable {
  public:
    // The window an alert without a parent speaks for; none given: the active (else the
    // first visible) window of the default GTK application.
    using ParentFinder = std::function<Gtk::Window *()>;
    explicit GtkAlertPresenter(ParentFinder defaultParent = {});
    ~GtkAlertPresenter() override; // closes what is still shown, without completions
    GtkAlertPresenter(const GtkAlertPresenter &) = delete;
    GtkAlertPresenter &operator=(const GtkAlertPresenter &) = delete;

    AlertId present(AlertRequest request, Completion completion) override;
    void end(AlertId id, int response = AlertResponse::stop) override;
    bool isPresented(AlertId id) const override;

    // The dialog of a presented alert and its check box; nullptr when there is none.
    Gtk::MessageDialog *dialog(AlertId id) const;
    Gtk::CheckButton *suppressionButton(AlertId id) const;

  private:
    struct Presented;
    void finish(AlertId id, int response);
    void show(Presented &presented);
    void showOnceParentShown(Presented &presented);
    bool userQuestionWaiting() const;
    void releaseHeld();

    ParentFinder defaultParent_;

    std::map<AlertId, std::unique_ptr<Presented>> presented_;
    AlertId nextId_ = 1;
};

} // namespace Platform
